#version 450 core
// Direct volume rendering, vertex stage shared by every render.
//
// Inputs (plain, set by the volume renderer):
//   a_pos   vec3  a corner of the block's box in the block's texture coordinates, 0 to 1
//   u_WVP   mat4  texture coordinates of the block to clip space
// The renderer draws the box with its front faces culled, so that a block around the eye
// still gets fragments; the fragment stage finds where the ray enters and leaves the box.
in vec3 a_pos;
uniform mat4 u_WVP;
out vec3 v_texPos;

void main() {
    v_texPos = a_pos;
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}

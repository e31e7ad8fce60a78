#version 450 core
// The volume pass's composite, vertex stage: the screen grid drawn over the whole view.
//
// Inputs (plain, set by the dense voxel renderer):
//   a_pos         vec2   where the grid vertex lies in the off-screen target (moved outward
//                        from the centre while the view is foveated)
//   a_uv          vec2   where the vertex lies on the screen, -1 to 1
//   u_distortion  float  the grid's distortion coefficient; 1 means target and screen agree
// Each screen point reads the target where the ray-cast pass put the ray through it, so a
// magnified centre is spread back to its true size.
in vec2 a_pos;
in vec2 a_uv;
uniform float u_distortion;
out vec2 v_texCoord;

void main() {
    vec2 inTarget = u_distortion == 1.0 ? a_uv : a_pos;
    v_texCoord = inTarget * 0.5 + 0.5;
    gl_Position = vec4(a_uv, 0.0, 1.0);
}

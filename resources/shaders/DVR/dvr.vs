#version 450 core
// Direct volume rendering, vertex stage shared by every render: the volume renderer's
// screen-covering grid.
//
// Inputs (plain, set by the volume renderer):
//   a_pos   vec2  the vertex in clip space (distorted when the view is foveated)
//   a_uv    vec2  the undistorted screen point of the vertex, -1 to 1
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_screen;

void main() {
    v_screen = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}

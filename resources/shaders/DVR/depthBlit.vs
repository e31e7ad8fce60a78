#version 450 core
// Scene depth conversion, vertex stage: the screen grid drawn into the renderer's float
// target. a_pos is the vertex's place in the target, a_uv its place on the screen (-1 to 1);
// they differ only while the view is foveated.
in vec2 a_pos;
in vec2 a_uv;
out vec2 v_screen;

void main() {
    v_screen = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}

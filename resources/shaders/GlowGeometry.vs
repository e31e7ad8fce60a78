#version 450 core
// Slices: one triangle A, B, C per slice, passed on in view space to GeometryPlane.gs.
//   a_pos    vec3  a corner, in the draw's world coordinates
//   a_weight float size (unused by slices)
//   a_color  vec4  colour, 0 to 255 (unused by slices)
//   u_WV     mat4  world to view
in vec3 a_pos;
in float a_weight;
in vec4 a_color;
uniform mat4 u_WV;
out vec4 v_viewPos;

void main() {
    v_viewPos = u_WV * vec4(a_pos, 1.0);
    gl_Position = v_viewPos;
}

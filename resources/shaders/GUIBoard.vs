#version 450 compatibility
// The tablet's whiteboard in its GUI rectangle: the board's first row is its top, so the
// texture is read with v running downwards.
in vec3 a_pos;
in vec2 a_uv;
uniform mat3 u_local2dTransform;
uniform mat4 u_WVP;
out vec2 v_uv;

void main() {
    v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
    vec3 p = u_local2dTransform * vec3(a_pos.xy, 1.0);
    gl_Position = u_WVP * vec4(p.xy, 0.0, 1.0);
}

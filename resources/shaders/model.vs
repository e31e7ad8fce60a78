#version 450 compatibility
// Model geometry: position, byte normal and two texture coordinates, one world matrix.
in vec3 a_pos;
in vec3 a_normal;
in vec2 a_uv;
in vec2 a_uv2;
uniform mat4 u_WVP;
uniform mat4 u_W;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_uv2;
void main() {
    v_normal = mat3(u_W) * a_normal;
    v_uv = a_uv;
    v_uv2 = a_uv2;
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}

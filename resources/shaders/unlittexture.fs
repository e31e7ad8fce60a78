#version 450 compatibility
// The texture as it is, no lighting.
uniform sampler2D u_texture;
uniform vec4 u_color[1];
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_uv2;
out vec4 o_color;
void main() { o_color = texture(u_texture, v_uv) * u_color[0]; }

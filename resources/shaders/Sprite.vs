#version 450 compatibility
// A textured rectangle given in clip space (the screen quad). The texture transform moves
// (xy) and scales (zw) the rectangle's texture coordinates.
in vec2 a_pos;
in vec2 a_uv;
uniform vec4 u_textureTransform;
out vec2 v_uv;

void main() {
    v_uv = u_textureTransform.xy + a_uv * u_textureTransform.zw;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}

#version 450 core
// DVID slices: the fetched one-channel image (unit 0) in grey, opaque.
//   u_texture           sampler2D, unit 0
//   u_textureTransform  vec4  image width, height and their halves; no image while 0
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_textureTransform;
out vec4 o_color;

void main() {
    if (u_textureTransform.x <= 0.0) discard;
    float grey = texture(u_texture, v_uv).r;
    o_color = vec4(grey, grey, grey, 1.0);
}

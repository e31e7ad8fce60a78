#version 450 compatibility
// A view's picture, tinted and faded by u_color. Where nothing of the menu shows, nothing is
// drawn: the bands then hide no depth (the volume drawn later shows through the gaps).
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
out vec4 o_color;

void main() {
    o_color = texture(u_texture, v_uv) * u_color;
    if (o_color.a <= 0.0) discard;
}

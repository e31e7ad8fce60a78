#version 450 compatibility
// The board's pixels as they are (its pen colours are the screen's own encoding); blank
// pixels (alpha 0) let the page behind show through.
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
out vec4 o_color;

void main() {
    vec4 t = texture(u_texture, v_uv);
    o_color = vec4(t.rgb * u_color.rgb, t.a * u_color.a);
}

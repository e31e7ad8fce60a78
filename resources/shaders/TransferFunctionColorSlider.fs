#version 450 compatibility
// The colour slider of the transfer-function editor: the table's colours from left to right.
in vec2 v_uv;
uniform vec4 u_colors[256];
out vec4 o_color;

void main() {
    int entry = clamp(int(v_uv.x * 255.0 + 0.5), 0, 255);
    o_color = vec4(u_colors[entry].rgb, 1.0);
}

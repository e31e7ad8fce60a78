#version 450 compatibility
// The colour field of the transfer-function editor: white to the hue from left to right, black
// to full value from bottom to top. The colour is written as shown; the picker reads it back.
in vec2 v_uv;
uniform vec3 u_hueColor;
out vec4 o_color;

void main() {
    vec3 rgb = mix(vec3(1.0), u_hueColor, v_uv.x) * v_uv.y;
    o_color = vec4(rgb, 1.0);
}

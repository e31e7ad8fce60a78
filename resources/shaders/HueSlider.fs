#version 450 compatibility
// The hue strip under the colour field: 0 to 360 degrees from left to right.
in vec2 v_uv;
out vec4 o_color;

void main() {
    float h = v_uv.x * 6.0;
    vec3 rgb = clamp(vec3(abs(h - 3.0) - 1.0, 2.0 - abs(h - 2.0), 2.0 - abs(h - 4.0)), 0.0, 1.0);
    o_color = vec4(rgb, 1.0);
}

#version 450 compatibility
// A ring in the element's colour, brightened while a pointer hovers it; inside the ring nothing
// is drawn, so that what lies under its centre stays in view (the colour picker's cursor: the
// picker reads back the pixel under it).
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_focus;
out vec4 o_color;

void main() {
    float r = length(v_uv * 2.0 - 1.0);
    if (r > 1.0 || r < 0.6) discard;
    vec3 rgb = mix(u_color.rgb, vec3(1.0), 0.25 * u_focus);
    o_color = vec4(pow(rgb, vec3(1.0 / 2.2)), u_color.a);
}

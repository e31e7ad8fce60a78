#version 450 compatibility
// Flat instance colour, brightened while a pointer hovers the element.
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_focus;
out vec4 o_color;

void main() {
    vec3 rgb = mix(u_color.rgb, vec3(1.0), 0.25 * u_focus);
    o_color = vec4(pow(rgb, vec3(1.0 / 2.2)), u_color.a);
}

#version 450 compatibility
// Soft light from the viewer's upper left over the instance colour (linear in, sRGB out).
in vec3 v_normal;
in vec4 v_color;
out vec4 o_color;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    float light = 0.55 + 0.45 * max(dot(n, normalize(vec3(-0.4, 0.5, 0.75))), 0.0);
    o_color = vec4(pow(v_color.rgb * light, vec3(1.0 / 2.2)), v_color.a);
}

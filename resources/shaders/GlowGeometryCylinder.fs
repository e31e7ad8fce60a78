#version 450 core
// Glow cylinders: shaded as a round tube seen from the side.
in float g_across;
in vec4 g_color;
out vec4 o_color;

void main() {
    float facing = sqrt(max(1.0 - g_across * g_across, 0.0));
    o_color = vec4(g_color.rgb * (0.4 + 0.6 * facing), g_color.a);
}

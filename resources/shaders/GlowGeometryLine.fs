#version 450 core
// Glow lines: opaque along the middle, fading out to the edges.
in float g_across;
in vec4 g_color;
out vec4 o_color;

void main() {
    float fade = 1.0 - g_across * g_across;
    o_color = vec4(g_color.rgb, g_color.a * fade);
}

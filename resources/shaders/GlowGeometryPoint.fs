#version 450 core
// Glow points: a full disc of half the radius fading out to the rim.
in vec2 g_offset;
in vec4 g_color;
out vec4 o_color;

void main() {
    float d = length(g_offset);
    if (d > 1.0) discard;
    float fade = d < 0.5 ? 1.0 : (1.0 - d) * 2.0;
    o_color = vec4(g_color.rgb, g_color.a * fade * fade);
}

#version 450 core
// Overlay planes: the texture on unit 0 times the colour, optionally in front of everything.
in vec2 v_uv;
in vec4 g_color;
uniform sampler2D u_texture;
uniform int u_ignoreDepth;
out vec4 o_color;

void main() {
    vec4 color = texture(u_texture, v_uv) * g_color;
    if (color.a <= 0.0) discard;
    o_color = color;
    gl_FragDepth = u_ignoreDepth == 1 ? 0.0 : gl_FragCoord.z;
}

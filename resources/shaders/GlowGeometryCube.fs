#version 450 core
// Cubes: flat faces under half the sky light and the sun.
in vec3 g_normal;
in vec4 g_color;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
out vec4 o_color;

void main() {
    vec3 n = normalize(g_normal);
    vec3 light = 0.5 * u_skyLuminance + u_sunLuminance * max(dot(n, normalize(u_sunDirection)), 0.0);
    o_color = vec4(g_color.rgb * light, g_color.a);
}

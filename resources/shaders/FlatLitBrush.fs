#version 450 core
// Flat lighting of the brush: a sky term and a sun term over the stroke's colour; both sides
// of a face are lit (the normal turns toward the eye).
//   u_sunDirection  vec3  towards the sun, model axes
//   u_sunLuminance  vec3
//   u_skyLuminance  vec3
//   u_eyePosition   vec4  the eye in model coordinates
in vec3 g_pos;
in vec3 g_normal;
in vec3 g_color;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform vec4 u_eyePosition;
out vec4 fragColor;

void main() {
    vec3 normal = dot(g_normal, g_normal) > 0.0 ? normalize(g_normal) : vec3(0.0, 0.0, 1.0);
    if (dot(normal, u_eyePosition.xyz - g_pos) < 0.0) normal = -normal;
    vec3 sun = normalize(u_sunDirection);
    vec3 light = u_skyLuminance * (0.55 + 0.25 * normal.z) + u_sunLuminance * max(dot(normal, sun), 0.0);
    fragColor = vec4(g_color * light, 1.0);
}

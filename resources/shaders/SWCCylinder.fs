#version 450 core
// Skeleton cylinders: the tube's front surface, lit and clipped as the spheres are.
in float g_across;
in vec3 g_axis;
in float g_radius;
in vec4 g_color;
flat in vec2 g_side;
uniform mat4 u_P;
uniform mat4 u_IWV;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform vec4 u_sunDirectionWV;
uniform vec4 u_skyDirectionWV;
uniform float u_swcAlpha;
uniform int u_planeCount;
uniform vec4 u_planeList[16];
out vec4 o_color;

void main() {
    float across = clamp(g_across, -1.0, 1.0);
    vec3 n = vec3(g_side * across, sqrt(max(1.0 - across * across, 0.0)));
    vec3 surface = g_axis + g_radius * n;
    vec4 model = u_IWV * vec4(surface, 1.0);
    for (int i = 0; i < u_planeCount && i < 16; ++i)
        if (dot(u_planeList[i], vec4(model.xyz, 1.0)) < 0.0) discard;
    vec3 sun = normalize(u_sunDirectionWV.xyz);
    vec3 sky = normalize(u_skyDirectionWV.xyz);
    vec3 light = u_skyLuminance * (0.75 + 0.25 * dot(n, sky)) + u_sunLuminance * max(dot(n, sun), 0.0);
    o_color = vec4(g_color.rgb * light, g_color.a * u_swcAlpha);
    vec4 clip = u_P * vec4(surface, 1.0);
    gl_FragDepth = clamp(0.5 * clip.z / clip.w + 0.5, 0.0, 1.0);
}

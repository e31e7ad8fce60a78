#version 450 compatibility
// A see-through display pane: the proxy colour at a fixed opacity, lit softly.
uniform vec4 u_color[1];
uniform float u_opacity;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_fullyLit;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_uv2;
out vec4 o_color;
vec3 Light() {
    vec3 n = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    vec3 lit = u_skyLuminance + u_sunLuminance * max(dot(n, normalize(u_sunDirection)), 0.0);
    return mix(lit, vec3(1.0), u_fullyLit);
}
void main() { o_color = vec4(u_color[0].rgb * mix(Light(), vec3(1.0), 0.5), u_opacity); }

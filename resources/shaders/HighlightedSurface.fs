#version 450 compatibility
// The highlight colour drawn over everything: a faint see-through pass (u_mode 1) that shows
// the highlighted part through what stands before it, then the lit surface (u_mode 0).
in vec3 v_normal;
uniform vec4 u_highlightColor;
uniform float u_mode;
out vec4 o_color;

void main() {
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    float light = 0.6 + 0.4 * max(dot(n, normalize(vec3(-0.4, 0.5, 0.75))), 0.0);
    float alpha = u_mode > 0.5 ? 0.35 : 1.0;
    o_color = vec4(u_highlightColor.rgb * light, u_highlightColor.a * alpha);
}

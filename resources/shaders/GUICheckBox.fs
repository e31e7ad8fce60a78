#version 450 compatibility
// A check box: a frame in the instance colour, filled while checked, dimmed while disabled.
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform float u_enabled;
out vec4 o_color;

void main() {
    vec2 d = abs(v_uv - 0.5);
    float edge = max(d.x, d.y);
    float frame = step(0.38, edge);
    float fill = u_checked * step(edge, 0.26);
    vec3 rgb = pow(u_color.rgb, vec3(1.0 / 2.2));
    rgb = mix(rgb, vec3(1.0), 0.25 * u_focus);
    float alpha = max(frame, fill) * mix(0.35, 1.0, u_enabled);
    o_color = vec4(rgb, alpha * u_color.a + (1.0 - max(frame, fill)) * 0.2);
}

#version 450 compatibility
// A channel's wire in the colour-switch menu: an S-curve across the element from its left edge
// at the channel label's height to the end point. u_splineParam = (label v, end point v, end
// point u), with u from the left edge and v from the top edge, both 0 to 1 over the element.
in vec2 v_uv;
uniform vec4 u_color;
uniform vec3 u_splineParam;
out vec4 o_color;

void main() {
    float u = v_uv.x;
    float v = 1.0 - v_uv.y;
    float end = max(u_splineParam.z, 1e-4);
    if (u > end) discard;
    float s = clamp(u / end, 0.0, 1.0);
    float curve = mix(u_splineParam.x, u_splineParam.y, s * s * (3.0 - 2.0 * s));
    // Distance to the curve measured across it, so the wire keeps its width where it is steep.
    float slope = (u_splineParam.y - u_splineParam.x) * 6.0 * s * (1.0 - s) / end;
    vec2 perPixel = fwidth(v_uv);
    float across = abs(v - curve) / sqrt(1.0 + slope * slope) / max(perPixel.y, 1e-6);
    float alpha = 1.0 - smoothstep(1.5, 2.5, across);
    if (alpha <= 0.0) discard;
    o_color = vec4(pow(u_color.rgb, vec3(1.0 / 2.2)), u_color.a * alpha);
}

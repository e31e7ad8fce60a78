#version 450 compatibility
// Bars of up to 256 bins, four channels mixed by a colour matrix, outside the x thresholds dimmed.
in vec2 v_uv;
uniform vec4 u_histogram[256];
uniform mat4 u_colorMatrix;
uniform vec2 u_xThresholds;
uniform vec4 u_color;
out vec4 o_color;

void main() {
    int bin = clamp(int(v_uv.x * 256.0), 0, 255);
    vec4 heights = u_histogram[bin];
    vec4 covered = step(vec4(v_uv.y), heights);
    vec4 rgba = u_colorMatrix * covered;
    float inside = step(u_xThresholds.x, v_uv.x) * step(v_uv.x, u_xThresholds.y);
    vec3 rgb = mix(pow(u_color.rgb, vec3(1.0 / 2.2)) * 0.3, clamp(rgba.rgb, 0.0, 1.0), max(max(covered.x, covered.y), max(covered.z, covered.w)));
    o_color = vec4(rgb * mix(0.4, 1.0, inside), 1.0);
}

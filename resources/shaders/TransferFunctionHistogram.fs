#version 450 compatibility
// The transfer-function editor's histogram: the colour table behind the bars (dimmed), the
// bars of the busiest channel on a logarithmic scale of three decades below the tallest bin (a
// volume's background fills one bin with most voxels: on a linear scale every other bar was
// too low to see), the opacity curve of the table over them and a dot on each opacity anchor.
in vec2 v_uv;
uniform vec4 u_histogram[256];
uniform vec4 u_colors[256];
uniform vec2 u_opacityAnchors[64];
uniform int u_numOpacityAnchors;
uniform vec4 u_opacityColor;
out vec4 o_color;

void main() {
    int entry = clamp(int(v_uv.x * 255.0 + 0.5), 0, 255);
    vec4 table = u_colors[entry];
    float tallest = 0.0;
    for (int i = 0; i < 256; ++i) {
        vec4 b = u_histogram[i];
        tallest = max(tallest, max(max(b.x, b.y), max(b.z, b.w)));
    }
    vec4 bin = u_histogram[clamp(int(v_uv.x * 256.0), 0, 255)];
    // Three decades: a bin a thousandth of the tallest stands a tenth of the height.
    float share = tallest > 0.0 ? max(max(max(bin.x, bin.y), max(bin.z, bin.w)), 0.0) / tallest : 0.0;
    float height = log(1.0 + 1000.0 * share) / log(1001.0);
    vec3 rgb = table.rgb * 0.35;
    if (v_uv.y <= height) rgb = mix(rgb, vec3(0.85), 0.6);
    float curve = abs(v_uv.y - table.a);
    float line = 1.0 - smoothstep(0.004, 0.012, curve);
    vec3 accent = pow(u_opacityColor.rgb, vec3(1.0 / 2.2));
    rgb = mix(rgb, accent, line);
    for (int i = 0; i < u_numOpacityAnchors && i < 64; ++i) {
        vec2 d = (v_uv - u_opacityAnchors[i]) * vec2(2.0, 1.0);
        if (dot(d, d) < 0.0009) rgb = vec3(1.0);
    }
    o_color = vec4(rgb, 1.0);
}

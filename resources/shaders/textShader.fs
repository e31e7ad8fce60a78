#version 450 compatibility
// The atlas holds the outline (or fill) coverage in R and the fill coverage in G: the fill
// takes the text colour, the outline ring around it is drawn black.
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;

void main() {
    vec2 coverage = texture(u_texture, v_uv).rg;
    float fill = coverage.g;
    float outline = max(coverage.r - fill, 0.0);
    vec3 colour = v_color.rgb * fill / max(fill + outline, 1e-5);
    o_color = vec4(colour, v_color.a * max(fill, coverage.r));
}

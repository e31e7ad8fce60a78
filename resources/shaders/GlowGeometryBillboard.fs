#version 450 core
// Billboards and planes: the texture on unit 0 times the colour; lit planes are the colour
// (and the texture when asked) under sun and sky light, seen from either side.
in vec2 v_uv;
in vec4 g_color;
in vec3 g_normal;
uniform sampler2D u_texture;
uniform int u_isLit;
uniform int u_hasTexture;
uniform int u_hasColor;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
out vec4 o_color;

void main() {
    vec4 color;
    if (u_isLit == 1) {
        color = vec4(1.0);
        if (u_hasTexture == 1) color *= texture(u_texture, v_uv);
        if (u_hasColor == 1) color *= g_color;
        vec3 n = length(g_normal) > 0.0 ? normalize(g_normal) : vec3(0.0, 0.0, 1.0);
        color.rgb *= u_skyLuminance + u_sunLuminance * abs(dot(n, normalize(u_sunDirection)));
    } else {
        color = texture(u_texture, v_uv) * g_color;
    }
    if (color.a <= 0.0) discard;
    o_color = color;
}

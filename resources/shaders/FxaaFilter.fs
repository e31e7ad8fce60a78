#version 450 compatibility
// Fast approximate anti-aliasing (Lottes' FXAA, the small variant): the luma of the four
// diagonal neighbours gives the edge direction; two and four taps along it are blended and the
// wider blend is kept unless its luma leaves the neighbourhood's range.
in vec2 v_uv;
uniform sampler2D u_filterTexture;
uniform vec3 u_inverseFilterTextureSize;
uniform float u_fxaaSpanMax;
uniform float u_fxaaReduceMin;
uniform float u_fxaaReduceMul;
out vec4 o_color;

void main() {
    vec2 texel = u_inverseFilterTextureSize.xy;
    const vec3 toLuma = vec3(0.299, 0.587, 0.114);
    float lumaNW = dot(texture(u_filterTexture, v_uv + vec2(-1.0, -1.0) * texel).rgb, toLuma);
    float lumaNE = dot(texture(u_filterTexture, v_uv + vec2(1.0, -1.0) * texel).rgb, toLuma);
    float lumaSW = dot(texture(u_filterTexture, v_uv + vec2(-1.0, 1.0) * texel).rgb, toLuma);
    float lumaSE = dot(texture(u_filterTexture, v_uv + vec2(1.0, 1.0) * texel).rgb, toLuma);
    vec4 centre = texture(u_filterTexture, v_uv);
    float lumaM = dot(centre.rgb, toLuma);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float dirReduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 * u_fxaaReduceMul), u_fxaaReduceMin);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-u_fxaaSpanMax), vec2(u_fxaaSpanMax)) * texel;

    vec3 rgbA = 0.5 * (texture(u_filterTexture, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(u_filterTexture, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(u_filterTexture, v_uv + dir * -0.5).rgb +
                                     texture(u_filterTexture, v_uv + dir * 0.5).rgb);
    float lumaB = dot(rgbB, toLuma);
    o_color = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, centre.a);
}

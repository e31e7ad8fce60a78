// Blocks combine by their maxima rather than front to back.
#define COMPOSITE_MAX
// Maximum intensity projection: the strongest sample along the ray.
//   default: the maximum of channel 0 through the palette
//   COLORRGB: the maximum of every channel, each in its channel colour
//   ZMAP (without COLORRGB): the maximum's depth (its texture z) through the palette,
//       scaled by its strength
void CastRay() {
    vec3 start, dir;
    float len;
    RaySegment(start, dir, len);
    float stepLength = max(u_stepSize, 1e-4);
    vec4 maxima = vec4(0.0);
    vec3 bestPos = start;
    float t = Jitter() * stepLength;
    for (int i = 0; i < k_maxSteps && t < len; ++i, t += stepLength) {
        vec3 p = start + dir * t;
        if (!Visible(p)) continue;
        vec4 voxel = texture(u_volume, p);
#ifdef COLORRGB
        for (int c = 0; c < 4; ++c) maxima[c] = max(maxima[c], ChannelValue(voxel[c], c));
#else
        float v = ChannelValue(voxel.r, 0);
        if (v > maxima.r) {
            maxima.r = v;
            bestPos = p;
        }
#endif
    }
#ifdef COLORRGB
    vec3 color = vec3(0.0);
    for (int c = 0; c < 4; ++c) color += k_channelColor[c] * maxima[c];
    o_color = vec4(clamp(color, 0.0, 1.0), clamp(max(max(maxima.r, maxima.g), max(maxima.b, maxima.a)), 0.0, 1.0));
#else
    float strength = clamp(maxima.r, 0.0, 1.0);
#ifdef ZMAP
    vec3 depthColor = texture(u_palette, vec2(0.5, 1.0 - clamp(bestPos.z, 0.0, 1.0))).rgb;
    o_color = vec4(depthColor * strength, strength);
#else
    // The palette already maps the maximum to its colour: over black the picture shows that
    // colour itself (linear in the data), and the maximum sets how much of what lies behind
    // it is covered. Multiplying the colour by the maximum again would square the data.
    vec4 palette = PaletteAt(strength, bestPos);
    float a = strength * palette.a;
    o_color = vec4(palette.rgb * palette.a, a);
#endif
#endif
}

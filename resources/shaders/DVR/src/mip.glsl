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
    // A sample only replaces a strictly larger maximum: once the block's bound is reached
    // the rest of the ray cannot change the result.
#ifdef COLORRGB
    vec4 bound = vec4(ChannelBound(0), ChannelBound(1), ChannelBound(2), ChannelBound(3));
#else
    float bound = ChannelBound(0);
    // In raw values: the threshold range, and the block's largest value inside it.
    float rawLow = u_threshold.x, rawHigh = u_threshold.y;
    float rawBound = min(u_blockMax.r, rawHigh);
    float bestRaw = -1e30;
#endif
    if (!BlockMayShow()) len = 0.0;
    float t0 = Jitter() * stepLength;
    KeepToRegion(start, dir, stepLength, t0, len);
#if !defined(COLORRGB) && !defined(ZMAP) && !defined(CUT_PLANE)
    // A dense block (no cell to step over) none of whose values lies above the threshold
    // range: the march is a plain running maximum over the very same samples, without the
    // per-sample tests, which cost more than the sample itself on a software renderer.
    if (u_useRayColorMap == 0 && u_useCells == 0 && rawHigh >= u_blockMax.r) {
        int n = MaxSampleCount(t0, stepLength, len);
        int i = 0;
        // Four samples between tests of the bound.
        for (; i + 4 <= n; i += 4) {
            float t = t0 + float(i) * stepLength;
            float a = textureLod(u_volume, start + dir * t, 0.0).r;
            float b = textureLod(u_volume, start + dir * (t + stepLength), 0.0).r;
            float c = textureLod(u_volume, start + dir * (t + 2.0 * stepLength), 0.0).r;
            float d = textureLod(u_volume, start + dir * (t + 3.0 * stepLength), 0.0).r;
            bestRaw = max(bestRaw, max(max(a, b), max(c, d)));
            if (bestRaw >= rawBound) i = n;
        }
        for (; i < n; ++i) bestRaw = max(bestRaw, textureLod(u_volume, start + dir * (t0 + float(i) * stepLength), 0.0).r);
    } else
#endif
    {
        int recheck = 0;
        for (int i = 0; i < k_maxSteps; ++i) {
            if (i >= recheck) i = SkipEmptyCells(start, dir, t0, stepLength, len, i, recheck);
            float t = t0 + float(i) * stepLength;
            if (i >= k_maxSteps || t >= len) break;
            vec3 p = start + dir * t;
            if (!Visible(p)) continue;
            vec4 voxel = texture(u_volume, p);
#ifdef COLORRGB
            for (int c = 0; c < 4; ++c) maxima[c] = max(maxima[c], ChannelValue(voxel[c], c));
            if (all(greaterThanEqual(maxima, bound))) break;
#elif defined(ZMAP)
            float v = ChannelValue(voxel.r, 0);
            if (v > maxima.r) {
                maxima.r = v;
                bestPos = p;
                if (v >= bound) break;
            }
#else
            // The strength grows with the value inside the threshold range: the largest value
            // there gives the largest strength, which is worked out once after the march. The
            // colour-map position keeps the first sample of the largest strength.
            float x = voxel.r;
            if (x > bestRaw && x >= rawLow && x <= rawHigh) {
                if (u_useRayColorMap != 0) {
                    float v = ChannelValue(x, 0);
                    if (v > maxima.r) {
                        maxima.r = v;
                        bestPos = p;
                    }
                }
                bestRaw = x;
                if (x >= rawBound) break;
            }
#endif
        }
    }
#if !defined(COLORRGB) && !defined(ZMAP)
    if (bestRaw >= rawLow && u_useRayColorMap == 0) {
        maxima.r = max(ChannelValue(bestRaw, 0), 0.0);
        bestPos = start;
    }
#endif
#ifdef COLORRGB
    vec3 color = vec3(0.0);
    for (int c = 0; c < 4; ++c) color += ChannelColor(c) * maxima[c];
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
    // A ray with nothing to show leaves the picture alone, whatever colour the palette gives
    // the lowest value.
    vec4 palette = strength > 0.0 ? PaletteAt(strength, bestPos) : vec4(0.0);
    float a = strength * palette.a;
    o_color = vec4(palette.rgb * palette.a, a);
#endif
#endif
}

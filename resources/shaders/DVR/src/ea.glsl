// Emission-absorption ray marching, front to back.
//   u_density  float  extinction per unit of texture length at full strength
//   u_opacity  float  0 to 1, scales every sample's opacity (0: the volume shows nothing)
//   default: compositing with each sample's opacity corrected to the step length
//   EMISSION: light is only emitted and adds up; nothing is absorbed
//   IMPROVED_EMISSION_MODEL (with EMISSION): emission and absorption by the same medium,
//       the step integrated exactly (Beer-Lambert) instead of alpha compositing
//   COLORMAP: the menu offers the palettes; every sample takes its colour from the palette
//       (or the transfer function) either way, so the define changes nothing here
uniform float u_density;
uniform float u_opacity;

// Adds one sample of colour and opacity s, step long, behind what the ray gathered so far.
void Accumulate(vec4 s, float stepLength, inout vec3 color, inout float transmittance) {
#if defined(IMPROVED_EMISSION_MODEL)
    float a = 1.0 - exp(-max(s.a, 0.0) * u_density * stepLength);
    color += transmittance * s.rgb * a;
    transmittance *= 1.0 - a;
#elif defined(EMISSION)
    color += s.rgb * max(s.a, 0.0) * u_density * stepLength;
#else
    float a = 1.0 - pow(1.0 - clamp(s.a, 0.0, 0.999), u_density * stepLength);
    color += transmittance * s.rgb * a;
    transmittance *= 1.0 - a;
#endif
}

// The march over a block with nothing to step over, cut away or mask: every sample of the
// segment, classified as Classify does one channel through the palette, without the tests
// and look-ups of the general loop, which cost more than the sample itself on a software
// renderer. `linear` (contrast 1) leaves out the contrast's pow: a software renderer takes
// both sides of a per-sample choice, so the choice is made once for the whole march.
void DenseMarch(bool linear, vec3 start, vec3 dir, float t0, float stepLength, float len, inout vec3 color,
                inout float transmittance) {
    int n = MaxSampleCount(t0, stepLength, len);
    float e = max(u_contrast * u_contrastRGBA[0], 1e-3);
    float windowWidth = max(u_window.y - u_window.x, 1e-6);
    for (int i = 0; i < n; ++i) {
        float x = textureLod(u_volume, start + dir * (t0 + float(i) * stepLength), 0.0).r;
        float w = clamp((x - u_window.x) / windowWidth, 0.0, 1.0);
        float v = x < u_threshold.x || x > u_threshold.y ? 0.0 : u_intensity * (linear ? w : pow(w, e));
        vec4 palette = textureLod(u_palette, vec2(0.5, 1.0 - clamp(v, 0.0, 1.0)), 0.0);
        Accumulate(vec4(palette.rgb, v * palette.a * u_opacity), stepLength, color, transmittance);
        if (transmittance * g_frontTransmittance < 0.004) break;
    }
}

void CastRay() {
    vec3 start, dir;
    float len;
    RaySegment(start, dir, len);
    // A block whose samples are all of zero strength adds nothing.
    if (!BlockMayShow()) len = 0.0;
    float stepLength = max(u_stepSize, 1e-4);
    vec3 color = vec3(0.0);
    float transmittance = 1.0;
    float t0 = Jitter() * stepLength;
    KeepToRegion(start, dir, stepLength, t0, len);
#if !defined(COLORRGB) && !defined(CUT_PLANE)
    if (u_useRayColorMap == 0 && u_useCells == 0 && u_maskType < 0.5) {
        // Contrast 1 is the common case: its march leaves out the per-sample pow.
        if (max(u_contrast * u_contrastRGBA[0], 1e-3) == 1.0)
            DenseMarch(true, start, dir, t0, stepLength, len, color, transmittance);
        else
            DenseMarch(false, start, dir, t0, stepLength, len, color, transmittance);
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
            vec4 s = Classify(texture(u_volume, p), p);
            s.a *= u_opacity;
            Accumulate(s, stepLength, color, transmittance);
            if (transmittance * g_frontTransmittance < 0.004) break;
        }
    }
#if defined(EMISSION) && !defined(IMPROVED_EMISSION_MODEL)
    o_color = vec4(color, clamp(max(color.r, max(color.g, color.b)), 0.0, 1.0));
#else
    o_color = vec4(color, 1.0 - transmittance);
#endif
}

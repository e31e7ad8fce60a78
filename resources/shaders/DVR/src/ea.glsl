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
    int recheck = 0;
    for (int i = 0; i < k_maxSteps; ++i) {
        if (i >= recheck) i = SkipEmptyCells(start, dir, t0, stepLength, len, i, recheck);
        float t = t0 + float(i) * stepLength;
        if (i >= k_maxSteps || t >= len) break;
        vec3 p = start + dir * t;
        if (!Visible(p)) continue;
        vec4 s = Classify(texture(u_volume, p), p);
        s.a *= u_opacity;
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
        if (transmittance * g_frontTransmittance < 0.004) break;
    }
#if defined(EMISSION) && !defined(IMPROVED_EMISSION_MODEL)
    o_color = vec4(color, clamp(max(color.r, max(color.g, color.b)), 0.0, 1.0));
#else
    o_color = vec4(color, 1.0 - transmittance);
#endif
}

// Colour-mapped compositing, also used for slices: channel 0's position in the window
// gives the colour and its displayed strength the opacity.
//   u_density  float  extinction per unit of texture length at full strength
//   u_opacity  float  0 to 1, scales every sample's opacity (0: the volume shows nothing)
//   default: grey levels
//   COLORMAP: the palette's colour at the window position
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
        float x = texture(u_volume, p).r;
        float strength = clamp(ChannelValue(x, 0) * u_opacity, 0.0, 0.999);
        float n = clamp((x - u_window.x) / max(u_window.y - u_window.x, 1e-6), 0.0, 1.0);
#ifdef COLORMAP
        vec3 c = texture(u_palette, vec2(0.5, 1.0 - n)).rgb;
#else
        vec3 c = vec3(n);
#endif
        float a = 1.0 - pow(1.0 - strength, u_density * stepLength);
        color += transmittance * c * a;
        transmittance *= 1.0 - a;
        if (transmittance < 0.004) break;
    }
    o_color = vec4(color, 1.0 - transmittance);
}

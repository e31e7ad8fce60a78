// Iso-surface: the first place along the ray where channel 0 reaches u_isoValue (inside
// the threshold range), refined by bisection between the two samples around it.
//   u_isoValue  float  the surface's intensity, normalised
//   default: the surface in its palette colour, unshaded
//   GRAD: shaded with the intensity gradient as normal (central differences) and a
//       head light: Lambert plus Blinn-Phong highlight
uniform float u_isoValue;

float Intensity(vec3 p) { return texture(u_volume, p).r; }

bool Inside(float x) { return x >= u_isoValue && x >= u_threshold.x && x <= u_threshold.y; }

void CastRay() {
    vec3 start, dir;
    float len;
    RaySegment(start, dir, len);
    // No value of the block reaches the surface: the ray cannot hit it here.
    if (u_blockMax.r < max(u_isoValue, u_threshold.x) || u_blockMin.r > u_threshold.y) len = 0.0;
    float stepLength = max(u_stepSize, 1e-4);
    float t = Jitter() * stepLength;
    float previous = max(t - stepLength, 0.0);
    bool hit = false;
    for (int i = 0; i < k_maxSteps && t < len; ++i, t += stepLength) {
        vec3 p = start + dir * t;
        if (Visible(p) && Inside(Intensity(p))) {
            hit = true;
            break;
        }
        previous = t;
    }
    if (!hit) {
        o_color = vec4(0.0);
        return;
    }
    float lo = previous, hi = min(t, len);
    for (int i = 0; i < 6; ++i) {
        float mid = 0.5 * (lo + hi);
        if (Inside(Intensity(start + dir * mid))) hi = mid;
        else lo = mid;
    }
    vec3 p = start + dir * hi;
    float strength = clamp(ChannelValue(Intensity(p), 0), 0.0, 1.0);
    vec3 base = texture(u_palette, vec2(0.5, 1.0 - max(strength, 0.01))).rgb;
#ifdef GRAD
    float h = stepLength;
    vec3 gradient = vec3(Intensity(p + vec3(h, 0, 0)) - Intensity(p - vec3(h, 0, 0)),
                         Intensity(p + vec3(0, h, 0)) - Intensity(p - vec3(0, h, 0)),
                         Intensity(p + vec3(0, 0, h)) - Intensity(p - vec3(0, 0, h)));
    vec3 n = length(gradient) > 1e-6 ? -normalize(gradient) : -dir;
    vec3 toLight = -dir;
    float diffuse = abs(dot(n, toLight));
    float specular = pow(max(dot(n, normalize(toLight - dir)), 0.0), 32.0);
    vec3 color = base * (0.2 + 0.8 * diffuse) + vec3(0.3 * specular);
#else
    vec3 color = base;
#endif
    o_color = vec4(clamp(color, 0.0, 1.0), 1.0);
}

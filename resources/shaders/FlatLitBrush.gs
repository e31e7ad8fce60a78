#version 450 core
// The brush between the middle two of four consecutive stroke nodes (p0 p1 p2 p3): the
// Catmull-Rom curve from p1 to p2 cut into at most u_smoothing pieces, so consecutive segments meet
// with one tangent. Mode 0 ("Plane") is a flat ribbon of the brush width across the curve,
// facing the node's orientation; mode 1 ("Cube") a square tube of that side, closed at the
// stroke's two ends. Primitive 0 and u_lastPoint are the first and the last segment.
//   u_WVP        mat4  model to clip
//   u_brushMode  int   0 plane, 1 cube
//   u_smoothing  int   pieces per segment (1 to 8)
//   u_lastPoint  int   number of the stroke's last primitive
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 80) out;
in vec3 v_pos[];
in float v_weight[];
in vec3 v_normal[];
in vec3 v_color[];
uniform mat4 u_WVP;
uniform int u_brushMode;
uniform int u_smoothing;
uniform int u_lastPoint;
out vec3 g_pos;
out vec3 g_normal;
out vec3 g_color;

const int k_maxPieces = 8;

vec3 Curve(float t) {
    vec3 p0 = v_pos[0], p1 = v_pos[1], p2 = v_pos[2], p3 = v_pos[3];
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
}

vec3 Tangent(float t) {
    vec3 p0 = v_pos[0], p1 = v_pos[1], p2 = v_pos[2], p3 = v_pos[3];
    return 0.5 * ((p2 - p0) + 2.0 * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t +
                  3.0 * (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t);
}

// The frame of the brush at t: along the curve, across it (width) and its face normal.
struct Frame {
    vec3 centre;
    vec3 across;
    vec3 face;
    float half_width;
    vec3 color;
};

Frame FrameAt(float t, vec3 fallback) {
    Frame f;
    f.centre = Curve(t);
    vec3 along = Tangent(t);
    if (dot(along, along) < 1e-20) along = fallback;
    along = normalize(along);
    vec3 orientation = mix(v_normal[1], v_normal[2], t);
    vec3 across = cross(along, orientation);
    if (dot(across, across) < 1e-12 * max(dot(orientation, orientation), 1e-30)) {
        // No usable orientation: any direction across the curve.
        across = cross(along, abs(along.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0));
    }
    f.across = normalize(across);
    f.face = cross(f.across, along);
    f.half_width = 0.5 * mix(v_weight[1], v_weight[2], t);
    f.color = mix(v_color[1], v_color[2], t);
    return f;
}

void Emit(vec3 position, vec3 normal, vec3 color) {
    g_pos = position;
    g_normal = normal;
    g_color = color;
    gl_Position = u_WVP * vec4(position, 1.0);
    EmitVertex();
}

void main() {
    vec3 chord = v_pos[2] - v_pos[1];
    if (dot(chord, chord) < 1e-20) return;
    // Pieces where they show: about one per 8 pixels of a 1280-pixel-wide picture (a segment
    // reaching behind the eye keeps them all), so a dense stroke far away stays cheap.
    vec4 c1 = u_WVP * vec4(v_pos[1], 1.0), c2 = u_WVP * vec4(v_pos[2], 1.0);
    int pieces = clamp(u_smoothing, 1, k_maxPieces);
    if (c1.w > 0.0 && c2.w > 0.0)
        pieces = clamp(int(ceil(length(c2.xy / c2.w - c1.xy / c1.w) * 80.0)), 1, pieces);
    Frame frames[k_maxPieces + 1];
    for (int i = 0; i <= pieces; ++i) frames[i] = FrameAt(float(i) / float(pieces), chord);

    if (u_brushMode != 1) {
        for (int i = 0; i <= pieces; ++i) {
            Frame f = frames[i];
            Emit(f.centre - f.across * f.half_width, f.face, f.color);
            Emit(f.centre + f.across * f.half_width, f.face, f.color);
        }
        EndPrimitive();
        return;
    }
    // Four sides, each from corner a to corner b of the square around the curve.
    const vec2 corners[5] = vec2[5](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(1.0, -1.0), vec2(-1.0, -1.0), vec2(-1.0, 1.0));
    for (int side = 0; side < 4; ++side) {
        vec2 a = corners[side], b = corners[side + 1];
        vec2 n = normalize(a + b);
        for (int i = 0; i <= pieces; ++i) {
            Frame f = frames[i];
            vec3 normal = f.across * n.x + f.face * n.y;
            Emit(f.centre + (f.across * a.x + f.face * a.y) * f.half_width, normal, f.color);
            Emit(f.centre + (f.across * b.x + f.face * b.y) * f.half_width, normal, f.color);
        }
        EndPrimitive();
    }
    // The stroke's ends are closed.
    for (int end = 0; end < 2; ++end) {
        if ((end == 0 && gl_PrimitiveIDIn != 0) || (end == 1 && gl_PrimitiveIDIn != u_lastPoint)) continue;
        Frame f = frames[end == 0 ? 0 : pieces];
        vec3 normal = cross(f.across, f.face) * (end == 0 ? 1.0 : -1.0);
        Emit(f.centre + (-f.across + f.face) * f.half_width, normal, f.color);
        Emit(f.centre + (f.across + f.face) * f.half_width, normal, f.color);
        Emit(f.centre + (-f.across - f.face) * f.half_width, normal, f.color);
        Emit(f.centre + (f.across - f.face) * f.half_width, normal, f.color);
        EndPrimitive();
    }
}

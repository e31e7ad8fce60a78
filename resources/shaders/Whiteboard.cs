#version 430 core
// Paints one whiteboard segment, or clears the board: each invocation is one pixel of the
// region from u_origin that the dispatch covers (4 x 4 groups). A pixel is painted when its
// distance to the segment from u_lineSegmentPoint1 to u_lineSegmentPoint2 is at most u_radius.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;
layout(rgba8ui, binding = 0) uniform uimage2D u_board;
uniform ivec2 u_lineSegmentPoint1;
uniform ivec2 u_lineSegmentPoint2;
uniform float u_radius;
uniform ivec4 u_color;
uniform int u_clear;
uniform ivec2 u_origin;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + u_origin;
    if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, imageSize(u_board)))) return;
    if (u_clear == 1) {
        imageStore(u_board, p, uvec4(0u));
        return;
    }
    vec2 a = vec2(u_lineSegmentPoint1);
    vec2 ab = vec2(u_lineSegmentPoint2) - a;
    float length2 = dot(ab, ab);
    float t = length2 > 0.0 ? clamp(dot(vec2(p) - a, ab) / length2, 0.0, 1.0) : 0.0;
    if (distance(vec2(p), a + t * ab) <= u_radius) imageStore(u_board, p, uvec4(clamp(u_color, 0, 255)));
}

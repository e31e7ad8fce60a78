#version 450 core
// Skeleton cylinders: a camera-facing band along each edge, as wide as the two nodes'
// radii, that the fragment stage shades as a round tube.
//   u_P  mat4  view to clip
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in float v_radius[];
in vec4 v_color[];
uniform mat4 u_P;
out float g_across;
out vec3 g_axis;
out float g_radius;
out vec4 g_color;
flat out vec2 g_side;

void main() {
    vec2 along = v_viewPos[1].xy - v_viewPos[0].xy;
    float length2 = dot(along, along);
    if (!(length2 > 0.0)) return;
    vec2 side = vec2(-along.y, along.x) * inversesqrt(length2);
    for (int i = 0; i < 4; ++i) {
        int end = i >> 1;
        float across = (i & 1) == 0 ? -1.0 : 1.0;
        g_across = across;
        g_axis = v_viewPos[end].xyz;
        g_radius = v_radius[end];
        g_color = v_color[end];
        g_side = side;
        gl_Position = u_P * (v_viewPos[end] + vec4(side * across * v_radius[end], 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}

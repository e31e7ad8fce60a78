#version 450 core
// A camera-facing band along each segment, half as wide as each end's size; g_across runs
// from -1 to 1 over the width.
//   u_P  mat4  view to clip
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in float v_size[];
in vec4 v_color[];
uniform mat4 u_P;
out float g_across;
out vec4 g_color;

void main() {
    vec2 along = v_viewPos[1].xy - v_viewPos[0].xy;
    float length2 = dot(along, along);
    if (!(length2 > 0.0)) return;
    vec2 side = vec2(-along.y, along.x) * inversesqrt(length2);
    for (int i = 0; i < 4; ++i) {
        int end = i >> 1;
        float across = (i & 1) == 0 ? -1.0 : 1.0;
        g_across = across;
        g_color = v_color[end];
        gl_Position = u_P * (v_viewPos[end] + vec4(side * across * v_size[end], 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}

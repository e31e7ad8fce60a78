#version 450 core
// Glow points: a camera-facing square of half side `size` around each point.
//   u_P  mat4  view to clip
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in float v_size[];
in vec4 v_color[];
uniform mat4 u_P;
out vec2 g_offset;
out vec4 g_color;

void main() {
    float r = v_size[0];
    if (!(r > 0.0)) return;
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0);
        g_offset = corner;
        g_color = v_color[0];
        gl_Position = u_P * (v_viewPos[0] + vec4(corner * r, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}

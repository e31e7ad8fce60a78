#version 450 core
// Skeleton spheres: a camera-facing square around each node that the fragment stage turns
// into a shaded sphere.
//   u_P  mat4  view to clip
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in float v_radius[];
in vec4 v_color[];
uniform mat4 u_P;
out vec2 g_offset;
flat out vec3 g_center;
flat out float g_radius;
flat out vec4 g_color;

void main() {
    float r = v_radius[0];
    if (!(r > 0.0)) return;
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0);
        g_offset = corner;
        g_center = v_viewPos[0].xyz;
        g_radius = r;
        g_color = v_color[0];
        gl_Position = u_P * (v_viewPos[0] + vec4(corner * r, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}

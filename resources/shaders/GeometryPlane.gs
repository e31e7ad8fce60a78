#version 450 core
// Slices: the triangle A, B, C becomes the parallelogram A, B, C, B + C - A, with the
// slice texture's corners (0, 0), (1, 0), (0, 1) and (1, 1) on them.
//   u_P  mat4  view to clip
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
uniform mat4 u_P;
out vec2 v_uv;

void Emit(vec4 position, vec2 uv) {
    v_uv = uv;
    gl_Position = u_P * position;
    EmitVertex();
}

void main() {
    vec4 a = v_viewPos[0], b = v_viewPos[1], c = v_viewPos[2];
    Emit(a, vec2(0.0, 0.0));
    Emit(b, vec2(1.0, 0.0));
    Emit(c, vec2(0.0, 1.0));
    Emit(b + c - a, vec2(1.0, 1.0));
    EndPrimitive();
}

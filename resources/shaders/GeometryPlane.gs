#version 450 core
// Planes and slices: the triangle A, B, C becomes the parallelogram A, B, C, B + C - A, with
// the texture's corners (0, 0), (1, 0), (0, 1) and (1, 1) on them. The colour of A and the
// face normal (model space) go with it for textured and lit planes.
//   u_P  mat4  view to clip
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in vec3 v_modelPos[];
in vec4 v_color[];
uniform mat4 u_P;
out vec2 v_uv;
out vec4 g_color;
out vec3 g_normal;

void Emit(vec4 position, vec2 uv, vec3 normal) {
    v_uv = uv;
    g_color = v_color[0];
    g_normal = normal;
    gl_Position = u_P * position;
    EmitVertex();
}

void main() {
    vec4 a = v_viewPos[0], b = v_viewPos[1], c = v_viewPos[2];
    vec3 normal = cross(v_modelPos[1] - v_modelPos[0], v_modelPos[2] - v_modelPos[0]);
    Emit(a, vec2(0.0, 0.0), normal);
    Emit(b, vec2(1.0, 0.0), normal);
    Emit(c, vec2(0.0, 1.0), normal);
    Emit(b + c - a, vec2(1.0, 1.0), normal);
    EndPrimitive();
}

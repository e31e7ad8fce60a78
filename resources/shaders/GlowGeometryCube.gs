#version 450 core
// Cubes: six faces around the centre, turned by the orientation and placed by the model
// matrix; each face carries its world normal.
//   u_VP          mat4  world to clip
//   u_W           mat4  model to world
//   u_orientation mat4  rotation of the cube about its centre
layout(points) in;
layout(triangle_strip, max_vertices = 24) out;
in vec3 v_center[];
in float v_size[];
in vec4 v_color[];
uniform mat4 u_VP;
uniform mat4 u_W;
uniform mat4 u_orientation;
out vec3 g_normal;
out vec4 g_color;

void main() {
    float h = v_size[0];
    if (!(h > 0.0)) return;
    mat3 turn = mat3(u_orientation);
    for (int face = 0; face < 6; ++face) {
        vec3 normal = vec3(0.0);
        normal[face >> 1] = (face & 1) == 0 ? 1.0 : -1.0;
        vec3 t1 = normal.yzx;
        vec3 t2 = normal.zxy;
        vec3 worldNormal = normalize(mat3(u_W) * (turn * normal));
        for (int i = 0; i < 4; ++i) {
            vec3 corner = normal + ((i & 1) == 0 ? -t1 : t1) + ((i & 2) == 0 ? -t2 : t2);
            vec4 world = u_W * vec4(v_center[0] + turn * (corner * h), 1.0);
            g_normal = worldNormal;
            g_color = v_color[0];
            gl_Position = u_VP * world;
            EmitVertex();
        }
        EndPrimitive();
    }
}

#version 450 compatibility
// Surface meshes of a project: position, byte normal (with the material byte in the 6-float
// layout), optional byte colour and texture coordinates. Positions go to mesh-set space for
// the cut planes: u_W is P·T·M·L and u_meshSetInverse the inverse of P·T·L
// (u_meshSetTransform), set once per pass rather than inverted at every vertex.
in vec3 a_pos;
in vec4 a_normal;
in vec3 a_color;
in vec2 a_uv;
uniform mat4 u_WVP;
uniform mat4 u_W;
uniform mat4 u_meshSetInverse;
out vec3 v_normal;
out vec3 v_color;
out vec3 v_uvw;
out vec3 v_meshSetPosition;
out vec3 v_worldPosition;

void main() {
    vec4 world = u_W * vec4(a_pos, 1.0);
    v_worldPosition = world.xyz;
    v_meshSetPosition = (u_meshSetInverse * world).xyz;
    v_normal = mat3(u_W) * a_normal.xyz;
    v_color = a_color / 255.0;
    v_uvw = vec3(a_uv, a_normal.w);
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}

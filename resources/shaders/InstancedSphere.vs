#version 450 compatibility
// Instanced spheres: each instance's model matrix (four texels) and colour come from the
// instance buffers, so one draw places every queued sphere.
in vec3 a_pos;
in vec3 a_normal;
uniform samplerBuffer u_model_matrix_tbo;
uniform samplerBuffer u_color_tbo;
uniform mat4 u_VP;
out vec3 v_normal;
out vec4 v_color;

void main() {
    int base = gl_InstanceID * 4;
    mat4 model = mat4(texelFetch(u_model_matrix_tbo, base), texelFetch(u_model_matrix_tbo, base + 1),
                      texelFetch(u_model_matrix_tbo, base + 2), texelFetch(u_model_matrix_tbo, base + 3));
    v_normal = mat3(model) * a_normal;
    v_color = texelFetch(u_color_tbo, gl_InstanceID);
    gl_Position = u_VP * model * vec4(a_pos, 1.0);
}

#version 450 compatibility
// Highlighted furniture: each instance's model matrix (four texels) comes from the instance
// buffer when u_instanced is 2, else the one world matrix u_W places the geometry.
in vec3 a_pos;
in vec3 a_normal;
uniform samplerBuffer u_model_matrix_tbo;
uniform float u_instanced;
uniform mat4 u_W;
uniform mat4 u_VP;
out vec3 v_normal;

void main() {
    mat4 model = u_W;
    if (u_instanced > 1.5) {
        int base = gl_InstanceID * 4;
        model = mat4(texelFetch(u_model_matrix_tbo, base), texelFetch(u_model_matrix_tbo, base + 1),
                     texelFetch(u_model_matrix_tbo, base + 2), texelFetch(u_model_matrix_tbo, base + 3));
    }
    v_normal = mat3(model) * a_normal;
    gl_Position = u_VP * model * vec4(a_pos, 1.0);
    // The plain draw of the same part follows with another program, whose depths need not
    // match to the last bit: the highlight is pulled slightly nearer so that it stays.
    gl_Position.z -= 2e-3 * gl_Position.w;
}

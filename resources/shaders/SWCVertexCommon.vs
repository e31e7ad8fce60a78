#version 450 core
// Skeleton spheres and cylinders: positions go on in view space with their radius.
//   a_pos    vec3  node position, model coordinates
//   a_weight float radius in model units
//   a_color  vec4  colour, 0 to 255, sRGB
//   u_WV     mat4  model to view
in vec3 a_pos;
in float a_weight;
in vec4 a_color;
uniform mat4 u_WV;
out vec4 v_viewPos;
out float v_radius;
out vec4 v_color;

void main() {
    v_viewPos = u_WV * vec4(a_pos, 1.0);
    // Sizes are model units: they grow and shrink with the model (the view is rigid).
    v_radius = a_weight * pow(abs(determinant(mat3(u_WV))), 1.0 / 3.0);
    v_color = vec4(pow(a_color.rgb / 255.0, vec3(2.2)), a_color.a / 255.0);
    gl_Position = v_viewPos;
}

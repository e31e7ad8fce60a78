#version 450 core
// Cubes: the centre in model coordinates, its half edge and colour.
//   a_pos    vec3  centre
//   a_weight float half edge
//   a_color  vec4  colour, 0 to 255, sRGB
in vec3 a_pos;
in float a_weight;
in vec4 a_color;
out vec3 v_center;
out float v_size;
out vec4 v_color;

void main() {
    v_center = a_pos;
    v_size = a_weight;
    v_color = vec4(pow(a_color.rgb / 255.0, vec3(2.2)), a_color.a / 255.0);
    gl_Position = vec4(a_pos, 1.0);
}

#version 450 core
// The vertex stage of the freehand brush: the stroke's nodes go on unchanged, the geometry
// stage builds the brush between them.
//   a_pos     vec3   node position, in the draw's model coordinates (the world)
//   a_weight  float  brush width in model units
//   a_normal  vec3   brush orientation in model axes
//   a_color   vec4   colour, 0 to 255 (sRGB), alpha 255
in vec3 a_pos;
in float a_weight;
in vec3 a_normal;
in vec4 a_color;
out vec3 v_pos;
out float v_weight;
out vec3 v_normal;
out vec3 v_color;

void main() {
    v_pos = a_pos;
    v_weight = a_weight;
    v_normal = a_normal;
    // Lighting and blending happen in linear light; the sRGB target encodes the result.
    v_color = pow(a_color.rgb / 255.0, vec3(2.2));
    gl_Position = vec4(a_pos, 1.0);
}

#version 450 core
// The vertex stage of the glow geometry (points, lines, cylinders, billboards, planes) and
// of the data slices: positions go on in view space, the geometry stage builds the shapes.
//   a_pos    vec3  position, in the draw's model coordinates
//   a_weight float size of the shape in model units (unused by slices)
//   a_color  vec4  colour, 0 to 255, sRGB (unused by slices)
//   u_WV     mat4  model to view
in vec3 a_pos;
in float a_weight;
in vec4 a_color;
uniform mat4 u_WV;
out vec4 v_viewPos;
out vec3 v_modelPos;
out float v_size;
out vec4 v_color;

void main() {
    v_viewPos = u_WV * vec4(a_pos, 1.0);
    v_modelPos = a_pos;
    // Sizes are model units: they grow and shrink with the model (the view is rigid).
    v_size = a_weight * pow(abs(determinant(mat3(u_WV))), 1.0 / 3.0);
    // Blending happens in linear light; an sRGB target encodes the result again.
    v_color = vec4(pow(a_color.rgb / 255.0, vec3(2.2)), a_color.a / 255.0);
    gl_Position = v_viewPos;
}

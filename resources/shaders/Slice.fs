#version 450 core
// Slices: the slice texture (unit 0) as it was rendered; pixels outside the volume are
// transparent.
//   u_texture      sampler2D, unit 0
//   u_colorMatrix  mat4  applied to the colour when no palette mode is on
//   u_mapMode      int   1 palette colours, 2 depth colours (already in the image)
in vec2 v_uv;
uniform sampler2D u_texture;
uniform mat4 u_colorMatrix;
uniform int u_mapMode;
out vec4 o_color;

void main() {
    vec4 color = texture(u_texture, v_uv);
    if (u_mapMode == 0) color.rgb = clamp((u_colorMatrix * vec4(color.rgb, 1.0)).rgb, 0.0, 1.0);
    o_color = color;
}

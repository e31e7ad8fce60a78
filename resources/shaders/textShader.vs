#version 450 compatibility
// Glyph quads: positions arrive as pixel position times (2 / W, -2 / H), so (-1, +1) moves
// pixel (0, 0) to the target's top-left corner; colours arrive as 0 to 255.
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;

void main() {
    v_uv = a_uv;
    v_color = a_color / 255.0;
    gl_Position = vec4(a_pos + vec2(-1.0, 1.0), 0.0, 1.0);
}

#version 450 core
// The volume pass's composite, fragment stage: the target's premultiplied colour, blended
// over the view by the renderer's composite blend mode.
//
// Inputs: u_texture sampler2D, unit 0: the renderer's colour target.
in vec2 v_texCoord;
uniform sampler2D u_texture;
out vec4 o_color;

void main() {
    o_color = texture(u_texture, v_texCoord);
}

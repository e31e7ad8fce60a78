#version 450 core
// The volume pass's composite, fragment stage: the target's premultiplied colour, blended
// over the view by the renderer's composite blend mode.
//
// Inputs: u_texture sampler2D, unit 0: the renderer's colour target.
//         u_exact   int   1: the target has the view's size and maps pixel to pixel, so each
//                   pixel reads its own texel (u_origin: the view's lower left corner)
//                   without filtering; 0: the target is scaled over the view.
in vec2 v_texCoord;
uniform sampler2D u_texture;
uniform int u_exact = 0;
uniform ivec2 u_origin = ivec2(0);
out vec4 o_color;

void main() {
    if (u_exact != 0) {
        o_color = texelFetch(u_texture, ivec2(gl_FragCoord.xy) - u_origin, 0);
        return;
    }
    o_color = texture(u_texture, v_texCoord);
}

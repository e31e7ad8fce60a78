#version 450 compatibility
// A faded option box or a colour-map row: its picture (texture unit 0) dimmed, with a frame
// in the instance colour while checked.
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform sampler2D u_texture;
out vec4 o_color;

void main() {
    vec2 d = abs(v_uv - 0.5);
    float frame = step(0.45, max(d.x, d.y)) * u_checked;
    vec4 picture = texture(u_texture, v_uv);
    vec3 colour = mix(picture.rgb * 0.55, pow(u_color.rgb, vec3(1.0 / 2.2)), frame);
    colour = mix(colour, vec3(1.0), 0.2 * u_focus);
    o_color = vec4(colour, max(picture.a * 0.8, frame));
}

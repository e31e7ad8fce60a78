#version 450 compatibility
// A generated option box: its icon (texture unit 0) over a frame in the instance colour,
// the frame filled while checked and lit while pointed at.
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform float u_enabled;
uniform sampler2D u_texture;
out vec4 o_color;

void main() {
    vec2 d = abs(v_uv - 0.5);
    float edge = max(d.x, d.y);
    float frame = step(0.44, edge);
    vec4 icon = texture(u_texture, v_uv);
    vec3 rgb = pow(u_color.rgb, vec3(1.0 / 2.2));
    vec3 ground = mix(vec3(0.12), rgb * 0.6, u_checked);
    vec3 colour = mix(ground, icon.rgb, icon.a);
    colour = mix(colour, rgb, frame);
    colour = mix(colour, vec3(1.0), 0.25 * u_focus);
    o_color = vec4(colour, mix(0.35, 1.0, u_enabled) * u_color.a);
}

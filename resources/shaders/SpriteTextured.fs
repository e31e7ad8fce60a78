#version 450 compatibility
// The texture on unit 0 tinted by the instance colour, brightened while a pointer hovers.
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;
out vec4 o_color;

void main() {
    vec4 t = texture(u_texture, v_uv);
    vec3 rgb = mix(t.rgb * u_color.rgb, vec3(1.0), 0.25 * u_focus);
    o_color = vec4(pow(rgb, vec3(1.0 / 2.2)), t.a * u_color.a);
}

#version 450 compatibility
// The cube map bound on the active unit, scaled by the configured brightness.
uniform samplerCube u_sky;
uniform float u_brightness;
in vec3 v_direction;
out vec4 o_color;
void main() {
    o_color = vec4(texture(u_sky, v_direction).rgb * u_brightness, 1.0);
}

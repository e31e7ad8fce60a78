#version 450 compatibility
// A piece of a cylinder about the local Y axis, its arc centred on -Z: radius u_size.x, half
// height u_size.y, half arc angle u_angle. a_uv runs over the band from left-bottom.
in vec2 a_uv;
uniform mat4 u_WVP;
uniform vec2 u_size;
uniform float u_angle;
out vec2 v_uv;

void main() {
    float a = (a_uv.x * 2.0 - 1.0) * u_angle;
    vec3 p = vec3(u_size.x * sin(a), (a_uv.y * 2.0 - 1.0) * u_size.y, -u_size.x * cos(a));
    v_uv = a_uv;
    gl_Position = u_WVP * vec4(p, 1.0);
}

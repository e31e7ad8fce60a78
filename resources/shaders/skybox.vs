#version 450 compatibility
// The sky cube around the eye: position in attribute 0, the direction is the position.
layout(location = 0) in vec3 a_pos;
uniform mat4 u_VP;
out vec3 v_direction;
void main() {
    v_direction = a_pos;
    gl_Position = u_VP * vec4(a_pos, 1.0);
}

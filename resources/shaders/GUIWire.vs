#version 450 compatibility
// The rectangle a channel wire of the colour-switch menu is drawn in: the GUI quad of GUIColor.vs,
// placed by the element's 2D transform, then into clip space.
in vec3 a_pos;
in vec2 a_uv;
uniform mat3 u_local2dTransform;
uniform mat4 u_WVP;
out vec2 v_uv;

void main() {
    v_uv = a_uv;
    vec3 p = u_local2dTransform * vec3(a_pos.xy, 1.0);
    gl_Position = u_WVP * vec4(p.xy, 0.0, 1.0);
}

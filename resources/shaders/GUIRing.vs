#version 450 compatibility
// A GUI rectangle: the unit quad (-1 .. 1) placed by the element's 2D transform in GUI units,
// then into clip space by the view-projection the owner of the tree passes.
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

#version 450 core
// DVID slices: the three corners of the plane, passed on in view space to GeometryPlane.gs
// (with the model position and colour that stage also takes; the slice's fragment stage
// reads neither).
//   a_pos  vec3  a corner, in the project's voxel coordinates
//   u_WV   mat4  voxel to view
in vec3 a_pos;
uniform mat4 u_WV;
out vec4 v_viewPos;
out vec3 v_modelPos;
out vec4 v_color;

void main() {
    v_viewPos = u_WV * vec4(a_pos, 1.0);
    v_modelPos = a_pos;
    v_color = vec4(1.0);
    gl_Position = v_viewPos;
}

#version 450 compatibility
// Lit surface meshes, clipped by the project's cut planes (mesh-set space), in the mesh
// colour or the vertex colours or the material texture, with the mesh opacity as alpha.
in vec3 v_normal;
in vec3 v_color;
in vec3 v_uvw;
in vec3 v_meshSetPosition;
in vec3 v_worldPosition;
uniform vec4 u_color;
uniform float u_hasColor;
uniform float u_hasTexture;
uniform float u_texLuminanceOff;
uniform float u_mtlCount;
uniform sampler3D u_texture;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_rimlight;
uniform vec3 u_eyePosition;
uniform float u_cutOffset;
uniform vec4 u_planeDirections[10];
uniform vec4 u_planePoints[10];
uniform int u_planeCount;
out vec4 o_color;

void main() {
    for (int i = 0; i < u_planeCount && i < 10; ++i)
        if (dot(v_meshSetPosition - u_planePoints[i].xyz, u_planeDirections[i].xyz) + u_cutOffset < 0.0) discard;
    float len = length(v_normal);
    vec3 n = len > 0.0 ? v_normal / len : vec3(0.0, 0.0, 1.0);
    // Both faces are lit alike: closed surfaces are often seen from inside through a cut.
    vec3 light = u_skyLuminance + u_sunLuminance * abs(dot(n, u_sunDirection));
    vec3 base = u_color.rgb;
    if (u_hasColor > 0.5) base = v_color;
    if (u_hasTexture > 0.5 && u_mtlCount > 0.0) {
        vec3 texel = texture(u_texture, vec3(v_uvw.xy, (v_uvw.z + 0.5) / u_mtlCount)).rgb;
        base = u_texLuminanceOff > 0.5 ? texel : texel * base;
    }
    vec3 toEye = normalize(u_eyePosition - v_worldPosition);
    float rim = u_rimlight * pow(1.0 - abs(dot(n, toEye)), 3.0);
    o_color = vec4(base * light + rim, u_color.a);
}

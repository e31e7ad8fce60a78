#version 450 core
// The avatars: the base colour texture lit by a light at the eye, never darker than a third,
// with the normal map (tangent-free: its offsets bend the surface normal) when there is one.
//   u_texture (unit 10) base colour; u_normalTexture (unit 11); u_useNormalTexture 1 with a map
//   u_eyePosition  camera position
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform sampler2D u_normalTexture;
uniform int u_useNormalTexture;
uniform vec3 u_eyePosition;
out vec4 fragColor;

void main() {
    vec4 base = texture(u_texture, v_uv);
    vec3 n = length(v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    if (u_useNormalTexture == 1) n = normalize(n + (texture(u_normalTexture, v_uv).xyz * 2.0 - 1.0) * 0.5);
    vec3 toEye = u_eyePosition - v_worldPos;
    vec3 l = length(toEye) > 0.0 ? normalize(toEye) : n;
    float light = max(abs(dot(n, l)), 0.0) * 0.67 + 0.33;
    fragColor = vec4(base.rgb * light, base.a);
}

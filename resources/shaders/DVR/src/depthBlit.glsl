// Scene depth conversion, fragment stage: for every screen point, the distance from the eye
// to the nearest scene geometry along the eye ray, measured in the volume's model
// coordinates, so the ray caster can stop its rays there (it reads this target at unit 4).
// depthBlit.fs and depthBlitMS.fs (MULTISAMPLED) are generated from this text by
// scripts/gen-dvr-shaders.py.
//
// Inputs (plain, set by the dense voxel renderer):
//   v_screen   vec2   the screen point, -1 to 1
//   u_texture  the scene's depth texture, unit 4 (window depth 0 to 1); a multisample
//              texture with MULTISAMPLED, whose nearest sample counts
//   u_size     vec2   the view's size in pixels
//   u_IWV      mat4   eye coordinates to the volume's model coordinates
//   u_IP       mat4   the inverse projection
//   u_origin   vec3   the eye in the volume's model coordinates (u_IWV applied to the eye)
//   u_compare  int    1: the target keeps the last conversion's results and is read at unit 7
//              (u_previous); a pixel whose scene depth has not changed writes nothing, so
//              that an occlusion query counts the pixels where the scene changed
// Output: o_distance, r: the distance; g: the window depth it came from, which the
// comparison reads back instead of working the distance out again. Depth 1 (nothing drawn)
// gives the distance to the far plane, or k_noGeometry when the projection has no far plane.
in vec2 v_screen;
uniform vec2 u_size;
uniform mat4 u_IWV;
uniform mat4 u_IP;
uniform vec3 u_origin;
#ifdef MULTISAMPLED
uniform sampler2DMS u_texture;
#else
uniform sampler2D u_texture;
#endif
uniform int u_compare = 0;
layout(binding = 7) uniform sampler2D u_previous;
layout(location = 0) out vec2 o_distance;

const float k_noGeometry = 1.0e30;

float DistanceAt(float depth) {
    vec4 eye = u_IP * vec4(v_screen, depth * 2.0 - 1.0, 1.0);
    if (abs(eye.w) < 1.0e-20) return k_noGeometry;
    vec4 point = u_IWV * vec4(eye.xyz / eye.w, 1.0);
    return length(point.xyz / point.w - u_origin);
}

void main() {
    // The pixel's own depth, never a blend of neighbours across a geometry edge.
    ivec2 pixel = clamp(ivec2(floor((v_screen * 0.5 + 0.5) * u_size)), ivec2(0), ivec2(u_size) - 1);
#ifdef MULTISAMPLED
    float depth = 1.0;
    int samples = textureSamples(u_texture);
    for (int i = 0; i < samples; ++i) depth = min(depth, texelFetch(u_texture, pixel, i).r);
#else
    float depth = texelFetch(u_texture, pixel, 0).r;
#endif
    // Each pixel reads only its own texel, which it alone writes. The distance follows from
    // the depth and the matrices, which the caller compares itself.
    if (u_compare != 0 && texelFetch(u_previous, ivec2(gl_FragCoord.xy), 0).g == depth) discard;
    o_distance = vec2(DistanceAt(depth), depth);
}

// The brush's visibility test, shared by Carve and MaskOctree: with "u_paintVisible" set a
// voxel is painted only where the render shows the volume, that is where some channel of
// the data on unit 0 lies within the render's native thresholds. Channels the render does
// not use have an upper threshold of 0 and show nothing.
uniform int u_paintVisible;
uniform sampler3D u_voxels;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;

// `at`: the point in the data's unit cube.
bool Visible(vec3 at) {
    if (u_paintVisible == 0) return true;
    ivec3 size = textureSize(u_voxels, 0);
    ivec3 texel = clamp(ivec3(floor(at * vec3(size))), ivec3(0), size - 1);
    vec4 raw = texelFetch(u_voxels, texel, 0);
    bvec4 inside = bvec4(step(u_nativeThresholdLow, raw) * step(raw, u_nativeThresholdHigh) *
                         step(vec4(1e-7), u_nativeThresholdHigh));
    return any(inside);
}

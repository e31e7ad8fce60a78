// The part every analysis program shares: one invocation per voxel of a drawn block, the
// block's place in the volume, its mask value, the region and mask selection, and the
// render's shading. Taken into Histogram, Colocal, Count, IntenVsDis and Mask by the
// renderer's #include.
// One invocation per voxel in groups of 4x4x4, unless the program sets its own size (and
// then walks the voxels itself).
#ifndef ANALYSIS_OWN_LOCAL_SIZE
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
#endif

// The block at unit 0 (normalised values), the mask at unit 6: the whole volume's dense
// mask, or in octree-mask mode the block's own mask block.
uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_listItem;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec4 u_intensity;
uniform vec4 u_contrast;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform vec4 u_window_low;
uniform vec4 u_window_high;
uniform int u_useMask;
uniform uint u_maskID;
uniform float u_maskType;
uniform mat4 u_roiITransform;
uniform int u_overlapMask;

// The voxel this invocation stands for, or false past the block's edge.
bool BlockVoxel(out ivec3 voxel) {
    voxel = ivec3(gl_GlobalInvocationID);
    return all(lessThan(voxel, textureSize(u_voxels, 0)));
}

// Position of the voxel's centre in the volume's unit box.
vec3 VolumePosition(ivec3 voxel) {
    vec3 local = (vec3(voxel) + 0.5) / vec3(textureSize(u_voxels, 0));
    return u_bbMin + local * (u_bbMax - u_bbMin);
}

uint MaskValueAt(ivec3 voxel) {
    vec3 p = u_maskType > 0.5 ? (vec3(voxel) + 0.5) / vec3(textureSize(u_voxels, 0)) : VolumePosition(voxel);
    ivec3 size = textureSize(u_mask, 0);
    ivec3 texel = clamp(ivec3(floor(p * vec3(size))), ivec3(0), size - 1);
    return uint(texelFetch(u_mask, texel, 0).r * 65535.0 + 0.5);
}

// Inside the region box and, when the region is locked, inside the selected mask.
bool Selected(ivec3 voxel) {
    vec4 r = u_roiITransform * vec4(VolumePosition(voxel), 1.0);
    if (any(lessThan(r.xyz, vec3(0.0))) || any(greaterThan(r.xyz, vec3(1.0)))) return false;
    if (u_useMask == 0) return true;
    uint m = MaskValueAt(voxel);
    if (u_overlapMask != 0) return u_maskID >= 1u && u_maskID <= 32u && (m & (1u << (u_maskID - 1u))) != 0u;
    return m == u_maskID;
}

// The render's view of the raw values: outside the threshold a voxel is empty; inside it
// the window stretches, the contrast bends and the intensity scales.
vec4 Shade(vec4 raw) {
    vec4 inside = step(u_threshold_low, raw) * step(raw, u_threshold_high);
    vec4 span = max(u_window_high - u_window_low, vec4(1e-6));
    vec4 v = clamp((raw - u_window_low) / span, 0.0, 1.0);
    v = clamp(pow(v, u_contrast) * u_intensity, 0.0, 1.0);
    return v * inside;
}


// Shade for one channel: the same steps on one component, for passes that need fewer than
// the four channels.
float ShadeChannel(float raw, int ch) {
    float inside = step(u_threshold_low[ch], raw) * step(raw, u_threshold_high[ch]);
    float span = max(u_window_high[ch] - u_window_low[ch], 1e-6);
    float v = clamp((raw - u_window_low[ch]) / span, 0.0, 1.0);
    v = clamp(pow(v, u_contrast[ch]) * u_intensity[ch], 0.0, 1.0);
    return v * inside;
}

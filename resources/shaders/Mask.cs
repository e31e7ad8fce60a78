#version 450 core
// Turns the thresholded volume into the current mask: every voxel of a drawn block whose raw values pass the native thresholds gets the cull value in the mask image at unit 2 (the block's own mask block in octree-mask mode, else the dense mask of the volume).
#include "AnalysisBlock.glsl"
layout(r16, binding = 2) uniform writeonly image3D u_maskImage;
uniform ivec3 u_rasterSize;
uniform ivec3 u_rangeMin;
uniform ivec3 u_rangeMax;
uniform float u_positiveMask;
uniform int u_cullOnly;
uniform int u_cullValue;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;
uniform int u_cullPaint;

void main() {
    ivec3 voxel;
    if (!BlockVoxel(voxel) || u_cullPaint == 0) return;
    // A range of (-1, -1, -1) is no range.
    if (u_rangeMin.x >= 0 && (any(lessThan(voxel, u_rangeMin)) || any(greaterThan(voxel, u_rangeMax)))) return;
    vec4 raw = texelFetch(u_voxels, voxel, 0);
    bvec4 pass = bvec4(step(u_nativeThresholdLow, raw) * step(raw, u_nativeThresholdHigh));
    if (!pass.x) return;
    ivec3 target = voxel;
    if (u_maskType < 0.5) {
        ivec3 size = imageSize(u_maskImage);
        target = clamp(ivec3(floor(VolumePosition(voxel) * vec3(size))), ivec3(0), size - 1);
    }
    float value = u_positiveMask > 0.0 ? float(u_cullValue) / 65535.0 : 0.0;
    imageStore(u_maskImage, target, vec4(value, 0.0, 0.0, 0.0));
}

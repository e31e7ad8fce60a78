#version 450 core
// Intensity along the ray caster's rays: every selected voxel of a drawn block falls into one plane pixel and one distance interval of the caster's box; per cell three series: the weighted intensity sum (0..255 per voxel), the full-resolution voxels seen, and those of them that are not empty.
#include "AnalysisBlock.glsl"
uniform uint u_voxelWeight;
uniform int u_disIntervalCount;
uniform mat4 u_boxITransform;
uniform vec3 u_objectDimensions;
uniform vec2 u_planeRes;
uniform vec4 u_weights;

layout(std430, binding = 1) buffer Profiles { uint counts[]; };

void main() {
    ivec3 voxel;
    if (!BlockVoxel(voxel) || !Selected(voxel)) return;
    // The caster's box is the unit cube about its centre; its second axis runs along the rays.
    vec3 object = (VolumePosition(voxel) - 0.5) * u_objectDimensions;
    vec3 b = (u_boxITransform * vec4(object, 1.0)).xyz + 0.5;
    if (any(lessThan(b, vec3(0.0))) || any(greaterThanEqual(b, vec3(1.0)))) return;
    ivec2 res = ivec2(u_planeRes);
    int d = u_disIntervalCount;
    if (res.x <= 0 || res.y <= 0 || d <= 0) return;
    int q = int(b.z * float(res.y)) * res.x + int(b.x * float(res.x));
    int k = int(b.y * float(d));
    float value = dot(Shade(texelFetch(u_voxels, voxel, 0)), u_weights);
    uint cell = uint(q * d + k) * 3u;
    atomicAdd(counts[cell], uint(value * 255.0 + 0.5) * u_voxelWeight);
    atomicAdd(counts[cell + 1u], u_voxelWeight);
    if (value > 0.0) atomicAdd(counts[cell + 2u], u_voxelWeight);
}

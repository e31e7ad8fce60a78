#version 450 core
// Paints, erases, clears, relabels and probes the dense mask of the selected region.
// One invocation per mask voxel, 4 x 4 x 4 per work group.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0, r16ui) uniform uimage3D u_maskImage;
layout(std430, binding = 5) buffer ProbeCounts { uint probeCounts[]; };

uniform int u_overlap;        // 1: voxels hold one bit per mask
uniform int u_clear;          // 1: remove u_maskID from the whole mask
uniform uint u_maskID;        // the value painted (an id, or its bit)
uniform vec3 u_position;      // brush centre in the volume's unit cube
uniform vec3 u_scale;         // 1 / voxel scale: offsets are divided by it
uniform float u_radius;
uniform int u_erase;
uniform int u_eraseCurrent;   // erase only the current mask's value
uniform mat4 u_roiTransform;  // region unit cube -> volume unit cube
uniform mat4 u_iCubeRotation; // [3][3] > 0.5 selects the cubic brush
uniform int u_probe;
uniform uvec3 u_idPair;       // z == 1: voxels of value x become y
#include "PaintVisible.glsl"  // the volume at unit 0 is the whole volume

uint Erased(uint v) {
    if (u_eraseCurrent == 0) return 0u;
    if (u_overlap == 1) return v & ~u_maskID;
    return v == u_maskID ? 0u : v;
}

uint Relabelled(uint v) {
    if (u_overlap == 1) return (v & u_idPair.x) != 0u ? ((v & ~u_idPair.x) | u_idPair.y) : v;
    return v == u_idPair.x ? u_idPair.y : v;
}

vec3 InVolume(ivec3 p, ivec3 size) {
    vec3 local = (vec3(p) + 0.5) / vec3(size);
    return (u_roiTransform * vec4(local, 1.0)).xyz;
}

bool InsideBrush(ivec3 p, ivec3 size) {
    vec3 inVolume = InVolume(p, size);
    vec3 d = (inVolume - u_position) / u_scale;
    if (u_iCubeRotation[3][3] > 0.5) {
        vec3 q = mat3(u_iCubeRotation) * d;
        return all(lessThanEqual(abs(q), vec3(u_radius)));
    }
    return dot(d, d) <= u_radius * u_radius;
}

void main() {
    ivec3 size = imageSize(u_maskImage);
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, size))) return;
    uint v = imageLoad(u_maskImage, p).r;
    uint result = v;
    if (u_clear == 1) {
        result = u_overlap == 1 ? (v & ~u_maskID) : (v == u_maskID ? 0u : v);
    } else if (u_idPair.z == 1u) {
        result = Relabelled(v);
    } else if (InsideBrush(p, size)) {
        if (u_probe == 1) {
            atomicAdd(probeCounts[v], 1u);
            return;
        }
        if (u_erase == 1) result = Erased(v);
        else if (Visible(InVolume(p, size))) result = u_overlap == 1 ? (v | u_maskID) : u_maskID;
    }
    if (result != v) imageStore(u_maskImage, p, uvec4(result & 0xFFFFu));
}

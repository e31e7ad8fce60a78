#version 450 core
// Colocalisation counters of one drawn block: selected voxels non-empty in both channels, in the first, in the second.
#include "AnalysisBlock.glsl"
uniform int u_chn1;
uniform int u_chn2;

layout(std430, binding = 2) buffer ColocCounts { uint counts[]; };

void main() {
    ivec3 voxel;
    if (!BlockVoxel(voxel) || !Selected(voxel)) return;
    vec4 v = Shade(texelFetch(u_voxels, voxel, 0));
    bool a = v[clamp(u_chn1, 0, 3)] > 0.0;
    bool b = v[clamp(u_chn2, 0, 3)] > 0.0;
    uint base = 3u * uint(u_listItem);
    if (a && b) atomicAdd(counts[base], 1u);
    if (a) atomicAdd(counts[base + 1u], 1u);
    if (b) atomicAdd(counts[base + 2u], 1u);
}

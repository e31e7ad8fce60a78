#version 450 core
// Voxels of one drawn block per mask value (65,536 counters per block), read from the mask at unit 6.
#include "AnalysisBlock.glsl"
layout(std430, binding = 3) buffer MaskCounts { uint counts[]; };

void main() {
    ivec3 voxel;
    if (!BlockVoxel(voxel)) return;
    atomicAdd(counts[65536u * uint(u_listItem) + MaskValueAt(voxel)], 1u);
}

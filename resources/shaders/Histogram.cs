#version 450 core
// Histogram of one drawn block per channel, and one extra counter per block: the selected voxels that are empty in channel 0 (what the porosity measures).
#include "AnalysisBlock.glsl"
uniform int u_channelCount;
uniform uint u_offset;
uniform int u_resolution;

layout(std430, binding = 4) buffer HistogramCounts { uint counts[]; };

void main() {
    ivec3 voxel;
    if (!BlockVoxel(voxel) || !Selected(voxel)) return;
    vec4 v = Shade(texelFetch(u_voxels, voxel, 0));
    uint bins = uint(u_resolution);
    uint top = bins - 1u;
    for (int ch = 0; ch < u_channelCount && ch < 4; ++ch) {
        uint bin = min(uint(v[ch] * float(top) + 0.5), top);
        atomicAdd(counts[(uint(u_listItem * u_channelCount + ch)) * bins + bin], 1u);
    }
    if (v.r <= 0.0) atomicAdd(counts[u_offset + uint(u_listItem)], 1u);
}

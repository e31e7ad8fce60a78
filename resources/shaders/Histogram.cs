#version 450 core
// Histogram of one drawn block per channel, and one extra counter per block: the selected voxels that are empty in channel 0 (what the porosity measures).
// Each invocation walks one column of the block along z. Neighbouring voxels mostly share a
// bin, so a column counts runs of one bin and adds a run when it ends; runs go into the
// group's histogram in shared memory, and the group adds its non-zero bins to the global
// counters once. One global atomic per voxel made every thread fight over the same few
// cache lines.
#define ANALYSIS_OWN_LOCAL_SIZE
#include "AnalysisBlock.glsl"
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

uniform int u_channelCount;
uniform uint u_offset;
uniform int u_resolution;
// The block's voxels the pass covers (whole groups of four per axis, as the other passes).
uniform ivec3 u_extent;

layout(std430, binding = 4) buffer HistogramCounts { uint counts[]; };

// Four channels of 256 bins and the empty-voxel counter; finer histograms (the intensity
// list's 65536 bins) count straight into the global counters.
const uint k_sharedCounters = 4u * 256u + 1u;
shared uint s_counts[k_sharedCounters];

bool g_local;
uint g_base;

void Count(uint at, uint n) {
    if (n == 0u) return;
    if (g_local) atomicAdd(s_counts[at], n);
    else atomicAdd(counts[g_base + at], n);
}

// One voxel's value in a channel: extends the column's run when it falls in the run's bin,
// otherwise counts the run and starts a new one.
void Tally(float raw, int ch, uint bins, uint top, inout uint runBin, inout uint runLength, out float v) {
    v = ShadeChannel(raw, ch);
    uint at = uint(ch) * bins + min(uint(v * float(top) + 0.5), top);
    if (at != runBin) {
        Count(runBin, runLength);
        runBin = at;
        runLength = 0u;
    }
    ++runLength;
}

void main() {
    int channels = clamp(u_channelCount, 0, 4);
    uint bins = uint(u_resolution);
    uint top = bins - 1u;
    uint perBlock = uint(channels) * bins;
    uint empty = u_offset + uint(u_listItem);
    g_base = uint(u_listItem) * perBlock;
    g_local = perBlock + 1u <= k_sharedCounters;
    uint lane = gl_LocalInvocationIndex;
    uint width = gl_WorkGroupSize.x * gl_WorkGroupSize.y * gl_WorkGroupSize.z;
    if (g_local)
        for (uint i = lane; i <= perBlock; i += width) s_counts[i] = 0u;
    barrier();

    ivec3 size = min(textureSize(u_voxels, 0), u_extent);
    ivec2 column = ivec2(gl_GlobalInvocationID.xy);
    uint emptyVoxels = 0u;
    // The channels' runs, spelled out: a vector indexed by a variable would live in memory.
    uint bin0 = 0u, bin1 = 0u, bin2 = 0u, bin3 = 0u;
    uint run0 = 0u, run1 = 0u, run2 = 0u, run3 = 0u;
    if (all(lessThan(column, size.xy)) && channels > 0) {
        for (int z = 0; z < size.z; ++z) {
            ivec3 voxel = ivec3(column, z);
            if (!Selected(voxel)) continue;
            vec4 raw = texelFetch(u_voxels, voxel, 0);
            float v;
            Tally(raw.r, 0, bins, top, bin0, run0, v);
            if (v <= 0.0) ++emptyVoxels;
            if (channels > 1) Tally(raw.g, 1, bins, top, bin1, run1, v);
            if (channels > 2) Tally(raw.b, 2, bins, top, bin2, run2, v);
            if (channels > 3) Tally(raw.a, 3, bins, top, bin3, run3, v);
        }
    }
    Count(bin0, run0);
    Count(bin1, run1);
    Count(bin2, run2);
    Count(bin3, run3);
    if (g_local) {
        if (emptyVoxels != 0u) atomicAdd(s_counts[perBlock], emptyVoxels);
    } else if (emptyVoxels != 0u) {
        atomicAdd(counts[empty], emptyVoxels);
    }
    barrier();

    if (!g_local) return;
    for (uint i = lane; i < perBlock; i += width) {
        uint n = s_counts[i];
        if (n != 0u) atomicAdd(counts[g_base + i], n);
    }
    if (lane == 0u && s_counts[perBlock] != 0u) atomicAdd(counts[empty], s_counts[perBlock]);
}

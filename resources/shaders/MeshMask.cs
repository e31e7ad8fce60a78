#version 450 core
// The mask of one block before it is marched. The byte form (image unit 1, laid out like the
// block's bytes) gets 255 at every byte of the channel of a voxel that is in, else 0; the other
// channels keep their bytes. The label form (image unit 2) gets the voxel's label when it is
// in, else 0: the mask texture's label, or with u_cullOnly the voxel's own value.
// A voxel is in when it lies within the range and, on every face the range limits, within the
// region (its centre mapped by u_roiITransform into [0, 1]); a range component of -1 leaves that
// face open. The byte form also asks that the channel's value lies within u_nativeThreshold
// and, unless u_cullOnly, that the mask agrees: painted with a positive mask, unpainted without.
#include "AnalysisBlock.glsl"
layout(r8, binding = 1) uniform writeonly image3D u_byteMask;
layout(r16, binding = 2) uniform writeonly image3D u_labelMask;
uniform ivec3 u_rasterSize;
uniform int u_channelCount;
uniform ivec3 u_rangeMin;
uniform ivec3 u_rangeMax;
uniform float u_positiveMask;
uniform int u_channel;
uniform int u_bpChn;
uniform int u_splitByID;
uniform int u_cullOnly;
uniform vec2 u_nativeThreshold;
uniform float u_labelScale;

bool WithinFaces(ivec3 voxel) {
    vec3 r = (u_roiITransform * vec4(VolumePosition(voxel), 1.0)).xyz;
    for (int i = 0; i < 3; ++i) {
        if (u_rangeMin[i] >= 0 && (voxel[i] < u_rangeMin[i] || r[i] < 0.0)) return false;
        if (u_rangeMax[i] >= 0 && (voxel[i] > u_rangeMax[i] || r[i] > 1.0)) return false;
    }
    return true;
}

void main() {
    ivec3 voxel = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(voxel, u_rasterSize))) return;
    bool within = WithinFaces(voxel);
    if (u_splitByID != 0) {
        uint label = 0u;
        if (within) {
            label = u_cullOnly != 0 ? uint(texelFetch(u_voxels, voxel, 0).r * u_labelScale + 0.5) : MaskValueAt(voxel);
        }
        imageStore(u_labelMask, voxel, vec4(float(min(label, 65535u)) / 65535.0, 0.0, 0.0, 0.0));
        return;
    }
    bool inside = within;
    if (inside) {
        float value = texelFetch(u_voxels, voxel, 0)[clamp(u_channel, 0, 3)];
        inside = value >= u_nativeThreshold.x && value <= u_nativeThreshold.y;
    }
    if (inside && u_cullOnly == 0) {
        bool painted = MaskValueAt(voxel) != 0u;
        inside = u_positiveMask > 0.5 ? painted : !painted;
    }
    int first = (voxel.x * u_channelCount + u_channel) * u_bpChn;
    for (int k = 0; k < u_bpChn; ++k)
        imageStore(u_byteMask, ivec3(first + k, voxel.y, voxel.z), vec4(inside ? 1.0 : 0.0, 0.0, 0.0, 0.0));
}

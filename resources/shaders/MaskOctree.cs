#version 450 core
// Paints, erases, clears, relabels and probes one block of the sparse mask octree (sample
// mode 0). The block's voxels are mapped into the volume through the block's box.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0, r16ui) uniform uimage3D u_block;
layout(std430, binding = 5) buffer ProbeCounts { uint probeCounts[]; };

uniform int u_overlap;
uniform uint u_sampleMode;
uniform int u_clear;
uniform uint u_maskID;
uniform vec3 u_bbMin;        // the block's box inside the volume's unit cube
uniform vec3 u_bbMax;
uniform vec3 u_roibbMin;     // the region's box inside the volume's unit cube
uniform vec3 u_roibbMax;
uniform vec3 u_position;
uniform vec3 u_scale;
uniform float u_radius;
uniform int u_erase;
uniform int u_eraseCurrent;
uniform mat4 u_iCubeRotation;
uniform int u_probe;
uniform uvec2 u_idPair;      // x != 0: voxels of value x become y
#include "PaintVisible.glsl"  // the data at unit 0 is the node's own block

void main() {
    ivec3 size = imageSize(u_block);
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (u_sampleMode != 0u || any(greaterThanEqual(p, size))) return;
    uint v = imageLoad(u_block, p).r;
    uint result = v;
    if (u_clear == 1) {
        result = u_overlap == 1 ? (v & ~u_maskID) : (v == u_maskID ? 0u : v);
    } else {
        vec3 pos = mix(u_bbMin, u_bbMax, (vec3(p) + 0.5) / vec3(size));
        if (any(lessThan(pos, u_roibbMin)) || any(greaterThan(pos, u_roibbMax))) return;
        if (u_probe == 0 && u_idPair.x != 0u) {
            if (u_overlap == 1)
                result = (v & u_idPair.x) != 0u ? ((v & ~u_idPair.x) | u_idPair.y) : v;
            else
                result = v == u_idPair.x ? u_idPair.y : v;
        } else {
            vec3 d = (pos - u_position) / u_scale;
            bool inside = u_iCubeRotation[3][3] > 0.5
                              ? all(lessThanEqual(abs(mat3(u_iCubeRotation) * d), vec3(u_radius)))
                              : dot(d, d) <= u_radius * u_radius;
            if (!inside) return;
            if (u_probe == 1) {
                atomicAdd(probeCounts[v], 1u);
                return;
            }
            if (u_erase == 1) {
                if (u_eraseCurrent == 0) result = 0u;
                else result = u_overlap == 1 ? (v & ~u_maskID) : (v == u_maskID ? 0u : v);
            } else if (Visible((vec3(p) + 0.5) / vec3(size))) {
                result = u_overlap == 1 ? (v | u_maskID) : u_maskID;
            }
        }
    }
    if (result != v) imageStore(u_block, p, uvec4(result & 0xFFFFu));
}

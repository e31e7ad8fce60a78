#version 450 core
// Copies image 0 into image 1 (u_dilate 0), or grows the mask held in image 1 by one voxel
// into image 0 where the data of the bound block lie within the thresholds (u_dilate 1).
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(binding = 0, r16ui) uniform uimage3D u_target;
layout(binding = 1, r16ui) uniform uimage3D u_source;
layout(std430, binding = 4) buffer MaskCounts { uint maskCounts[]; };

uniform int u_dilate;
uniform ivec3 u_maxCoords;
uniform uint u_countLimit;
uniform int u_hasCountLimit;
uniform mat4 u_roiTransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec2 u_thresholds;
uniform int u_channel;
uniform uint u_maskID;   // 0: every mask grows, else only this value
uniform int u_dirLock;   // 1, 2, 3: no growth along x, y, z
uniform sampler3D u_voxels;

void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThan(p, u_maxCoords))) return;
    if (u_dilate == 0) {
        imageStore(u_source, p, imageLoad(u_target, p));
        return;
    }
    if (imageLoad(u_target, p).r != 0u) return;
    vec3 local = (vec3(p) + 0.5) / vec3(u_maxCoords + 1);
    vec3 inVolume = (u_roiTransform * vec4(local, 1.0)).xyz;
    if (any(lessThan(inVolume, u_bbMin)) || any(greaterThanEqual(inVolume, u_bbMax))) return;
    float value = texture(u_voxels, (inVolume - u_bbMin) / (u_bbMax - u_bbMin))[clamp(u_channel, 0, 3)];
    if (value < u_thresholds.x || value > u_thresholds.y) return;
    const ivec3 steps[6] = ivec3[6](ivec3(-1, 0, 0), ivec3(1, 0, 0), ivec3(0, -1, 0), ivec3(0, 1, 0),
                                    ivec3(0, 0, -1), ivec3(0, 0, 1));
    for (int i = 0; i < 6; ++i) {
        if (u_dirLock >= 1 && u_dirLock <= 3 && i / 2 == u_dirLock - 1) continue;
        ivec3 q = p + steps[i];
        if (any(lessThan(q, ivec3(0))) || any(greaterThan(q, u_maxCoords))) continue;
        uint w = imageLoad(u_source, q).r;
        if (w == 0u || (u_maskID != 0u && w != u_maskID)) continue;
        if (u_hasCountLimit == 1 && atomicAdd(maskCounts[w], 1u) >= u_countLimit) continue;
        imageStore(u_target, p, uvec4(w));
        return;
    }
}

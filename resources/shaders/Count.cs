#version 450 core
// Counts the voxels of each mask value: counter 65536 * u_listItem + v for value v.
// This is the least form the mask passes need; the count-volume statistics extend it.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 3) buffer Counts { uint counts[]; };

uniform sampler3D u_mask;
uniform int u_listItem;

void main() {
    ivec3 size = textureSize(u_mask, 0);
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, size))) return;
    uint v = uint(round(texelFetch(u_mask, p, 0).r * 65535.0));
    atomicAdd(counts[65536u * uint(u_listItem) + v], 1u);
}

#version 450 core
// Counting, distance field: one jump-flooding step. Each voxel looks at its own seed and at
// those of the 26 voxels u_neighborStride away (the previous step, sampler on unit 6) and
// keeps the nearest, measuring with u_voxelSize scaled so that the finest axis is 1 voxel.
// Seeds are packed as positions in RGB (0..255) with 255 in alpha; alpha 0 is no seed.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(rgba8, binding = 1) uniform writeonly image3D u_next;
uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_neighborStride;
uniform vec3 u_voxelSize;

void main() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(id, u_resultSize))) return;
    vec3 unit = all(greaterThan(u_voxelSize, vec3(0.0)))
                    ? u_voxelSize / min(u_voxelSize.x, min(u_voxelSize.y, u_voxelSize.z))
                    : vec3(1.0);
    vec4 best = vec4(0.0);
    float bestDistance = 3.4e38;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                ivec3 p = id + ivec3(dx, dy, dz) * u_neighborStride;
                if (any(lessThan(p, ivec3(0))) || any(greaterThanEqual(p, u_resultSize))) continue;
                vec4 seed = texelFetch(u_voxels, p, 0);
                if (seed.a < 0.5) continue;
                vec3 d = (round(seed.rgb * 255.0) - vec3(id)) * unit;
                float distance = dot(d, d);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = seed;
                }
            }
    imageStore(u_next, id, best);
}

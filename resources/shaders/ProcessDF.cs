#version 450 core
// Counting, distance field: with u_preProcess 1 every background voxel of the 8-bit image on
// unit 1 (below u_threshold) becomes a jump-flooding seed on unit 2 (its own position in
// RGB, 255 in alpha); object voxels start without a seed. With u_preProcess 0 the flooded
// image on unit 2 gives each voxel its distance to the nearest seed, encoded in 8 bits on
// unit 1: 0 for background, 64 d below 2 voxels, then 128 + 16 (d - 2) up to 255. A voxel
// without any seed (a region all object) reads 255.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r8, binding = 1) uniform image3D u_image;
layout(rgba8, binding = 2) uniform image3D u_seeds;
uniform ivec3 u_resultSize;
uniform float u_threshold;
uniform int u_preProcess;
uniform vec3 u_voxelSize;  // scales the axes as the flooding did

void main() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(id, u_resultSize))) return;
    if (u_preProcess == 1) {
        float value = imageLoad(u_image, id).r;
        bool background = value * 255.0 < u_threshold * 255.0 - 0.5;
        vec4 seed = background ? vec4(vec3(id) / 255.0, 1.0) : vec4(0.0);
        imageStore(u_seeds, id, seed);
        return;
    }
    vec4 seed = imageLoad(u_seeds, id);
    float encoded = 255.0;
    if (seed.a > 0.5) {
        vec3 s = round(seed.rgb * 255.0);
        // Distances in voxels of the finest axis; the flooding measured them the same way.
        vec3 unit = u_voxelSize / max(min(u_voxelSize.x, min(u_voxelSize.y, u_voxelSize.z)), 1e-20);
        vec3 d = (s - vec3(id)) * (all(greaterThan(u_voxelSize, vec3(0.0))) ? unit : vec3(1.0));
        float distance = length(d);
        encoded = distance <= 0.0 ? 0.0 : distance < 2.0 ? 64.0 * distance : min(128.0 + 16.0 * (distance - 2.0), 255.0);
    }
    imageStore(u_image, id, vec4(floor(encoded + 0.5) / 255.0, 0.0, 0.0, 0.0));
}

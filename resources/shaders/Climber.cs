#version 450 core
// Counting, maxima: one invocation per seed cell of the grid of spacing
// u_climberSpacingStride over the 8-bit distance image on unit 6 (size inRasterSize). From
// its seed it climbs as the processor climber does: to the rounded mean position of the
// largest values within the spacing around it, until it stays put or 200 steps have passed.
// The cell of the 16-bit image on unit 1 gets the voxel reached and, in alpha, 1 when the
// value there is 128 or more (an object). Cells beyond u_resultSize write nothing.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(rgba16, binding = 1) uniform writeonly image3D u_result;
uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_climberSpacingStride;
uniform ivec3 inRasterSize;

uint ValueAt(ivec3 p) { return uint(round(texelFetch(u_voxels, p, 0).r * 255.0)); }

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, u_resultSize))) return;
    ivec3 sp = max(u_climberSpacingStride, ivec3(1));
    ivec3 p = cell * sp;
    ivec3 q = p;
    for (int k = 0; k <= 200; ++k) {
        ivec3 lo = max(ivec3(0), p - sp);
        ivec3 hi = min(inRasterSize, p + sp + 1);
        // One pass: the sum restarts at each larger value. (Two passes, a maximum and then its
        // positions, have found no position equal to the maximum under llvmpipe.)
        uint best = 0u;
        ivec3 sum = ivec3(0);
        int count = 0;
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y)
                for (int x = lo.x; x < hi.x; ++x) {
                    uint v = ValueAt(ivec3(x, y, z));
                    if (v > best || count == 0) {
                        best = v;
                        sum = ivec3(0);
                        count = 0;
                    }
                    if (v == best) {
                        sum += ivec3(x, y, z);
                        ++count;
                    }
                }
        if (count == 0) break;
        // The mean rounded half away from zero, in integers so that it is exact.
        q = (2 * sum + count) / (2 * count);
        if (q == p) break;
        p = q;
    }
    float found = ValueAt(q) >= 128u ? 1.0 : 0.0;
    imageStore(u_result, cell, vec4(vec3(q), found * 65535.0) / 65535.0);
}

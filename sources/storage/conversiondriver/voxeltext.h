#pragma once
// "(x, y, z)": a voxel position or size as the conversion's messages show it.
#include <cstdio>
#include <string>

#include <glm/vec3.hpp>

inline std::string VoxelText(const glm::ivec3& v) {
    // Formatted whole rather than joined from pieces: GCC 12 at -O3 reads a literal prepended to
    // a string as an overlapping copy (a false -Wrestrict).
    char text[48];
    snprintf(text, sizeof(text), "(%d, %d, %d)", v.x, v.y, v.z);
    return text;
}

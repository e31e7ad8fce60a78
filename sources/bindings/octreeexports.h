#pragma once
// The engine side of the octree-driver exports (sources/generated/octreeexports.i): the free
// functions over a project's block tree under their host names, with the host's arguments
// checked before a table is filled.
#include <cstdint>
#include <map>
#include <set>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/conversiondriver/conversiongeometry.h"
#include "foundation/voxels/raster.h"
#include "projectfileio/project.h"

namespace QvBindings {

// The ids of cached blocks a host keeps (an opaque set to the host).
using CachedBlockIds = std::set<uint64_t>;

// The block's first corner in voxels of the finest level; `unused` is not consulted.
glm::vec3 GetBlockOffset(const ProjectIO::Project& project, unsigned int unused, int levels, int path);
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous = false);
// Both tables refuse an arity outside 2 to 8 and a negative index or depth as an argument out
// of range (naming the argument), the table untouched.
void FillTable(int K, std::map<glm::ivec3, int, Conversion::comparator>& table, int index, int depth,
               glm::ivec3 position, int limit, int blockSize);
void FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int limit);

}  // namespace QvBindings

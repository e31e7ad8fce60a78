#pragma once
// The extent of the source a project was converted from. The block pyramid starts at the
// source's first voxel and is padded past its far sides to whole blocks, so a project's own
// extent (GetProjectDimensionsInUnitVoxels) may be larger than the images it came from.
#include <glm/vec3.hpp>

namespace ProjectIO {

class Project;

// Project-wide key under which a conversion records the source's size in voxels (a vec3).
inline constexpr const char* k_sourceVoxelsKey = "sourceVoxels";

// The source's size in voxels. A project that recorded none, or a size that its pyramid does
// not hold, answers the whole padded extent; `recorded` (when given) tells which it was.
glm::ivec3 GetSourceVoxels(Project& project, bool* recorded = nullptr);

}  // namespace ProjectIO

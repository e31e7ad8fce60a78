#pragma once
// Where an image fragment lands in a project: the voxel box a 4x4 placement covers, and the
// resampling of the fragment into a region of project voxels.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace Conversion {

// True when the placement only shifts by whole voxels: identity 3x3, no projective part and
// an integral translation (exact comparisons: such fragments are copied, not resampled).
bool IsWholeVoxelTranslation(const glm::mat4& transform);

// The half-open box [m_min, m_max) of project voxels that a fragment of `size` voxels covers
// under `transform`, clipped to [0, extent). Empty (m_min == m_max on some axis) when the
// fragment lies wholly outside.
struct VoxelBox {
    glm::ivec3 m_min{0};
    glm::ivec3 m_max{0};
    bool IsEmpty() const { return m_max.x <= m_min.x || m_max.y <= m_min.y || m_max.z <= m_min.z; }
    glm::ivec3 GetSize() const { return m_max - m_min; }
};
VoxelBox FragmentBounds(const glm::mat4& transform, const glm::ivec3& size, const glm::ivec3& extent);

// Nearest sampling: every voxel in [from, to) of `target` (whose first voxel is project voxel
// `origin`) whose centre maps, through `inverse`, into the fragment takes that fragment
// voxel's bytes; the others keep their value. Both rasters have the same voxel format.
void ResampleFragment(Raster& target, const glm::ivec3& origin, const glm::ivec3& from, const glm::ivec3& to,
                      const Raster& fragment, const glm::mat4& inverse);

}  // namespace Conversion

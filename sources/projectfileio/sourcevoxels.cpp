#include "projectfileio/sourcevoxels.h"

#include <cmath>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

namespace ProjectIO {

glm::ivec3 GetSourceVoxels(Project& project, bool* recorded) {
    const glm::ivec3 padded = project.GetProjectDimensionsInUnitVoxels();
    const glm::vec3 stored = project.GetDBAccessor().ReadValue(k_sourceVoxelsKey, glm::vec3(0.0f));
    bool fits = true;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = stored[axis];
        // Whole voxels only, inside the pyramid: anything else was not written by a conversion.
        fits = fits && std::isfinite(v) && v >= 1.0f && v <= float(padded[axis]) && v == std::floor(v);
    }
    if (recorded) *recorded = fits;
    return fits ? glm::ivec3(stored) : padded;
}

}  // namespace ProjectIO

/*
 * Reads the project's voxel size and replaces unusable axes one by one, so (2, 0, 3) becomes (2,
 * 1, 3).
 */
#include "regions/pointtracemanager/tracevoxelsize.h"

#include <cmath>

#include "projectfileio/annotationrecords.h"

glm::vec3 TraceVoxelSize(const ProjectIO::DBAccessor& db) {
    glm::vec3 size = ReadVec3FromDB(db, "voxelSize", glm::vec3(1.0f));
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(size[i]) || size[i] <= 0.0f) size[i] = 1.0f;
    return size;
}

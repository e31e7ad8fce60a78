#pragma once
// Sorts the voxels of a region into those inside the measured slab (and, within its central
// band, solid or empty) and those inside the sample box.
#include <cstdint>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace KZ {
class RayPick;
}
namespace ProjectIO {
class CoordinateFrame;
}

namespace RaySlab {

struct Classification {
    double bandGraySum = 0.0;   // values of the solid band voxels
    double sampleGraySum = 0.0; // values inside the slab or the sample box, at the region's level
    int64_t solid = 0;
    int64_t empty = 0;
};

struct Region {
    Raster raster;              // the voxels, at `halvings` steps below full resolution
    glm::ivec3 origin{0};       // the region's first voxel, in full-resolution voxels
    int halvings = 0;
    int channel = 0;
};

// `frame` maps full-resolution voxels (bottom-left origin) to project space; `slab` and
// `sampleBox` are closed meshes; `normal` points into the material; `offset` nudges every
// query ray off the meshes' edges so that a ray never counts one crossing twice.
Classification Classify(const Region& region, const ProjectIO::CoordinateFrame& frame, const KZ::RayPick& slab,
                        const KZ::RayPick& sampleBox, const glm::vec3& normal, float avgThickness,
                        const glm::vec3& offset);

}  // namespace RaySlab

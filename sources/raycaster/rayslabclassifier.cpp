/*
 * Sorts the voxels of a region by position against two closed meshes and sums their gray values.
 * Each voxel centre is moved into the meshes' frame and a ray is cast from it along the normal; an
 * odd number of hits means it lies inside.
 */
#include "raycaster/rayslabclassifier.h"

#include <cmath>

#include "rendering/kzscene/kzraypick.h"
#include "projectfileio/coordinateframe.h"
#include "raycaster/rayvoxelvalue.h"

namespace RaySlab {

Classification Classify(const Region& region, const ProjectIO::CoordinateFrame& frame, const KZ::RayPick& slab,
                        const KZ::RayPick& sampleBox, const glm::vec3& normal, float avgThickness,
                        const glm::vec3& offset) {
    Classification out;
    if (!region.raster.Valid()) return out;
    const glm::ivec3 size = region.raster.GetSize();
    const float step = std::ldexp(1.0f, region.halvings);
    // The band leaves out an eighth of the thickness at each end: a thickness of 8 keeps distances
    // 1 to 7.
    const float bandLow = 0.125f * avgThickness, bandHigh = 0.875f * avgThickness;
    for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const double g = RayVoxel::Value(region.raster, x, y, z, region.channel);
                // The voxel's centre, in full-resolution voxels.
                const glm::vec3 voxel = glm::vec3(region.origin) + (glm::vec3(x, y, z) + 0.5f) * step;
                const glm::vec3 p = frame.ToCustomFrame(voxel, ProjectIO::CoordinateFrame::BottomLeft,
                                                        ProjectIO::CoordinateFrame::Voxels) + offset;
                float distance = 0.0f;
                int hits = 0;
                if (slab.IntersectRay(p, normal, distance, hits) && (hits & 1)) {
                    out.sampleGraySum += g;
                    if (distance >= bandLow && distance <= bandHigh) {
                        if (g > 0.0) {
                            out.bandGraySum += g;
                            ++out.solid;
                        } else {
                            ++out.empty;
                        }
                    }
                    // A slab voxel is already in sampleGraySum; going on to the box test could
                    // count it twice.
                    continue;
                }
                hits = 0;
                if (sampleBox.IntersectRay(p, normal, distance, hits) && (hits & 1)) out.sampleGraySum += g;
            }
        }
    }
    return out;
}

}  // namespace RaySlab

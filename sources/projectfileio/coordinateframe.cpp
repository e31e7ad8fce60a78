/*
 * Moves points and lengths between two frames that share a voxel size and volume size but may
 * differ in origin and units. Half the volume is counted in voxels, so an origin shift is either
 * done while the point is in voxels or scaled first. Lengths ignore the origin and use the mean of
 * the three axis sizes. Points go through the same arithmetic in both directions, with the roles
 * of the frames exchanged.
 */
#include "projectfileio/coordinateframe.h"

#include <cmath>

namespace ProjectIO {

namespace {
// The single-precision value nearest to one third.
constexpr float k_oneThird = 0.33333334f;

// Negative sizes pass through unchanged, so such an axis flips the sign of what it scales.
float UsableSize(float size) { return std::isfinite(size) && size != 0.0f ? size : 1.0f; }
}  // namespace

CoordinateFrame::CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& volumeSize)
    : m_voxelSize(voxelSize), m_volumeSize(volumeSize) {}

glm::vec3 CoordinateFrame::ScaleVoxelSize() const {
    return glm::vec3(UsableSize(m_voxelSize.x), UsableSize(m_voxelSize.y), UsableSize(m_voxelSize.z));
}

float CoordinateFrame::SumVoxelSize() const {
    const glm::vec3 v = ScaleVoxelSize();
    const float sum = (v.x + v.y) + v.z;
    // Sizes of opposite signs can cancel; such a frame measures lengths in voxels.
    return std::isfinite(sum) && sum != 0.0f ? sum : 3.0f;
}

glm::vec3 CoordinateFrame::ToCustomFrame(const glm::vec3& p, Origin origin, Units units) const {
    const glm::vec3 v = ScaleVoxelSize();
    const glm::vec3 h = m_volumeSize * 0.5f;
    if (m_units == PhysicalUnits && units == Voxels) {
        // The origin moves in voxels, before scaling.
        glm::vec3 q = p;
        if (m_origin == BottomLeft && origin == Center) q = p + h;
        if (m_origin == Center && origin == BottomLeft) q = p - h;
        // With 100 voxels of size 2 on an axis, 10 from the centre becomes (10 + 50) * 2 = 120
        // from the corner.
        return q * v;
    }
    if (m_units == Voxels && units == PhysicalUnits) {
        // The origin moves after the conversion to voxels.
        const glm::vec3 q = p / v;
        if (m_origin == BottomLeft && origin == Center) return h + q;
        if (m_origin == Center && origin == BottomLeft) return q - h;
        return q;
    }
    if (origin == m_origin) return p;
    // The half extent must be in the units both sides share: 100 voxels of size 2 shift by 50 in
    // voxels, but by 100 in physical units.
    const glm::vec3 w = m_units == PhysicalUnits ? v : glm::vec3(1.0f);
    if (m_origin == BottomLeft && origin == Center) return h * w + p;
    return p - h * w;
}

float CoordinateFrame::ToCustomFrame(float x, Units units) const {
    // Sizes 1, 2 and 3 have the mean 2, so 10 voxels become a length of about 20.
    if (m_units == PhysicalUnits) return units == Voxels ? (SumVoxelSize() * k_oneThird) * x : x;
    if (units == PhysicalUnits) return (3.0f / SumVoxelSize()) * x;
    return x;
}

glm::vec3 CoordinateFrame::FromCustomFrame(const glm::vec3& p, Origin origin, Units units) const {
    CoordinateFrame other(m_voxelSize, m_volumeSize);
    other.SetOrigin(origin);
    other.SetUnits(units);
    return other.ToCustomFrame(p, m_origin, m_units);
}

float CoordinateFrame::FromCustomFrame(float x, Units units) const {
    if (units == PhysicalUnits && m_units == Voxels) return (SumVoxelSize() * k_oneThird) * x;
    if (units == Voxels && m_units == PhysicalUnits) return x / (SumVoxelSize() * k_oneThird);
    return x;
}

}  // namespace ProjectIO

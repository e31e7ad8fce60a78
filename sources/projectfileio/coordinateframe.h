#pragma once
// A frame that users, imports and exports work in: an origin and units over the
// volume's voxel size and extent. Converts points and lengths between the engine's
// centred voxel coordinates and any other origin and units.
#include <cstdint>

#include <glm/vec3.hpp>

namespace ProjectIO {

class CoordinateFrame {
public:
    enum Origin : int32_t { Center = 0, BottomLeft = 1 };
    enum Units : int32_t { Voxels = 0, PhysicalUnits = 1 };

    CoordinateFrame() = default;
    CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& volumeSize);

    void SetOrigin(Origin origin) { m_origin = origin; }
    void SetUnits(Units units) { m_units = units; }
    Origin GetOrigin() const { return m_origin; }
    Units GetUnits() const { return m_units; }
    const glm::vec3& GetVoxelSize() const { return m_voxelSize; }
    const glm::vec3& GetVolumeSize() const { return m_volumeSize; }

    // `p` is given in the frame (origin, units); the answer is `p` in this frame.
    glm::vec3 ToCustomFrame(const glm::vec3& p, Origin origin, Units units) const;
    // A length given in `units`, answered in this frame's units.
    float ToCustomFrame(float x, Units units) const;
    // `p` is given in this frame; the answer is `p` in the frame (origin, units).
    glm::vec3 FromCustomFrame(const glm::vec3& p, Origin origin, Units units) const;
    // A length given in this frame's units, answered in `units`.
    float FromCustomFrame(float x, Units units) const;

private:
    // The voxel size used in arithmetic: an axis whose size is zero (or not a number)
    // counts as 1, so that conversions stay finite and invertible.
    glm::vec3 ScaleVoxelSize() const;
    // The sum of the three axes' sizes; lengths use their mean.
    float SumVoxelSize() const;

    Origin m_origin = Center;
    Units m_units = PhysicalUnits;
    glm::vec3 m_voxelSize{1.0f};
    glm::vec3 m_volumeSize{0.0f};
};

}  // namespace ProjectIO

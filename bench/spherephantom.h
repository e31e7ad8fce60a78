#pragma once
// The volume benchmarks' input: the two spheres of the volume-draw tests (a bright one of
// value 200 on the low-x side, a dimmer one of 100), scaled from a 64-voxel side to any side,
// as 8-bit voxels read block by block.
#include <algorithm>
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "voxels/ireader.h"
#include "projectfileio/projectio.h"

inline uint8_t SpherePhantomValue(int side, int x, int y, int z) {
    const float f = float(side) / 64.0f;
    const glm::vec4 spheres[2] = {{20 * f, 32 * f, 32 * f, 11 * f}, {46 * f, 30 * f, 34 * f, 8 * f}};
    const uint8_t values[2] = {200, 100};
    const glm::vec3 p = glm::vec3(x, y, z) + 0.5f;
    uint8_t v = 0;
    for (int s = 0; s < 2; ++s)
        if (glm::length(p - glm::vec3(spheres[s])) <= spheres[s].w) v = std::max(v, values[s]);
    return v;
}

class SpherePhantom : public IReader {
public:
    explicit SpherePhantom(int side) : m_side(side) {}
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::SingleChannel),
                                          size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x) line[x] = SpherePhantomValue(m_side, offset.x + x, offset.y + y, offset.z + z);
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(m_side); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    int m_side;
};

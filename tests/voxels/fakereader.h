/*
 * Stands in for a file-backed reader, so that a test knows in advance what a sample must be. Both
 * ReadBlock overloads note the level in m_lastLevel and hand over to Read, which builds a raster
 * of the asked size and computes its samples. The level does not change the values returned.
 */
#pragma once
// A reader of known voxels: sample c of voxel p (volume coordinates) in frame f is
// FakeReader::Value(p, c, f), stored in the reader's sample type. It records the level of the
// last read and answers the voxel size and level count it was given.
#include <cstring>

#include "voxels/ireader.h"
#include "rastertestutil.h"

namespace QvTest {

class FakeReader : public IReader {
public:
    FakeReader(ProjectIO::DataType type, ProjectIO::Channels channels, glm::vec3 voxelSize = glm::vec3(1.0f),
               int levels = 1)
        : m_type(type), m_channels(channels), m_voxelSize(voxelSize), m_levels(levels) {}

    // Channels are 0x1100 (4352) apart, while position and frame add at most 39 + 87 + 133 + 2 =
    // 261 inside the volume, so no two channels share a value there. Voxel (1, 2, 3) of channel 0
    // in frame 1 gives 4352 + 1 + 6 + 21 + 1 = 4381.
    static uint32_t Value(glm::ivec3 p, int c, int frame) {
        return 0x1100u * (c + 1) + p.x + 3u * p.y + 7u * p.z + frame;
    }

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int level) override {
        m_lastLevel = level;
        return Read(offset, size, frame);
    }
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override {
        m_lastLevel = -1;
        return Read(offset, size, frame);
    }
    glm::ivec3 GetSize() const override { return {40, 30, 20}; }
    int GetFrameCount() const override { return 3; }
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    ProjectIO::DataType GetDataType() const override { return m_type; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return false; }
    int GetResolutionLayersCount() const override { return m_levels; }

    // -2 means no read yet, -1 a read through the overload without a level.
    int m_lastLevel = -2;

private:
    Raster Read(glm::ivec3 offset, glm::ivec3 size, int frame) const {
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, m_channels), size);
        if (!r.Valid()) return r;
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    for (int c = 0; c < m_channels; ++c) {
                        const uint32_t v = Value(offset + glm::ivec3(x, y, z), c, frame);
                        switch (m_type) {
                            // The low byte drops the channel term: 4381 (0x111d) is stored as
                            // 0x1d, the same in every channel.
                            case ProjectIO::UINT8: SetSample<uint8_t>(r, x, y, z, c, v & 0xff); break;
                            case ProjectIO::UINT16: SetSample<uint16_t>(r, x, y, z, c, v); break;
                            case ProjectIO::UINT32: SetSample<uint32_t>(r, x, y, z, c, v << 16); break;
                            case ProjectIO::FLOAT: SetSample<float>(r, x, y, z, c, v / 65535.0f); break;
                            // Half samples are the constant 1.0 (0x3c00), whatever the voxel.
                            case ProjectIO::HALF_FLOAT: SetSample<uint16_t>(r, x, y, z, c, 0x3c00); break;
                        }
                    }
        return r;
    }

    ProjectIO::DataType m_type;
    ProjectIO::Channels m_channels;
    glm::vec3 m_voxelSize;
    int m_levels;
};

}  // namespace QvTest

#pragma once
// A small converted project with known voxels in any sample format and channel count, and
// painted masks of known labels in its .qvk, for the export, statistics and extractor tests.
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <glm/common.hpp>

#include "voxels/halffloat.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/octreedriver/maskoctree.h"
#include "projectfileio/index.h"
#include "projectfileio/maskoctreefile.h"
#include "projectfileio/projectio.h"
#include "support/openedproject.h"

namespace QvTest {

// Channel c of voxel (x, y, z): distinct per voxel and channel, within every sample format.
inline double PatternValue(int x, int y, int z, int c, ProjectIO::DataType type) {
    const uint32_t v = uint32_t(x * 7 + y * 13 + z * 29 + c * 61) % 251u;
    switch (type) {
        case ProjectIO::UINT8: return double(v);
        case ProjectIO::UINT16: return double(v * 200u + 3u);
        case ProjectIO::UINT32: return double(v * 70000u + 5u);
        case ProjectIO::FLOAT: return double(v) * 0.5 - 20.0;
        default: return double(v) * 0.25;  // half floats hold these exactly
    }
}

// What a converted pattern project holds: the pattern inside the source, 0 in the padding
// up to the project's block-rounded size.
inline double StoredValue(glm::ivec3 p, int c, ProjectIO::DataType type, glm::ivec3 source) {
    if (p.x >= source.x || p.y >= source.y || p.z >= source.z) return 0.0;
    return PatternValue(p.x, p.y, p.z, c, type);
}

// A volume whose voxels are PatternValue, readable anywhere.
class PatternSource : public IReader {
public:
    PatternSource(glm::ivec3 size, ProjectIO::DataType type, int channels)
        : m_size(size), m_type(type), m_channels(channels) {}

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(m_type, ProjectIO::Channels(m_channels)), size);
        const size_t bytes = r.GetBytesPerVoxel() / size_t(m_channels);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x)
                    for (int c = 0; c < m_channels; ++c) {
                        const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                        Store(line + (size_t(x) * m_channels + size_t(c)) * bytes,
                              PatternValue(p.x, p.y, p.z, c, m_type));
                    }
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return m_type; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::Channels(m_channels); }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    void Store(unsigned char* at, double value) const {
        switch (m_type) {
            case ProjectIO::UINT8: *at = uint8_t(value); break;
            case ProjectIO::UINT16: { const uint16_t v = uint16_t(value); std::memcpy(at, &v, 2); break; }
            case ProjectIO::UINT32: { const uint32_t v = uint32_t(value); std::memcpy(at, &v, 4); break; }
            case ProjectIO::FLOAT: { const float v = float(value); std::memcpy(at, &v, 4); break; }
            default: { const uint16_t v = Voxels::FloatToHalf(float(value)); std::memcpy(at, &v, 2); break; }
        }
    }
    glm::ivec3 m_size;
    ProjectIO::DataType m_type;
    int m_channels;
};

// Converts a PatternSource of that shape into folder/name and opens it.
inline ProjectIO::Project MakePatternProject(const std::filesystem::path& folder, const std::string& name,
                                             glm::ivec3 size, ProjectIO::DataType type, int channels,
                                             uint64_t maxBlockVoxels = 4096) {
    {
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
        ConversionDriver driver;
        driver.SetMaxBlockVoxels(maxBlockVoxels);
        driver.SetInput(DataProvider(std::make_shared<PatternSource>(size, type, channels)));
        driver.SetOutput(project);
        (void)driver.Start();
        if (!driver.GetOutcome().IsOk()) return ProjectIO::Project(nullptr);
    }
    return QvTest::OpenProjectLogged(folder / name);
}

// Paints label(x, y, z) (0 leaves a voxel unpainted) into the project's .qvk at the finest
// level, one record per block that holds any label.
inline void PaintMasks(ProjectIO::Project& project, const std::function<uint16_t(int, int, int)>& label) {
    const glm::ivec3 bs = project.GetBlockSize();
    const int level = project.GetPyramidHeight();
    MaskOctreeLayout layout;
    layout.paddedBlockSize = (bs + 3) / 4 * 4;
    layout.treeK = 8;
    layout.frameCount = project.GetFrameCount();
    layout.pyramidHeight = level;
    MaskOctree octree(ProjectIO::MaskOctreePathFor(project.GetPathToQvgFile()), layout);
    const glm::ivec3 dims = project.GetProjectDimensionsInUnitVoxels();
    for (int bz = 0; bz < dims.z; bz += bs.z)
        for (int by = 0; by < dims.y; by += bs.y)
            for (int bx = 0; bx < dims.x; bx += bs.x) {
                Raster block = Raster::ConstructEmpty(Raster::R16, layout.paddedBlockSize);
                bool any = false;
                for (int z = 0; z < bs.z; ++z)
                    for (int y = 0; y < bs.y; ++y) {
                        uint16_t* line = reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z));
                        for (int x = 0; x < bs.x; ++x) {
                            const glm::ivec3 p(bx + x, by + y, bz + z);
                            if (p.x >= dims.x || p.y >= dims.y || p.z >= dims.z) continue;
                            line[x] = label(p.x, p.y, p.z);
                            any = any || line[x] != 0;
                        }
                    }
                if (!any) continue;
                const ProjectIO::BlockAddress address =
                    ProjectIO::GetBlockAddressByPoint(glm::vec3(bx, by, bz), bs, 8, level);
                octree.SaveMaskBlock(0, address.path, block);
            }
}

}  // namespace QvTest

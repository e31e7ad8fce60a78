#pragma once
// Sources of known voxels for conversion tests, and an independent reference of what every
// level of the converted pyramid must hold.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <glm/common.hpp>

#include "voxels/ireader.h"

namespace QvTest {

// Voxel (x, y, z) of frame f holds Value(...). Plane-wise sources answer only whole planes,
// or with `m_rowReads` bands of whole rows of one plane, as the TIFF reader does, so a driver
// that asks them for anything else fails the test.
class SyntheticSource : public IReader {
public:
    SyntheticSource(glm::ivec3 size, int frames, ProjectIO::DataType type, bool arbitrary, int labels = 0)
        : m_size(size), m_frames(frames), m_type(type), m_arbitrary(arbitrary), m_labels(labels) {}

    uint32_t Value(int x, int y, int z, int f) const {
        // Labels: a few values in runs, so majority votes see ties and clear winners.
        if (m_labels > 0) return uint32_t((x / 3 + y / 2 + z + f) % m_labels) * 1000u + 7u;
        if (m_noise) {
            // A hash of the position: no run or repeat for LZ4 to find.
            uint64_t h = (uint64_t(x) << 48) ^ (uint64_t(y) << 32) ^ (uint64_t(z) << 16) ^ uint64_t(f);
            h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
            h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
            h ^= h >> 31;
            return m_type == ProjectIO::UINT8 ? uint32_t(h & 0xff) : uint32_t(h & 0xffff);
        }
        const uint32_t v = uint32_t(x * 37 + y * 11 + z * 101 + f * 4099) ^ uint32_t((x * y) & 0xff);
        return m_type == ProjectIO::UINT8 ? v & 0xff : (v & 0x3fff) + 1000u;
    }

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override {
        if (m_onRead) m_onRead(offset, frame);
        if (m_fail && m_fail(offset, frame)) return Raster();
        const bool plane = offset.x == 0 && offset.y == 0 && size.x == m_size.x && size.y == m_size.y && size.z == 1;
        if (!m_arbitrary && !plane && !s_inRows) return Raster();
        if (glm::any(glm::lessThan(offset, glm::ivec3(0))) || glm::any(glm::greaterThan(offset + size, m_size)))
            return Raster();
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, ProjectIO::SingleChannel), size);
        const size_t bytes = r.GetBytesPerVoxel();
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = 0; x < size.x; ++x) {
                    const uint32_t v = Value(offset.x + x, offset.y + y, offset.z + z, frame);
                    std::memcpy(line + bytes * x, &v, bytes);
                }
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_frames; }
    ProjectIO::DataType GetDataType() const override { return m_type; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return m_arbitrary; }
    bool HasSupportOfRowReads() const override { return m_arbitrary || m_rowReads; }
    // With `m_rowReads` a band is made as it is asked for; otherwise the reader's default cuts
    // it from a whole plane.
    Raster ReadRows(int firstRow, int rows, int z, int frame) override {
        if (!m_rowReads) return IReader::ReadRows(firstRow, rows, z, frame);
        if (firstRow < 0 || rows < 1 || firstRow > m_size.y - rows) return Raster();
        s_inRows = true;
        Raster band = ReadBlock(glm::ivec3(0, firstRow, z), glm::ivec3(m_size.x, rows, 1), frame);
        s_inRows = false;
        return band;
    }
    std::string GetLastError() const override { return m_failReason; }

    // Answers an invalid raster for reads where it returns true, and `m_failReason` as its
    // last error (set before the conversion starts).
    std::function<bool(glm::ivec3, int)> m_fail;
    std::string m_failReason;
    std::function<void(glm::ivec3, int)> m_onRead;
    bool m_rowReads = false;
    // Voxels that do not compress: blocks are stored as they are.
    bool m_noise = false;

private:
    // Set while ReadRows makes a band through ReadBlock (on the thread that asks).
    static inline thread_local bool s_inRows = false;
    glm::ivec3 m_size;
    int m_frames;
    ProjectIO::DataType m_type;
    bool m_arbitrary;
    int m_labels;
};

// One level of a pyramid as plain numbers, x fastest.
struct Level {
    glm::ivec3 size{0};
    std::vector<uint32_t> values;
    uint32_t& At(int x, int y, int z) { return values[(size_t(z) * size.y + y) * size.x + x]; }
    uint32_t At(int x, int y, int z) const { return values[(size_t(z) * size.y + y) * size.x + x]; }
};

// The pyramid a conversion must produce, computed over whole levels rather than blocks.
// Padding is zero. Along each axis a coarser voxel pairs its two finer voxels unless it lies
// in the last `overhang` voxels of its block, where the overhang of a block is the largest of
// its children's (a leaf's: the voxels it reaches past the source; an inner block's: half its
// own), so padding never mixes into a voxel that covers the source.
class ReferencePyramid {
public:
    ReferencePyramid(const std::function<uint32_t(int, int, int)>& value, glm::ivec3 source, glm::ivec3 block,
                     int levels, bool majority)
        : m_levels(levels + 1) {
        Level& finest = m_levels[levels];
        finest.size = block * (1 << levels);
        finest.values.assign(size_t(finest.size.x) * finest.size.y * finest.size.z, 0);
        for (int z = 0; z < source.z; ++z)
            for (int y = 0; y < source.y; ++y)
                for (int x = 0; x < source.x; ++x) finest.At(x, y, z) = value(x, y, z);
        std::vector<int> recorded[3];
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < (1 << levels); ++c) recorded[a].push_back(std::max(0, (c + 1) * block[a] - source[a]));
        for (int l = levels - 1; l >= 0; --l) {
            std::vector<int> edge[3];
            for (int a = 0; a < 3; ++a) {
                std::vector<int> next;
                for (int c = 0; c < (1 << l); ++c) {
                    edge[a].push_back(std::max(recorded[a][2 * c], recorded[a][2 * c + 1]));
                    next.push_back(edge[a].back() / 2);
                }
                recorded[a] = next;
            }
            Build(m_levels[l + 1], m_levels[l], block, edge, majority);
        }
    }
    const Level& At(int level) const { return m_levels[level]; }

private:
    static void Build(const Level& fine, Level& coarse, glm::ivec3 block, const std::vector<int> (&edge)[3],
                      bool majority) {
        coarse.size = fine.size / 2;
        coarse.values.assign(size_t(coarse.size.x) * coarse.size.y * coarse.size.z, 0);
        auto second = [&](int a, int p) {
            const int local = p % block[a];
            const int limit = std::clamp(block[a] - edge[a][p / block[a]], 0, block[a]);
            return local < limit ? 2 * p + 1 : 2 * p;
        };
        for (int z = 0; z < coarse.size.z; ++z)
            for (int y = 0; y < coarse.size.y; ++y)
                for (int x = 0; x < coarse.size.x; ++x) {
                    const int xs[2] = {2 * x, second(0, x)};
                    const int ys[2] = {2 * y, second(1, y)};
                    const int zs[2] = {2 * z, second(2, z)};
                    uint32_t samples[8];
                    for (int k = 0; k < 8; ++k) samples[k] = fine.At(xs[k & 1], ys[(k >> 1) & 1], zs[k >> 2]);
                    coarse.At(x, y, z) = majority ? Majority(samples) : Mean(samples);
                }
    }
    static uint32_t Mean(const uint32_t (&s)[8]) {
        uint64_t sum = 0;
        for (uint32_t v : s) sum += v;
        return uint32_t((sum + 4) / 8);
    }
    // The first value whose count rises above every earlier count wins.
    static uint32_t Majority(const uint32_t (&s)[8]) {
        uint32_t best = 0;
        int bestCount = 0;
        for (int i = 0; i < 8; ++i) {
            const int count = int(std::count(s, s + i + 1, s[i]));
            if (count > bestCount) {
                bestCount = count;
                best = s[i];
            }
        }
        return best;
    }

    std::vector<Level> m_levels;
};

}  // namespace QvTest

// The synchronous voxel read of the octree driver.
#include <chrono>
#include <cstring>

#include "voxels/halffloat.h"
#include "volume/octreedriver/octreedriver.h"
#include "voxels/projectsampletypes.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace {

// Samples are copied out with memcpy because their address need not be aligned for the type.
// Floating-point values are cut toward zero, so 2.9 reads as 2.
int ReadSample(const unsigned char* at, ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT8: return *at;
        case ProjectIO::UINT16: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        case ProjectIO::UINT32: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return int(v);
        }
        case ProjectIO::HALF_FLOAT: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return int(Voxels::HalfToFloat(v));
        }
        case ProjectIO::FLOAT: {
            float v;
            std::memcpy(&v, at, 4);
            return int(v);
        }
    }
    return 0;
}

}  // namespace

// Reads one sample from the finest level and blocks the calling thread while the load is under
// way. A result of 0 can be a real value or stand for no data, and the caller can't tell which.
int OctreeDriver::GetValueAtPosition(int frame, int channel, glm::vec3 position) {
    if (m_project.IsEmpty() || m_nodeCount == 0) return 0;
    const int channels = int(m_project.GetChannelCount());
    if (frame < 0 || frame >= m_project.GetFrameCount() || channel < 0 || channel >= channels) return 0;
    const int height = m_project.GetPyramidHeight();
    const int K = m_treeK;
    const int n = 1 << height;
    const glm::ivec3 blocks(n, n, K == 8 ? n : 1);
    // The position is in finest-level voxels from the volume's centre: with four blocks of 64
    // along an axis, 0 becomes 128. The negated comparisons below also turn away NaN.
    glm::vec3 p = position + glm::vec3(blocks * m_blockSize) * 0.5f;
    // Outside the volume (also between −1 and 0, which truncation would fold onto voxel 0).
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= 0.0f) || !(p[k] < float(blocks[k] * m_blockSize[k]))) return 0;

    glm::ivec3 b(int(p.x) / m_blockSize.x, int(p.y) / m_blockSize.y, int(p.z) / m_blockSize.z);
    int64_t id = OctreeNodes::FirstNodeOfLevel(K, height);
    glm::ivec3 m = blocks;
    const int splitAxes = K == 8 ? 3 : 2;
    // Halves the grid from the root down; an upper half on axis k skips 2^k subtrees of K^c finest
    // blocks, the bit order of ChildBounds. For K = 8, height 2 and block (3, 1, 0), id starts at
    // 9, gains 8 for x, then 1 for x and 2 for y, giving 20. Meanwhile p shrinks to the position
    // inside the block.
    for (int c = height - 1; c >= 0; --c) {
        for (int k = 0; k < splitAxes; ++k) {
            if (b[k] >= m[k] / 2) {
                b[k] -= m[k] / 2;
                p[k] -= float(m[k] * m_blockSize[k] / 2);
                id += int64_t(1 << k) * OctreeNodes::Power(K, c);
            }
            m[k] /= 2;
        }
    }
    if (id < 0 || id >= m_nodeCount) return 0;

    // A block the project never wrote, or whose load fails, answers at once; only a load
    // still under way is waited for, at most the block wait.
    const ProjectIO::BlockTicket ticket = m_project.RequestBlock(frame, int(id));
    const ProjectIO::BlockTicket::State state = ticket.WaitFor(std::chrono::milliseconds(m_blockWaitMs));
    if (state != ProjectIO::BlockTicket::State::Ready) {
        if (state == ProjectIO::BlockTicket::State::Pending)
            Print(LogWarning, "Block %lld of frame %d did not arrive within %d ms; value read as 0",
                  static_cast<long long>(id), frame, m_blockWaitMs);
        return 0;
    }
    const Raster raster = ticket.GetRaster();

    const int x = int(p.x), y = int(p.y), z = int(p.z);
    const glm::ivec3 size = raster.GetSize();
    // Checked against the raster's real size, not m_blockSize, because the read below goes through
    // a raw pointer.
    if (x < 0 || y < 0 || z < 0 || x >= size.x || y >= size.y || z >= size.z) return 0;
    const size_t voxelBytes = raster.GetBytesPerVoxel();
    if (voxelBytes == 0 || voxelBytes % size_t(channels) != 0) return 0;
    const size_t sampleBytes = voxelBytes / size_t(channels);
    // Channels lie interleaved within a voxel: with 8 bytes for four channels, x = 10 and channel
    // 2 are at byte 80 + 4 = 84 of the row.
    const unsigned char* at = raster.GetScanLinePtr(y, z) + size_t(x) * voxelBytes + size_t(channel) * sampleBytes;
    return ReadSample(at, m_project.GetDataType());
}

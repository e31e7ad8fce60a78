#pragma once
// The reader of Leica LIF containers: an XML description (UTF-16) followed by memory blocks
// of pixel data. The first image description gives the channels, the first three axes and
// the time stamps; frame f is the f-th non-empty memory block. Whole planes only.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "voxels/ireader.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

class LIFReader : public IReader {
public:
    LIFReader() = default;
    LIFReader(const LIFReader&) = delete;
    LIFReader& operator=(const LIFReader&) = delete;
    ~LIFReader() override = default;

    // Ok when the container and its image description could be read; otherwise why, naming
    // the file, and the reader stays unopened: zero sizes, reads refused.
    KZ::Status OpenFile(std::string path);
    bool IsOpen() const { return m_open; }

    using IReader::ReadBlock;
    // Planes of the box from the frame's memory block; voxels outside the image stay zero.
    // A frame without a memory block is refused.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override { return m_dims; }
    int GetFrameCount() const override { return m_frameCount; }
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    // The axis lengths over their elements, in micrometres where the file gives metres.
    PhysicalVoxelSize GetPhysicalVoxelSize() override { return m_physical; }
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(m_channelsCount); }
    bool HasSupportOfArbitraryReads() const override { return false; }

    int GetVersion() const { return m_version; }
    size_t GetBlockCount() const { return m_blocks.size(); }

private:
    struct Block {
        uint64_t position = 0;
        uint64_t size = 0;
    };

    bool ParseDescription(const std::string& xml);
    void MapImageBlocks(uint64_t position);

    bool m_open = false;
    std::string m_path;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    int m_channelsCount = 0;
    int m_frameCount = 0;
    glm::ivec3 m_dims{0};
    glm::vec3 m_voxelSize{0.0f};
    PhysicalVoxelSize m_physical;
    // Byte offset of a sample: channel start + x, y and z increments.
    std::array<uint64_t, 4> m_channelOffset{};
    uint64_t m_xIncrement = 0;
    uint64_t m_yIncrement = 0;
    uint64_t m_zIncrement = 0;
    KZ::FileHandle m_file;
    int m_version = 0;
    std::map<int, Block> m_blocks;
    std::mutex m_mutex;
};

// The opened file, or why it cannot be read, naming it.
KZ::Result<DataProvider> OpenLIF(std::string path);

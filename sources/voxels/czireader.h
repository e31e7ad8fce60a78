#pragma once
// The reader of Zeiss CZI files: a chain of segments ("ZISRAWFILE", "ZISRAWDIRECTORY",
// "ZISRAWSUBBLOCK", "ZISRAWMETADATA", ...). The XML metadata gives the image size, channels,
// voxel size and pixel type; a block read walks the sub-block directory and places every
// uncompressed sub-block of an included channel that meets the block.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voxels/ireader.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace pugi {
class xml_document;
}

class CZIReader : public IReader {
public:
    enum SegmentType {
        FileHeaderSegment = 0,
        DirectorySegment = 1,
        SubBlockSegment = 2,
        MetadataSegment = 3,
        AttachmentSegment = 4,
        AttachmentDirectorySegment = 5,
        DeletedSegment = 6,
        UnknownSegment = 7,
    };

    CZIReader() = default;
    CZIReader(const CZIReader&) = delete;
    CZIReader& operator=(const CZIReader&) = delete;
    ~CZIReader() override = default;

    // Ok when the header and the metadata could be read; otherwise why, naming the file, and
    // the reader stays unopened (zero sizes, reads refused).
    KZ::Status OpenFile(const std::string& path);
    bool IsOpen() const { return m_open; }
    bool IsTiled() const { return m_isTiled; }

    using IReader::ReadBlock;
    // The frame is not used: every sub-block of an included channel is placed. Compressed
    // sub-blocks and sub-blocks of another sample size are left out (logged).
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override { return m_imageSize; }
    int GetFrameCount() const override { return m_frameCount; }
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    // The metadata's scaling in micrometres.
    PhysicalVoxelSize GetPhysicalVoxelSize() override { return m_physical; }
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    // The included channels, at most 4.
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    std::vector<std::string> GetChannelNames() override { return m_channelNames; }

    // The type of a segment from its 16-byte identifier.
    static SegmentType GetSegmentType(const char* identifier);
    // The XML document of the metadata segment at `position`; null (logged) when the segment
    // cannot hold it.
    static std::shared_ptr<pugi::xml_document> ReadMetadataSegment(const KZ::FileHandle& file, uint64_t position);

private:
    // The open's steps; false with the reason noted.
    bool Load(const std::string& path);
    bool ReadSegmentHeader(uint64_t position, SegmentType& type) const;

    std::vector<std::string> m_channelNames;
    int m_channelCount = 1;
    int m_frameCount = 0;
    glm::ivec3 m_imageSize{0};
    glm::vec3 m_voxelSize{0.0f};
    PhysicalVoxelSize m_physical;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    bool m_isTiled = false;
    std::array<uint8_t, 80> m_fileHeader{};
    KZ::FileHandle m_file;
    std::mutex m_mutex;
    bool m_open = false;
    std::string m_path;
};

// The opened file, or why it cannot be read, naming it.
KZ::Result<DataProvider> OpenCZI(const std::string& path);

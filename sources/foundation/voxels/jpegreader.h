#pragma once
// The reader of image stacks stored as one JPEG file per z-slice. Whole planes only; the
// stack is described by its first file, and files that differ from it are refused.
#include <string>
#include <vector>

#include "foundation/voxels/ireader.h"

class JPEGReader : public IReader {
public:
    struct Description {
        ProjectIO::DataType m_dataType = ProjectIO::UINT8;
        int32_t m_channelCount = 0;
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        int32_t m_bits = 0;
        uint16_t m_components = 0;
        // Rows top to bottom, each exactly width x components bytes.
        std::vector<uint8_t> m_pixels;

        bool Valid() const { return m_width && m_height && m_channelCount; }
    };

    JPEGReader() = default;
    // Describes the stack by its first file; false (logged) when it cannot be decoded.
    bool OpenFiles(const std::vector<std::string>& paths);

    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return m_description.m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }

    // Decodes one whole file; an invalid description (logged) when it cannot. Decoding keeps
    // its state in locals, so planes may be decoded on several threads at once.
    static Description ReadJPEG(const std::string& path);

private:
    Raster ReadImagePlane(int z) const;
    static void Read(Raster& target, const Description& description);

    Description m_description;  // of the first file, without its pixels
    std::vector<std::string> m_files;
};

// An invalid provider (logged) when the first file cannot be decoded.
DataProvider OpenJPEGs(std::vector<std::string> paths);

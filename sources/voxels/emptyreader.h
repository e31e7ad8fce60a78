#pragma once
// A reader of zero-filled blocks for a volume described only by its size, channels, sample
// type and frame count; it stands in where a reader is needed but no data exists.
#include "voxels/ireader.h"

class EmptyReader : public IReader {
public:
    EmptyReader() = default;
    EmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType, int frameCount);
    EmptyReader(const EmptyReader&) = default;
    EmptyReader& operator=(const EmptyReader&) = default;

    using IReader::ReadBlock;
    // Offset and frame are not compared with the volume.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_frameCount; }
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    glm::ivec3 m_size{0, 0, 0};
    ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    int m_frameCount = 1;
};

DataProvider OpenEmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType,
                             int frameCount = 1);
DataProvider OpenEmptyReader();

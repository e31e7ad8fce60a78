/*
 * Answers a read by building an empty raster of the requested size, so memory is taken per block
 * and not for the described volume.
 */
#include "voxels/emptyreader.h"

EmptyReader::EmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType,
                         int frameCount)
    : m_size(size), m_channels(channels), m_dataType(dataType), m_frameCount(frameCount) {}

Raster EmptyReader::ReadBlock(const glm::ivec3&, const glm::ivec3& size, int) {
    return Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels), size);
}

DataProvider OpenEmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType,
                             int frameCount) {
    return DataProvider(std::make_shared<EmptyReader>(size, channels, dataType, frameCount));
}

// The volume has size 0, yet ReadBlock still returns a box of the requested size.
DataProvider OpenEmptyReader() { return DataProvider(std::make_shared<EmptyReader>()); }

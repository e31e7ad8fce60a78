/*
 * Forwards volume queries and reads to one shared reader and answers with a neutral value when
 * there is none. The forwarding methods pass their own name to HasReader, which logs it and
 * returns false for a null pointer, so the pointer is tested before it is used. Copies of a
 * provider share the reader, so a sample magnitude or channel selection set through one copy
 * reaches the reader the others use.
 */
#include "foundation/voxels/ireader.h"

#include "kzframework/kzassert.h"

// A null reader is accepted here and shows up later, as one warning for each forwarded call.
DataProvider::DataProvider(IReaderPtr reader) : m_reader(std::move(reader)) {}

bool DataProvider::HasReader(const char* operation) const {
    if (m_reader) return true;
    QVWARN("DataProvider::%s called on a provider without a reader", operation);
    return false;
}

Raster DataProvider::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    return HasReader("ReadBlock") ? m_reader->ReadBlock(offset, size, frame) : Raster();
}

Raster DataProvider::ReadBlockAtResolution(const glm::ivec3& offset, const glm::ivec3& size, int frame,
                                           int resolutionLevel) {
    // The four-argument overload is chosen here. A reader that does not override it gets the
    // IReader default, which drops the level and reads at full resolution.
    return HasReader("ReadBlockAtResolution") ? m_reader->ReadBlock(offset, size, frame, resolutionLevel) : Raster();
}

glm::ivec3 DataProvider::GetSize() const { return HasReader("GetSize") ? m_reader->GetSize() : glm::ivec3(0); }

int DataProvider::GetFrameCount() const { return HasReader("GetFrameCount") ? m_reader->GetFrameCount() : 0; }

glm::vec3 DataProvider::GetVoxelDimensions() {
    // The fallback is 1 per axis, not 0 as in GetSize, so scaling or dividing by it changes
    // nothing.
    return HasReader("GetVoxelDimensions") ? m_reader->GetVoxelDimensions() : glm::vec3(1.0f);
}

ProjectIO::DataType DataProvider::GetDataType() const {
    // UINT8 cannot be told from the answer of a real 8-bit reader; use Valid() to detect a missing
    // one.
    return HasReader("GetDataType") ? m_reader->GetDataType() : ProjectIO::UINT8;
}

ProjectIO::Channels DataProvider::GetChannelsCount() const {
    return HasReader("GetChannelsCount") ? m_reader->GetChannelsCount() : static_cast<ProjectIO::Channels>(0);
}

bool DataProvider::HasSupportOfArbitraryReads() const {
    return HasReader("HasSupportOfArbitraryReads") && m_reader->HasSupportOfArbitraryReads();
}

size_t DataProvider::GetBytesPerVoxel() const {
    return HasReader("GetBytesPerVoxel") ? m_reader->GetBytesPerVoxel() : 0;
}

size_t DataProvider::GetDataSizeForBlock(const glm::ivec3& size) const {
    return HasReader("GetDataSizeForBlock") ? m_reader->GetDataSizeForBlock(size) : 0;
}

int DataProvider::GetResolutionLayersCount() const {
    return HasReader("GetResolutionLayersCount") ? m_reader->GetResolutionLayersCount() : 0;
}

float DataProvider::GetSampleMagnitude() const {
    return HasReader("GetSampleMagnitude") ? m_reader->GetSampleMagnitude() : 0.0f;
}

void DataProvider::SetSampleMagnitude(float magnitude) {
    if (HasReader("SetSampleMagnitude")) m_reader->SetSampleMagnitude(magnitude);
}

std::vector<std::string> DataProvider::GetChannelNames() {
    return HasReader("GetChannelNames") ? m_reader->GetChannelNames() : std::vector<std::string>();
}

std::vector<int> DataProvider::GetIncludedChannels() const {
    return HasReader("GetIncludedChannels") ? m_reader->GetIncludedChannels() : std::vector<int>();
}

void DataProvider::SetIncludedChannels(const std::vector<int>& channels) {
    if (HasReader("SetIncludedChannels")) m_reader->SetIncludedChannels(channels);
}

HDF5Reader* DataProvider::GetNativeHDF5Reader() {
    return HasReader("GetNativeHDF5Reader") ? m_reader->GetNativeHDF5Reader() : nullptr;
}

#include "voxels/ireader.h"

#include "kzframework/kzassert.h"

DataProvider::DataProvider(IReaderPtr reader) : ForwardingReader(std::move(reader)) {}

void DataProvider::ReportMissingReader(const char* operation) const {
    QVWARN("DataProvider::%s called on a provider without a reader", operation);
}

Raster DataProvider::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    return HasReader("ReadBlock") ? m_reader->ReadBlock(offset, size, frame) : Raster();
}

Raster DataProvider::ReadRows(int firstRow, int rows, int z, int frame) {
    return HasReader("ReadRows") ? m_reader->ReadRows(firstRow, rows, z, frame) : Raster();
}

bool DataProvider::ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) {
    return HasReader("ReadRowsInto") && m_reader->ReadRowsInto(firstRow, rows, z, frame, spans);
}

bool DataProvider::HasSupportOfRowReads() const {
    return HasReader("HasSupportOfRowReads") && m_reader->HasSupportOfRowReads();
}

Raster DataProvider::ReadBlockAtResolution(const glm::ivec3& offset, const glm::ivec3& size, int frame,
                                           int resolutionLevel) {
    return HasReader("ReadBlockAtResolution") ? m_reader->ReadBlock(offset, size, frame, resolutionLevel) : Raster();
}

size_t DataProvider::GetBytesPerVoxel() const {
    return HasReader("GetBytesPerVoxel") ? m_reader->GetBytesPerVoxel() : 0;
}

size_t DataProvider::GetDataSizeForBlock(const glm::ivec3& size) const {
    return HasReader("GetDataSizeForBlock") ? m_reader->GetDataSizeForBlock(size) : 0;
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

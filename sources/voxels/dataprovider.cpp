/*
 * Passes calls on to the reader held in m_reader and settles what the caller gets when there is
 * none. The plain forwards ask HasReader first and fall back to an empty Raster, zero, false,
 * nullptr or an empty list. Read, ReadBand and ReadInto test the pointer themselves and, when the
 * read gives nothing usable, let ReadFailure choose the status to return.
 */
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
    // The && stops before m_reader is touched when there is no reader, so false means either no
    // reader or a read that the reader itself answered with false.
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

namespace {

std::string Box(const glm::ivec3& v) {
    return std::to_string(v.x) + "x" + std::to_string(v.y) + "x" + std::to_string(v.z);
}

// The second number is one past the last row: firstRow 10 with rows 5 gives "rows 10 to 15" and
// stands for rows 10 to 14.
std::string RowsRead(int firstRow, int rows, int z, int frame) {
    return "the read of rows " + std::to_string(firstRow) + " to " + std::to_string(firstRow + rows) + " of plane " +
           std::to_string(z) + " of frame " + std::to_string(frame);
}

}  // namespace

// A read that failed without a noted reason (a request outside the source, a reader that
// keeps none) still says which read it was.
KZ::Status DataProvider::ReadFailure(const std::string& what) const {
    // Has to come first, because the lines below dereference the reader.
    if (!m_reader) return KZ::Status::InvalidArgument(what + ": the provider holds no reader");
    KZ::Status noted = m_reader->GetLastStatus();
    // The reader's own reason wins and is returned as it stands, without `what`. It is the
    // reader's last status, so this method belongs directly after the failed read.
    if (!noted.IsOk()) return noted;
    return KZ::Status::IOError(what + " of a " + Box(m_reader->GetSize()) + " source failed");
}

KZ::Result<Raster> DataProvider::Read(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    // With no noted reason, a failed read of size (64, 64, 1) at (0, 0, 5) in frame 0 of a
    // 512x512x30 source gives "the read of the 64x64x1 block at 0x0x5 of frame 0 of a 512x512x30
    // source failed".
    Raster raster = m_reader ? m_reader->ReadBlock(offset, size, frame) : Raster();
    if (raster.Valid()) return raster;
    return ReadFailure("the read of the " + Box(size) + " block at " + Box(offset) + " of frame " +
                       std::to_string(frame));
}

KZ::Result<Raster> DataProvider::ReadBand(int firstRow, int rows, int z, int frame) {
    Raster raster = m_reader ? m_reader->ReadRows(firstRow, rows, z, frame) : Raster();
    if (raster.Valid()) return raster;
    return ReadFailure(RowsRead(firstRow, rows, z, frame));
}

KZ::Status DataProvider::ReadInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) {
    // The data go straight into the spans, so there is no Raster to test: a missing reader and a
    // false answer both end in ReadFailure, which tells them apart.
    if (m_reader && m_reader->ReadRowsInto(firstRow, rows, z, frame, spans)) return KZ::Status::Ok();
    return ReadFailure(RowsRead(firstRow, rows, z, frame));
}

/*
 * Supplies default behaviour for volume sources, so that a concrete reader need only implement the
 * pure virtual methods. The defaults build on one another through virtual calls: byte sizes come
 * from the data type and channel count, row reads from ReadBlock, and the status from the error
 * text. Overriding one of the underlying methods therefore also changes what the dependent
 * defaults return.
 */
#include "foundation/voxels/ireader.h"

#include <cstring>

#include "kzframework/kzassert.h"

Raster IReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int) {
    return ReadBlock(offset, size, frame);
}

glm::vec3 IReader::GetVoxelDimensions(std::string) { return glm::vec3(0.0f); }

glm::vec3 IReader::GetVoxelDimensions() { return glm::vec3(1.0f); }

size_t IReader::GetBytesPerVoxel() const {
    return Raster::GetBytesPerVoxel(ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()));
}

size_t IReader::GetDataSizeForBlock(const glm::ivec3& size) const {
    // Negative extents would become huge unsigned figures; they describe no block.
    if (size.x < 0 || size.y < 0 || size.z < 0) return 0;
    // Adding 3 and clearing the two low bits rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
    const size_t width = (static_cast<size_t>(size.x) + 3) & ~size_t(3);
    return GetBytesPerVoxel() * width * static_cast<size_t>(size.y) * static_cast<size_t>(size.z);
}

int IReader::GetResolutionLayersCount() const { return 1; }

bool IReader::HasSupportOfRowReads() const { return HasSupportOfArbitraryReads(); }

Raster IReader::ReadRows(int firstRow, int rows, int z, int frame) {
    const glm::ivec3 size = GetSize();
    // Comparing with size.y - rows avoids overflow in firstRow + rows. With 100 rows in the plane
    // and 10 requested, firstRow 90 passes and 91 does not.
    if (firstRow < 0 || rows < 1 || firstRow > size.y - rows || z < 0 || z >= size.z) return Raster();
    if (HasSupportOfArbitraryReads()) return ReadBlock(glm::ivec3(0, firstRow, z), glm::ivec3(size.x, rows, 1), frame);
    const Raster plane = ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
    // The copy below indexes rows by the requested size, so a plane of any other size is refused.
    if (!plane.Valid() || plane.GetSize() != glm::ivec3(size.x, size.y, 1)) return Raster();
    Raster band = Raster::ConstructUninitialized(plane.GetDataType(), glm::ivec3(size.x, rows, 1));
    if (!band.Valid()) return Raster();
    const size_t line = plane.GetScanLineSizeAligned();
    // Band and plane share data type and width, so one aligned line length fits both. The loop
    // fills every row of the uninitialized band.
    for (int y = 0; y < rows; ++y) std::memcpy(band.GetScanLinePtr(y, 0), plane.GetScanLinePtr(firstRow + y, 0), line);
    return band;
}

float IReader::GetSampleMagnitude() const {
    QVASSERT(false, "Sampling not supported for this reader.");
    return 0.0f;
}

void IReader::SetSampleMagnitude(float) { QVASSERT(false, "Sampling not supported for this reader."); }

std::vector<std::string> IReader::GetChannelNames() {
    std::vector<std::string> names;
    const int channels = static_cast<int>(GetChannelsCount());
    for (int i = 1; i <= channels; ++i) names.push_back("Channel " + std::to_string(i));
    return names;
}

std::vector<int> IReader::GetIncludedChannels() const { return m_includedChannels; }

// The list is stored unchecked, and no default read here consults it; a reader has to apply it
// itself.
void IReader::SetIncludedChannels(const std::vector<int>& channels) { m_includedChannels = channels; }

HDF5Reader* IReader::GetNativeHDF5Reader() { return nullptr; }

std::string IReader::GetLastError() const { return std::string(); }

KZ::Status IReader::GetLastStatus() const {
    const std::string why = GetLastError();
    // Empty text means success, so a reader that overrides only GetLastError must return an empty
    // string after a good read.
    return why.empty() ? KZ::Status::Ok() : KZ::Status::IOError(why);
}

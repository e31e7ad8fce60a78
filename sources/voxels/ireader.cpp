/*
 * Supplies the behaviour a reader inherits when it implements little more than ReadBlock and the
 * geometry queries. Row reads are built on block reads: ReadRowsInto obtains a band, usually
 * through ReadRows, and scatters it into the caller's memory. Failures go through NoteFailure into
 * one mutex-guarded text, from which GetLastError, GetLastStatus and OpenOutcome make their
 * answers. The conversion of physical voxel sizes to a common unit stands apart from this.
 */
#include "voxels/ireader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, and 8 stays 8.
    const size_t width = (static_cast<size_t>(size.x) + 3) & ~size_t(3);
    return GetBytesPerVoxel() * width * static_cast<size_t>(size.y) * static_cast<size_t>(size.z);
}

int IReader::GetResolutionLayersCount() const { return 1; }

// Walks the spans once, with end as the first column still free. In a width of 10, spans of 4 at 0
// and 6 at 4 pass because they may touch, while a second span at 3 fails. Comparing with width -
// m_count avoids overflow in the sum of start and count, and an empty list passes.
bool IReader::SpansFit(const std::vector<RowSpan>& spans, int width) {
    int end = 0;
    for (const RowSpan& span : spans)
        if (!span.m_data || span.m_count < 1 || span.m_x0 < end || span.m_x0 > width - span.m_count) return false;
        else end = span.m_x0 + span.m_count;
    return true;
}

bool IReader::ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) {
    const glm::ivec3 size = GetSize();
    // The spans are checked before anything is read, so the copies below need no bounds checks of
    // their own.
    if (!SpansFit(spans, size.x) || firstRow < 0 || rows < 1 || firstRow > size.y - rows) return false;
    // A reader that reads whole planes answers the plane as a band of every row.
    const Raster band = rows == size.y ? ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, rows, 1), frame)
                                       : ReadRows(firstRow, rows, z, frame);
    // The copies rely on exactly this width and row count, and nothing has been written to the
    // caller's memory if the band is refused.
    if (!band.Valid() || band.GetSize() != glm::ivec3(size.x, rows, 1)) return false;
    const size_t voxel = band.GetBytesPerVoxel();
    for (int y = 0; y < rows; ++y) {
        const unsigned char* line = band.GetScanLinePtr(y, 0);
        // Span positions count voxels and m_stride counts bytes: with 2-byte voxels, 5 voxels from
        // column 3 are 10 bytes from offset 6 of the line.
        for (const RowSpan& span : spans)
            std::memcpy(span.m_data + size_t(y) * span.m_stride, line + size_t(span.m_x0) * voxel, size_t(span.m_count) * voxel);
    }
    return true;
}

bool IReader::HasSupportOfRowReads() const { return HasSupportOfArbitraryReads(); }

Raster IReader::ReadRows(int firstRow, int rows, int z, int frame) {
    const glm::ivec3 size = GetSize();
    // Comparing with size.y - rows rather than adding firstRow and rows keeps large arguments from
    // overflowing.
    if (firstRow < 0 || rows < 1 || firstRow > size.y - rows || z < 0 || z >= size.z) return Raster();
    if (HasSupportOfArbitraryReads()) return ReadBlock(glm::ivec3(0, firstRow, z), glm::ivec3(size.x, rows, 1), frame);
    const Raster plane = ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
    if (!plane.Valid() || plane.GetSize() != glm::ivec3(size.x, size.y, 1)) return Raster();
    // May start uninitialized because the loop below fills every row. It shares the plane's type
    // and width, so the plane's line length serves for both.
    Raster band = Raster::ConstructUninitialized(plane.GetDataType(), glm::ivec3(size.x, rows, 1));
    if (!band.Valid()) return Raster();
    const size_t line = plane.GetScanLineSizeAligned();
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

void IReader::SetIncludedChannels(const std::vector<int>& channels) { m_includedChannels = channels; }

HDF5Reader* IReader::GetNativeHDF5Reader() { return nullptr; }

// Converts to metres, then takes the first unit in which the smallest component is at least 0.1.
// So 500 nm becomes 0.5 in micrometres, while 0.05 micrometres becomes 50 nm.
PhysicalVoxelSize PhysicalVoxelSize::Canonical() const {
    // Ordered from largest to smallest, which the search below depends on.
    static const std::pair<const char*, double> k_units[] = {{"m", 1.0}, {"mm", 1e-3}, {"\xCE\xBCm", 1e-6}, {"nm", 1e-9}};
    double metres = 0.0;
    for (const auto& [name, scale] : k_units)
        if (unit == name) metres = scale;
    if (!Known() || metres == 0.0) return {};
    const double smallest = std::min({double(size.x), double(size.y), double(size.z)}) * metres;
    for (const auto& [name, scale] : k_units) {
        // The last unit is accepted however small the value, so a known size always gets a result.
        if (smallest / scale < 0.1 && std::strcmp(name, "nm") != 0) continue;
        PhysicalVoxelSize result;
        result.unit = name;
        for (int a = 0; a < 3; ++a) {
            char text[32];
            // Rounding through text removes the float noise of the conversion, so that 350 nm and
            // 0.35 micrometres compare equal.
            std::snprintf(text, sizeof(text), "%.6g", double(size[a]) * metres / scale);
            result.size[a] = std::strtof(text, nullptr);
        }
        return result;
    }
    return {};
}

std::string IReader::GetLastError() const { return m_failure.Get(); }

// Const, so that const reads can report too; m_failure is mutable for this. The text stays until
// another note replaces it, so it explains a call only when that call failed.
void IReader::NoteFailure(const std::string& path, const std::string& why) const {
    const std::string text = path.empty() ? why : path + ": " + why;
    Print(LogError, "%s", text.c_str());
    m_failure.Set(text);
}

// Written by hand because a mutex cannot be copied. Get releases the other note's lock before Set
// takes this one, so two notes assigned to each other cannot deadlock.
ReaderFailureNote& ReaderFailureNote::operator=(const ReaderFailureNote& other) {
    if (this != &other) Set(other.Get());
    return *this;
}

void ReaderFailureNote::Set(std::string text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = std::move(text);
}

// Returns a copy, since a reference would be read after the lock is gone.
std::string ReaderFailureNote::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

// Goes through the virtual GetLastError, so a reader that overrides only that one gets a matching
// status.
KZ::Status IReader::GetLastStatus() const {
    const std::string why = GetLastError();
    return why.empty() ? KZ::Status::Ok() : KZ::Status::IOError(why);
}

// Success wins over any earlier note. On failure the noted reason comes first, and the general
// sentence is used only when there is none.
KZ::Status IReader::OpenOutcome(bool opened, const std::string& path, const char* format) const {
    if (opened) return KZ::Status::Ok();
    KZ::Status noted = GetLastStatus();
    if (!noted.IsOk()) return noted;
    return KZ::Status::IOError((path.empty() ? std::string("(no file)") : path) + ": it cannot be read as " + format);
}

/*
 * Reads uncompressed pixels from a CZI file, whose segments start with a 32-byte header naming
 * their kind. Load finds the directory and metadata segments through the file header and takes
 * size, channels, scaling and pixel type from the XML. ReadBlock walks the directory afresh on
 * each call, follows its entries to the sub-blocks and copies what meets the requested box into
 * one raster per channel. Both hold m_mutex throughout because they move the position of the
 * shared m_file; the segment helpers take no lock themselves. A load has to succeed before a read
 * gives voxels.
 */
#include "voxels/czireader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

constexpr uint64_t k_segmentHeaderSize = 32;
constexpr uint64_t k_fileHeaderSize = 80;
constexpr uint64_t k_directoryEntrySize = 32;
constexpr uint64_t k_dimensionEntrySize = 20;
// Sub-block data start at least this far into the segment data.
constexpr uint64_t k_subBlockHeaderSize = 256;
// A directory entry with more dimensions than this is damage, not a layout.
constexpr int32_t k_maxDimensions = 64;
// One axis of an image beyond this many voxels is not a microscope image.
constexpr int64_t k_maxAxisVoxels = 1 << 24;

// memcpy lets a value start at an unaligned offset, such as the 8-byte position at byte 6 of a
// directory entry. The caller makes sure that offset + sizeof(T) lies inside the buffer.
template <typename T>
T Field(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Bytes per pixel of the sub-block pixel types; 0 for codes this reader does not know.
int PixelTypeBytes(int32_t pixelType) {
    switch (pixelType) {
        case 0: return 1;    // Gray8
        case 1: return 2;    // Gray16
        case 2: return 4;    // Gray32Float
        case 12: return 4;   // Gray32
        case 3: return 3;    // Bgr24
        case 4: return 6;    // Bgr48
        case 8: return 12;   // Bgr96Float
        case 9: return 4;    // Bgra32
        case 10: return 8;   // Gray64ComplexFloat
        case 13: return 8;   // Gray64
        default: return 0;
    }
}

// Searches the whole tree depth first, so the element may be nested anywhere. Without a match the
// node is empty, and pugixml answers text() and children() on it with defaults, so callers need no
// null test.
pugi::xml_node FirstElement(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
    });
}

struct Dimension {
    int32_t start = 0;
    int32_t size = 0;
};

}  // namespace

CZIReader::SegmentType CZIReader::GetSegmentType(const char* identifier) {
    // The 17th byte stays zero, so strcmp stops even when an identifier fills its 16 bytes.
    char text[17] = {};
    std::memcpy(text, identifier, 16);
    static const std::pair<const char*, SegmentType> k_types[] = {
        {"ZISRAWFILE", FileHeaderSegment},   {"ZISRAWDIRECTORY", DirectorySegment}, {"ZISRAWSUBBLOCK", SubBlockSegment},
        {"ZISRAWMETADATA", MetadataSegment}, {"ZISRAWATTACH", AttachmentSegment},   {"ZISRAWATTDIR", AttachmentDirectorySegment},
        {"DELETED", DeletedSegment}};
    for (const auto& [name, type] : k_types)
        if (std::strcmp(text, name) == 0) return type;
    return UnknownSegment;
}

// On success the file stands at the segment's data, 32 bytes past position, and callers go on
// reading from there. On failure type keeps its old value.
bool CZIReader::ReadSegmentHeader(uint64_t position, SegmentType& type) const {
    char header[k_segmentHeaderSize];
    m_file.Seek(position);
    if (position > m_file.GetSize() || !m_file.Read(header, sizeof(header))) return false;
    type = GetSegmentType(header);
    return true;
}

std::shared_ptr<pugi::xml_document> CZIReader::ReadMetadataSegment(const KZ::FileHandle& file, uint64_t position) {
    const uint64_t fileSize = file.GetSize();
    char header[k_segmentHeaderSize];
    file.Seek(position);
    if (position > fileSize || !file.Read(header, sizeof(header))) {
        Print(LogError, "CZI metadata position %llu lies outside the file", static_cast<unsigned long long>(position));
        return nullptr;
    }
    if (GetSegmentType(header) != MetadataSegment) printf("WARNING: wrong metadata position.\n");
    uint8_t block[256];
    if (!file.Read(block, sizeof(block))) {
        Print(LogError, "CZI metadata segment at %llu is cut short", static_cast<unsigned long long>(position));
        return nullptr;
    }
    const int32_t xmlSize = Field<int32_t>(block, 0);
    // The negative test comes first because the cast would turn -1 into a huge number. Comparing
    // with the bytes left keeps a damaged size from causing an allocation of up to 2 GB.
    if (xmlSize < 0 || static_cast<uint64_t>(xmlSize) > file.Remaining()) {
        Print(LogError, "CZI metadata segment at %llu claims %d bytes of XML, more than the file holds",
              static_cast<unsigned long long>(position), xmlSize);
        return nullptr;
    }
    std::string xml(static_cast<size_t>(xmlSize), '\0');
    if (!file.Read(xml.data(), xml.size())) return nullptr;
    auto document = std::make_shared<pugi::xml_document>();
    document->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    return document;
}

KZ::Status CZIReader::OpenFile(const std::string& path) { return OpenOutcome(Load(path), path, "CZI"); }

bool CZIReader::Load(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before anything can fail, so that after a failed reload ReadBlock refuses instead of
    // using the former file's state.
    m_open = false;
    m_path = path;
    m_file = KZ::FileSystem::OpenFile(std::filesystem::path(path), KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    if (!m_file.Valid()) {
        QVWARN("WARNING: Could not open CZI file %s", path.c_str());
        m_failure.Set(path + ": " + "the file cannot be opened");
        return false;
    }
    SegmentType type = UnknownSegment;
    if (!ReadSegmentHeader(0, type) || type != FileHeaderSegment) {
        QVWARN("WARNING: Input file does not start with a ZISRAWFILE segment.");
        m_failure.Set(path + ": " + "it does not start with a ZISRAWFILE segment (no CZI file)");
        return false;
    }
    if (!m_file.Read(m_fileHeader.data(), k_fileHeaderSize)) {
        QVWARN("WARNING: CZI file %s ends inside its file header", path.c_str());
        m_failure.Set(path + ": " + "it ends inside its file header");
        return false;
    }
    // Both positions count from the start of the file, and 0 stands for an absent segment.
    // m_fileHeader is kept because ReadBlock takes the directory position from byte 52 again.
    const int64_t directoryPosition = Field<int64_t>(m_fileHeader.data(), 52);
    const int64_t metadataPosition = Field<int64_t>(m_fileHeader.data(), 60);
    if (directoryPosition == 0) {
        QVWARN("WARNING: Missing subblock position.");
        m_failure.Set(path + ": " + "its file header names no sub-block directory");
        return false;
    }
    if (metadataPosition == 0) {
        QVWARN("WARNING: Missing metadata position.");
        m_failure.Set(path + ": " + "its file header names no metadata segment");
        return false;
    }
    const uint64_t fileSize = m_file.GetSize();
    if (directoryPosition < 0 || static_cast<uint64_t>(directoryPosition) >= fileSize || metadataPosition < 0 ||
        static_cast<uint64_t>(metadataPosition) >= fileSize) {
        QVWARN("WARNING: CZI file %s names segment positions outside the file", path.c_str());
        m_failure.Set(path + ": " + "its file header names segment positions outside the file");
        return false;
    }
    const std::shared_ptr<pugi::xml_document> document = ReadMetadataSegment(m_file, static_cast<uint64_t>(metadataPosition));
    if (!document) {
        QVWARN("WARNING: CZI file %s has no readable metadata", path.c_str());
        m_failure.Set(path + ": " + "its metadata segment cannot be read");
        return false;
    }

    glm::ivec3 size(0);
    const char* sizeNames[3] = {"SizeX", "SizeY", "SizeZ"};
    for (int i = 0; i < 3; ++i) {
        // Parsed as long long so that an oversized number is refused rather than cut to an int. A
        // missing element gives 0 and passes. m_imageSize is set after the loop, so a refused size
        // leaves it unchanged.
        const long long value = FirstElement(*document, sizeNames[i]).text().as_llong(0);
        if (value < 0 || value > k_maxAxisVoxels) {
            QVWARN("WARNING: CZI file %s has an image size %s of %lld", path.c_str(), sizeNames[i], value);
            m_failure.Set(path + ": " + std::string("its metadata give an image size ") + sizeNames[i] + " of " + std::to_string(value));
            return false;
        }
        size[i] = static_cast<int>(value);
    }
    m_imageSize = size;
    m_channelCount = std::max(FirstElement(*document, "SizeC").text().as_int(0), 1);
    m_channelNames.clear();
    for (pugi::xml_node channel : FirstElement(*document, "Channels").children())
        if (channel.type() == pugi::node_element) m_channelNames.push_back(channel.attribute("Name").as_string(""));
    std::vector<int> included;
    // Selects at most four channels, as many as ReadBlock can combine: SizeC 6 gives 0, 1, 2, 3.
    for (int c = 0; c < std::min(m_channelCount, 4); ++c) included.push_back(c);
    IReader::SetIncludedChannels(included);
    m_frameCount = FirstElement(*document, "TimeSeries").text().as_bool(false) ? 2 : 1;
    m_isTiled = static_cast<bool>(FirstElement(*document, "TileAcquisitionMode"));
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const pugi::xml_node distance = document->find_node([&](const pugi::xml_node& node) {
            return node.type() == pugi::node_element && std::strcmp(node.name(), "Distance") == 0 &&
                   std::strcmp(node.attribute("Id").as_string(), axes[i]) == 0;
        });
        // The two fields use different factors: 6.5e-7 metres becomes 6.5 in m_voxelSize and 0.65
        // in m_physical. An axis without a Distance element gives 0.
        const double metres = distance.first_child().text().as_double(0.0);
        m_voxelSize[i] = static_cast<float>(metres * 10000000.0);
        // The scaling is in metres; a plain image may leave z out.
        m_physical.size[i] = static_cast<float>(metres * 1.0e6);
    }
    // A single plane without z scaling borrows the x size, while a stack keeps its 0. The unit
    // stays empty unless x and y are both known.
    if (m_physical.size.z <= 0.0f && size.z <= 1) m_physical.size.z = m_physical.size.x;
    m_physical.unit = m_physical.size.x > 0.0f && m_physical.size.y > 0.0f ? "\xCE\xBCm" : "";
    const std::string pixelType = FirstElement(*document, "PixelType").text().as_string();
    // Names other than Gray16 and Gray32 are treated as 8-bit. The width chosen here decides which
    // sub-blocks ReadBlock accepts.
    m_dataType = pixelType == "Gray16" ? ProjectIO::UINT16 : pixelType == "Gray32" ? ProjectIO::UINT32 : ProjectIO::UINT8;
    m_open = true;
    return true;
}

ProjectIO::Channels CZIReader::GetChannelsCount() const {
    // The cap of 4 matches the cut of order in ReadBlock, so the count agrees with the channels
    // read.
    return static_cast<ProjectIO::Channels>(std::min<size_t>(m_includedChannels.size(), 4));
}

Raster CZIReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int /*frame*/) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) {
        NoteFailure(m_path, "read without an open file");
        return Raster();
    }
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
    const int bytesPerVoxel = static_cast<int>(Raster::GetBytesPerVoxel(type));
    std::vector<int> order = m_includedChannels;
    if (order.size() > 4) order.resize(4);
    // Keyed by channel number, so a channel listed twice is filled once and handed to Combine
    // twice. Voxels that no sub-block covers keep what ConstructEmpty gave them.
    std::map<int, Raster> channels;
    for (int c : order) {
        channels[c] = Raster::ConstructEmpty(type, size);
        if (!channels[c].Valid()) return Raster();
    }

    const uint64_t fileSize = m_file.GetSize();
    const uint64_t directoryPosition = Field<uint64_t>(m_fileHeader.data(), 52);
    SegmentType segment = UnknownSegment;
    uint8_t block[128];
    if (!ReadSegmentHeader(directoryPosition, segment) || !m_file.Read(block, sizeof(block))) {
        NoteFailure(m_path, "the sub-block directory lies outside the file");
        return Raster();
    }
    if (segment != DirectorySegment) printf("WARNING: Incorrect directory segment ID.\n");
    const int32_t entryCount = Field<int32_t>(block, 0);
    // An entry takes at least 32 bytes, so 3200 bytes left can hold no more than 100 entries.
    if (entryCount < 0 || static_cast<uint64_t>(entryCount) > m_file.Remaining() / k_directoryEntrySize) {
        NoteFailure(m_path, "the directory claims " + std::to_string(entryCount) + " entries, more than the file holds");
        return Raster();
    }

    int compressed = 0, otherPixels = 0, damaged = 0;
    uint64_t entryPosition = m_file.Tell();
    for (int32_t e = 0; e < entryCount; ++e) {
        uint8_t entry[k_directoryEntrySize];
        m_file.Seek(entryPosition);
        if (!m_file.Read(entry, sizeof(entry))) {
            ++damaged;
            break;
        }
        const int32_t dimensionCount = Field<int32_t>(entry, 28);
        if (dimensionCount < 0 || dimensionCount > k_maxDimensions) {
            QVWARN("CZI file %s: directory entry %d has %d dimensions; the walk stops", m_path.c_str(), e, dimensionCount);
            // An entry's length depends on its dimension count; with a bad count the start of the
            // next entry is unknown.
            break;
        }
        // Kept apart from the file's own position, which the sub-block reads move, and advanced
        // before the tests below so that a skipped entry still leads to the next. With 5
        // dimensions the step is 32 + 5 * 20 = 132 bytes.
        entryPosition += k_directoryEntrySize + k_dimensionEntrySize * static_cast<uint64_t>(dimensionCount);
        if (dimensionCount == 0) continue;
        if (Field<int32_t>(entry, 18) != 0) {
            ++compressed;
            continue;
        }
        // Widths are compared, not codes. An unknown code gives 0 and is therefore skipped as
        // well.
        if (PixelTypeBytes(Field<int32_t>(entry, 2)) != bytesPerVoxel) {
            ++otherPixels;
            continue;
        }
        if (dimensionCount < 5) {
            ++damaged;
            continue;
        }
        // The sub-block segment: its own copy of the entry, then its metadata, then pixels.
        const int64_t subBlockPosition = Field<int64_t>(entry, 6);
        uint8_t head[16 + k_directoryEntrySize];
        std::vector<uint8_t> dimensionBytes(k_dimensionEntrySize * static_cast<size_t>(dimensionCount));
        if (subBlockPosition < 0 || !ReadSegmentHeader(static_cast<uint64_t>(subBlockPosition), segment) ||
            !m_file.Read(head, sizeof(head)) || !m_file.Read(dimensionBytes.data(), dimensionBytes.size())) {
            ++damaged;
            continue;
        }
        if (segment != SubBlockSegment) printf("WARNING: Incorrect sub-block segment ID.\n");
        const int32_t metadataSize = Field<int32_t>(head, 0);
        const int64_t dataSize = Field<int64_t>(head, 8);
        Dimension dims[5];
        // Dimensions are told apart by position: 0 to 2 serve as x, y and z, and the start of
        // number 4 as the channel number. Hence the demand for at least five above.
        for (int d = 0; d < 5; ++d)
            dims[d] = {Field<int32_t>(dimensionBytes.data(), d * k_dimensionEntrySize + 4),
                       Field<int32_t>(dimensionBytes.data(), d * k_dimensionEntrySize + 8)};
        const auto channel = channels.find(dims[4].start);
        if (dataSize == 0 || channel == channels.end()) continue;

        glm::ivec3 boxStart(dims[0].start, dims[1].start, dims[2].start);
        glm::ivec3 boxSize(dims[0].size, dims[1].size, dims[2].size);
        // With 5 dimensions the header needs 16 + 32 + 100 = 148 bytes, so the minimum of 256
        // applies; with 11 it needs 268 and that counts. The metadata lie between header and
        // pixels; a negative size is taken as 0 here and rejected below.
        const uint64_t dataStart = static_cast<uint64_t>(subBlockPosition) + k_segmentHeaderSize +
                                   std::max<uint64_t>(k_subBlockHeaderSize, 16 + k_directoryEntrySize + dimensionBytes.size()) +
                                   static_cast<uint64_t>(std::max(metadataSize, 0));
        const uint64_t rowBytes = static_cast<uint64_t>(std::max(boxSize.x, 0)) * bytesPerVoxel;
        const uint64_t rows = static_cast<uint64_t>(std::max(boxSize.y, 0)) * static_cast<uint64_t>(std::max(boxSize.z, 0));
        // Dividing avoids the overflow that rowBytes * rows could give. For 100 x 50 x 1 voxels of
        // 2 bytes, 10000 bytes hold the 50 rows of 200, while 9999 hold 49 and fail. dataStart is
        // compared first so that fileSize - dataStart cannot wrap.
        if (metadataSize < 0 || dataSize < 0 || boxSize.x < 0 || boxSize.y < 0 || boxSize.z < 0 ||
            (rowBytes && rows > static_cast<uint64_t>(dataSize) / rowBytes) || dataStart > fileSize ||
            static_cast<uint64_t>(dataSize) > fileSize - dataStart) {
            ++damaged;
            continue;
        }
        glm::ivec3 lo, hi;
        bool meets = true;
        for (int a = 0; a < 3; ++a) {
            lo[a] = static_cast<int>(std::max<int64_t>(boxStart[a], offset[a]));
            // The sums are made in 64 bits because start plus size can exceed an int. A box from
            // 100 with size 50 and a request from 120 with size 100 meet in 120 up to, but not
            // including, 150.
            hi[a] = static_cast<int>(std::min<int64_t>(int64_t(boxStart[a]) + boxSize[a], int64_t(offset[a]) + size[a]));
            meets = meets && lo[a] < hi[a];
        }
        if (!meets) continue;
        // Only the rows that meet the block are read. File rows run from the first y (the
        // top of the image, as in every other format) to the last, and within each y through z.
        Raster& target = channel->second;
        const size_t spanBytes = static_cast<size_t>(hi.x - lo.x) * bytesPerVoxel;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int y = lo.y; y < hi.y; ++y)
            for (int z = lo.z; z < hi.z; ++z) {
                // In a box 4 planes deep, y 2 and z 1 from its start give row 2 * 4 + 1 = 9. Where
                // sub-blocks overlap, the later directory entry overwrites the earlier one.
                const uint64_t fileRow = static_cast<uint64_t>(y - boxStart.y) * boxSize.z + (z - boxStart.z);
                m_file.Seek(dataStart + fileRow * rowBytes);
                if (!m_file.Read(row.data(), rowBytes)) {
                    NoteFailure(m_path, "a sub-block's pixel rows cannot be read");
                    // A read error here gives up the whole block, whereas a sub-block found
                    // damaged earlier is counted and skipped.
                    return Raster();
                }
                std::memcpy(target.GetScanLinePtr(y - offset.y, z - offset.z) + size_t(lo.x - offset.x) * bytesPerVoxel,
                            row.data() + size_t(lo.x - boxStart.x) * bytesPerVoxel, spanBytes);
            }
    }
    // Counting gives one warning per kind and read instead of one per sub-block; the raster is
    // still returned, without those sub-blocks' pixels.
    if (compressed)
        QVWARN("CZI file %s: %d compressed sub-blocks are not read (only uncompressed pixel data is supported)",
               m_path.c_str(), compressed);
    if (otherPixels)
        QVWARN("CZI file %s: %d sub-blocks of another pixel type than the image's are not read", m_path.c_str(), otherPixels);
    if (damaged) QVWARN("CZI file %s: %d damaged sub-blocks are not read", m_path.c_str(), damaged);

    // Channels are joined in the order of m_includedChannels, not in the map's sorted order. An
    // empty selection gives an empty Raster.
    switch (order.size()) {
        case 1: return channels[order[0]];
        case 2: return Raster::Combine(channels[order[0]], channels[order[1]]);
        case 3: return Raster::Combine(channels[order[0]], channels[order[1]], channels[order[2]]);
        case 4: return Raster::Combine(channels[order[0]], channels[order[1]], channels[order[2]], channels[order[3]]);
        default: return Raster();
    }
}

KZ::Result<DataProvider> OpenCZI(const std::string& path) {
    auto reader = std::make_shared<CZIReader>();
    if (KZ::Status opened = reader->OpenFile(path); !opened.IsOk()) return opened;
    return DataProvider(reader);
}

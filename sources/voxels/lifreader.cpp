/*
 * Opens a LIF container by reading its header and XML description, walking the chain of memory
 * blocks behind it, and then serving boxes of voxels from those blocks. The description fixes the
 * sizes, the sample type and the byte increments; the block walk fixes where each frame's data
 * starts. ReadBlock combines the two: frame number to block, then channel, x, y and z to an offset
 * inside it. Opening and reading share one file handle whose position they move, so both hold
 * m_mutex throughout. Reads are refused until OpenFile has succeeded.
 */
#include "voxels/lifreader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

// The do/while wrapper makes the two calls one statement, so the macro can be the body of an if
// without braces, as in OpenFile. File and line are those of the place that uses it.
#define LIF_ERROR(...)                                       \
    do {                                                     \
        Print(LogError, __VA_ARGS__);                        \
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__); \
    } while (0)

namespace {

// Expected at the start of the file and of each memory block. A mismatch is only logged for the
// file header but ends the block walk.
constexpr uint32_t k_testValue = 0x70;
// One axis of an image beyond this many elements is not a microscope image.
constexpr int64_t k_maxAxisElements = 1 << 24;

// Searches at any depth, in document order. When nothing matches, the result is a null node, whose
// children are empty and whose attributes give their defaults, so callers chain on it without a
// check.
pugi::xml_node FirstElement(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
    });
}

// Children that are not elements are left out, so index j in the result is the j-th channel or
// axis.
std::vector<pugi::xml_node> ChildElements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) children.push_back(child);
    return children;
}

}  // namespace

// Writes straight into the members, so a false return can leave them partly filled; OpenFile then
// resets them. Channels come before dimensions because the sample size is needed for the byte
// layout.
bool LIFReader::ParseDescription(const std::string& xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        LIF_ERROR("The image description of LIF file %s cannot be read: %s", m_path.c_str(), parsed.description());
        return false;
    }
    m_version = FirstElement(document, "LMSDataContainerHeader").attribute("Version").as_int(0);
    if (m_version != 1 && m_version != 2) {
        LIF_ERROR("LIF file %s has container version %d; only versions 1 and 2 are known", m_path.c_str(), m_version);
        return false;
    }

    const std::vector<pugi::xml_node> channels = ChildElements(FirstElement(document, "Channels"));
    if (channels.empty()) {
        LIF_ERROR("LIF file %s describes no channels", m_path.c_str());
        return false;
    }
    // At most four channels are used: m_channelOffset has four entries and ReadBlock combines no
    // more than four planes.
    m_channelsCount = std::min<int>(static_cast<int>(channels.size()), 4);
    // One sample type serves all channels, taken from the last one, with 8 bits when the attribute
    // is missing. A resolution of 12 gives UINT16 and 2-byte samples.
    const int bits = channels.back().attribute("Resolution").as_int(8);
    m_dataType = bits <= 8 ? ProjectIO::UINT8 : bits <= 16 ? ProjectIO::UINT16 : ProjectIO::UINT32;
    const uint64_t sample = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;

    const std::vector<pugi::xml_node> dimensions = ChildElements(FirstElement(document, "Dimensions"));
    glm::ivec3 dims(0);
    // -1 marks an axis that declares no increment, which later selects the computed layout.
    std::array<int64_t, 3> increments{-1, -1, -1};
    for (size_t j = 0; j < 3 && j < dimensions.size(); ++j) {
        const long long elements = dimensions[j].attribute("NumberOfElements").as_llong(0);
        if (elements < 0 || elements > k_maxAxisElements) {
            LIF_ERROR("LIF file %s: axis %zu has %lld elements", m_path.c_str(), j, elements);
            return false;
        }
        dims[static_cast<int>(j)] = static_cast<int>(elements);
        // "1.234567e-004": the whole text is one floating-point number.
        const double length = strtod(dimensions[j].attribute("Length").as_string("0"), nullptr);
        // A length of 1.0e-4 over 1000 elements gives 1.0e-7 per voxel, and 0.1 in m_physical when
        // the unit is "m". An axis of zero elements gets 0 instead of a division by zero.
        m_voxelSize[static_cast<int>(j)] = elements ? static_cast<float>(length) / static_cast<float>(elements) : 0.0f;
        // Leica states lengths in metres ("m"); other units are not taken as physical sizes.
        const std::string axisUnit = dimensions[j].attribute("Unit").as_string("");
        m_physical.size[static_cast<int>(j)] = axisUnit == "m" ? m_voxelSize[static_cast<int>(j)] * 1.0e6f : 0.0f;
        if (pugi::xml_attribute inc = dimensions[j].attribute("BytesInc")) increments[j] = inc.as_llong(-1);
    }
    if (dims.x == 0 || dims.y == 0) {
        LIF_ERROR("LIF file %s describes no image plane", m_path.c_str());
        return false;
    }
    // An image without a third axis is one plane.
    if (dims.z == 0) {
        dims.z = 1;
        // With z only ever 0 the increment adds nothing to an offset, but it must not be negative
        // or the declared layout would be rejected below.
        increments[2] = 0;
        m_physical.size.z = m_physical.size.x;
    }
    m_dims = dims;
    m_physical.unit = m_physical.size.x > 0.0f && m_physical.size.y > 0.0f && m_physical.size.z > 0.0f ? "\xCE\xBCm" : "";

    const pugi::xml_node stamps = FirstElement(document, "TimeStampList");
    const size_t stampCount = std::distance(stamps.children().begin(), stamps.children().end());
    // The frame count comes from the time stamps, not from the blocks, so a frame below it can
    // still have no block. Without stamps there is one frame; the cap keeps the cast to int in
    // range.
    m_frameCount = stampCount ? static_cast<int>(std::min<size_t>(stampCount, 1u << 24)) : 1;

    // Where the samples lie: the byte increments the description declares, or else planes of
    // the channels one after the other within each z.
    const uint64_t plane = static_cast<uint64_t>(dims.x) * dims.y * sample;
    // The declared layout is taken whole or not at all: one missing or negative increment on an
    // axis or used channel switches everything to the computed one.
    bool declared = increments[0] >= 0 && increments[1] >= 0 && increments[2] >= 0;
    for (int i = 0; i < m_channelsCount && declared; ++i)
        declared = channels[static_cast<size_t>(i)].attribute("BytesInc").as_llong(-1) >= 0;
    // An x increment below the sample size would make neighbouring samples overlap. A larger one
    // means interleaving: with 8-bit samples, x increment 3 and channel offset 1, the sample at x
    // = 5 of the first row lies at byte 16.
    if (declared && increments[0] >= static_cast<int64_t>(sample)) {
        m_xIncrement = static_cast<uint64_t>(increments[0]);
        m_yIncrement = static_cast<uint64_t>(increments[1]);
        m_zIncrement = static_cast<uint64_t>(increments[2]);
        for (int i = 0; i < m_channelsCount; ++i)
            m_channelOffset[static_cast<size_t>(i)] = channels[static_cast<size_t>(i)].attribute("BytesInc").as_ullong(0);
    } else {
        // For 512 x 512 pixels, 16 bits and two channels: x increment 2, y 1024, channel 1 at
        // 524288, z 1048576.
        m_xIncrement = sample;
        m_yIncrement = static_cast<uint64_t>(dims.x) * sample;
        m_zIncrement = plane * static_cast<uint64_t>(m_channelsCount);
        for (int i = 0; i < m_channelsCount; ++i) m_channelOffset[static_cast<size_t>(i)] = plane * static_cast<uint64_t>(i);
    }
    return true;
}

KZ::Status LIFReader::OpenFile(std::string path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    m_blocks.clear();
    m_path = path;
    m_file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    if (!m_file.Valid()) {
        LIF_ERROR("ERROR: Could not open specified LIF file");
        return KZ::Status::IOError(path + ": the file cannot be opened");
    }
    uint32_t test = 0, length = 0;
    const bool headerRead = m_file.ReadUInt(test) && m_file.ReadUInt(length);
    if (headerRead && test != k_testValue)
        LIF_ERROR("Incorrect test byte read before header of LIF file. Metadata is not guaranteed.");
    const uint64_t fileSize = m_file.GetSize();
    // The length counts the bytes after the first eight. Below 5 the subtraction for the XML size
    // would wrap around; the sum is done in 64 bits so that a huge length cannot overflow.
    if (!headerRead || length < 5 || 8ull + length > fileSize) {
        LIF_ERROR("LIF file %s is damaged: its header block does not fit in the file", path.c_str());
        m_file = KZ::FileHandle();
        return KZ::Status::Corrupt(path + ": it is damaged: its header block does not fit in the file");
    }
    std::string xml(length - 5, '\0');
    // The XML starts after two 4-byte values and five more bytes. A length of 1005 means 1000
    // bytes of XML from byte 13 and the first memory block at byte 1013.
    m_file.Seek(13);
    if (!m_file.Read(xml.data(), xml.size()) || !ParseDescription(xml)) {
        m_file = KZ::FileHandle();
        m_dims = glm::ivec3(0);
        m_voxelSize = glm::vec3(0.0f);
        m_physical = PhysicalVoxelSize();
        m_channelsCount = 0;
        m_frameCount = 0;
        return KZ::Status::Corrupt(path + ": its image description cannot be read");
    }
    // A file without usable blocks still opens; ReadBlock then refuses its frames one by one.
    MapImageBlocks(8ull + length);
    m_open = true;
    return KZ::Status::Ok();
}

void LIFReader::MapImageBlocks(uint64_t position) {
    const uint64_t fileSize = m_file.GetSize();
    // Version 2 stores the data size in 8 bytes, version 1 in 4, so a wrong version would misplace
    // every later field.
    const uint64_t sizeWidth = m_version == 2 ? 8 : 4;
    int number = 0;
    while (position < fileSize) {
        m_file.Seek(position);
        uint32_t test = 0, length = 0, nameLength = 0;
        uint64_t dataSize = 0;
        int8_t byte = 0;
        bool ok = m_file.ReadUInt(test) && m_file.ReadUInt(length) && m_file.ReadByte(byte);
        if (ok && sizeWidth == 8) {
            ok = m_file.ReadUInt64(dataSize);
        } else if (ok) {
            uint32_t size32 = 0;
            ok = m_file.ReadUInt(size32);
            dataSize = size32;
        }
        ok = ok && m_file.ReadByte(byte) && m_file.ReadUInt(nameLength);
        if (!ok || test != k_testValue) {
            Print(LogWarning, "LIF file %s: no memory block header at byte %llu; the blocks before it are used",
                  m_path.c_str(), static_cast<unsigned long long>(position));
            return;
        }
        // The name takes two bytes per character. In version 1 the fields before it take 18 bytes,
        // so a block at byte 1013 with a 10-character name has its data at 1051.
        const uint64_t dataStart = m_file.Tell() + 2ull * nameLength;
        // Comparing with the remaining bytes, not with a sum, keeps a huge dataSize from
        // overflowing; the first test keeps the subtraction from wrapping.
        if (dataStart > fileSize || dataSize > fileSize - dataStart) {
            Print(LogWarning, "LIF file %s: the memory block at byte %llu reaches past the end of the file",
                  m_path.c_str(), static_cast<unsigned long long>(position));
            return;
        }
        // Empty blocks are passed over without using up a number, so frame numbers run from 0
        // without gaps.
        if (dataSize != 0) m_blocks[number++] = Block{dataStart, dataSize};
        position = dataStart + dataSize;
    }
}

Raster LIFReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) {
        QVWARN("LIFReader::ReadBlock on a reader without an open file");
        NoteFailure(m_path, "read without an open file");
        return Raster();
    }
    const auto block = m_blocks.find(frame);
    if (block == m_blocks.end()) {
        QVWARN("LIF file %s has no memory block for frame %d", m_path.c_str(), frame);
        NoteFailure(m_path, "it has no memory block for frame " + std::to_string(frame));
        return Raster();
    }
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
    const size_t sample = Raster::GetBytesPerVoxel(type);
    std::vector<Raster> planes;
    bool outside = false;
    for (int i = 0; i < m_channelsCount; ++i) {
        Raster plane = Raster::ConstructEmpty(type, size);
        if (!plane.Valid()) return Raster();
        // The part of the box inside the image.
        const int x0 = std::max(offset.x, 0), x1 = static_cast<int>(std::min<int64_t>(int64_t(offset.x) + size.x, m_dims.x));
        // The sums are 64-bit so that offset plus size cannot overflow. With offset -2, size 10
        // and 512 rows, y runs from 0 to 7 and fills target rows 2 to 9.
        const int y0 = std::max(offset.y, 0), y1 = static_cast<int>(std::min<int64_t>(int64_t(offset.y) + size.y, m_dims.y));
        const int z0 = std::max(offset.z, 0), z1 = static_cast<int>(std::min<int64_t>(int64_t(offset.z) + size.z, m_dims.z));
        std::vector<unsigned char> row;
        // The x test guards the span below, where an empty range would wrap around as unsigned.
        for (int z = z0; z < z1 && x0 < x1; ++z)
            for (int y = y0; y < y1; ++y) {
                const uint64_t start = m_channelOffset[static_cast<size_t>(i)] + uint64_t(x0) * m_xIncrement +
                                       uint64_t(y) * m_yIncrement + uint64_t(z) * m_zIncrement;
                // The last sample counts only its own bytes: 100 samples of 2 bytes at increment 6
                // span 596 bytes, not 600. Otherwise the last row of an interleaved channel could
                // seem to pass the end of the block.
                const uint64_t span = uint64_t(x1 - x0 - 1) * m_xIncrement + sample;
                // Checked row by row, so a short block loses just the rows that do not fit, and no
                // read strays into the next block.
                if (start > block->second.size || span > block->second.size - start) {
                    outside = true;
                    continue;
                }
                unsigned char* target = plane.GetScanLinePtr(y - offset.y, z - offset.z) + size_t(x0 - offset.x) * sample;
                m_file.Seek(block->second.position + start);
                // Tightly packed samples go straight into the plane; otherwise the row is read
                // with its gaps and this channel's samples are picked out below.
                if (m_xIncrement == sample) {
                    if (!m_file.Read(target, span)) outside = true;
                    continue;
                }
                row.resize(span);
                if (!m_file.Read(row.data(), span)) {
                    outside = true;
                    continue;
                }
                for (int x = 0; x < x1 - x0; ++x) std::memcpy(target + size_t(x) * sample, row.data() + x * m_xIncrement, sample);
            }
        planes.push_back(std::move(plane));
    }
    if (outside)
        Print(LogWarning, "LIF file %s: frame %d is shorter than its description; the missing voxels stay zero",
              m_path.c_str(), frame);
    // An open reader has one to four channels, so the default case is exactly four.
    switch (planes.size()) {
        case 1: return planes[0];
        case 2: return Raster::Combine(planes[0], planes[1]);
        case 3: return Raster::Combine(planes[0], planes[1], planes[2]);
        default: return Raster::Combine(planes[0], planes[1], planes[2], planes[3]);
    }
}

KZ::Result<DataProvider> OpenLIF(std::string path) {
    auto reader = std::make_shared<LIFReader>();
    if (KZ::Status opened = reader->OpenFile(std::move(path)); !opened.IsOk()) return opened;
    return DataProvider(reader);
}

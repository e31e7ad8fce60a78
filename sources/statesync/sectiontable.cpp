#include "statesync/sectiontable.h"

#include <climits>
#include <cstring>
#include <memory>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "statesync/recordcodec.h"

namespace StateSync {

namespace {

constexpr uint64_t k_blobVersion = 28;

KZ::FileHandle NewMemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

// Cuts a sections file to `size` bytes and frees what its buffer no longer needs. Tables
// only ever hold growable memory files; any other file keeps its bytes.
void ShrinkFile(const KZ::FileHandle& file, uint64_t size) {
    if (auto* memory = dynamic_cast<KZ::MemoryFileAppenable*>(file.GetFile().get())) memory->ShrinkTo(size);
}

}  // namespace

SectionTable::SectionTable() : m_file(NewMemoryFile()) {
    const std::string empty;
    const std::vector<std::string> perSlot(32);
    for (int section = 0; section < k_sectionCount; ++section) {
        m_offsets[section] = m_file.Tell();
        switch (section) {
        case ToolNamesFirst:
        case ToolNamesSecond:
        case UserGeometry:
        case UserNames:
        case UserAffiliations:
        case UserAvatarURLs:
            Encode(m_file, perSlot);
            break;
        case OpenedProject:
        case AttachedProject:
        case ShaderUniforms:
        case AttachedShaderUniforms:
        case PaletteHash:
        case AttachedPaletteHash:
            Encode(m_file, empty);
            break;
        case PaletteRaster:
        case AttachedPaletteRaster:
            // An empty raster: type 0 and a size of 0 x 0 x 0.
            Encode(m_file, Raster());
            break;
        case DrawingPoints:
            // Always one (zeroed) drawing node per user slot.
            Encode(m_file, std::vector<DrawingNode>(32));
            break;
        default:
            // Lists and maps: an empty count.
            Encode(m_file, int32_t(0));
            break;
        }
    }
}

SectionTable::SectionTable(const SectionTable& other) : m_offsets(other.m_offsets), m_file(NewMemoryFile()) {
    const uint64_t size = other.m_file.GetSize();
    if (size) m_file.Write(other.m_file.GetPointerConst(), size);
}

SectionTable& SectionTable::operator=(const SectionTable& other) {
    m_offsets = other.m_offsets;
    m_file = other.m_file;
    return *this;
}

bool SectionTable::GetRange(int section, uint64_t& begin, uint64_t& end) const {
    if (section < 0 || section >= k_sectionCount) return false;
    const uint64_t size = m_file.GetSize();
    begin = m_offsets[section];
    end = section + 1 < k_sectionCount ? m_offsets[section + 1] : size;
    return begin <= end && end <= size;
}

bool SectionTable::IsEmpty(int section) const {
    uint64_t begin = 0, end = 0;
    return !GetRange(section, begin, end) || begin == end;
}

void SectionTable::Resize(int section, uint64_t size) {
    if (section == k_sectionCount - 1) return;  // the last section simply runs to the end
    uint64_t begin = 0, end = 0;
    if (!GetRange(section, begin, end)) return;
    const uint64_t old = end - begin;
    if (size == old) return;
    const uint64_t fileSize = m_file.GetSize();
    if (size > old) {
        // Grow the file first; the gap is zero-filled by the memory file.
        m_file.Seek(fileSize + (size - old) - 1);
        m_file.Write("", 1);
    }
    auto* bytes = static_cast<uint8_t*>(m_file.GetPointer());
    std::memmove(bytes + begin + size, bytes + end, fileSize - end);
    for (int later = section + 1; later < k_sectionCount; ++later) m_offsets[later] = m_offsets[later] + size - old;
    // What a shrinking section gave up leaves the file: a section emptied tick after tick
    // must not leave the file as long as everything it ever held.
    if (size < old) ShrinkFile(m_file, fileSize - (old - size));
}

template <typename T>
void SectionTable::Write(int section, const T& value) {
    if (section < 0 || section >= k_sectionCount) return;
    Resize(section, EncodedSize(value));
    m_file.Seek(m_offsets[section]);
    Encode(m_file, value);
    // The last section ends the file: a shorter value leaves nothing of the longer one behind.
    if (section == k_sectionCount - 1) ShrinkFile(m_file, m_file.Tell());
}

template <typename T>
bool SectionTable::Read(int section, T& value) const {
    uint64_t begin = 0, end = 0;
    if (!GetRange(section, begin, end) || begin == end) return false;
    // Read inside the section's own bytes only, so that a damaged count cannot run on into
    // the sections behind it.
    const auto* bytes = static_cast<const uint8_t*>(m_file.GetPointerConst());
    KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(bytes + begin, end - begin), "");
    RecordReader in(view);
    return Decode(in, value);
}

bool SectionTable::AppendEntries(int section, const uint8_t* entries, uint32_t count, uint32_t entrySize) {
    uint64_t begin = 0, end = 0;
    if (!GetRange(section, begin, end) || entrySize == 0) return false;
    if (count == 0) return true;
    int32_t held = 0;
    if (end > begin) {
        // An empty section reads as an empty list; anything else must be one exactly.
        if (end - begin < 4) return false;
        std::memcpy(&held, static_cast<const uint8_t*>(m_file.GetPointerConst()) + begin, 4);
        if (held < 0 || end - begin != 4 + uint64_t(held) * entrySize) return false;
    }
    if (uint64_t(held) + count > uint64_t(INT32_MAX)) return false;
    const uint64_t added = uint64_t(count) * entrySize;
    const uint64_t length = 4 + uint64_t(held) * entrySize + added;
    // The last section has nothing behind it: the writes below grow the file.
    Resize(section, length);
    const int32_t total = held + int32_t(count);
    m_file.Seek(m_offsets[section]);
    m_file.Write(&total, 4);
    m_file.Seek(m_offsets[section] + length - added);
    m_file.Write(entries, added);
    return true;
}

#define QV_SECTION_VALUE(...)                                                  \
    template void SectionTable::Write<__VA_ARGS__>(int, const __VA_ARGS__&);   \
    template bool SectionTable::Read<__VA_ARGS__>(int, __VA_ARGS__&) const;
QV_SECTION_VALUE(std::string)
QV_SECTION_VALUE(std::vector<std::string>)
QV_SECTION_VALUE(std::vector<ColorPoint>)
QV_SECTION_VALUE(std::map<int32_t, int32_t>)
QV_SECTION_VALUE(std::vector<Arrow>)
QV_SECTION_VALUE(std::vector<Box>)
QV_SECTION_VALUE(std::vector<WhiteboardStroke>)
QV_SECTION_VALUE(std::vector<AngleAnchor>)
QV_SECTION_VALUE(LengthMeasurementList)
QV_SECTION_VALUE(std::map<std::string, float>)
QV_SECTION_VALUE(std::vector<MaskStroke>)
QV_SECTION_VALUE(TransferFunctionColorStops)
QV_SECTION_VALUE(TransferFunctionOpacityStops)
QV_SECTION_VALUE(std::map<std::string, glm::mat4>)
QV_SECTION_VALUE(Raster)
QV_SECTION_VALUE(MultiTrackingSeriesMap)
QV_SECTION_VALUE(std::vector<DrawingNode>)
#undef QV_SECTION_VALUE

void WriteSectionTable(const KZ::FileHandle& file, const SectionTable& table) {
    KZ::Write(file, k_blobVersion);
    for (uint64_t offset : table.GetOffsets()) KZ::Write(file, offset);
    const KZ::FileHandle& sections = table.GetFile();
    const uint64_t size = sections.GetSize();
    KZ::Write(file, size);
    if (size) file.Write(sections.GetPointerConst(), size);
}

bool ReadSectionTable(const KZ::FileHandle& file, SectionTable& table) {
    RecordReader in(file);
    uint64_t version = 0;
    if (!Decode(in, version)) {
        Print(LogError, "World state: section table cut short");
        return false;
    }
    if (version > k_blobVersion) {
        Print(LogError, "Cannot read this WorldState, which is from a newer version of Qvistor (%s:%d)", __FILE__, __LINE__);
        return false;
    }
    std::array<uint64_t, k_sectionCount> offsets{};
    for (uint64_t i = 0; i < version; ++i) Decode(in, offsets[i]);
    uint64_t length = 0;
    bool ok = Decode(in, length);
    // The offsets come from outside: they must start at 0, never decrease and stay inside
    // the bytes that follow.
    for (uint64_t i = 0; ok && i < version; ++i)
        ok = (i == 0 ? offsets[0] == 0 : offsets[i] >= offsets[i - 1]) && offsets[i] <= length;
    if (!ok || length > file.Remaining() || !file.GetPointerConst()) {
        Print(LogError, "World state: damaged section table refused");
        return false;
    }
    // Sections an older layout did not have start at the end of the stored bytes, so the
    // last stored section keeps its bytes and the new ones read as empty.
    for (uint64_t i = version; i < k_sectionCount; ++i) offsets[i] = length;
    const auto* source = static_cast<const uint8_t*>(file.GetPointerConst()) + file.Tell();
    if (version < k_blobVersion || !table.GetFile().Valid()) {
        // A missing last section must read empty, so no earlier bytes may stay behind it.
        KZ::FileHandle exact = NewMemoryFile();
        if (length) exact.Write(source, length);
        table.Adopt(offsets, exact);
    } else {
        const KZ::FileHandle& target = table.GetFile();
        target.Seek(0);
        if (length) target.Write(source, length);
        // The table holds the blob's bytes exactly: none of a longer earlier content stays.
        ShrinkFile(target, length);
        table.GetOffsets() = offsets;
    }
    file.Seek(file.Tell() + length);
    return true;
}

}  // namespace StateSync

#include "statesync/sectiontable.h"

#include <cstring>
#include <memory>

#include "foundation/voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace StateSync {

namespace {

constexpr uint64_t k_blobVersion = 28;

// Measures what a value serialises to without storing it, so that a section's tail can be
// moved once before the value is written in place.
class SizeCounter : public KZ::IFile {
public:
    const void* GetPointerConst() const override { return nullptr; }
    void* GetPointer() override { return nullptr; }
    bool Open(const std::filesystem::path&, MODE) override { return false; }
    bool Valid() const override { return true; }
    void Seek(uint64_t position) override { m_position = position; }
    uint64_t Tell() const override { return m_position; }
    uint64_t GetSize() const override { return m_size; }
    bool Read(void*, uint64_t, uint64_t* bytesRead) override {
        if (bytesRead) *bytesRead = 0;
        return false;
    }
    bool Write(void*, uint64_t, KZ::RawWrite) override { return false; }
    bool Write(const void*, uint64_t size) override {
        m_position += size;
        if (m_position > m_size) m_size = m_position;
        return true;
    }

private:
    uint64_t m_position = 0;
    uint64_t m_size = 0;
};

// Transfer-function stops: float position, then the colour or the opacity.
bool WriteStops(const KZ::FileHandle& file, const TransferFunctionColorStops& stops) {
    bool ok = KZ::Detail::WriteCount(file, stops.size());
    for (const auto& [position, colour] : stops) {
        ok = KZ::Write(file, position) && ok;
        ok = KZ::Write(file, colour) && ok;
    }
    return ok;
}
bool WriteStops(const KZ::FileHandle& file, const TransferFunctionOpacityStops& stops) {
    bool ok = KZ::Detail::WriteCount(file, stops.size());
    for (const auto& [position, opacity] : stops) {
        ok = KZ::Write(file, position) && ok;
        ok = KZ::Write(file, opacity) && ok;
    }
    return ok;
}
template <typename Stops, uint64_t k_stopSize>
bool ReadStops(const KZ::FileHandle& file, Stops& stops) {
    int32_t count = 0;
    if (!KZ::Detail::ReadCount(file, count, k_stopSize)) return false;
    stops.resize(static_cast<size_t>(count));
    bool ok = true;
    for (auto& stop : stops) {
        ok = KZ::Read(file, stop.first) && ok;
        ok = KZ::Read(file, stop.second) && ok;
    }
    return ok;
}

bool Serialise(const KZ::FileHandle& file, const TransferFunctionColorStops& value) { return WriteStops(file, value); }
bool Serialise(const KZ::FileHandle& file, const TransferFunctionOpacityStops& value) { return WriteStops(file, value); }
bool Deserialise(const KZ::FileHandle& file, TransferFunctionColorStops& value) {
    return ReadStops<TransferFunctionColorStops, 16>(file, value);
}
bool Deserialise(const KZ::FileHandle& file, TransferFunctionOpacityStops& value) {
    return ReadStops<TransferFunctionOpacityStops, 8>(file, value);
}
constexpr uint64_t k_countingPointSize = 20;
bool Serialise(const KZ::FileHandle& file, const CountingPointList& points) {
    bool ok = KZ::Detail::WriteCount(file, points.size());
    for (const CountingPointEntry& p : points)
        ok = KZ::Write(file, p.position) && KZ::Write(file, p.color) && KZ::Write(file, p.uniqueID) && ok;
    return ok;
}
bool Deserialise(const KZ::FileHandle& file, CountingPointList& points) {
    int32_t count = 0;
    if (!KZ::Detail::ReadCount(file, count, k_countingPointSize)) return false;
    points.resize(static_cast<size_t>(count));
    for (CountingPointEntry& p : points)
        if (!KZ::Read(file, p.position) || !KZ::Read(file, p.color) || !KZ::Read(file, p.uniqueID)) return false;
    return true;
}
template <typename T>
bool Serialise(const KZ::FileHandle& file, const T& value) {
    return KZ::Write(file, value);
}
template <typename T>
bool Deserialise(const KZ::FileHandle& file, T& value) {
    return KZ::Read(file, value);
}

KZ::FileHandle NewMemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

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
            KZ::Write(m_file, perSlot);
            break;
        case OpenedProject:
        case AttachedProject:
        case ShaderUniforms:
        case AttachedShaderUniforms:
        case PaletteHash:
        case AttachedPaletteHash:
            KZ::Write(m_file, empty);
            break;
        case PaletteRaster:
        case AttachedPaletteRaster:
            // An empty raster: type 0 and a size of 0 x 0 x 0.
            for (int i = 0; i < 4; ++i) KZ::Write(m_file, int32_t(0));
            break;
        case DrawingPoints: {
            // Always one (zeroed) drawing node per user slot.
            KZ::Write(m_file, int32_t(32));
            const std::vector<uint8_t> nodes(32 * k_drawingNodeSize, 0);
            m_file.Write(nodes.data(), nodes.size());
            break;
        }
        default:
            // Lists and maps: an empty count.
            KZ::Write(m_file, int32_t(0));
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
}

template <typename T>
void SectionTable::WriteValue(int section, const T& value) {
    if (section < 0 || section >= k_sectionCount) return;
    KZ::FileHandle counter(std::make_shared<SizeCounter>(), "");
    Serialise(counter, value);
    Resize(section, counter.GetSize());
    m_file.Seek(m_offsets[section]);
    Serialise(m_file, value);
}

template <typename T>
bool SectionTable::ReadValue(int section, T& value) const {
    uint64_t begin = 0, end = 0;
    if (!GetRange(section, begin, end) || begin == end) return false;
    // Read inside the section's own bytes only, so that a damaged count cannot run on into
    // the sections behind it.
    const auto* bytes = static_cast<const uint8_t*>(m_file.GetPointerConst());
    KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(bytes + begin, end - begin), "");
    T parsed{};
    if (!Deserialise(view, parsed)) return false;
    value = std::move(parsed);
    return true;
}

void SectionTable::Write(int section, const std::string& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const std::vector<std::string>& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const std::map<int32_t, int32_t>& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const std::map<std::string, float>& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const std::map<std::string, glm::mat4>& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const TransferFunctionColorStops& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const TransferFunctionOpacityStops& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const Raster& value) { WriteValue(section, value); }
void SectionTable::Write(int section, const CountingPointList& value) { WriteValue(section, value); }

bool SectionTable::Read(int section, std::string& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, std::vector<std::string>& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, std::map<int32_t, int32_t>& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, std::map<std::string, float>& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, std::map<std::string, glm::mat4>& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, TransferFunctionColorStops& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, TransferFunctionOpacityStops& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, Raster& value) const { return ReadValue(section, value); }
bool SectionTable::Read(int section, CountingPointList& value) const { return ReadValue(section, value); }

void WriteSectionTable(const KZ::FileHandle& file, const SectionTable& table) {
    KZ::Write(file, k_blobVersion);
    for (uint64_t offset : table.GetOffsets()) KZ::Write(file, offset);
    const KZ::FileHandle& sections = table.GetFile();
    const uint64_t size = sections.GetSize();
    KZ::Write(file, size);
    if (size) file.Write(sections.GetPointerConst(), size);
}

bool ReadSectionTable(const KZ::FileHandle& file, SectionTable& table) {
    uint64_t version = 0;
    if (!KZ::Read(file, version)) return false;
    if (version > k_blobVersion) {
        Print(LogError, "Cannot read this WorldState, which is from a newer version of Qvistor (%s:%d)", __FILE__, __LINE__);
        return false;
    }
    std::array<uint64_t, k_sectionCount> offsets{};
    bool ok = true;
    for (uint64_t i = 0; i < version; ++i) ok = KZ::Read(file, offsets[i]) && ok;
    uint64_t length = 0;
    ok = ok && KZ::Read(file, length);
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
        table.GetOffsets() = offsets;
    }
    file.Seek(file.Tell() + length);
    return true;
}

}  // namespace StateSync

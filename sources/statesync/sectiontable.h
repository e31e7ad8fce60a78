#pragma once
// The variable-size part of a world state: 28 serialised values back to back in one memory
// file, found through a table of 28 offsets, so that the whole variable part travels and is
// diffed as one byte string while each value can still be replaced on its own.
//
// Offsets and bytes may come from a peer. Readers never trust them: a section whose range
// does not lie inside the file, or whose value does not parse within its own range, reads as
// absent and leaves the caller's value untouched.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"

class Raster;

namespace StateSync {

enum Section : int {
    OpenedProject = 0,
    AttachedProject = 1,
    ShaderUniforms = 2,
    AttachedShaderUniforms = 3,
    ToolNamesFirst = 4,
    ToolNamesSecond = 5,
    UserGeometry = 6,
    CountingPoints = 7,
    CountingPointColorMap = 8,
    ArrowDecorations = 9,
    BoxDecorations = 10,
    UserNames = 11,
    UserAffiliations = 12,
    WhiteboardStrokes = 13,
    AngleMeasurements = 14,
    LengthMeasurements = 15,
    SurfaceTagOpacities = 16,
    MaskStrokes = 17,
    TransferFunctionColors = 18,
    TransferFunctionOpacity = 19,
    IndependentMeshTransforms = 20,
    PaletteHash = 21,
    PaletteRaster = 22,
    AttachedPaletteRaster = 23,
    AttachedPaletteHash = 24,
    MultiTrackingSeries = 25,
    UserAvatarURLs = 26,
    DrawingPoints = 27,
};
constexpr int k_sectionCount = 28;
constexpr int k_drawingNodeSize = 50;

using TransferFunctionColorStops = std::vector<std::pair<float, glm::vec3>>;
using TransferFunctionOpacityStops = std::vector<std::pair<float, float>>;
// One counting point of section 7: position in scene units, colour id, unique id; 20 bytes.
struct CountingPointEntry {
    glm::vec3 position{0.0f};
    int32_t color = 0;
    int32_t uniqueID = 0;
};
using CountingPointList = std::vector<CountingPointEntry>;

class SectionTable {
public:
    // Every section holds its empty value.
    SectionTable();
    // An independent copy: same offsets, own file with the same bytes.
    SectionTable(const SectionTable& other);
    // Shares the other table's file.
    SectionTable& operator=(const SectionTable& other);

    // Replace one section's value. Callers pass the section that holds the value's type.
    void Write(int section, const std::string& value);
    void Write(int section, const std::vector<std::string>& value);
    void Write(int section, const std::map<int32_t, int32_t>& value);
    void Write(int section, const std::map<std::string, float>& value);
    void Write(int section, const std::map<std::string, glm::mat4>& value);
    void Write(int section, const TransferFunctionColorStops& value);
    void Write(int section, const TransferFunctionOpacityStops& value);
    void Write(int section, const Raster& value);
    void Write(int section, const CountingPointList& value);

    // False, with the value untouched, when the section is empty or does not parse.
    bool Read(int section, std::string& value) const;
    bool Read(int section, std::vector<std::string>& value) const;
    bool Read(int section, std::map<int32_t, int32_t>& value) const;
    bool Read(int section, std::map<std::string, float>& value) const;
    bool Read(int section, std::map<std::string, glm::mat4>& value) const;
    bool Read(int section, TransferFunctionColorStops& value) const;
    bool Read(int section, TransferFunctionOpacityStops& value) const;
    bool Read(int section, Raster& value) const;
    // A list whose count needs more bytes than the section holds is refused.
    bool Read(int section, CountingPointList& value) const;

    // The byte range of a section; false when the offsets do not describe one inside the file.
    bool GetRange(int section, uint64_t& begin, uint64_t& end) const;
    bool IsEmpty(int section) const;

    std::array<uint64_t, k_sectionCount>& GetOffsets() { return m_offsets; }
    const std::array<uint64_t, k_sectionCount>& GetOffsets() const { return m_offsets; }
    const KZ::FileHandle& GetFile() const { return m_file; }
    // Takes over a sections file and its offsets as they are (used by the blob reader).
    void Adopt(const std::array<uint64_t, k_sectionCount>& offsets, const KZ::FileHandle& file) {
        m_offsets = offsets;
        m_file = file;
    }

private:
    template <typename T>
    void WriteValue(int section, const T& value);
    template <typename T>
    bool ReadValue(int section, T& value) const;
    // Makes the section `size` bytes long, moving what follows it.
    void Resize(int section, uint64_t size);

    std::array<uint64_t, k_sectionCount> m_offsets{};
    KZ::FileHandle m_file;
};

// The versioned blob that carries a section table: version, 28 offsets, byte length, bytes.
void WriteSectionTable(const KZ::FileHandle& file, const SectionTable& table);
// False when the blob is from a newer layout (the table is then unchanged) or damaged.
bool ReadSectionTable(const KZ::FileHandle& file, SectionTable& table);

}  // namespace StateSync

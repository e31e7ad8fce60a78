#pragma once
// The variable-size part of a world state: 28 serialised values back to back in one memory
// file, found through a table of 28 offsets, so that the whole variable part travels and is
// diffed as one byte string while each value can still be replaced on its own. The file is
// exactly the values: what a shrinking value gives up leaves the file and, once the buffer
// is far larger than the rest, its memory, so lists filled and emptied every tick stay
// bounded.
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
#include "statesync/sharedrecords.h"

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
using LengthMeasurementList = std::vector<std::vector<Anchor>>;
// Section 7: position in scene units, colour id, unique id; 20 bytes a point.
using CountingPointEntry = ColorPoint;
using CountingPointList = std::vector<ColorPoint>;
using MultiTrackingSeriesMap = std::map<int32_t, OnionPointSeries>;

// The value types sections hold (Read and Write exist for these only): string (0-3, 21, 24),
// string list (4-6, 11, 12, 26), ColorPoint list (7), int map (8), Arrow list (9), Box list
// (10), WhiteboardStroke list (13), AngleAnchor list (14), LengthMeasurementList (15),
// string-to-float map (16), MaskStroke list (17), transfer-function stops (18, 19),
// string-to-mat4 map (20), Raster (22, 23), MultiTrackingSeriesMap (25), DrawingNode list of
// 32 (27).

class SectionTable {
public:
    // Every section holds its empty value.
    SectionTable();
    // An independent copy: same offsets, own file with the same bytes.
    SectionTable(const SectionTable& other);
    // Shares the other table's file.
    SectionTable& operator=(const SectionTable& other);

    // Replace one section's value; its size is computed first, so the values behind it move
    // once. Callers pass the section that holds the value's type (see SectionValue).
    template <typename T>
    void Write(int section, const T& value);
    // False, with the value untouched, when the section is empty or does not parse inside
    // its own bytes.
    template <typename T>
    bool Read(int section, T& value) const;

    // Adds `count` entries of `entrySize` bytes each (back to back in `entries`) at the end of
    // a list section (int32 count, then the entries), moving the sections behind it once.
    // False, with the section unchanged, when it holds no list of entries of that size or
    // the count would overflow.
    bool AppendEntries(int section, const uint8_t* entries, uint32_t count, uint32_t entrySize);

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

// Update records and section tables as a peer may send them. The first byte picks the mode:
// bit 0 ignores global records, bit 1 puts a section-table blob (its length in the next two
// bytes) in front of the records. Whatever arrives, the blocks keep their sizes, every
// section reads or is refused, and no record runs past its message.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "voxels/raster.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

namespace {

using namespace StateSync;

// Reads every section with its own type, as the client and the managers do.
void ReadAllSections(const WorldState& state) {
    const SectionTable& t = state.GetSections();
    std::string text;
    std::vector<std::string> list;
    for (int s : {0, 1, 2, 3, 21, 24}) t.Read(s, text);
    for (int s : {4, 5, 6, 11, 12, 26}) t.Read(s, list);
    std::vector<ColorPoint> points;
    t.Read(Section::CountingPoints, points);
    std::map<int32_t, int32_t> colours;
    t.Read(Section::CountingPointColorMap, colours);
    std::vector<Arrow> arrows;
    t.Read(Section::ArrowDecorations, arrows);
    std::vector<Box> boxes;
    t.Read(Section::BoxDecorations, boxes);
    std::vector<WhiteboardStroke> strokes;
    t.Read(Section::WhiteboardStrokes, strokes);
    std::vector<AngleAnchor> angles;
    t.Read(Section::AngleMeasurements, angles);
    LengthMeasurementList lengths;
    t.Read(Section::LengthMeasurements, lengths);
    std::map<std::string, float> opacities;
    t.Read(Section::SurfaceTagOpacities, opacities);
    std::vector<MaskStroke> masks;
    t.Read(Section::MaskStrokes, masks);
    TransferFunctionColorStops colourStops;
    t.Read(Section::TransferFunctionColors, colourStops);
    TransferFunctionOpacityStops opacityStops;
    t.Read(Section::TransferFunctionOpacity, opacityStops);
    std::map<std::string, glm::mat4> meshes;
    t.Read(Section::IndependentMeshTransforms, meshes);
    for (bool attached : {false, true}) {
        Raster palette;
        if (state.GetPaletteRaster(attached, palette) && !palette.Valid()) abort();
    }
    MultiTrackingSeriesMap series;
    t.Read(Section::MultiTrackingSeries, series);
    std::vector<DrawingNode> nodes;
    t.Read(Section::DrawingPoints, nodes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    WorldState state;
    state.Reset();
    if (mode & 2) {
        if (size < 2) return 0;
        const size_t length = std::min<size_t>(size - 2, data[0] | (size_t(data[1]) << 8));
        KZ::FileHandle blob(std::make_shared<KZ::MemoryFileNoCopy>(data + 2, length), {});
        SectionTable sections;
        if (ReadSectionTable(blob, sections)) {
            if (blob.Tell() > length) abort();
            state.GetSections() = sections;
        }
        data += 2 + length;
        size -= 2 + length;
    }
    KZ::FileHandle records(std::make_shared<KZ::MemoryFileNoCopy>(data, size), {});
    while (records.Remaining() > 0) {
        const uint64_t before = records.Tell();
        const bool applied = StateProcessorRegister::ProcessState(state, records, mode & 1);
        if (records.Tell() > size || (applied && records.Tell() <= before)) abort();
        if (!applied) break;
    }
    if (state.GetGlobal().GetSize() != Global::k_size || state.GetAudio().GetSize() != Audio::k_size) abort();
    ReadAllSections(state);
    return 0;
}

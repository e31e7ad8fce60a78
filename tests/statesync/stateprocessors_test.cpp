/*
 * Builds one sample update record per update type in AllTypes and runs the whole set through
 * StateProcessorRegister under different conditions: intact, with global records ignored, with a
 * slot outside the room, and cut at every length. Each run starts from a reset WorldState, takes a
 * Snapshot before and after, and compares the two, so side effects show as well as missing
 * effects. Further tests cover malformed payloads, records that merge into existing sections, the
 * digest of the type names, and appending entries by their bytes. The record handles keep a read
 * position, so each use must first seek back to 0.
 */
#include "statesync/istateprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "voxels/raster.h"
#include "kzframework/sha256.h"
#include "statesync/updaterecords.h"
#include "statesync/worldstate.h"
#include "support/memoryfiles.h"

using namespace StateSync;
using T = IStateProcessor;
namespace G = Global;

namespace {

using QvTest::NewFile;

// The last of the 32 slots. It reaches the far end of each per-slot array and the top bit of the
// 32-bit masks, where a wrong stride or shift is most likely to show.
constexpr int32_t k_slot = 31;

// Everything a record may change, so that a test can say what did.
struct Snapshot {
    std::vector<uint8_t> global, audio;
    std::vector<std::string> sections;
    std::string supplementalName;
    uint64_t supplementalSize = 0;
    bool supplementalValid = false;
};

// Returns the raw bytes of a section, undecoded. A range that cannot be resolved gives a marker
// text in place of bytes, so a broken offset shows up as a difference.
std::string SectionBytes(const WorldState& state, int section) {
    uint64_t begin = 0, end = 0;
    if (!state.GetSections().GetRange(section, begin, end)) return "<bad range>";
    const auto* bytes = static_cast<const char*>(state.GetSections().GetFile().GetPointerConst());
    return std::string(bytes + begin, bytes + end);
}

// Sections are copied one by one instead of taking the file as a whole. When one section grows,
// those behind it move but keep their bytes, so they still count as unchanged.
Snapshot Take(const WorldState& state) {
    Snapshot s;
    const auto* g = static_cast<const uint8_t*>(state.GetGlobal().GetPointerConst());
    s.global.assign(g, g + state.GetGlobal().GetSize());
    const auto* a = static_cast<const uint8_t*>(state.GetAudio().GetPointerConst());
    s.audio.assign(a, a + state.GetAudio().GetSize());
    for (int i = 0; i < k_sectionCount; ++i) s.sections.push_back(SectionBytes(state, i));
    s.supplementalName = state.GetSupplementalName();
    // An image of zero bytes and no image at all are different states. The size is asked for only
    // when there is a file behind the handle.
    s.supplementalValid = state.GetSupplemental().GetFile() != nullptr;
    s.supplementalSize = state.GetSupplemental().GetFile() ? state.GetSupplemental().GetSize() : 0;
    return s;
}

bool Same(const Snapshot& a, const Snapshot& b) {
    return a.global == b.global && a.audio == b.audio && a.sections == b.sections &&
           a.supplementalName == b.supplementalName && a.supplementalValid == b.supplementalValid &&
           a.supplementalSize == b.supplementalSize;
}

// The encoded form of a value, used as the expected content when a processor should store it just
// as it arrives.
template <typename V>
std::string Bytes(const V& value) {
    KZ::FileHandle file = NewFile();
    Encode(file, value);
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

std::string GlobalBytes(const WorldState& state, uint32_t offset, uint32_t size) {
    return std::string(static_cast<const char*>(state.GetGlobal().GetPointerConst()) + offset, size);
}

// The pose is finite, not zero and not the identity. The transformation processors ignore zero and
// non-finite matrices, and an identity matrix removes a mesh transform, so those values could not
// serve as samples here.
glm::mat4 Pose() {
    glm::mat4 m(0.5f);
    m[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    return m;
}

// One record per update type: what it may change and how its value reads back.
struct Case {
    uint32_t type = 0;
    KZ::FileHandle record;
    std::vector<std::pair<uint32_t, uint32_t>> global;  // byte ranges it may change
    std::vector<int> sections;
    bool audio = false;
    bool supplemental = false;
    bool slotted = false;
    std::function<bool(const WorldState&)> readsBack;
};

// Writes a record with or without a slot and checks on the way that UpdateRecordSize predicts the
// length really written. The handle is returned positioned at its end.
template <typename... V>
KZ::FileHandle Record(uint32_t type, bool slotted, const V&... values) {
    KZ::FileHandle file = NewFile();
    if (slotted)
        WriteUserUpdateRecord(file, static_cast<T::Types>(type), k_slot, values...);
    else
        WriteUpdateRecord(file, static_cast<T::Types>(type), values...);
    EXPECT_EQ(file.GetSize(), UpdateRecordSize(slotted, values...)) << type;
    return file;
}

// A value stored as it arrives at `offset` (plus the slot's stride for per-slot fields).
template <typename V>
Case Field(uint32_t type, uint32_t offset, const V& value, uint32_t stride = 0) {
    Case c;
    c.type = type;
    c.slotted = stride != 0;
    c.record = Record(type, c.slotted, value);
    const uint32_t at = offset + stride * k_slot;
    const std::string bytes = Bytes(value);
    c.global = {{at, static_cast<uint32_t>(bytes.size())}};
    c.readsBack = [=](const WorldState& s) { return GlobalBytes(s, at, uint32_t(bytes.size())) == bytes; };
    return c;
}

// A value that is the whole content of its section.
template <typename V>
Case WholeSection(uint32_t type, int section, const V& value) {
    Case c;
    c.type = type;
    c.record = Record(type, false, value);
    c.sections = {section};
    const std::string bytes = Bytes(value);
    c.readsBack = [=](const WorldState& s) { return SectionBytes(s, section) == bytes; };
    return c;
}

// One entry of a per-slot string list.
Case SlotString(uint32_t type, int section, const std::string& text) {
    Case c;
    c.type = type;
    c.slotted = true;
    c.record = Record(type, true, text);
    c.sections = {section};
    c.readsBack = [=](const WorldState& s) {
        std::vector<std::string> list;
        std::vector<std::string> expected(32);
        expected[k_slot] = text;
        return s.GetSections().Read(section, list) && list == expected;
    };
    return c;
}

// For records whose effect is not a plain copy of the value. It takes just one value, so records
// with several are built by hand or replaced afterwards.
template <typename V>
Case Custom(uint32_t type, bool slotted, std::vector<std::pair<uint32_t, uint32_t>> global, std::vector<int> sections,
            std::function<bool(const WorldState&)> readsBack, const V& value) {
    Case c;
    c.type = type;
    c.slotted = slotted;
    c.record = Record(type, slotted, value);
    c.global = std::move(global);
    c.sections = std::move(sections);
    c.readsBack = std::move(readsBack);
    return c;
}

// One case for every update type; the tests below count on that. Each sample has to differ from
// what a reset state holds, since a record that changes nothing is reported as a failure. For this
// reason some flags are sent as false or 0 and others as true.
std::vector<Case> AllTypes() {
    const glm::mat4 pose = Pose();
    std::vector<Case> cases = {
        Field(T::ProjectTransformation, G::k_projectTransformation, pose),
        Field(T::AttachedProjectTransformation, G::k_attachedProjectTransformation, pose),
        Field(T::HeadTransform, G::k_headTransform, pose, 64),
        Field(T::ShaderVariant, G::k_shaderVariant, int32_t(7)),
        Field(T::AttachedShaderVariant, G::k_attachedShaderVariant, int32_t(7)),
        Field(T::ShaderRenderID, G::k_shaderRenderID, int32_t(7)),
        Field(T::AttachedShaderRenderID, G::k_attachedShaderRenderID, int32_t(7)),
        Field(T::ColorMatrix, G::k_colorMatrix, glm::ivec4(1, 2, 3, 4)),
        Field(T::AttachedColorMatrix, G::k_attachedColorMatrix, glm::ivec4(1, 2, 3, 4)),
        Field(T::ColorPalette, G::k_colorPalette, int32_t(7)),
        Field(T::AttachedColorPalette, G::k_attachedColorPalette, int32_t(7)),
        Field(T::CountingPointUniqueID, G::k_countingPointUniqueID, int32_t(7)),
        Field(T::ROI, G::k_roi, std::make_pair(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6))),
        Field(T::MeshTransformation, G::k_meshTransformation, pose),
        Field(T::AttachedMeshTransformation, G::k_attachedMeshTransformation, pose),
        Field(T::UserColors, G::k_userColors, int32_t(0x11223344), 4),
        Field(T::ShouldClearWhiteboard, G::k_shouldClearWhiteboard, true),
        Field(T::AreMenusOpen, G::k_areMenusOpen, uint32_t(0x80000005)),
        Field(T::SurfaceGlobalOpacity, G::k_surfaceGlobalOpacity, 0.5f),
        Field(T::UserEmotions, G::k_userEmotions, uint8_t(3), 1),
        Field(T::IsRoomOn, G::k_isRoomOn, false),
        Field(T::SkyboxID, G::k_skyboxID, int32_t(7)),
        Field(T::NarrationState, G::k_narrationState, uint8_t(2)),
        Field(T::InactiveUsers, G::k_inactiveUsers, true, 1),
        Field(T::PartyMode, G::k_partyMode, 2.5),
        Field(T::RoiLocked, G::k_roiLocked, true),
        Field(T::NarrationMenuState, G::k_narrationMenuState, uint16_t(0x0102)),
        Field(T::NarrationMenuTransform, G::k_narrationMenuTransform, pose),
        Field(T::NarrationViewerPosition, G::k_narrationViewerPosition, glm::vec3(1, 2, 3)),
        Field(T::NarrationViewerLookDirection, G::k_narrationViewerLookDirection, glm::vec3(0, 0, -1)),
        Field(T::RoomBrightness, G::k_roomBrightness, 0.5f),
        Field(T::UseAutoBrightness, G::k_useAutoBrightness, false),
        Field(T::MVDTransformation, G::k_mvdTransformation, pose),
        Field(T::MVDAxisIndex, G::k_mvdAxisIndex, glm::ivec4(0, 1, 2, 3)),
        Field(T::OverlapMasks, G::k_overlapMasks, true),
        Field(T::CutMeshes, G::k_cutMeshes, true),
        Field(T::MeshCutDistance, G::k_meshCutDistance, 0.25f),
        Field(T::TimepointID, G::k_timepointID, uint32_t(9)),
        Field(T::AttachedTimepointID, G::k_attachedTimepointID, uint32_t(9)),
        Field(T::IsMoviePlaying, G::k_isMoviePlaying, true),
        Field(T::IsAttachedMoviePlaying, G::k_isAttachedMoviePlaying, true),
        Field(T::FrameHz, G::k_frameHz, uint8_t(30)),
        Field(T::AttachedFrameHz, G::k_attachedFrameHz, uint8_t(30)),
        Field(T::MultiTrackingHash, G::k_multiTrackingHash, MakeHashField(std::string(64, 'f'))),
        Field(T::FurnitureSettingID, G::k_furnitureSettingID, uint8_t(2)),
        Field(T::ChairCount, G::k_chairCount, uint8_t(6)),
        Field(T::UserAvatarVersions, G::k_userAvatarVersions, uint8_t(4), 1),
        Field(T::UserAudioBufferMeans, G::k_userAudioBufferMeans, int32_t(321), 4),
        Field(T::RayCasterTransform, G::k_rayCasterTransform, pose),
        Field(T::IsRayCasterSaved, G::k_isRayCasterSaved, true),
        Field(T::DroneCameraTransform, G::k_droneCameraTransform, pose),
        Field(T::MVDSource, G::k_mvdSource, uint8_t(2)),
        Field(T::IsShowingMasks, G::k_isShowingMasks, int32_t(0)),
        Field(T::RightRadialMenuSelection, G::k_rightRadialMenuSelection, uint8_t(5), 1),
        Field(T::LeftRadialMenuSelection, G::k_leftRadialMenuSelection, uint8_t(5), 1),
        Field(T::IsMirrorModeEnabled, G::k_isMirrorModeEnabled, true),
        Field(T::SpinData, G::k_spinData, true),
        WholeSection(T::OpenedProject, Section::OpenedProject, std::string("cells")),
        WholeSection(T::AttachedProject, Section::AttachedProject, std::string("nuclei")),
        WholeSection(T::ShaderUniforms, Section::ShaderUniforms, std::string("{\"u\":1}")),
        WholeSection(T::AttachedShaderUniforms, Section::AttachedShaderUniforms, std::string("{}")),
        WholeSection(T::PaletteHash, Section::PaletteHash, std::string("fire")),
        WholeSection(T::AttachedPaletteHash, Section::AttachedPaletteHash, std::string("ice")),
        WholeSection(T::CountingPoints, Section::CountingPoints,
                     std::vector<ColorPoint>{{glm::vec3(1, 2, 3), 4, 5}, {glm::vec3(6), 7, 8}}),
        WholeSection(T::CountingPointColorMap, Section::CountingPointColorMap, std::map<int32_t, int32_t>{{1, 5}, {2, 7}}),
        WholeSection(T::ArrowDecorations, Section::ArrowDecorations,
                     std::vector<Arrow>{{glm::vec4(1), glm::vec4(2), {0.1f, 0.2f}, glm::ivec4(3), glm::ivec4(4), 5, 6, 7, true, 9}}),
        WholeSection(T::BoxDecorations, Section::BoxDecorations,
                     std::vector<Box>{{glm::vec4(-1), glm::vec4(1), glm::ivec4(3), glm::ivec4(4), 0.5f, false, 2}}),
        WholeSection(T::AngleMeasurements, Section::AngleMeasurements,
                     std::vector<AngleAnchor>{{glm::vec3(1), glm::vec3(2), glm::vec3(3), 45.0f}}),
        WholeSection(T::LengthMeasurements, Section::LengthMeasurements,
                     LengthMeasurementList{{{glm::vec3(0), 0, 0}, {glm::vec3(1), 1, 1}}, {}}),
        WholeSection(T::SurfaceTagOpacities, Section::SurfaceTagOpacities, std::map<std::string, float>{{"cell", 0.5f}}),
        WholeSection(T::TransferFunctionColors, Section::TransferFunctionColors,
                     TransferFunctionColorStops{{0.5f, glm::vec3(1, 0, 0)}}),
        WholeSection(T::TransferFunctionOpacity, Section::TransferFunctionOpacity,
                     TransferFunctionOpacityStops{{0.0f, 0.0f}, {1.0f, 1.0f}}),
        WholeSection(T::PaletteRaster, Section::PaletteRaster, Raster::ConstructEmpty(Raster::RGBA8, {2, 1, 1})),
        WholeSection(T::AttachedPaletteRaster, Section::AttachedPaletteRaster, Raster::ConstructEmpty(Raster::R8, {3, 2, 1})),
        WholeSection(T::MultiTrackingSeries, Section::MultiTrackingSeries,
                     MultiTrackingSeriesMap{{4, {glm::ivec3(1, 2, 3), {{0, glm::vec3(1)}, {5, glm::vec3(2)}}}}}),
        SlotString(T::UserGeometry, Section::UserGeometry, "L1,2,3;:"),
        SlotString(T::UserNames, Section::UserNames, "Ada"),
        SlotString(T::UserAffiliations, Section::UserAffiliations, "Lab"),
        SlotString(T::UserAvatarURLs, Section::UserAvatarURLs, "https://example.org/a.glb"),
    };

    // Ten planes of 16 bytes fill the block's 160 bytes. Each plane carries its index in x, so
    // reading back plane 9 shows that the last one arrived in its place.
    Case cut = Custom(T::Cutplanes, false, {{G::k_cutplanes, 160}}, {},
                      [](const WorldState& s) { return s.GetCutplane(9) == glm::vec4(9, 0, 0, 1); },
                      std::vector<glm::vec4>{glm::vec4(0, 0, 0, 1), glm::vec4(1, 0, 0, 1), glm::vec4(2, 0, 0, 1),
                                             glm::vec4(3, 0, 0, 1), glm::vec4(4, 0, 0, 1), glm::vec4(5, 0, 0, 1),
                                             glm::vec4(6, 0, 0, 1), glm::vec4(7, 0, 0, 1), glm::vec4(8, 0, 0, 1),
                                             glm::vec4(9, 0, 0, 1)});
    cases.push_back(cut);

    // One record feeds two separate arrays, so there are two ranges, each 64 bytes at 64 * 31. The
    // two matrices differ, which makes a swap of the hands visible.
    Case hands;
    hands.type = T::HandleTransforms;
    hands.slotted = true;
    hands.record = Record(T::HandleTransforms, true, pose, glm::mat4(2.0f));
    hands.global = {{G::k_firstHandTransform + 64 * k_slot, 64}, {G::k_secondHandTransform + 64 * k_slot, 64}};
    hands.readsBack = [=](const WorldState& s) {
        return s.Read<glm::mat4>(G::k_firstHandTransform + 64 * k_slot) == pose &&
               s.Read<glm::mat4>(G::k_secondHandTransform + 64 * k_slot) == glm::mat4(2.0f);
    };
    cases.push_back(hands);

    Case confetti;
    confetti.type = T::ConfettiBuffer;
    confetti.slotted = true;
    confetti.record = Record(T::ConfettiBuffer, true, 3.5, true);
    // Each slot spans 16 bytes, but only 9 carry data: a double and the flag behind it at byte 8.
    // The other 7 are left out of the allowed range, so they must not change.
    confetti.global = {{G::k_confettiBuffer + 16 * k_slot, 9}};
    confetti.readsBack = [](const WorldState& s) {
        return s.Read<double>(G::k_confettiBuffer + 16 * k_slot) == 3.5 && s.ReadBool(G::k_confettiBuffer + 16 * k_slot + 8);
    };
    cases.push_back(confetti);

    for (auto [type, offset] : {std::pair<uint32_t, uint32_t>{T::MutedUsers, G::k_mutedUsers},
                                {T::AreLeftRadialMenusOpen, G::k_areLeftRadialMenusOpen},
                                {T::AreRightRadialMenusOpen, G::k_areRightRadialMenusOpen}}) {
        // A copy under an ordinary name, because before C++20 a lambda cannot portably capture a
        // structured binding.
        const uint32_t at = offset;
        // The record carries a bool, but the state keeps one bit per slot in a shared 32-bit word.
        // Slot 31 sets the top bit, and the equality also demands that the other 31 bits stay
        // clear.
        cases.push_back(Custom(type, true, {{at, 4}}, {},
                               [at](const WorldState& s) { return s.Read<uint32_t>(at) == 1u << k_slot; }, true));
    }

    // The two strings go to the same slot of two different lists, so both sections may change and
    // each is checked for its own text.
    Case tools;
    tools.type = T::ToolNames;
    tools.slotted = true;
    tools.record = Record(T::ToolNames, true, std::string("counter"), std::string("pointer"));
    tools.sections = {Section::ToolNamesFirst, Section::ToolNamesSecond};
    tools.readsBack = [](const WorldState& s) {
        std::vector<std::string> first, second;
        return s.GetSections().Read(Section::ToolNamesFirst, first) && s.GetSections().Read(Section::ToolNamesSecond, second) &&
               first.size() == 32 && first[k_slot] == "counter" && second[k_slot] == "pointer";
    };
    cases.push_back(tools);

    WhiteboardStroke stroke{10, 20, 11, 21, 255, 0, 0, 255, 1.0f};
    // The record holds one stroke without a count, and the processor adds it to the list. Starting
    // from an empty list, the section must equal an encoded list of one.
    cases.push_back(Custom(T::WhiteboardStrokes, false, {}, {Section::WhiteboardStrokes},
                           [=](const WorldState& s) { return SectionBytes(s, Section::WhiteboardStrokes) == Bytes(std::vector<WhiteboardStroke>{stroke}); },
                           stroke));
    MaskStroke mask;
    mask.values[0] = 0.5f;
    mask.operation = 0x1203;
    mask.brush[15] = 2.0f;
    cases.push_back(Custom(T::MaskStrokes, false, {}, {Section::MaskStrokes},
                           [=](const WorldState& s) { return SectionBytes(s, Section::MaskStrokes) == Bytes(std::vector<MaskStroke>{mask}); },
                           mask));
    // The record built here from the name alone is only a placeholder; it is replaced right below,
    // before anything uses it.
    cases.push_back(Custom(T::IndependentMeshTransforms, false, {}, {Section::IndependentMeshTransforms},
                           [=](const WorldState& s) {
                               std::map<std::string, glm::mat4> m;
                               return s.GetSections().Read(Section::IndependentMeshTransforms, m) && m.size() == 1 &&
                                      m.at("hull") == pose;
                           },
                           std::string("hull")));
    // The mesh transform record carries a name and a matrix.
    cases.back().record = Record(T::IndependentMeshTransforms, false, std::string("hull"), pose);

    DrawingNode node;
    node.position = glm::vec3(1, 2, 3);
    node.stroke = 7;
    node.kind = 1;
    node.brushType = 2;
    // The node replaces the entry of its slot, so the list keeps its 32 entries. Node 0 is looked
    // at too, to show that the others remain at their defaults.
    cases.push_back(Custom(T::DrawingPoints, true, {}, {Section::DrawingPoints},
                           [=](const WorldState& s) {
                               std::vector<DrawingNode> nodes;
                               return s.GetSections().Read(Section::DrawingPoints, nodes) && nodes.size() == 32 &&
                                      nodes[k_slot].position == node.position && nodes[k_slot].stroke == 7 && nodes[0].kind == 0;
                           },
                           node));

    // 1354 samples of two bytes make the 2708 bytes of a full voice buffer. The values run from
    // -3000 to 6471, so they fit 16 bits and shifted or cut data would not match.
    std::vector<int16_t> samples(1354);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7 - 3000);
    Case voice;
    voice.type = T::UserAudioBuffer;
    voice.slotted = true;
    voice.record = Record(T::UserAudioBuffer, true, 12.5, int32_t(2708), ByteView{samples.data(), 2708});
    voice.audio = true;
    voice.readsBack = [=](const WorldState& s) {
        // A slot's part of the audio block is 2720 bytes: the samples come first, and the time
        // stamp is at 2712 and fills the last eight. In the record the time comes before the
        // samples, so the processor has to reorder them.
        const auto* audio = static_cast<const uint8_t*>(s.GetAudio().GetPointerConst()) + 2720 * k_slot;
        double time = 0;
        std::memcpy(&time, audio + 2712, 8);
        return std::memcmp(audio, samples.data(), 2708) == 0 && time == 12.5;
    };
    cases.push_back(voice);

    Case supplemental;
    supplemental.type = T::SupplementalImage;
    KZ::FileHandle image = NewFile();
    // Seven plain bytes are enough, since the image must come back exactly as it was sent.
    image.Write("PNGDATA", 7);
    supplemental.record = Record(T::SupplementalImage, false, std::string("slide.png"), image);
    supplemental.supplemental = true;
    supplemental.readsBack = [](const WorldState& s) {
        return s.GetSupplementalName() == "slide.png" && s.GetSupplemental().GetSize() == 7 &&
               std::memcmp(s.GetSupplemental().GetPointerConst(), "PNGDATA", 7) == 0;
    };
    cases.push_back(supplemental);
    return cases;
}

WorldState Fresh() {
    WorldState state;
    state.Reset();
    return state;
}

// What differs between two snapshots stays inside what the case may change.
void ExpectOnlyAllowed(const Case& c, const Snapshot& before, const Snapshot& after) {
    for (size_t i = 0; i < before.global.size(); ++i) {
        bool allowed = false;
        for (auto [begin, size] : c.global) allowed = allowed || (i >= begin && i < begin + size);
        if (!allowed) {
            ASSERT_EQ(before.global[i], after.global[i]) << "type " << c.type << " changed global byte " << i;
        }
    }
    for (int i = 0; i < k_sectionCount; ++i) {
        const bool allowed = std::find(c.sections.begin(), c.sections.end(), i) != c.sections.end();
        if (!allowed) {
            EXPECT_EQ(before.sections[i], after.sections[i]) << "type " << c.type << " changed section " << i;
        }
    }
    if (!c.audio) {
        EXPECT_TRUE(before.audio == after.audio) << "type " << c.type << " changed the audio block";
    }
    if (!c.supplemental) {
        EXPECT_EQ(before.supplementalName, after.supplementalName) << c.type;
    }
    EXPECT_FALSE(Same(before, after)) << "type " << c.type << " changed nothing";
}

}  // namespace

// The digest depends on the order of the names as well as on the names. When a type is added, the
// array, the count 92 and the joined length 1473 change together, and AllTypes needs a case for
// it.
TEST(StateProcessorRegister, HashIsTheDigestOfTheNamesInRegistrationOrder) {
    const char* const names[] = {
        "ProjectTransformation", "AttachedProjectTransformation", "OpenedProject", "AttachedProject", "Cutplanes",
        "HeadTransform", "HandleTransforms", "ToolNames", "UserGeometry", "UserAudioBuffer", "CountingPointUniqueID",
        "ROI", "ShaderVariant", "ShaderUniforms", "ShaderRenderID", "ColorMatrix", "ColorPalette", "PaletteHash",
        "AttachedShaderVariant", "AttachedShaderUniforms", "AttachedShaderRenderID", "AttachedColorMatrix",
        "AttachedColorPalette", "AttachedPaletteHash", "PaletteRaster", "AttachedPaletteRaster", "CountingPoints",
        "CountingPointColorMap", "ArrowDecorations", "BoxDecorations", "UserNames", "UserAffiliations", "UserColors",
        "MeshTransformation", "AttachedMeshTransformation", "WhiteboardStrokes", "ShouldClearWhiteboard",
        "AreMenusOpen", "SupplementalImage", "AngleMeasurements", "LengthMeasurements", "SurfaceTagOpacities",
        "SurfaceGlobalOpacity", "TransferFunctionColors", "TransferFunctionOpacity", "UserEmotions", "ConfettiBuffer",
        "IsRoomOn", "FurnitureSettingID", "ChairCount", "SkyboxID", "NarrationState", "NarrationMenuState",
        "NarrationMenuTransform", "InactiveUsers", "MutedUsers", "PartyMode", "RoiLocked", "RoomBrightness",
        "UseAutoBrightness", "MaskStrokes", "IndependentMeshTransforms", "NarrationViewerPosition",
        "NarrationViewerLookDirection", "MVDTransformation", "MVDAxisIndex", "MVDSource", "AreLeftRadialMenusOpen",
        "AreRightRadialMenusOpen", "RightRadialMenuSelection", "LeftRadialMenuSelection", "OverlapMasks", "CutMeshes",
        "MeshCutDistance", "TimepointID", "AttachedTimepointID", "IsMoviePlaying", "IsAttachedMoviePlaying", "FrameHz",
        "AttachedFrameHz", "MultiTrackingSeries", "MultiTrackingHash", "UserAvatarVersions", "UserAvatarURLs",
        "DrawingPoints", "IsMirrorModeEnabled", "UserAudioBufferMeans", "RayCasterTransform", "IsRayCasterSaved",
        "DroneCameraTransform", "IsShowingMasks", "SpinData"};
    ASSERT_EQ(std::size(names), 92u);
    std::string joined;
    for (const char* name : names) joined += name;
    joined += "11";
    ASSERT_EQ(joined.size(), 1473u);
    EXPECT_EQ(StateProcessorRegister::GetProcessorNames(), joined);
    const std::string hash = StateProcessorRegister::GetProcessorHash();
    EXPECT_EQ(hash, sha256(joined));
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Constructing a second register must not add the names again, which would change the joined
    // text and with it the digest.
    StateProcessorRegister again;
    EXPECT_EQ(StateProcessorRegister::GetProcessorHash(), hash);
}

TEST(StateProcessors, EveryTypeAppliesItsRecordAndReadsBack) {
    const std::vector<Case> cases = AllTypes();
    // Counting distinct ids catches a type that appears twice while another is left out, which the
    // length of the list would not.
    std::set<uint32_t> types;
    for (const Case& c : cases) types.insert(c.type);
    ASSERT_EQ(types.size(), 92u) << "one case per update type";
    for (const Case& c : cases) {
        ASSERT_NE(StateProcessorRegister::Find(c.type), nullptr) << c.type;
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        c.record.Seek(0);
        ASSERT_TRUE(StateProcessorRegister::ProcessState(state, c.record, false)) << c.type;
        // Records follow each other without separators, so a processor that stops early or reads
        // too far would make the next record start in the wrong place.
        EXPECT_EQ(c.record.Tell(), c.record.GetSize()) << "type " << c.type << " consumed a different length";
        EXPECT_TRUE(state.GetChanged()) << c.type;
        ExpectOnlyAllowed(c, before, Take(state));
        EXPECT_TRUE(c.readsBack(state)) << "type " << c.type << " does not read back";
    }
}

// The room server adds strokes to their lists by their bytes, past the processors: that must
// come to the same sections as applying the records one by one.
TEST(StateProcessors, AppendingTypesNameTheirListAndEntrySize) {
    std::set<uint32_t> appending;
    for (const Case& c : AllTypes()) {
        const T::AppendTarget target = StateProcessorRegister::GetAppendTarget(c.type);
        // A negative section means that the type is not one that simply adds entries to a list, so
        // its records have to go through the processor.
        if (target.section < 0) continue;
        appending.insert(c.type);
        // An appending record is the 4-byte type id and then exactly one encoded entry. Only then
        // may the bytes from offset 4 be added to the list unchanged.
        ASSERT_EQ(c.record.GetSize(), 4u + target.entrySize) << c.type;
        WorldState applied = Fresh(), appended = Fresh();
        for (int i = 0; i < 3; ++i) {
            c.record.Seek(0);
            ASSERT_TRUE(StateProcessorRegister::ProcessState(applied, c.record, false)) << c.type;
        }
        const auto* entry = static_cast<const uint8_t*>(c.record.GetPointerConst()) + 4;
        ASSERT_TRUE(appended.GetSections().AppendEntries(target.section, entry, 1, target.entrySize));
        // `two` holds the bytes of one entry and `both` holds them twice. One entry is appended
        // first and then two in a single call, and the result must match three records applied in
        // turn, so the list's count has to grow by the number of entries.
        const std::vector<uint8_t> two(entry, entry + target.entrySize), both = [&] {
            std::vector<uint8_t> out(two);
            out.insert(out.end(), two.begin(), two.end());
            return out;
        }();
        ASSERT_TRUE(appended.GetSections().AppendEntries(target.section, both.data(), 2, target.entrySize));
        EXPECT_EQ(Take(applied).sections, Take(appended).sections) << c.type;
    }
    EXPECT_EQ(appending, (std::set<uint32_t>{T::WhiteboardStrokes, T::MaskStrokes}));
    EXPECT_LT(StateProcessorRegister::GetAppendTarget(99999).section, 0);
}

// With the last argument true, global records must still be read to their end, so that per-user
// records behind them in a message are found, but neither the state nor its changed flag may show
// a trace of them.
TEST(StateProcessors, IgnoreGlobalConsumesGlobalRecordsWithoutApplyingThem) {
    for (const Case& c : AllTypes()) {
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        c.record.Seek(0);
        ASSERT_TRUE(StateProcessorRegister::ProcessState(state, c.record, true)) << c.type;
        EXPECT_EQ(c.record.Tell(), c.record.GetSize()) << c.type;
        if (StateProcessorRegister::IsGlobalState(c.type)) {
            EXPECT_TRUE(Same(before, Take(state))) << "global type " << c.type << " was applied";
            EXPECT_FALSE(state.GetChanged()) << c.type;
        } else {
            EXPECT_TRUE(c.readsBack(state)) << "per-user type " << c.type << " was not applied";
        }
    }
}

TEST(StateProcessors, SlotsOutsideTheRoomAreConsumedWithoutEffect) {
    const std::set<uint32_t> masks = {T::MutedUsers, T::AreLeftRadialMenusOpen, T::AreRightRadialMenusOpen};
    for (const Case& c : AllTypes()) {
        if (!c.slotted) continue;
        for (int32_t slot : {32, -1, 1000}) {
            // The slot is patched in a copy, four bytes in, just behind the type id. The case's
            // own record stays valid for the next slot.
            KZ::FileHandle record = NewFile();
            record.Write(c.record.GetPointerConst(), c.record.GetSize());
            std::memcpy(static_cast<uint8_t*>(record.GetPointer()) + 4, &slot, 4);
            record.Seek(0);
            WorldState state = Fresh();
            const Snapshot before = Take(state);
            ASSERT_TRUE(StateProcessorRegister::ProcessState(state, record, false)) << c.type << " slot " << slot;
            EXPECT_EQ(record.Tell(), record.GetSize()) << c.type << " slot " << slot;
            if (masks.count(c.type)) {
                // Masks take the slot modulo 32.
                const uint32_t offset = c.global.front().first;
                // 32 gives bit 0, -1 gives bit 31 and 1000 gives bit 8, since 1000 = 31 * 32 + 8.
                // The cast comes before the modulo because -1 % 32 is -1 in C++, which is no valid
                // shift.
                EXPECT_EQ(state.Read<uint32_t>(offset), 1u << (uint32_t(slot) % 32)) << c.type;
            } else {
                EXPECT_TRUE(Same(before, Take(state))) << "type " << c.type << " used slot " << slot;
            }
        }
    }
}

// Tries every length from 0, where even the type id is missing, to one byte short of complete. To
// pass, a processor has to read its whole payload before it writes anything; storing field by
// field would leave a half-applied record, for example a new first hand beside an old second one.
TEST(StateProcessors, ACutRecordChangesNothing) {
    for (const Case& c : AllTypes()) {
        for (uint64_t cut = 0; cut < c.record.GetSize(); ++cut) {
            // The handle covers just the first `cut` bytes of the record's own memory, so reading
            // beyond them fails like the end of a message.
            KZ::FileHandle part(std::make_shared<KZ::MemoryFileNoCopy>(c.record.GetPointerConst(), cut), "");
            WorldState state = Fresh();
            const Snapshot before = Take(state);
            EXPECT_FALSE(StateProcessorRegister::ProcessState(state, part, false)) << c.type << " cut at " << cut;
            ASSERT_TRUE(Same(before, Take(state))) << "type " << c.type << " cut at " << cut << " changed the state";
            EXPECT_FALSE(state.GetChanged());
        }
    }
}

TEST(StateProcessors, RefusedAndIgnoredPayloads) {
    // `accepted` and `keepsState` are separate because there are two ways to reject: a malformed
    // record makes ProcessState answer false, while a well-formed transformation with unusable
    // numbers is consumed, answered with true and dropped.
    struct Refusal {
        const char* what;
        std::function<void(const KZ::FileHandle&)> write;
        bool accepted;      // ProcessState's answer
        bool keepsState;    // the state stays as it was
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    glm::mat4 notFinite(1.0f);
    // A single bad element must be enough, so just one of the sixteen is replaced, and not one on
    // the diagonal.
    notFinite[2][1] = nan;
    glm::mat4 infinite(1.0f);
    infinite[0][0] = INFINITY;
    // Four bytes above the limit of 2708, and all of them are really in the record. The refusal
    // thus comes from the limit and not from a lack of bytes.
    std::vector<uint8_t> tooMany(2712, 1);
    const Refusal cases[] = {
        {"unknown type id", [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::Types(300), int32_t(1)); }, false, true},
        {"zero project transformation",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::ProjectTransformation, glm::mat4(0.0f)); }, true, true},
        {"non-finite project transformation",
         [=](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::ProjectTransformation, notFinite); }, true, true},
        {"infinite attached transformation",
         [=](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::AttachedProjectTransformation, infinite); }, true, true},
        {"voice byte count above 2708",
         [&](const KZ::FileHandle& f) {
             WriteUserUpdateRecord(f, T::UserAudioBuffer, 1, 1.0, int32_t(2712), ByteView{tooMany.data(), 2712});
         },
         false, true},
        {"voice byte count beyond the message",
         [](const KZ::FileHandle& f) { WriteUserUpdateRecord(f, T::UserAudioBuffer, 1, 1.0, int32_t(2000)); }, false, true},
        {"negative list count",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::CountingPoints, int32_t(-1)); }, false, true},
        {"list count beyond the bytes",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::BoxDecorations, int32_t(1000000), int32_t(0)); }, false, true},
        {"string length beyond the bytes",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::OpenedProject, int32_t(0x7FFFFFFF)); }, false, true},
        {"supplemental length beyond the message",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::SupplementalImage, std::string("a"), uint64_t(1) << 40); }, false,
         true},
        {"raster of an unknown type",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::PaletteRaster, glm::ivec4(99, 1, 1, 1), int32_t(0)); }, false, true},
        {"raster larger than the message",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::PaletteRaster, glm::ivec4(9, 4096, 4096, 1)); }, false, true},
        {"cut-plane count above the bytes",
         [](const KZ::FileHandle& f) { WriteUpdateRecord(f, T::Cutplanes, int32_t(11), glm::vec4(1)); }, false, true},
    };
    // Each payload starts from a fresh state, so one that slipped through could not hide behind
    // another. The counts and lengths are far larger than the bytes that follow them, and a
    // refusal has to come from comparing the two.
    for (const Refusal& c : cases) {
        KZ::FileHandle record = NewFile();
        c.write(record);
        record.Seek(0);
        WorldState state = Fresh();
        const Snapshot before = Take(state);
        EXPECT_EQ(StateProcessorRegister::ProcessState(state, record, false), c.accepted) << c.what;
        EXPECT_EQ(Same(before, Take(state)), c.keepsState) << c.what;
    }

    // An unknown id leaves the handle just behind it.
    KZ::FileHandle unknown = NewFile();
    WriteUpdateRecord(unknown, T::Types(300), int32_t(1));
    unknown.Seek(0);
    WorldState state = Fresh();
    EXPECT_FALSE(StateProcessorRegister::ProcessState(state, unknown, false));
    // The length of a record follows from its type, so nothing behind an unknown id can be
    // skipped; only the four bytes of the id itself are consumed.
    EXPECT_EQ(unknown.Tell(), 4u);
    EXPECT_FALSE(state.GetChanged());
}

TEST(StateProcessors, MergingRecordsKeepTheRestOfTheirSection) {
    WorldState state = Fresh();
    KZ::FileHandle records = NewFile();
    // Twelve planes: the block keeps ten, the record is consumed whole.
    std::vector<glm::vec4> twelve(12);
    // The index in x tells the planes apart. The two surplus planes must be read but not stored,
    // or the stroke records behind them would be decoded from the wrong position.
    for (size_t i = 0; i < twelve.size(); ++i) twelve[i] = glm::vec4(float(i), 0, 0, 1);
    WriteUpdateRecord(records, T::Cutplanes, twelve);
    WriteUpdateRecord(records, T::WhiteboardStrokes, WhiteboardStroke{1, 1, 2, 2, 0, 0, 0, 255, 1.0f});
    WriteUpdateRecord(records, T::WhiteboardStrokes, WhiteboardStroke{2, 2, 3, 3, 0, 0, 0, 255, 1.0f});
    WriteUserUpdateRecord(records, T::UserNames, 5, std::string("Ada"));
    WriteUserUpdateRecord(records, T::UserNames, 6, std::string("Bo"));
    WriteUserUpdateRecord(records, T::MutedUsers, 3, true);
    // Slot 35 falls on the same bit as slot 3, since 35 % 32 = 3. The word must therefore end as 1
    // << 3: a mask that toggled or added would give another value.
    WriteUserUpdateRecord(records, T::MutedUsers, 35, true);
    WriteUpdateRecord(records, T::IndependentMeshTransforms, std::string("hull"), Pose());
    WriteUpdateRecord(records, T::IndependentMeshTransforms, std::string("core"), Pose());
    // An identity matrix means no transform of its own, so it removes "hull", which was stored two
    // records earlier. For "absent" it must not create an entry either, which leaves "core" alone
    // in the map.
    WriteUpdateRecord(records, T::IndependentMeshTransforms, std::string("hull"), glm::mat4(1.0f));
    WriteUpdateRecord(records, T::IndependentMeshTransforms, std::string("absent"), glm::mat4(1.0f));
    records.Seek(0);
    ASSERT_TRUE(StateProcessorRegister::ProcessAll(state, records, false));

    EXPECT_EQ(state.GetCutplane(9), glm::vec4(9, 0, 0, 1));
    std::vector<WhiteboardStroke> strokes;
    ASSERT_TRUE(state.GetSections().Read(Section::WhiteboardStrokes, strokes));
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].startX, 1);
    EXPECT_EQ(strokes[1].startX, 2);
    EXPECT_EQ(state.GetUserName(5), "Ada");
    EXPECT_EQ(state.GetUserName(6), "Bo");
    EXPECT_EQ(state.GetUserName(4), "");
    EXPECT_EQ(state.Read<uint32_t>(G::k_mutedUsers), 1u << 3);
    std::map<std::string, glm::mat4> meshes;
    ASSERT_TRUE(state.GetSections().Read(Section::IndependentMeshTransforms, meshes));
    EXPECT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes.count("core"), 1u);

    // A per-slot list cut short by an older layout is filled up to 32 entries.
    state.GetSections().Write(Section::UserAffiliations, std::vector<std::string>{"a", "b"});
    KZ::FileHandle one = NewFile();
    WriteUserUpdateRecord(one, T::UserAffiliations, 20, std::string("Lab"));
    one.Seek(0);
    ASSERT_TRUE(StateProcessorRegister::ProcessState(state, one, false));
    EXPECT_EQ(state.GetUserAffiliation(0), "a");
    EXPECT_EQ(state.GetUserAffiliation(20), "Lab");
}

TEST(StateProcessors, EmptySupplementalImageIsInstalledUnderItsName) {
    WorldState state = Fresh();
    KZ::FileHandle record = NewFile();
    // A handle without a file is written as an image of length 0. The record is then 4 bytes of
    // type, 4 + 5 for the name and 8 for the length, 21 in all.
    WriteUpdateRecord(record, T::SupplementalImage, std::string("blank"), KZ::FileHandle());
    record.Seek(0);
    ASSERT_TRUE(StateProcessorRegister::ProcessState(state, record, false));
    EXPECT_EQ(record.Tell(), 4u + 4 + 5 + 8);
    EXPECT_EQ(state.GetSupplementalName(), "blank");
    // The state must end up with a real file of zero bytes, because a null file is how it shows
    // that there is no supplemental image.
    ASSERT_NE(state.GetSupplemental().GetFile(), nullptr);
    EXPECT_EQ(state.GetSupplemental().GetSize(), 0u);
}

// The processor of every update type: how its payload is read and where it lands. Each
// processor parses its whole payload before it touches the state, so a record cut short or
// impossible changes nothing.
#include "statesync/stateprocessors.h"

#include <cmath>
#include <concepts>
#include <memory>
#include <type_traits>

#include "voxels/raster.h"
#include "statesync/recordcodec.h"
#include "statesync/worldstate.h"

namespace StateSync {

namespace {

namespace G = Global;
using Apply = bool (*)(WorldState&, RecordReader&);

// Whether a payload begins with the sender's slot.
enum class Lead { Value, Slot };

// One final class per update type: the apply function, the base and the lead fix it.
template <Apply k_apply, typename Base, Lead k_lead>
class Processor final : public Base {
public:
    // The new reader continues at the file's current position, just behind the type id that
    // ProcessState decoded, so the apply function sees the payload alone. Its result is passed on
    // unchanged: false ends ProcessAll at this record.
    bool UpdateState(WorldState& state, const KZ::FileHandle& file) const override {
        RecordReader in(file);
        return k_apply(state, in);
    }
    // Answered from the template argument, without a look at the payload. The base class does not
    // decide it: AreMenusOpen and PartyMode are per-user records that answer false, and
    // DrawingPoints is a global one that answers true.
    bool NamesSlot() const override { return k_lead == Lead::Slot; }
};

// Per-user payloads lead with the slot unless told otherwise.
template <Apply k_apply, typename Base = IStateProcessorGlobal,
          Lead k_lead = std::is_same_v<Base, IStateProcessorUser> ? Lead::Slot : Lead::Value>
const IStateProcessor* Make() {
    // Each combination of apply function, base and lead has its own static object, built on the
    // first call and kept until the program ends, so the registry can hold plain pointers without
    // owning anything. The type id is no part of the object: two update types with the same
    // combination would share it.
    static const Processor<k_apply, Base, k_lead> s_processor;
    return &s_processor;
}

// This bound keeps base + stride * slot inside a field's own array. ReplaceEntry relies on it too,
// as it indexes a list that is only sure to have this many entries.
constexpr uint32_t k_slots = G::k_slotCount;
// Both the size of the stack buffer in ApplyUserAudioBuffer and the limit on the count read from
// the record. Raising it past Audio::k_timeInRecord would let the samples reach into the time
// stored there.
constexpr uint32_t k_maxVoiceBytes = 2708;

// ---- fixed-size fields ---------------------------------------------------------------

// A value stored as received (bools as their byte).
template <uint32_t k_offset, typename V>
bool Plain(WorldState& state, RecordReader& in) {
    // V must be as wide as the field at k_offset: the write goes to a bare byte offset, and
    // nothing here checks that the two agree. The value gets no range check either.
    V value{};
    if (!Decode(in, value)) return false;
    state.Write(k_offset, value);
    return true;
}

// A transformation that only a real matrix replaces: all-zero or non-finite ones are
// consumed and ignored, so the previous transformation stays.
template <uint32_t k_offset>
bool Guarded(WorldState& state, RecordReader& in) {
    glm::mat4 matrix;
    if (!Decode(in, matrix)) return false;
    bool zero = true;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // True, not false, for a matrix that is turned down: its bytes have been read in full,
            // so the next record can still be processed, while false would end the whole run.
            if (!std::isfinite(matrix[c][r])) return true;
            // One non-zero element is enough for the matrix to be stored. Negative zero compares
            // equal to 0.0f and so counts as zero.
            zero = zero && matrix[c][r] == 0.0f;
        }
    if (!zero) state.Write(k_offset, matrix);
    return true;
}

// Planes beyond the ten the block holds are consumed and dropped; fewer replace only the
// planes given.
bool ApplyCutplanes(WorldState& state, RecordReader& in) {
    // The list is decoded in full before the first plane is written. Plane i goes to byte 16 * i
    // of the block, so a list of three fills bytes 0 to 47 and leaves planes 3 to 9 as they were.
    // An empty list changes nothing; it does not clear the block.
    std::vector<glm::vec4> planes;
    if (!Decode(in, planes)) return false;
    for (size_t i = 0; i < planes.size() && i < G::k_cutplaneCount; ++i)
        state.Write(G::k_cutplanes + 16 * static_cast<uint32_t>(i), planes[i]);
    return true;
}

bool ApplyRoi(WorldState& state, RecordReader& in) {
    // Decoding both vectors as one pair means that a record ending after the first never leaves a
    // new half beside an old one.
    std::pair<glm::vec3, glm::vec3> box;
    if (!Decode(in, box)) return false;
    state.Write(G::k_roi, box.first);
    // The second vector follows directly on the first, whose three floats take 12 bytes.
    state.Write(G::k_roi + 12, box.second);
    return true;
}

bool ApplyMultiTrackingHash(WorldState& state, RecordReader& in) {
    // The payload is a bare run of bytes with no length in front, so a sender has to supply
    // exactly this many. No terminator is looked for or added.
    uint8_t text[G::k_multiTrackingHashSize];
    if (!in.Bytes(text, sizeof(text))) return false;
    state.WriteBytes(G::k_multiTrackingHash, text, sizeof(text));
    return true;
}

// ---- per-slot fields -----------------------------------------------------------------

bool ReadSlot(RecordReader& in, uint32_t& slot) { return Decode(in, slot); }

// A slot outside 0..31 (negative ones included, read unsigned) is consumed without effect.
template <uint32_t k_base, uint32_t k_stride, typename V>
bool SlotValue(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    V value{};
    // The value is decoded before the slot is judged, so that a record with an unusable slot still
    // leaves the file at the start of the next one.
    if (!ReadSlot(in, slot) || !Decode(in, value)) return false;
    // The stride must cover the stored size of V, or neighbouring slots would overlap. With the
    // 64-byte stride of HeadTransform, slot 3 is written at k_headTransform + 192. A slot sent as
    // -1 arrives as 4294967295 and fails the test.
    if (slot < k_slots) state.Write(k_base + k_stride * slot, value);
    return true;
}

bool ApplyHandleTransforms(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    glm::mat4 first, second;
    // Both matrices are read before either is written, so a record cut short cannot pair a new
    // first hand with an old second one.
    if (!ReadSlot(in, slot) || !Decode(in, first) || !Decode(in, second)) return false;
    if (slot < k_slots) {
        // The two hands are kept in separate arrays with the same stride: slot 2 is written 128
        // bytes into each.
        state.Write(G::k_firstHandTransform + 64 * slot, first);
        state.Write(G::k_secondHandTransform + 64 * slot, second);
    }
    return true;
}

bool ApplyConfetti(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    double time = 0.0;
    uint8_t flag = 0;
    if (!ReadSlot(in, slot) || !Decode(in, time) || !Decode(in, flag)) return false;
    if (slot < k_slots) {
        state.Write(G::k_confettiBuffer + G::k_confettiRecordSize * slot, time);
        // The flag sits right behind the eight-byte time, so a confetti record needs at least 9
        // bytes. It is stored as the byte received, not reduced to 0 or 1.
        state.Write(G::k_confettiBuffer + G::k_confettiRecordSize * slot + 8, flag);
    }
    return true;
}

// One bit per slot; the slot is taken modulo 32, so none is refused.
template <uint32_t k_offset>
bool SlotMask(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    uint8_t set = 0;
    if (!ReadSlot(in, slot) || !Decode(in, set)) return false;
    // The mask is shared by all slots, so it is read, changed in one bit and written back whole;
    // the bits of the other users survive.
    uint32_t mask = state.Read<uint32_t>(k_offset);
    // Reducing the slot also keeps the shift below 32, beyond which shifting a 32-bit value is
    // undefined. Slot 5 gives the bit 32, and so does slot 37.
    const uint32_t bit = 1u << (slot % 32);
    // Any non-zero byte sets the bit; only 0 clears it.
    mask = set ? (mask | bit) : (mask & ~bit);
    state.Write(k_offset, mask);
    return true;
}

bool ApplyUserAudioBuffer(WorldState& state, RecordReader& in) {
    uint32_t slot = 0, count = 0;
    double time = 0.0;
    if (!ReadSlot(in, slot) || !Decode(in, time) || !Decode(in, count)) return false;
    // The count comes from the sender and is checked before it decides how much goes into the
    // stack buffer. Exactly 2708 bytes still fit.
    if (count > k_maxVoiceBytes) {
        // More than a record holds: refused whole.
        in.Skip(count);
        // An oversized count fails the record and so ends ProcessAll, unlike an out-of-range slot,
        // which is passed over with a result of true.
        return in.Fail();
    }
    uint8_t samples[k_maxVoiceBytes];
    if (!in.Bytes(samples, count)) return false;
    if (slot < k_slots) {
        // The samples begin at the start of the slot's record, while the time has a fixed place
        // inside it, so where the time is found does not depend on the count.
        state.WriteAudio(Audio::k_recordSize * slot, samples, count);
        state.WriteAudio(Audio::k_recordSize * slot + Audio::k_timeInRecord, &time, sizeof(time));
    }
    return true;
}

// ---- sections --------------------------------------------------------------------------

template <int k_section, typename V>
bool WholeSection(WorldState& state, RecordReader& in) {
    // The payload is decoded into a local value and encoded again by the section table, so bytes
    // that do not parse never reach the section. V has to be the type this section holds: the
    // template does not check the pairing, and a wrong type that SectionTable also supports would
    // compile and leave a value the section's readers do not expect.
    V value{};
    if (!Decode(in, value)) return false;
    state.GetSections().Write(k_section, value);
    return true;
}

// Per-slot lists always hold 32 entries; a shorter one (an older layout) is filled up.
template <typename V>
void ReplaceEntry(WorldState& state, int section, uint32_t slot, V value) {
    // The slot must already be below k_slots; the callers check it. The whole list is read,
    // changed in one entry and written back, because strings differ in length and an entry
    // therefore has no fixed place in the section.
    SectionTable& sections = state.GetSections();
    std::vector<V> list;
    if (!sections.IsEmpty(section)) sections.Read(section, list);
    // A list of 20 entries grows to 32, with default values in 20 to 31. This path skips the
    // comparison on purpose of the length: the list must be written even if the new value equals
    // the default, or the section would stay short.
    if (list.size() < k_slots) {
        list.resize(k_slots);
    } else if constexpr (std::equality_comparable<V>) {
        // Users repeat their names and such in every update: an unchanged entry is not
        // written again.
        if (list[slot] == value) return;
    }
    // Reached after filling up, for a changed entry, and for every DrawingNode: that type has no
    // equality operator, so the comparison is left out at compile time and each of its records
    // rewrites the section.
    list[slot] = std::move(value);
    sections.Write(section, list);
}

// k_section must name a section that holds one string per slot, because ReplaceEntry reads and
// writes it as a string list.
template <int k_section>
bool SlotString(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    std::string text;
    if (!ReadSlot(in, slot) || !Decode(in, text)) return false;
    if (slot < k_slots) ReplaceEntry(state, k_section, slot, std::move(text));
    return true;
}

bool ApplyToolNames(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    std::string first, second;
    if (!ReadSlot(in, slot) || !Decode(in, first) || !Decode(in, second)) return false;
    if (slot < k_slots) {
        // Each of the two sections has its own check for an unchanged entry, so a user who changes
        // only the second tool causes one section write, not two. Both strings were decoded
        // beforehand, so neither section changes if the second string is cut short.
        ReplaceEntry(state, Section::ToolNamesFirst, slot, std::move(first));
        ReplaceEntry(state, Section::ToolNamesSecond, slot, std::move(second));
    }
    return true;
}

bool ApplyDrawingPoints(WorldState& state, RecordReader& in) {
    uint32_t slot = 0;
    DrawingNode node;
    if (!ReadSlot(in, slot) || !Decode(in, node)) return false;
    // A user's new node takes the place of the previous one, so the section holds the latest node
    // per slot and no history. The record is registered as global although it leads with a slot,
    // so a caller that ignores global records sends it to the scratch state.
    if (slot < k_slots) ReplaceEntry(state, Section::DrawingPoints, slot, node);
    return true;
}

template <int k_section, typename R>
bool Append(WorldState& state, RecordReader& in) {
    R record;
    // The record is decoded before the section is looked at, so a short one adds nothing.
    if (!Decode(in, record)) return false;
    SectionTable& sections = state.GetSections();
    std::vector<R> list;
    if (!sections.IsEmpty(k_section)) sections.Read(k_section, list);
    // Entries keep their order of arrival and duplicates are kept. The list is decoded and encoded
    // in full for each record, so the cost grows with its length; SectionTable::AppendEntries
    // extends the same layout, an int32 count and then the entries, without decoding them.
    list.push_back(record);
    sections.Write(k_section, list);
    return true;
}

// Records that add an entry: the room server counts them by their fixed size and skips those
// past its limits without reading them.
template <int k_section, typename R>
class AppendProcessor final : public IStateProcessorGlobal {
public:
    bool UpdateState(WorldState& state, const KZ::FileHandle& file) const override {
        RecordReader in(file);
        return Append<k_section, R>(state, in);
    }
    // The payload is the stroke itself, with no slot in front.
    bool NamesSlot() const override { return false; }
    // Gives the section and the size of one entry on the wire: 36 bytes for a whiteboard stroke,
    // 84 for a mask stroke. The smallest size stands for the exact one only because these records
    // have a fixed length; a record with a string or list in it could not be counted this way.
    AppendTarget GetAppendTarget() const override { return {k_section, uint32_t(Codec<R>::k_min)}; }
};

// Kept apart from Make because these processors must also override GetAppendTarget. Use it only
// for a section that is a list of R.
template <int k_section, typename R>
const IStateProcessor* MakeAppend() {
    static const AppendProcessor<k_section, R> s_processor;
    return &s_processor;
}

bool ApplyIndependentMeshTransforms(WorldState& state, RecordReader& in) {
    std::string mesh;
    glm::mat4 matrix;
    if (!Decode(in, mesh) || !Decode(in, matrix)) return false;
    SectionTable& sections = state.GetSections();
    std::map<std::string, glm::mat4> transforms;
    // An empty section leaves the map empty, so the first transform needs no case of its own.
    sections.Read(Section::IndependentMeshTransforms, transforms);
    // An identity matrix is not stored but removes the mesh's entry, so the section does not
    // collect meshes that were put back in place. The comparison is exact: a matrix that is off by
    // a rounding error is kept as an entry. Identity for a mesh without an entry leaves the map as
    // it was.
    if (matrix == glm::mat4(1.0f))
        transforms.erase(mesh);
    else
        transforms[mesh] = matrix;
    sections.Write(Section::IndependentMeshTransforms, transforms);
    return true;
}

bool ApplySupplementalImage(WorldState& state, RecordReader& in) {
    std::string name;
    uint64_t length = 0;
    // The length is held against the bytes left in the file before anything is allocated, so a
    // damaged length fails here and does not ask for a buffer of that size.
    if (!Decode(in, name) || !Decode(in, length) || length > in.Remaining()) return in.Fail();
    // The image gets a memory file of its own, so it does not depend on the file the record came
    // in.
    KZ::FileHandle image(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (length) {
        std::vector<uint8_t> bytes(length);
        if (!in.Bytes(bytes.data(), length) || !image.Write(bytes.data(), length)) return in.Fail();
        // Writing left the position behind the last byte; whoever reads the image next needs it at
        // the first.
        image.Seek(0);
    }
    // Also reached with a length of 0, in which case an empty file is handed over under that name.
    state.SetSupplemental(name, image);
    return true;
}

using U = IStateProcessorUser;
using T = IStateProcessor;

}  // namespace

// A row without a base is a global record; one with U is per-user and is taken to lead with the
// slot, so a per-user payload without one has to say Lead::Value. The lead changes only what
// NamesSlot reports, not how the payload is parsed, so the two must be kept in step by hand.
// Adding a row changes the hash as well. If a type appeared twice, the later row would win the
// lookup while both names entered the hash.
std::span<const ProcessorEntry> GetProcessorEntries() {
    // Registration order and names define the processor hash: never reorder or rename.
    static const ProcessorEntry s_entries[] = {
        {T::ProjectTransformation, "ProjectTransformation", Make<Guarded<G::k_projectTransformation>>()},
        {T::AttachedProjectTransformation, "AttachedProjectTransformation", Make<Guarded<G::k_attachedProjectTransformation>>()},
        {T::OpenedProject, "OpenedProject", Make<WholeSection<Section::OpenedProject, std::string>>()},
        {T::AttachedProject, "AttachedProject", Make<WholeSection<Section::AttachedProject, std::string>>()},
        {T::Cutplanes, "Cutplanes", Make<ApplyCutplanes>()},
        {T::HeadTransform, "HeadTransform", Make<SlotValue<G::k_headTransform, 64, glm::mat4>, U>()},
        {T::HandleTransforms, "HandleTransforms", Make<ApplyHandleTransforms, U>()},
        {T::ToolNames, "ToolNames", Make<ApplyToolNames, U>()},
        {T::UserGeometry, "UserGeometry", Make<SlotString<Section::UserGeometry>, U>()},
        {T::UserAudioBuffer, "UserAudioBuffer", Make<ApplyUserAudioBuffer, U>()},
        {T::CountingPointUniqueID, "CountingPointUniqueID", Make<Plain<G::k_countingPointUniqueID, int32_t>>()},
        {T::ROI, "ROI", Make<ApplyRoi>()},
        {T::ShaderVariant, "ShaderVariant", Make<Plain<G::k_shaderVariant, int32_t>>()},
        {T::ShaderUniforms, "ShaderUniforms", Make<WholeSection<Section::ShaderUniforms, std::string>>()},
        {T::ShaderRenderID, "ShaderRenderID", Make<Plain<G::k_shaderRenderID, int32_t>>()},
        {T::ColorMatrix, "ColorMatrix", Make<Plain<G::k_colorMatrix, glm::ivec4>>()},
        {T::ColorPalette, "ColorPalette", Make<Plain<G::k_colorPalette, int32_t>>()},
        {T::PaletteHash, "PaletteHash", Make<WholeSection<Section::PaletteHash, std::string>>()},
        {T::AttachedShaderVariant, "AttachedShaderVariant", Make<Plain<G::k_attachedShaderVariant, int32_t>>()},
        {T::AttachedShaderUniforms, "AttachedShaderUniforms",
         Make<WholeSection<Section::AttachedShaderUniforms, std::string>>()},
        {T::AttachedShaderRenderID, "AttachedShaderRenderID", Make<Plain<G::k_attachedShaderRenderID, int32_t>>()},
        {T::AttachedColorMatrix, "AttachedColorMatrix", Make<Plain<G::k_attachedColorMatrix, glm::ivec4>>()},
        {T::AttachedColorPalette, "AttachedColorPalette", Make<Plain<G::k_attachedColorPalette, int32_t>>()},
        {T::AttachedPaletteHash, "AttachedPaletteHash", Make<WholeSection<Section::AttachedPaletteHash, std::string>>()},
        {T::PaletteRaster, "PaletteRaster", Make<WholeSection<Section::PaletteRaster, Raster>>()},
        {T::AttachedPaletteRaster, "AttachedPaletteRaster", Make<WholeSection<Section::AttachedPaletteRaster, Raster>>()},
        {T::CountingPoints, "CountingPoints", Make<WholeSection<Section::CountingPoints, std::vector<ColorPoint>>>()},
        {T::CountingPointColorMap, "CountingPointColorMap",
         Make<WholeSection<Section::CountingPointColorMap, std::map<int32_t, int32_t>>>()},
        {T::ArrowDecorations, "ArrowDecorations", Make<WholeSection<Section::ArrowDecorations, std::vector<Arrow>>>()},
        {T::BoxDecorations, "BoxDecorations", Make<WholeSection<Section::BoxDecorations, std::vector<Box>>>()},
        {T::UserNames, "UserNames", Make<SlotString<Section::UserNames>, U>()},
        {T::UserAffiliations, "UserAffiliations", Make<SlotString<Section::UserAffiliations>, U>()},
        {T::UserColors, "UserColors", Make<SlotValue<G::k_userColors, 4, int32_t>, U>()},
        {T::MeshTransformation, "MeshTransformation", Make<Plain<G::k_meshTransformation, glm::mat4>>()},
        {T::AttachedMeshTransformation, "AttachedMeshTransformation", Make<Plain<G::k_attachedMeshTransformation, glm::mat4>>()},
        {T::WhiteboardStrokes, "WhiteboardStrokes", MakeAppend<Section::WhiteboardStrokes, WhiteboardStroke>()},
        {T::ShouldClearWhiteboard, "ShouldClearWhiteboard", Make<Plain<G::k_shouldClearWhiteboard, uint8_t>>()},
        {T::AreMenusOpen, "AreMenusOpen", Make<Plain<G::k_areMenusOpen, uint32_t>, U, Lead::Value>()},
        {T::SupplementalImage, "SupplementalImage", Make<ApplySupplementalImage>()},
        {T::AngleMeasurements, "AngleMeasurements", Make<WholeSection<Section::AngleMeasurements, std::vector<AngleAnchor>>>()},
        {T::LengthMeasurements, "LengthMeasurements", Make<WholeSection<Section::LengthMeasurements, LengthMeasurementList>>()},
        {T::SurfaceTagOpacities, "SurfaceTagOpacities",
         Make<WholeSection<Section::SurfaceTagOpacities, std::map<std::string, float>>>()},
        {T::SurfaceGlobalOpacity, "SurfaceGlobalOpacity", Make<Plain<G::k_surfaceGlobalOpacity, float>>()},
        {T::TransferFunctionColors, "TransferFunctionColors",
         Make<WholeSection<Section::TransferFunctionColors, TransferFunctionColorStops>>()},
        {T::TransferFunctionOpacity, "TransferFunctionOpacity",
         Make<WholeSection<Section::TransferFunctionOpacity, TransferFunctionOpacityStops>>()},
        {T::UserEmotions, "UserEmotions", Make<SlotValue<G::k_userEmotions, 1, uint8_t>, U>()},
        {T::ConfettiBuffer, "ConfettiBuffer", Make<ApplyConfetti, U>()},
        {T::IsRoomOn, "IsRoomOn", Make<Plain<G::k_isRoomOn, uint8_t>>()},
        {T::FurnitureSettingID, "FurnitureSettingID", Make<Plain<G::k_furnitureSettingID, uint8_t>>()},
        {T::ChairCount, "ChairCount", Make<Plain<G::k_chairCount, uint8_t>>()},
        {T::SkyboxID, "SkyboxID", Make<Plain<G::k_skyboxID, int32_t>>()},
        {T::NarrationState, "NarrationState", Make<Plain<G::k_narrationState, uint8_t>>()},
        {T::NarrationMenuState, "NarrationMenuState", Make<Plain<G::k_narrationMenuState, uint16_t>>()},
        {T::NarrationMenuTransform, "NarrationMenuTransform", Make<Plain<G::k_narrationMenuTransform, glm::mat4>>()},
        {T::InactiveUsers, "InactiveUsers", Make<SlotValue<G::k_inactiveUsers, 1, uint8_t>, U>()},
        {T::MutedUsers, "MutedUsers", Make<SlotMask<G::k_mutedUsers>, U>()},
        {T::PartyMode, "PartyMode", Make<Plain<G::k_partyMode, double>, U, Lead::Value>()},
        {T::RoiLocked, "RoiLocked", Make<Plain<G::k_roiLocked, uint8_t>>()},
        {T::RoomBrightness, "RoomBrightness", Make<Plain<G::k_roomBrightness, float>>()},
        {T::UseAutoBrightness, "UseAutoBrightness", Make<Plain<G::k_useAutoBrightness, uint8_t>>()},
        {T::MaskStrokes, "MaskStrokes", MakeAppend<Section::MaskStrokes, MaskStroke>()},
        {T::IndependentMeshTransforms, "IndependentMeshTransforms", Make<ApplyIndependentMeshTransforms>()},
        {T::NarrationViewerPosition, "NarrationViewerPosition", Make<Plain<G::k_narrationViewerPosition, glm::vec3>>()},
        {T::NarrationViewerLookDirection, "NarrationViewerLookDirection",
         Make<Plain<G::k_narrationViewerLookDirection, glm::vec3>>()},
        {T::MVDTransformation, "MVDTransformation", Make<Plain<G::k_mvdTransformation, glm::mat4>>()},
        {T::MVDAxisIndex, "MVDAxisIndex", Make<Plain<G::k_mvdAxisIndex, glm::ivec4>>()},
        {T::MVDSource, "MVDSource", Make<Plain<G::k_mvdSource, uint8_t>>()},
        {T::AreLeftRadialMenusOpen, "AreLeftRadialMenusOpen", Make<SlotMask<G::k_areLeftRadialMenusOpen>, U>()},
        {T::AreRightRadialMenusOpen, "AreRightRadialMenusOpen", Make<SlotMask<G::k_areRightRadialMenusOpen>, U>()},
        {T::RightRadialMenuSelection, "RightRadialMenuSelection",
         Make<SlotValue<G::k_rightRadialMenuSelection, 1, uint8_t>, U>()},
        {T::LeftRadialMenuSelection, "LeftRadialMenuSelection", Make<SlotValue<G::k_leftRadialMenuSelection, 1, uint8_t>, U>()},
        {T::OverlapMasks, "OverlapMasks", Make<Plain<G::k_overlapMasks, uint8_t>>()},
        {T::CutMeshes, "CutMeshes", Make<Plain<G::k_cutMeshes, uint8_t>>()},
        {T::MeshCutDistance, "MeshCutDistance", Make<Plain<G::k_meshCutDistance, float>>()},
        {T::TimepointID, "TimepointID", Make<Plain<G::k_timepointID, uint32_t>>()},
        {T::AttachedTimepointID, "AttachedTimepointID", Make<Plain<G::k_attachedTimepointID, uint32_t>>()},
        {T::IsMoviePlaying, "IsMoviePlaying", Make<Plain<G::k_isMoviePlaying, uint8_t>>()},
        {T::IsAttachedMoviePlaying, "IsAttachedMoviePlaying", Make<Plain<G::k_isAttachedMoviePlaying, uint8_t>>()},
        {T::FrameHz, "FrameHz", Make<Plain<G::k_frameHz, uint8_t>>()},
        {T::AttachedFrameHz, "AttachedFrameHz", Make<Plain<G::k_attachedFrameHz, uint8_t>>()},
        {T::MultiTrackingSeries, "MultiTrackingSeries",
         Make<WholeSection<Section::MultiTrackingSeries, MultiTrackingSeriesMap>>()},
        {T::MultiTrackingHash, "MultiTrackingHash", Make<ApplyMultiTrackingHash>()},
        {T::UserAvatarVersions, "UserAvatarVersions", Make<SlotValue<G::k_userAvatarVersions, 1, uint8_t>, U>()},
        {T::UserAvatarURLs, "UserAvatarURLs", Make<SlotString<Section::UserAvatarURLs>, U>()},
        {T::DrawingPoints, "DrawingPoints", Make<ApplyDrawingPoints, IStateProcessorGlobal, Lead::Slot>()},
        {T::IsMirrorModeEnabled, "IsMirrorModeEnabled", Make<Plain<G::k_isMirrorModeEnabled, uint8_t>>()},
        {T::UserAudioBufferMeans, "UserAudioBufferMeans", Make<SlotValue<G::k_userAudioBufferMeans, 4, int32_t>, U>()},
        {T::RayCasterTransform, "RayCasterTransform", Make<Plain<G::k_rayCasterTransform, glm::mat4>>()},
        {T::IsRayCasterSaved, "IsRayCasterSaved", Make<Plain<G::k_isRayCasterSaved, uint8_t>>()},
        {T::DroneCameraTransform, "DroneCameraTransform", Make<Plain<G::k_droneCameraTransform, glm::mat4>>()},
        {T::IsShowingMasks, "IsShowingMasks", Make<Plain<G::k_isShowingMasks, int32_t>>()},
        {T::SpinData, "SpinData", Make<Plain<G::k_spinData, uint8_t>>()},
    };
    // The span takes its length from the array, so a new row needs no count adjusted, and the
    // static array keeps it valid after the return.
    return s_entries;
}

}  // namespace StateSync

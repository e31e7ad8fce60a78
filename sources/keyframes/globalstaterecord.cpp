/*
 * Copies the world state's global block to and from a compact byte record, driven by one table of
 * fields. Writing, reading and the size calculation all walk that table and use the same version
 * test, which keeps them in step. Element size counts bytes in the record while stride counts
 * bytes in the block, and the two differ for confetti. Reading takes two passes, because the
 * version that decides on the later fields is itself stored among the first ones.
 */
#include "keyframes/globalstaterecord.h"

#include <array>

#include "kzframework/kzassert.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace KeyFrames {

namespace {

namespace G = StateSync::Global;

// Element kinds; booleans are one byte of 0 or 1 in the record.
enum class Kind : uint8_t { Bytes1, Bool, Bytes2, Bytes4, Bytes8, Confetti };

// One run of `count` equal elements. `gate` is the first record version that holds the field, and
// `offset` is its place in the block, not in the record.
struct Field {
    int32_t gate;  // 0: every version
    uint32_t offset;
    Kind kind;
    uint32_t count;
};

// A matrix is 16 four-byte values; confetti is 32 (double, bool) pairs 16 bytes apart.
constexpr uint32_t k_matrix = 16;

// The order, kinds and counts of these entries are the stored format: changing one makes existing
// records read wrongly. The entries with gate 0 must stay in front, with the version among them. A
// new field goes at the end with a higher gate, together with a raised k_globalRecordVersion and a
// larger array size; too small a size does not compile.
constexpr std::array<Field, 60> k_fields{{
    {0, G::k_stateNumber, Kind::Bytes4, 1},
    {0, G::k_userCount, Kind::Bytes4, 1},
    {0, G::k_projectTransformation, Kind::Bytes4, k_matrix},
    {0, G::k_attachedProjectTransformation, Kind::Bytes4, k_matrix},
    {0, G::k_cutplanes, Kind::Bytes4, 40},
    {0, G::k_headTransform, Kind::Bytes4, 32 * k_matrix},
    {0, G::k_firstHandTransform, Kind::Bytes4, 32 * k_matrix},
    {0, G::k_secondHandTransform, Kind::Bytes4, 32 * k_matrix},
    {0, G::k_shaderVariant, Kind::Bytes4, 15},
    {0, G::k_roi, Kind::Bytes4, 6},
    {0, G::k_rotationCount, Kind::Bytes4, 1},
    {0, G::k_rotationDirection, Kind::Bytes4, 6},
    {0, G::k_globalStateVersion, Kind::Bytes4, 1},
    {2, G::k_meshTransformation, Kind::Bytes4, k_matrix},
    {2, G::k_attachedMeshTransformation, Kind::Bytes4, k_matrix},
    {3, G::k_userColors, Kind::Bytes4, 32},
    {4, G::k_shouldClearWhiteboard, Kind::Bool, 1},
    {4, G::k_areMenusOpen, Kind::Bytes4, 1},
    {5, G::k_surfaceGlobalOpacity, Kind::Bytes4, 1},
    {6, G::k_userEmotions, Kind::Bytes1, 32},
    {7, G::k_confettiBuffer, Kind::Confetti, 32},
    {8, G::k_isRoomOn, Kind::Bool, 1},
    {8, G::k_skyboxID, Kind::Bytes4, 1},
    {9, G::k_narrationState, Kind::Bytes1, 1},
    {9, G::k_inactiveUsers, Kind::Bool, 32},
    {10, G::k_mutedUsers, Kind::Bytes4, 1},
    {10, G::k_partyMode, Kind::Bytes8, 1},
    {11, G::k_roiLocked, Kind::Bool, 1},
    {11, G::k_narrationMenuState, Kind::Bytes2, 1},
    {11, G::k_narrationMenuTransform, Kind::Bytes4, k_matrix},
    {12, G::k_narrationViewerPosition, Kind::Bytes4, 6},
    {13, G::k_roomBrightness, Kind::Bytes4, 1},
    {13, G::k_useAutoBrightness, Kind::Bool, 1},
    {14, G::k_mvdTransformation, Kind::Bytes4, k_matrix},
    {14, G::k_mvdAxisIndex, Kind::Bytes4, 4},
    {15, G::k_areLeftRadialMenusOpen, Kind::Bytes4, 1},
    {15, G::k_areRightRadialMenusOpen, Kind::Bytes4, 1},
    {15, G::k_overlapMasks, Kind::Bool, 1},
    {16, G::k_cutMeshes, Kind::Bool, 1},
    {16, G::k_meshCutDistance, Kind::Bytes4, 1},
    {17, G::k_timepointID, Kind::Bytes4, 1},
    {17, G::k_attachedTimepointID, Kind::Bytes4, 1},
    {17, G::k_isMoviePlaying, Kind::Bool, 1},
    {17, G::k_isAttachedMoviePlaying, Kind::Bool, 1},
    {17, G::k_frameHz, Kind::Bytes1, 1},
    {17, G::k_attachedFrameHz, Kind::Bytes1, 1},
    {18, G::k_multiTrackingHash, Kind::Bytes1, G::k_multiTrackingHashSize},
    {19, G::k_furnitureSettingID, Kind::Bytes1, 1},
    {20, G::k_chairCount, Kind::Bytes1, 1},
    {21, G::k_userAvatarVersions, Kind::Bytes1, 32},
    {22, G::k_isMirrorModeEnabled, Kind::Bool, 1},
    {23, G::k_userAudioBufferMeans, Kind::Bytes4, 32},
    {24, G::k_rayCasterTransform, Kind::Bytes4, k_matrix},
    {24, G::k_isRayCasterSaved, Kind::Bool, 1},
    {25, G::k_droneCameraTransform, Kind::Bytes4, k_matrix},
    {26, G::k_mvdSource, Kind::Bytes1, 1},
    {27, G::k_leftRadialMenuSelection, Kind::Bytes1, 32},
    {27, G::k_rightRadialMenuSelection, Kind::Bytes1, 32},
    {27, G::k_isShowingMasks, Kind::Bytes4, 1},
    {27, G::k_spinData, Kind::Bool, 1},
}};
// Bytes an element takes in the record. Confetti is 8 for the double and 1 for the flag, without
// the padding it has in the block.
constexpr uint32_t ElementSize(Kind kind) {
    switch (kind) {
    case Kind::Bytes1:
    case Kind::Bool: return 1;
    case Kind::Bytes2: return 2;
    case Kind::Bytes4: return 4;
    case Kind::Bytes8: return 8;
    case Kind::Confetti: return 9;
    }
    return 0;
}

// Gates are inclusive: version 17 holds the fields of gate 17 but not those of 18. A version of 1
// or less holds just the ungated ones.
bool HasField(int32_t version, const Field& field) { return field.gate == 0 || field.gate <= version; }

// Values are copied as unsigned integers of the same width, so floats and doubles keep their exact
// bits. Booleans are normalised to 0 or 1.
void WriteElement(StoreWriter& out, const StateSync::WorldState& state, uint32_t offset, Kind kind) {
    switch (kind) {
    case Kind::Bytes1: out.Value(state.Read<uint8_t>(offset)); break;
    case Kind::Bool: out.Value(uint8_t(state.ReadBool(offset) ? 1 : 0)); break;
    case Kind::Bytes2: out.Value(state.Read<uint16_t>(offset)); break;
    case Kind::Bytes4: out.Value(state.Read<uint32_t>(offset)); break;
    case Kind::Bytes8: out.Value(state.Read<uint64_t>(offset)); break;
    case Kind::Confetti:
        out.Value(state.Read<uint64_t>(offset));
        out.Value(uint8_t(state.ReadBool(offset + 8) ? 1 : 0));
        break;
    }
}

// The block is written only after the value was read in full, so an element cut short leaves its
// old value in place.
template <typename T>
bool ReadInto(StoreReader& in, StateSync::WorldState& state, uint32_t offset) {
    T value{};
    if (!in.Value(value)) return false;
    state.Write(offset, value);
    return true;
}

bool ReadElement(StoreReader& in, StateSync::WorldState& state, uint32_t offset, Kind kind) {
    switch (kind) {
    case Kind::Bytes1: return ReadInto<uint8_t>(in, state, offset);
    case Kind::Bool: {
        uint8_t value = 0;
        if (!in.Value(value)) return false;
        // The comparison passes a bool to Write instead of the raw byte, and any nonzero byte
        // counts as true.
        state.Write(offset, value != 0);
        return true;
    }
    case Kind::Bytes2: return ReadInto<uint16_t>(in, state, offset);
    case Kind::Bytes4: return ReadInto<uint32_t>(in, state, offset);
    case Kind::Bytes8: return ReadInto<uint64_t>(in, state, offset);
    case Kind::Confetti: {
        uint8_t flag = 0;
        // The double is in the block already when the flag turns out to be missing, so a failure
        // here can leave a half-updated pair.
        if (!ReadInto<uint64_t>(in, state, offset) || !in.Value(flag)) return false;
        state.Write(offset + 8, flag != 0);
        return true;
    }
    }
    return false;
}

// Distance between elements in the block. The third confetti pair lies 2 * 16 = 32 bytes into its
// field but 2 * 9 = 18 bytes into the field's part of the record.
uint32_t Stride(Kind kind) { return kind == Kind::Confetti ? G::k_confettiRecordSize : ElementSize(kind); }

}  // namespace

// Version 2, for example, adds two matrices of 64 bytes each to the 6,556 of version 1, which
// makes 6,684.
uint64_t GlobalRecordSize(int32_t version) {
    uint64_t size = 0;
    for (const Field& field : k_fields)
        if (HasField(version, field)) size += uint64_t(ElementSize(field.kind)) * field.count;
    return size;
}

void WriteGlobalState(StoreWriter& out, const StateSync::WorldState& state) {
    // The version comes from the block itself, so the caller must have it set before writing: a
    // block that says 5 loses its fields of gate 6 and above in the record.
    const int32_t version = state.Read<int32_t>(G::k_globalStateVersion);
    for (const Field& field : k_fields) {
        if (!HasField(version, field)) continue;
        for (uint32_t i = 0; i < field.count; ++i)
            WriteElement(out, state, field.offset + i * Stride(field.kind), field.kind);
    }
}

// Fields go straight into `state` as they are read. A caller that must keep its old state on
// failure has to read into a copy.
bool ReadGlobalState(StoreReader& in, StateSync::WorldState& state) {
    // The fields of every version first: the version is the last of them.
    for (const Field& field : k_fields) {
        if (field.gate != 0) continue;
        for (uint32_t i = 0; i < field.count; ++i)
            if (!ReadElement(in, state, field.offset + i * Stride(field.kind), field.kind)) return false;
    }
    // The first pass has just stored the record's version in the block, so this is the record's
    // number and no longer the one the block had before.
    const int32_t version = state.Read<int32_t>(G::k_globalStateVersion);
    // A newer record may hold fields of unknown length, so it is refused before the gated part.
    // The ungated fields, the version included, have been overwritten by then.
    if (version > k_globalRecordVersion) {
        Print(LogError, "A stored world state of record version %d is newer than this program reads (%d)", version,
              k_globalRecordVersion);
        return false;
    }
    // Continues in the stream where the first pass stopped. This matches the single pass of
    // WriteGlobalState only because the table has no ungated field after a gated one.
    for (const Field& field : k_fields) {
        if (field.gate == 0 || !HasField(version, field)) continue;
        for (uint32_t i = 0; i < field.count; ++i)
            if (!ReadElement(in, state, field.offset + i * Stride(field.kind), field.kind)) return false;
    }
    return true;
}

}  // namespace KeyFrames

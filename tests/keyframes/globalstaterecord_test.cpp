// The global state record: every version from 1 to 27 writes the fields it has, reads back
// the same bytes, and leaves the later fields of the block as they were.
#include "keyframes/globalstaterecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

namespace G = StateSync::Global;

// A block where every byte differs from a reset block's (booleans as 1).
StateSync::WorldState PatternedState(int32_t version) {
    StateSync::WorldState state;
    state.Reset();
    for (uint32_t i = 0; i < G::k_size; ++i) state.Write(i, uint8_t(0x40 + (i * 7) % 150));
    for (uint32_t offset : {G::k_shouldClearWhiteboard, G::k_isRoomOn, G::k_roiLocked, G::k_useAutoBrightness,
                            G::k_overlapMasks, G::k_cutMeshes, G::k_isMoviePlaying, G::k_isAttachedMoviePlaying,
                            G::k_isMirrorModeEnabled, G::k_isRayCasterSaved, G::k_spinData})
        state.Write(offset, uint8_t(1));
    state.Write(G::k_globalStateVersion, version);
    return state;
}

std::string Record(const StateSync::WorldState& state) {
    KeyFrames::StoreWriter out;
    KeyFrames::WriteGlobalState(out, state);
    return out.Take();
}

TEST(GlobalStateRecord, EveryVersionRoundTripsWithItsOwnFieldsOnly) {
    StateSync::WorldState reset;
    reset.Reset();
    // Fields and the version that brought them.
    struct Sample {
        uint32_t offset;
        int32_t gate;
    };
    const Sample samples[] = {{G::k_projectTransformation, 1}, {G::k_roi, 1},
                              {G::k_meshTransformation, 2},   {G::k_surfaceGlobalOpacity, 5},
                              {G::k_partyMode, 10},           {G::k_narrationViewerPosition, 12},
                              {G::k_rayCasterTransform, 24},  {G::k_mvdSource, 26},
                              {G::k_isShowingMasks, 27},      {G::k_spinData, 27}};
    uint64_t previousSize = 0;
    for (int32_t version = 1; version <= 27; ++version) {
        SCOPED_TRACE(version);
        const StateSync::WorldState source = PatternedState(version);
        const std::string record = Record(source);
        EXPECT_EQ(record.size(), KeyFrames::GlobalRecordSize(version));
        EXPECT_GE(record.size(), previousSize);
        previousSize = record.size();

        StateSync::WorldState read;
        read.Reset();
        KeyFrames::StoreReader in(record);
        ASSERT_TRUE(KeyFrames::ReadGlobalState(in, read));
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(read.Read<int32_t>(G::k_globalStateVersion), version);
        // Written again, the block gives the same record: its own older version included.
        EXPECT_EQ(Record(read), record);
        for (const Sample& sample : samples) {
            const StateSync::WorldState& expected = sample.gate <= version ? source : reset;
            // The first byte only: some fields are one byte long.
            EXPECT_EQ(read.Read<uint8_t>(sample.offset), expected.Read<uint8_t>(sample.offset))
                << "offset " << sample.offset;
        }
    }
    EXPECT_EQ(KeyFrames::GlobalRecordSize(1), 6556u);
    EXPECT_EQ(KeyFrames::GlobalRecordSize(27), 7820u);
}

TEST(GlobalStateRecord, NewerVersionsAndShortRecordsAreRefused) {
    StateSync::WorldState source = PatternedState(27);
    const std::string record = Record(source);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string newer = record;
    const int32_t version28 = 28;
    // The version is the last field of every version: 6,552 bytes in.
    std::memcpy(newer.data() + 6552, &version28, 4);
    const Case cases[] = {{"empty", ""},
                          {"cut in the first field", record.substr(0, 3)},
                          {"cut before the version", record.substr(0, 6552)},
                          {"cut in the later fields", record.substr(0, 7000)},
                          {"one byte short", record.substr(0, record.size() - 1)},
                          {"version 28", newer}};
    for (const Case& c : cases) {
        StateSync::WorldState read;
        read.Reset();
        KeyFrames::StoreReader in(c.bytes);
        EXPECT_FALSE(KeyFrames::ReadGlobalState(in, read)) << c.what;
    }
}

}  // namespace

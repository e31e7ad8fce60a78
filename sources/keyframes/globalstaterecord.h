#pragma once
// The global state record: the world state's global block written field by field behind a
// record version, so that later versions append fields without breaking older records.
// Writing takes the fields of the block's own version; reading reads the version and then
// exactly that version's fields, leaving every later field as the block had it.
#include <cstdint>

#include "keyframes/trackstore.h"

namespace StateSync {
class WorldState;
}

namespace KeyFrames {

// The newest record version; a newer one is refused as damaged.
constexpr int32_t k_globalRecordVersion = 27;

void WriteGlobalState(StoreWriter& out, const StateSync::WorldState& state);
// False (the block part read) when the bytes end early or the version is newer than ours.
bool ReadGlobalState(StoreReader& in, StateSync::WorldState& state);
// The record's length for a version (6,556 bytes for version 1, 7,820 for 27).
uint64_t GlobalRecordSize(int32_t version);

}  // namespace KeyFrames

#pragma once
// What the service exports carry themselves: a recorded world-state record applied for the
// host, and a room's progress bar handed to the upload relay.
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace StateSync {
class IStateProcessor;
class WorldState;
}
class RoomManager;
class VaultraRelay;

namespace QvBindings {

// A null state is reported (NullArgument) and nothing is read.
bool ProcessStateRecord(StateSync::WorldState* state, const KZ::FileHandle& file, bool ignoreGlobal);
bool UpdateWithProcessor(const StateSync::IStateProcessor& processor, StateSync::WorldState* state,
                         const KZ::FileHandle& file);

// The register's processors are its own for the whole run: a host's delete of one is
// reported as an invalid operation and frees nothing.
void RefuseProcessorDelete(const StateSync::IStateProcessor* processor, const char* typeName);

// The relay's progress goes to the room's bar; null: no bar.
void SetUploadRoom(VaultraRelay& relay, RoomManager* room);

}  // namespace QvBindings

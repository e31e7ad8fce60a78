/*
 * Applies recorded world-state records for the host and connects a room's progress bar to the
 * upload relay. Null states are refused by a C++ exception, while a refused delete is left as a
 * pending C# exception.
 */
#include "bindings/serviceexports.h"

#include <string>

#include "bindings/bindingsruntime.h"
#include "bindings/nullargument.h"
#include "roommanager/roommanager.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"
#include "vaultra/vaultrarelay.h"

namespace QvBindings {

bool ProcessStateRecord(StateSync::WorldState* state, const KZ::FileHandle& file, bool ignoreGlobal) {
    if (!state) throw NullArgument("StateSync::WorldState * is null");
    return StateSync::StateProcessorRegister::ProcessState(*state, file, ignoreGlobal);
}

bool UpdateWithProcessor(const StateSync::IStateProcessor& processor, StateSync::WorldState* state,
                         const KZ::FileHandle& file) {
    if (!state) throw NullArgument("StateSync::WorldState * is null");
    return processor.UpdateState(*state, file);
}

void RefuseProcessorDelete(const StateSync::IStateProcessor* processor, const char* typeName) {
    // Deleting null stays a silent no-op, as in C++; only a real processor raises the error.
    if (!processor) return;
    const std::string message = std::string("CSharp_delete_") + typeName +
                                ": the state processor register owns its processors; a host never deletes one";
    SWIG_CSharpSetPendingException(SWIG_CSharpInvalidOperationException, message.c_str());
}

void SetUploadRoom(VaultraRelay& relay, RoomManager* room) {
    if (!room) {
        relay.SetRoomManager({});
        return;
    }
    // The three callbacks open, update and close the bar. They capture the bare pointer and do not
    // keep the room alive, so it must outlive their use.
    relay.SetRoomManager({[room](const std::string& title) { room->OpenProgressBar(title); },
                          [room](float fraction) { room->UpdateProgressBar(fraction); },
                          [room] { room->CloseProgressBar(); }});
}

}  // namespace QvBindings

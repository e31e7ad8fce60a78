#pragma once
// The host's input log (`qvistor view --log-input`): every input record the engine's receivers get, and every voice
// command event, one line each on standard output as it arrives.
#include <memory>

namespace KZ {
class EventManager;
}

namespace InputLogging {

class InputLog;
// Registers with the event manager for as long as the returned object lives.
std::shared_ptr<InputLog> StartInputLog(KZ::EventManager& events);

}  // namespace InputLogging

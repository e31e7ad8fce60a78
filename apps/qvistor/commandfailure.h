#pragma once
// How a command says why it stopped: one line on stderr, and the exit code to return.
#include <string>

#include "kzframework/kzstatus.h"

namespace QvApp {

// "qvistor: " and the failure's message (KZ::UserMessage), which names the file or argument.
int CommandFailed(const KZ::Status& failure, int code = 1);
// A refusal the command itself words (an argument it cannot use).
int CommandFailed(const std::string& message, int code = 1);
// Why the engine did not start, from ExecutionDriver's result: the resource archive, no display
// at all (with the way to run without one), or no OpenGL 4.5 context on the display there is.
std::string EngineStartFailure(int started);

}  // namespace QvApp

#pragma once
// How a command says why it stopped: one line on stderr, and the exit code to return.
#include <string>

#include "kzframework/kzstatus.h"

namespace QvApp {

// "qvistor: " and the failure's message (KZ::UserMessage), which names the file or argument.
int CommandFailed(const KZ::Status& failure, int code = 1);
// A refusal the command itself words (an argument it cannot use).
int CommandFailed(const std::string& message, int code = 1);
// A refusal of the command line, then the command's usage text ("qvistor: MESSAGE", a line
// break, `usage` as it is): answers `code`, 2 as for any misused command.
int UsageFailed(const KZ::Status& refusal, const char* usage, int code = 2);
// A note beside a command's result, never its failure: something left out or worth knowing
// (a warning, a picture's skipped frames). "qvistor: " and the note, as printf formats it.
void CommandNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
// For a step of a command that answers whether it succeeded (a mesh review, a card, a
// controller script; many commands call it): says `failure` as CommandFailed does and
// answers false.
bool StepFailed(const KZ::Status& failure);
// Such a refusal as printf formats it: the status a command, or one of its steps, ends with.
KZ::Status Refusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Why the engine did not start, from ExecutionDriver's result: the resource archive, no display
// at all (with the way to run without one), or no OpenGL 4.5 context on the display there is.
std::string EngineStartFailure(int started);

}  // namespace QvApp

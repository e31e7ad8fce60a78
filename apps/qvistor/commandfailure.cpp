/*
 * Turns a failure into one "qvistor: " message on stderr plus the value the caller returns, so
 * commands and their steps can report and stop in a single statement. Printf-style text is
 * formatted first and travels as an InvalidArgument status, and the wording then comes from
 * KZ::UserMessage. Notes skip the status and are printed directly.
 */
#include "apps/qvistor/commandfailure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "application/core/executiondriver.h"
#include "kzframework/kzresult.h"

namespace QvApp {
namespace {

// printf's text of `format` and its arguments; the format itself should that fail.
std::string Formatted(const char* format, va_list args) {
    char* text = nullptr;
    // vasprintf allocates a buffer of the length it needs, so long paths and names are not cut
    // off.
    const int length = vasprintf(&text, format, args);
    std::string formatted = length >= 0 ? std::string(text, size_t(length)) : format;
    std::free(text);
    return formatted;
}

}  // namespace

int CommandFailed(const KZ::Status& failure, int code) {
    fprintf(stderr, "qvistor: %s\n", KZ::UserMessage(failure).c_str());
    return code;
}

int CommandFailed(const std::string& message, int code) {
    return CommandFailed(KZ::Status::InvalidArgument(message), code);
}

int UsageFailed(const KZ::Status& refusal, const char* usage, int code) {
    fprintf(stderr, "qvistor: %s\n%s", KZ::UserMessage(refusal).c_str(), usage);
    return code;
}

void CommandNote(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string note = Formatted(format, args);
    va_end(args);
    fprintf(stderr, "qvistor: %s\n", note.c_str());
}

bool StepFailed(const KZ::Status& failure) {
    CommandFailed(failure);
    return false;
}

KZ::Status Refusal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string refusal = Formatted(format, args);
    va_end(args);
    return KZ::Status::InvalidArgument(std::move(refusal));
}

std::string EngineStartFailure(int started) {
    // Only this result is told apart; for any other value the cause is worked out from the
    // environment.
    if (started == ExecutionDriver::k_noResources)
        return "the engine's resource archive data.kz could not be read (see the errors above)";
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and either display system is enough: with DISPLAY empty
    // but WAYLAND_DISPLAY set, the answer is the OpenGL message.
    if ((!display || !*display) && (!wayland || !*wayland))
        return "there is no display to open the engine's window on (DISPLAY is not set): run the command under "
               "xvfb-run -a, for example \"xvfb-run -a qvistor view PROJECT\"";
    return "no OpenGL 4.5 context on this display (see the errors above)";
}

}  // namespace QvApp

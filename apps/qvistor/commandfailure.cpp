#include "apps/qvistor/commandfailure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "application/core/executiondriver.h"
#include "kzframework/kzresult.h"

namespace QvApp {

int CommandFailed(const KZ::Status& failure, int code) {
    fprintf(stderr, "qvistor: %s\n", KZ::UserMessage(failure).c_str());
    return code;
}

int CommandFailed(const std::string& message, int code) {
    return CommandFailed(KZ::Status::InvalidArgument(message), code);
}

bool StepFailed(const KZ::Status& failure) {
    CommandFailed(failure);
    return false;
}

KZ::Status Refusal(const char* format, ...) {
    char* text = nullptr;
    va_list args;
    va_start(args, format);
    const int length = vasprintf(&text, format, args);
    va_end(args);
    KZ::Status refusal = KZ::Status::InvalidArgument(length >= 0 ? std::string(text, size_t(length)) : format);
    std::free(text);
    return refusal;
}

std::string EngineStartFailure(int started) {
    if (started == ExecutionDriver::k_noResources)
        return "the engine's resource archive data.kz could not be read (see the errors above)";
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return "there is no display to open the engine's window on (DISPLAY is not set): run the command under "
               "xvfb-run -a, for example \"xvfb-run -a qvistor view PROJECT\"";
    return "no OpenGL 4.5 context on this display (see the errors above)";
}

}  // namespace QvApp

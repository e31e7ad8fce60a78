/*
 * Stops an export off the frame thread by leaving a pending exception for the host and returning
 * false, on which the caller must not run the export.
 */
#include "bindings/framethreadcheck.h"

#include <string>

#include "bindings/bindingsruntime.h"
#include "application/core/framethread.h"

namespace QvBindings {

bool CheckFrameThread(const char* exportName) {
    if (FrameThread::IsCurrent()) return true;
    const std::string name = exportName ? exportName : "this export";
    // Tells a call from the wrong thread apart from one made while no frame thread exists.
    const std::string message =
        FrameThread::Exists()
            ? name + " uses OpenGL and must be called on the engine's frame thread (the thread that started the "
                     "driver in manual mode, the driver's own callbacks in the asynchronous modes)"
            : name + " uses OpenGL and needs a started engine: no thread runs frames";
    SWIG_CSharpSetPendingException(SWIG_CSharpInvalidOperationException, message.c_str());
    return false;
}

}  // namespace QvBindings

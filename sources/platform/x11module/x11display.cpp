#include "platform/x11module/x11display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace QvX11 {

_XDisplay* OpenDisplay() {
    // With no display named there is nothing to wait for.
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    return OpenWithRetries([] { return XOpenDisplay(nullptr); });
}

}  // namespace QvX11

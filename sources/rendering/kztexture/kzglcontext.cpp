#include "rendering/kztexture/kzglcontext.h"

#include <epoxy/glx.h>

namespace KZ {

// Contexts come from GLFW on X11, which makes them through GLX.
bool HasCurrentGLContext() { return glXGetCurrentContext() != nullptr; }

}  // namespace KZ

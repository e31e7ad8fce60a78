/*
 * Builds the frame-wide part of a depth key and tells whether the menus leave that depth intact.
 * Begin resets the key, so it has to run before a drawer adds values of its own. It reads the
 * viewport from the current GL context, which must already be set for the target.
 */
#include "scenedepthkey.h"

#include <epoxy/gl.h>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace SceneDepth {

void Begin(KZ::DepthKey& key, const KZ::Camera& camera, bool multisample, bool thumbnail) {
    key.Reset();
    key.Add(camera.GetProjectionMatrix());
    key.Add(camera.GetViewMatrix());
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    key.Add(viewport);
    key.Add(multisample);
    key.Add(thumbnail);
    key.Add(ConfigManager::GetIntVariable("skyboxID"));
}

bool MenusLeaveDepth(Core& core) {
    const MenuStateMachine* menus = core.GetMenuStateMachine();
    const MenuDisplay* display = menus ? menus->GetDisplay() : nullptr;
    if (!display) return true;
    const VirtualDisplay* own = core.GetVirtualDisplay();
    // The addresses are compared first, so own is dereferenced only when it equals the non-null
    // display.
    return display == own && own->GetMode() == VirtualDisplayLayout::k_desktop;
}

}  // namespace SceneDepth

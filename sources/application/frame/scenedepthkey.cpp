/*
 * Collects into a depth key the frame-wide state that a view's depth depends on. Begin has to come
 * first, because it resets the key and would wipe what AddMenus put in. The cover flag of AddMenus
 * fits the result of MenuCovers, which is true only with a menu machine, a display and an open
 * state; with the flag set, AddMenus dereferences the first two unchecked.
 */
#include "application/frame/scenedepthkey.h"

#include <epoxy/gl.h>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace SceneDepth {

void Begin(KZ::DepthKey& key, const KZ::Camera& camera, bool multisample, bool thumbnail) {
    key.Reset();
    key.Add(camera.GetProjectionMatrix());
    key.Add(camera.GetViewMatrix());
    GLint viewport[4] = {0, 0, 0, 0};
    // Read from GL, so the view's viewport must be set before this call.
    glGetIntegerv(GL_VIEWPORT, viewport);
    key.Add(viewport);
    key.Add(multisample);
    key.Add(thumbnail);
    key.Add(ConfigManager::GetIntVariable("skyboxID"));
}

bool MenusLeaveDepth(const SessionObjects& objects) {
    const MenuStateMachine* menus = objects.menuStateMachine;
    const MenuDisplay* display = menus ? menus->GetDisplay() : nullptr;
    if (!display) return true;
    const VirtualDisplay* own = objects.virtualDisplay;
    return display == own && own->GetMode() == VirtualDisplayLayout::k_desktop;
}

bool MenuCovers(const SessionObjects& objects, bool captureView) {
    const MenuStateMachine* menus = objects.menuStateMachine;
    const MenuState* state = menus ? menus->GetCurrentState() : nullptr;
    return !captureView && menus && menus->GetDisplay() && state && state->IsMenuOpen();
}

void AddMenus(KZ::DepthKey& key, const SessionObjects& objects, bool cover) {
    if (!MenusLeaveDepth(objects)) key.MarkUnknown();
    key.Add(cover);
    if (!cover) return;
    const MenuStateMachine& menus = *objects.menuStateMachine;
    menus.GetDisplay()->AddCoverState(key);
    // The bands of the open menu: the menu, the toolbar and the tool menu.
    for (int view = 0; view < 3; ++view) {
        const uint64_t picture = menus.GetViewPicture(view);
        // A visible view with picture 0 makes the whole key unknown; a hidden one just adds its 0.
        if (picture == 0 && menus.GetDisplay()->IsViewVisible(view)) return key.MarkUnknown();
        key.Add(picture);
    }
}

}  // namespace SceneDepth

#include "apps/qvistor/controlaim.h"

#include <cmath>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

namespace QvApp {

namespace {

struct Target {
    int view = -1;
    const KZ::GUIElement* element = nullptr;
};

// The toolbar's buttons carry their tool's name as argument.
const KZ::GUIElement* ToolButton(const KZ::GUIElement* list, const std::string& tool) {
    if (!list) return nullptr;
    for (size_t i = 0; i < list->GetChildCount(); ++i)
        if (const auto* button = dynamic_cast<const KZ::GUIButton*>(list->GetChild(i)); button && button->GetArgument() == tool)
            return button;
    return nullptr;
}

// The first element of that name that is shown (it and every element above it), and whether
// a hidden one was passed over: the control of a tab or panel part not shown is not there to
// be hit, and aiming at its place would click whatever is shown there instead.
struct Search {
    const KZ::GUIElement* shown = nullptr;
    bool hidden = false;
};

void Find(const KZ::GUIElement* element, const std::string& name, bool visible, Search& search) {
    if (!element || search.shown) return;
    visible = visible && element->IsVisible();
    if (element->GetName() == name) {
        if (visible) {
            search.shown = element;
            return;
        }
        search.hidden = true;
    }
    for (size_t i = 0; i < element->GetChildCount() && !search.shown; ++i) Find(element->GetChild(i), name, visible, search);
}

Target FindControl(const MenuStateMachine& menus, bool rightHand, const std::string& control, bool& hidden) {
    if (control.rfind("tool:", 0) == 0) return {1, ToolButton(menus.GetToolList(), control.substr(5))};
    const MenuState* top = menus.GetCurrentState();
    KZ::GUIElement* toolMenu = menus.GetToolMenu();
    // The tool menu holds both hands' panels: the hand's own first, where two tools share names.
    KZ::GUIElement* own = toolMenu ? toolMenu->FindElement(rightHand ? "UserContentRight" : "UserContentLeft") : nullptr;
    const std::pair<int, const KZ::GUIElement*> places[] = {{0, top ? top->GetRoot() : nullptr},
                                                             {2, own},
                                                             {2, toolMenu},
                                                             {3, menus.GetWristMenuRoot()},
                                                             {1, menus.GetToolList()}};
    Search search;
    for (const auto& [view, root] : places) {
        Find(root, control, true, search);
        if (search.shown) return {view, search.shown};
    }
    hidden = search.hidden;
    return {};
}

glm::mat4 TrackingToWorld(const KZ::VRWorldTransform* world) {
    const glm::mat4 toWorld =
        world ? glm::translate(glm::mat4(1.0f), world->GetOffset()) * world->GetWorldMatrix() : glm::mat4(1.0f);
    return toWorld * KZ::VR::k_trackingToWorld;
}

}  // namespace

OpenVR::ControllerScriptPlayer::AimResolver MakeControlAim(const MenuStateMachine& menus, const VirtualDisplay& display,
                                                           const KZ::VRWorldTransform* world) {
    return [&menus, &display, world](bool rightHand, const std::string& control, float position[3],
                                     float direction[3], std::string& why) {
        bool hidden = false;
        const Target target = FindControl(menus, rightHand, control, hidden);
        if (!target.element) {
            why = control.rfind("tool:", 0) == 0 ? "the toolbar has no button of that tool"
                  : hidden ? "it is hidden (on a tab or a part of its menu that is not shown)"
                           : "no menu shown holds a control of that name";
            return false;
        }
        if (!display.IsViewVisible(target.view)) {
            why = "its menu (view " + std::to_string(target.view) + ") is hidden";
            return false;
        }
        // The control's centre on its band: a piece of a cylinder about the view's y axis, x
        // along the arc (the view's aspect either side) and y along the height (1 either side).
        const VirtualDisplayLayout& layout = display.GetLayout();
        const KZ::GUIRect rect = target.element->GetRect();
        const float aspect = layout.GetViewAspect(target.view);
        const glm::vec2 band = layout.GetBandSize(target.view);
        const float theta = (rect.left + rect.right) * 0.5f / aspect * layout.GetBandAngle(target.view);
        const float height = (rect.top + rect.bottom) * 0.5f * band.y;
        const glm::mat4 frame = (target.view == 3 ? display.GetWristTransform() : display.GetDisplayTransform()) *
                                layout.GetViewTransform(target.view);
        const glm::vec3 onBand(frame * glm::vec4(band.x * std::sin(theta), height, -band.x * std::cos(theta), 1.0f));
        // From the band's axis, level with the control: from anywhere else another band (the
        // main view before the toolbar) can stand in the way, or the ray leave the cylinder
        // where the control is not.
        const glm::mat4 toTracking = glm::inverse(TrackingToWorld(world));
        const glm::vec3 hand(frame * glm::vec4(0.0f, height, 0.0f, 1.0f));
        const glm::vec3 moved(toTracking * glm::vec4(hand, 1.0f));
        for (int i = 0; i < 3; ++i) position[i] = moved[i];
        const glm::vec3 towards(toTracking * glm::vec4(onBand - hand, 0.0f));
        if (!(glm::length(towards) > 1e-6f)) {
            why = "the hand stands on the control";
            return false;
        }
        for (int i = 0; i < 3; ++i) direction[i] = towards[i];
        return true;
    };
}

}  // namespace QvApp

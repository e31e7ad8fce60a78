/*
 * Small helpers that menus share for setting text and colours, closing off a scroll list and
 * reading the trigger. Elements that a layout lacks are skipped, so callers can pass search
 * results straight in.
 */
#include "toolchain/components/narratortool/menucontrols.h"

#include <iterator>

#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"

namespace MenuControls {

void SetText(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

void SetColour(KZ::GUIElement* element, const char* variable) {
    if (element) element->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

void SetRedButton(KZ::GUIElement* root, const char* button, const char* background, bool enabled) {
    if (!root) return;
    KZ::GUIElement* b = root->FindElement(button);
    // The button may be missing while the background exists; each is handled on its own.
    if (b) b->SetActive(enabled);
    SetColour(b, enabled ? "RedSolid" : "InactiveLightGray");
    SetColour(root->FindElement(background), enabled ? "RedButton" : "TransparentGray");
}

void FinishList(KZ::GUIScrollWindow& scroll, float nextTop, KZ::EventManager* events, bool rightHand) {
    scroll.SetInternalLength(nextTop - 30.0f);
    scroll.SetItemLength(75.0f);
    // Without an event manager the list is only sized, and registering is left to the caller.
    if (events) scroll.RegisterEvents(*events, rightHand ? MenuMask::k_rightTool : MenuMask::k_leftTool);
}

bool TriggerPressed(const KZ::VR::IControllerPtr& controller) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    if (!hand) return false;
    const std::list<int>& states = hand->GetButtonStates();
    // Stepping past the end of the list would be undefined, so a controller that reports too few
    // buttons counts as not pressed.
    if (states.size() <= size_t(KZ::VR::ButtonTrigger)) return false;
    // Only the second bit counts: states 2 and 3 give true, 1 gives false.
    return (*std::next(states.begin(), KZ::VR::ButtonTrigger) & 2) != 0;
}

}  // namespace MenuControls

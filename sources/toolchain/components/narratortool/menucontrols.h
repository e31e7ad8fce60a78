#pragma once
// Small panel operations the recording tools' menus share: label texts, theme colours, the red
// record and stop buttons with their backgrounds, the end of a list rebuild and the held
// trigger of a controller.
#include <string>

#include "rendering/kzvr/kzvrcontroller.h"

namespace KZ {
class EventManager;
class GUIElement;
class GUIScrollWindow;
}  // namespace KZ

namespace MenuControls {

void SetText(KZ::GUIElement* element, const std::string& text);
// A colour variable of the GUI loader on the element's render proxy.
void SetColour(KZ::GUIElement* element, const char* variable);
// The button reacts to the pointer as `enabled`: red ("RedSolid" on "RedButton") when enabled,
// grey ("InactiveLightGray" on "TransparentGray") otherwise.
void SetRedButton(KZ::GUIElement* root, const char* button, const char* background, bool enabled);
// The list's content length (the last row's top less 30 points) and row length, and its
// receivers registered under the hand's mask.
void FinishList(KZ::GUIScrollWindow& scroll, float nextTop, KZ::EventManager* events, bool rightHand);
// Whether the controller reports its trigger pressed; false for none.
bool TriggerPressed(const KZ::VR::IControllerPtr& controller);

}  // namespace MenuControls

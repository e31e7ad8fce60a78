#pragma once
// The aim step of a controller script: where a hand must point to hit a named control of the
// menus as they stand when the step is replayed.
#include "platform/controllerscript.h"

class MenuStateMachine;
class VirtualDisplay;
namespace KZ {
class VRWorldTransform;
}

namespace QvApp {

// CONTROL is "tool:NAME" for the toolbar's button of tool NAME, or the name of a shown element
// of the menu on top (view 0), the tool menu (2: the hand's own panel first), the wrist band
// (3) or the toolbar (1). The hand moves onto the axis of the control's band, level with it,
// and points at its centre.
OpenVR::ControllerScriptPlayer::AimResolver MakeControlAim(const MenuStateMachine& menus, const VirtualDisplay& display,
                                                           const KZ::VRWorldTransform* world);

}  // namespace QvApp

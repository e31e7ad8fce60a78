#pragma once
// The record a menu control sends, the ids of the menus and the masks that keep the menus'
// events apart.
#include <cstdint>
#include <string>

#include "rendering/kzgui/kzguievents.h"

// action, argument, checked, value, second value, in progress, controller (0 the right hand).
using MenuEvent = KZ::BasicEvents::GUIAction;

// Which menu a state shows; it travels to the other users of a room in the low byte of the
// shared menu state.
enum MenuStateId : uint8_t {
    k_menuNone = 0,
    k_menuMain = 1,
    k_menuConfiguration = 2,
    k_menuVolumeAction = 3,
    k_menuColorSwitch = 4,
    k_menuTransferFunction = 5,
    k_menuHelp = 6,
};

// Bits of the 8-bit event masks: who sends (a tree registered with the bit) and who listens.
namespace MenuMask {
constexpr uint8_t k_state = 1;       // the tree of the state on top
constexpr uint8_t k_toolbar = 2;     // the toolbar and its tool list
constexpr uint8_t k_toolMenu = 4;    // the tool menu panel
constexpr uint8_t k_rightTool = 8;   // the right-hand tool's own menu
constexpr uint8_t k_leftTool = 16;   // the left-hand tool's own menu
constexpr uint8_t k_wrist = 32;      // the wrist menu
constexpr uint8_t k_allStates = 255;                  // what every menu state receives
constexpr uint8_t k_machine = k_toolbar | k_toolMenu;  // what the machine receives
}  // namespace MenuMask

// The event's argument read as a whole decimal number (optional sign, nothing else). Other
// text, or a number out of range, is logged with the action and gives false; `value` is then
// left alone.
bool ParseMenuArgument(const MenuEvent& event, int32_t& value);

#pragma once
// What the menu state machine uses of the session around it, filled by the core: the input
// and event managers, and the multiplayer client with the shared world state. Every function
// may be empty (no session: nothing is shared).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

class InputManager;
namespace KZ {
class EventManager;
}

struct MenuMachineServices {
    InputManager* input = nullptr;
    KZ::EventManager* events = nullptr;

    // The client's state (2 connected, 3 recording, 4 paused; 0 without a client) and user id.
    std::function<int32_t()> clientState;
    std::function<int32_t()> userId;
    // The shared world state: the presenter's menu (user in the high byte, menu id in the low
    // one) and the menus-open mask (one bit per user slot).
    std::function<uint16_t()> sharedMenuState;
    std::function<uint32_t()> sharedMenusOpen;
    std::function<void(uint16_t)> updateNarrationMenuState;
    std::function<void(uint32_t mask, bool open)> updateAreMenusOpen;
    std::function<void(const glm::mat4&)> updateNarrationMenuTransform;
};

// The tool chains as the machine sees them: the toolbar's tool buttons select a hand's tool.
class MenuToolchain {
public:
    virtual ~MenuToolchain() = default;
    virtual void SelectTool(bool rightHand, const std::string& toolName) = 0;
};

#pragma once
// What the menu state machine uses of the session around it, filled by the core: the input
// and event managers, and the multiplayer client with the shared world state. Every function
// may be empty (no session: nothing is shared).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

class InputManager;
namespace KZ {
class EventManager;
class GUIElement;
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

    // What the mirror of another user's menu reads: the shared menu transform, each slot's
    // hand transforms (room space from world-state version 24 on) and radial menus, the
    // presenter's tool names (null for none), the occupied slots, whether a narration plays;
    // where the presenter's laser lines go. Values come from peers: the machine checks them.
    std::function<glm::mat4()> sharedMenuTransform;
    std::function<glm::mat4(int slot, bool right)> handTransform;
    std::function<uint32_t(bool right)> radialOpenMask;
    std::function<uint8_t(int slot, bool right)> radialSelection;
    std::function<const std::string*(int slot, bool right)> toolName;
    std::function<int32_t()> worldVersion;
    std::function<uint32_t()> clientSlots;
    std::function<bool()> narrationPlaying;
    // Room space to world space and back (the user's world transform); identity when empty.
    std::function<glm::vec3(const glm::vec3&, bool inverse)> roomPoint;
    std::function<glm::mat4(const glm::mat4&, bool inverse)> roomMatrix;
    // Whether tools (the laser lines) are drawn now: not while a video is captured, unless
    // "RenderToolsForScreenshot" says so.
    std::function<bool()> drawTools;
    std::function<void(const glm::vec3& from, const glm::vec3& to)> addLaserLine;
};

// A tool's own menu as the machine sees it: the tree it builds, the receivers of its events
// (one disabled flag for both) and which other menus it listens to.
class MenuToolHandler {
public:
    virtual ~MenuToolHandler() = default;
    // A new tree of the tool's menu; the caller owns it.
    virtual std::unique_ptr<KZ::GUIElement> LoadMenu() = 0;
    // Adds (or re-masks) the menu-event and tool-command receivers.
    virtual void RegisterReceivers(KZ::EventManager& events, uint8_t mask) = 0;
    virtual void SetDisabled(bool disabled) = 0;
    virtual bool ListensToWristMenu() const { return false; }
    virtual bool ListensToStateMenus() const { return false; }
    // The tool's menu and state start over for a new project.
    virtual void Reset() {}
};

// The texture, display name and description of a tool, from the tool list.
struct MenuToolIcon {
    std::string icon;
    std::string displayName;
    std::string description;
};

// The tool chains as the machine sees them: the tools offered, their icons, the tool each
// hand holds, and the tools' menus.
class MenuToolchain {
public:
    virtual ~MenuToolchain() = default;
    // The tools offered to the local user, in the tool list's order.
    virtual const std::vector<std::string>& GetUserToolNames() const = 0;
    // False for a tool the list does not have.
    virtual bool GetToolIcon(const std::string& toolName, MenuToolIcon& icon) const = 0;
    // Rebuilt on request: the display names of the offered tools that cannot be used now.
    virtual std::vector<std::string> RebuildDisabledToolList() = 0;
    // The hand's active tool; empty for none.
    virtual const std::string& GetToolName(bool rightHand) const = 0;
    // Makes the tool the hand's; false (and nothing changes) for a tool the list lacks.
    virtual bool SetTool(bool rightHand, const std::string& toolName) = 0;
    // The hand's menu handler of that tool; null for none.
    virtual MenuToolHandler* GetMenuHandler(bool rightHand, const std::string& toolName) = 0;
};

#pragma once
// One state of the menu state machine: a menu (or none) that is on top of the stack while the
// user is in it. States are made, paused, resumed and ended by their machine only. A state
// owns the GUI tree of its menu; only the top state is live, the ones below are paused.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguielement.h"
#include "menustates/menuevent.h"

class ConfigSettings;
class InputManager;
class MenuStateMachine;
namespace VoiceCmd {
class VoiceCommandManager;
}
namespace KZ {
class Camera;
}

// Derives virtually from the receivers' shared base: a state that also receives menu events
// shares one disabled flag with its receiver, so pausing the state silences it.
class MenuState : public virtual KZ::EventReceiverBase {
public:
    MenuState(MenuStateMachine* machine, uint8_t menuId) : m_machine(machine), m_menuId(menuId) {}
    virtual ~MenuState() = default;
    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;

    // Loads the tree, looks up its elements and fills the handlers.
    virtual void Init() {}
    // Once the machine has registered the tree that Init built (a state may push another
    // on top of itself here).
    virtual void AfterStart() {}
    // Once, when the state leaves the stack.
    virtual void OnExit() {}
    // Every frame, on the top state only.
    virtual void Update(float seconds, const KZ::Camera* camera) {}
    // Silences the tree, the state's events and its key bindings; the tree stays drawn.
    virtual void Pause();
    virtual void Resume();
    virtual void PreDrawGUI() {}
    virtual void DrawGUI(const KZ::Camera* camera) {}
    virtual void NonGUIDraw(const KZ::Camera* camera) {}
    virtual bool IsRootState() const { return false; }
    // The menu button was pressed while the state is on top.
    virtual void OnMenuButton() {}
    // A menu is shown to the user.
    virtual bool IsMenuOpen() const { return false; }
    uint8_t GetMenuId() const { return m_menuId; }

    KZ::GUIElement* GetRoot() const { return m_root.get(); }
    // The address under which the state's menu-event receiver is registered; none without one.
    virtual const void* GetMenuReceiver() const { return nullptr; }

protected:
    MenuStateMachine* GetMachine() const { return m_machine; }
    // The settings of the machine's engine (the process's default ones without a machine).
    ConfigSettings& Settings() const;
    KZ::EventManager* GetEventManager() const;
    InputManager* GetInputManager() const;

    std::unique_ptr<KZ::GUIElement> m_root;

private:
    MenuStateMachine* m_machine;
    uint8_t m_menuId;
};

// A state that receives menu events (mask 255) and runs the handler named by the action.
class MenuEventState : public MenuState, public KZ::EventReceiver<MenuEvent> {
public:
    using Handler = std::function<void(const MenuEvent&)>;
    using MenuState::MenuState;
    // The machine's manager (the receiver base has the same name for the one it joined).
    using MenuState::GetEventManager;

    void EventReceiver_OnEvent(const MenuEvent& event) override;
    const void* GetMenuReceiver() const override { return static_cast<const KZ::EventReceiver<MenuEvent>*>(this); }
    // Joins the machine's menu-event channel with mask 255 (once, however often called).
    void RegisterMenuEvents();
    // A second handler for a name replaces the first.
    void AddEvent(const std::string& action, Handler handler) { m_events[action] = std::move(handler); }
    bool HasEvent(const std::string& action) const { return m_events.count(action) != 0; }
    // Logs once each action of `root` (the layout `layout` this state loaded) that none of this
    // state's events handles and `elsewhere` does not name (actions the layout sends to other
    // receivers, or places on purpose with no handler); returns them. Call it once the events
    // the layout needs are added.
    std::vector<std::string> CheckActions(const KZ::GUIElement* root, const std::string& layout,
                                          const std::vector<std::string_view>& elsewhere = {}) const;

protected:
    std::map<std::string, Handler> m_events;
};

// The state the session starts in, and returns to when its projects close: no menu is open;
// the menu button opens the project list unless the machine runs as a demo.
class StartupMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 0;
    StartupMenuState(MenuStateMachine* machine, int variant) : MenuState(machine, k_menuId), m_variant(variant) {}
    int GetVariant() const { return m_variant; }
    void OnMenuButton() override;

private:
    int m_variant;
};

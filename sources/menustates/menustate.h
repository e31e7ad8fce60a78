#pragma once
// One state of the menu state machine: a menu (or none) that is on top of the stack while the
// user is in it. States are made, paused, resumed and ended by their machine only.
#include <cstdint>

class MenuStateMachine;
namespace VoiceCmd {
class VoiceCommandManager;
}

class MenuState {
public:
    MenuState(MenuStateMachine* machine, uint8_t menuId) : m_machine(machine), m_menuId(menuId) {}
    virtual ~MenuState() = default;
    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;

    virtual void Init() {}
    virtual void OnExit() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual bool IsMenuOpen() const { return false; }
    uint8_t GetMenuId() const { return m_menuId; }

protected:
    MenuStateMachine* GetMachine() const { return m_machine; }

private:
    MenuStateMachine* m_machine;
    uint8_t m_menuId;
};

// The state the session starts in, and returns to when its projects close: no menu is open.
class StartupMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 0;
    StartupMenuState(MenuStateMachine* machine, int variant) : MenuState(machine, k_menuId), m_variant(variant) {}
    int GetVariant() const { return m_variant; }

private:
    int m_variant;
};

// The project chooser of the library: the menu the user reaches from the start-up state
// before a project is open. So far it offers the library's projects as a list of names
// (its panel comes with the virtual display). While it is in the stack the recogniser
// listens for its words (rule 1, "MainMenuFilter").
class MainMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 1;
    static constexpr int k_voiceRule = 1;
    // `voice` may be null (no voice commands in this run).
    MainMenuState(MenuStateMachine* machine, int variant, VoiceCmd::VoiceCommandManager* voice = nullptr)
        : MenuState(machine, k_menuId), m_variant(variant), m_voice(voice) {}
    void Init() override;
    void OnExit() override;
    bool IsMenuOpen() const override { return true; }
    int GetVariant() const { return m_variant; }
    // The list is built again from the library the next time the menu is shown.
    bool IsListDirty() const { return m_listDirty; }
    void SetListDirty(bool dirty) { m_listDirty = dirty; }

private:
    int m_variant;
    bool m_listDirty = false;
    VoiceCmd::VoiceCommandManager* m_voice;
    bool m_voicePushed = false;
};

// The help menu: the tutorials and a button that closes it.
class HelpMenuState : public MenuState {
public:
    static constexpr uint8_t k_menuId = 6;
    HelpMenuState(MenuStateMachine* machine, int variant) : MenuState(machine, k_menuId), m_variant(variant) {}
    bool IsMenuOpen() const override { return true; }
    int GetVariant() const { return m_variant; }

private:
    int m_variant;
};

#pragma once
// The stack of menu states: the top one is the menu the user is in. Frame thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "menustates/menustate.h"

class MenuStateMachine {
public:
    MenuStateMachine() = default;
    ~MenuStateMachine();
    MenuStateMachine(const MenuStateMachine&) = delete;
    MenuStateMachine& operator=(const MenuStateMachine&) = delete;

    // Pauses the top state, then starts the new one on top of it.
    template <class State, class... Args>
    State* PushState(Args&&... args) {
        auto state = std::make_unique<State>(this, std::forward<Args>(args)...);
        State* pushed = state.get();
        if (!m_states.empty()) m_states.back()->Pause();
        m_states.push_back(std::move(state));
        pushed->Init();
        SyncMenuStateToMultiplayer();
        return pushed;
    }
    // Tells the session which menu is on top and whether it is open; the session's side is
    // installed by the core (a machine without it shares nothing).
    using MenuStateSync = std::function<void(uint8_t menuId, bool open)>;
    void SetMenuStateSync(MenuStateSync sync) { m_sync = std::move(sync); }
    void SyncMenuStateToMultiplayer();
    // Ends the top state (deleted at the next update, so a handler of it may pop it) and
    // resumes the one below. The root state is never popped.
    void PopState();
    // Ends and deletes every state at once; nothing is resumed.
    void ClearStates();
    // Deletes the states popped since the last update.
    void Update(float seconds);

    MenuState* GetCurrentState() const { return m_states.empty() ? nullptr : m_states.back().get(); }
    bool IsAtRootState() const { return m_states.size() == 1; }
    bool IsMenuOpen() const { return !m_states.empty() && m_states.back()->IsMenuOpen(); }
    size_t GetStateCount() const { return m_states.size(); }
    bool HasThreeStates() const { return m_states.size() == 3; }
    // The menu another user (or a replayed narrator) has open, shown on their behalf; 0 none.
    void ShowRemoteMenuState(uint16_t menuState) { m_remoteMenuState = menuState; }
    uint16_t GetRemoteMenuState() const { return m_remoteMenuState; }

private:
    std::vector<std::unique_ptr<MenuState>> m_states;
    std::vector<std::unique_ptr<MenuState>> m_deleteList;
    uint16_t m_remoteMenuState = 0;
    MenuStateSync m_sync;
};

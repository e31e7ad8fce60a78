#include "menustates/menustatemachine.h"

MenuStateMachine::~MenuStateMachine() { ClearStates(); }

void MenuStateMachine::PopState() {
    if (m_states.size() < 2) return;
    m_states.back()->OnExit();
    m_deleteList.push_back(std::move(m_states.back()));
    m_states.pop_back();
    m_states.back()->Resume();
    SyncMenuStateToMultiplayer();
}

void MenuStateMachine::SyncMenuStateToMultiplayer() {
    const MenuState* top = GetCurrentState();
    if (!m_sync || !top) return;
    m_sync(top->GetMenuId(), top->IsMenuOpen());
}

void MenuStateMachine::ClearStates() {
    while (!m_states.empty()) {
        m_states.back()->OnExit();
        m_states.pop_back();
    }
}

void MenuStateMachine::Update(float) {
    while (!m_deleteList.empty()) m_deleteList.pop_back();
}

/*
 * Links a menu state to its machine and runs menu events by action name. A state reaches the event
 * manager, input manager and settings through its machine, and each getter also copes with a state
 * that has none. Pause and Resume mirror each other: both switch the receiver flag, the tree's
 * registration and the key bindings, so a change to one needs its counterpart in the other.
 */
#include "menustates/menustate.h"

#include <algorithm>

#include "configsettings/configmanager.h"
#include "inputmanager/inputmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectmenuservices.h"

KZ::EventManager* MenuState::GetEventManager() const { return m_machine ? m_machine->GetEventManager() : nullptr; }

InputManager* MenuState::GetInputManager() const { return m_machine ? m_machine->GetInputManager() : nullptr; }

void MenuState::Pause() {
    SetEventsDisabled(true);
    if (m_root) m_root->UnregisterEvents();
    if (InputManager* input = GetInputManager()) input->SetOwnerBindingsEnabled(this, false);
}

void MenuState::Resume() {
    SetEventsDisabled(false);
    // The same mask as in MenuStateMachine::StartState, so the listeners that heard the tree
    // before the pause hear it again.
    if (KZ::EventManager* events = GetEventManager(); m_root && events) m_root->RegisterEvents(*events, MenuMask::k_state);
    if (InputManager* input = GetInputManager()) input->SetOwnerBindingsEnabled(this, true);
}

void MenuEventState::RegisterMenuEvents() {
    if (KZ::EventManager* events = GetEventManager()) events->AddReceiver<MenuEvent>(this, MenuMask::k_allStates);
}

void MenuEventState::EventReceiver_OnEvent(const MenuEvent& event) {
    const auto found = m_events.find(event.action);
    if (found != m_events.end()) {
        // The handler may pop this very state. The machine keeps a popped state until its next
        // Update ends, so m_events and the running handler outlive the call.
        found->second(event);
        return;
    }
    Print(LogWarning, "Unknown event: %s", event.action.c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

std::vector<std::string> MenuEventState::CheckActions(const KZ::GUIElement* root, const std::string& layout,
                                                     const std::vector<std::string_view>& elsewhere) const {
    return ReportUnknownActions(root, layout, [&](std::string_view action) {
        return m_events.count(std::string(action)) != 0 ||
               std::find(elsewhere.begin(), elsewhere.end(), action) != elsewhere.end();
    });
}

void StartupMenuState::OnMenuButton() {
    if (Settings().GetBoolVariable("demoMode")) return;
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    // The list is placed in front of the user again.
    if (const auto& reset = machine->Services().Of<ProjectMenuServices>().resetDisplayPosition) reset();
    machine->PushState<MainMenuState>(m_variant);
}

ConfigSettings& MenuState::Settings() const {
    return m_machine ? m_machine->GetSettings() : ConfigManager::Default();
}

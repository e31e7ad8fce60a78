#include "menustates/idlemenustate.h"

#include "menustates/menustatemachine.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

void IdleMenuState::Init() {
    if (!m_voice || m_pushed) return;
    m_voice->PushGrammarRule(k_voiceRule);
    m_pushed = true;
}

void IdleMenuState::OnExit() {
    // The project's wrist menu goes with it; tools that need a project are greyed again.
    if (MenuStateMachine* machine = GetMachine()) {
        machine->BuildWristMenu(0, false);
        machine->RequestToolListRefresh(true);
    }
    if (!m_voice || !m_pushed) return;
    m_voice->PopGrammarRule();
    m_pushed = false;
}

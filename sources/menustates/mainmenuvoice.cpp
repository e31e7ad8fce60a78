// The main menu's voice rule: pushed once when the menu starts, popped once when it ends, so
// the rule below it (the start-up state's) is what the recogniser listens for again.
#include "menustates/menustate.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

void MainMenuState::Init() {
    m_listDirty = true;
    if (!m_voice || m_voicePushed) return;
    m_voice->PushGrammarRule(k_voiceRule);
    m_voicePushed = true;
}

void MainMenuState::OnExit() {
    if (!m_voice || !m_voicePushed) return;
    m_voice->PopGrammarRule();
    m_voicePushed = false;
}

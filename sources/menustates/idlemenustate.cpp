#include "menustates/idlemenustate.h"

#include "sphinxvoicecontroller/voicecommandmanager.h"

void IdleMenuState::Init() {
    if (!m_voice || m_pushed) return;
    m_voice->PushGrammarRule(k_voiceRule);
    m_pushed = true;
}

void IdleMenuState::OnExit() {
    if (!m_voice || !m_pushed) return;
    m_voice->PopGrammarRule();
    m_pushed = false;
}

#include "sphinxvoicecontroller/voicecommandmanager.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzeventmanager.h"

namespace VoiceCmd {

VoiceCommandManager::VoiceCommandManager() {
    SetCommandRegex(0, "(transform|slicer|skeleton|tracing|counting|camera)");
    SetCommandRegex(1,
                    "(show|hide) (computed tomography|confocal|light sheet|magnetic resonance imaging|two photon|electron "
                    "microscopy|other|CT|CM|LLS|MRI|2P|EM)");
    SetCommandRegex(2, "(red|green|blue)");
}

void VoiceCommandManager::PopGrammarRule() {
    if (m_ruleStack.size() > 1) m_ruleStack.pop_back();
}

void VoiceCommandManager::ResetGrammarRules() { m_ruleStack.resize(1); }

void VoiceCommandManager::SetCommandRegex(int type, const std::string& pattern) {
    try {
        m_commandRegex[type] = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        Print(LogError, "Voice command type %d: expression \"%s\" refused (%s)", type, pattern.c_str(), error.what());
    }
}

bool VoiceCommandManager::UpdateGrammarRule(int ruleId) {
    m_lastRule = m_grammarRules.BuildRule(ruleId);
    // Installing the rule needs a recogniser, which this build does not have.
    return false;
}

std::vector<VoiceCommandEvent> VoiceCommandManager::MatchPhrase(const std::string& phrase) const {
    std::vector<VoiceCommandEvent> events;
    for (const auto& [type, expression] : m_commandRegex) {
        std::smatch match;
        if (!std::regex_match(phrase, match, expression)) continue;
        VoiceCommandEvent event;
        event.type = type;
        for (const auto& group : match) event.matches.push_back(group.str());
        events.push_back(std::move(event));
    }
    return events;
}

void VoiceCommandManager::DispatchPhrase(const std::string& phrase, KZ::EventManager& events) const {
    for (const VoiceCommandEvent& event : MatchPhrase(phrase)) events.SendEvent(event, 0xFF);
}

}  // namespace VoiceCmd

#pragma once
// The application's voice commands: the grammar-rule registry, the stack of grammar rules the
// menus push and pop, one regular expression per command type, and the matching of a
// recognised phrase into voice-command events. This build has no speech recogniser: rules are
// built but not installed, and phrases come in through DispatchPhrase. Frame thread only.
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sphinxvoicecontroller/grammarruleregistry.h"
#include "sphinxvoicecontroller/voicecommandevent.h"

namespace KZ {
class EventManager;
}

namespace VoiceCmd {

class VoiceCommandManager {
public:
    VoiceCommandManager();

    // Would start the recogniser; there is none in this build.
    void Init() {}
    void Update(float dt, KZ::EventManager* events) {}

    void PushGrammarRule(int ruleId) { m_ruleStack.push_back(ruleId); }
    void PopGrammarRule();
    void ResetGrammarRules();
    int GetCurrentGrammarRule() const { return m_ruleStack.back(); }

    // An invalid expression is refused with a log line and the earlier one kept.
    void SetCommandRegex(int type, const std::string& pattern);
    // Builds the rule from its live contributions; false while no recogniser can take it.
    bool UpdateGrammarRule(int ruleId);
    std::shared_ptr<GrammarRule> GetLastBuiltRule() const { return m_lastRule; }
    GrammarRuleRegistry* GetGrammarRules() { return &m_grammarRules; }

    // The events a phrase raises: one per command type whose expression matches the whole
    // phrase, in ascending type order.
    std::vector<VoiceCommandEvent> MatchPhrase(const std::string& phrase) const;
    // Sends those events to every voice-command receiver (mask 0xFF).
    void DispatchPhrase(const std::string& phrase, KZ::EventManager& events) const;

private:
    std::map<int, std::regex> m_commandRegex;
    std::vector<int> m_ruleStack{0};
    GrammarRuleRegistry m_grammarRules;
    std::shared_ptr<GrammarRule> m_lastRule;
};

}  // namespace VoiceCmd

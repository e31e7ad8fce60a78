#pragma once
// The contributions to each grammar rule. Contributors own their expressions and edit them
// in place; the registry only watches them and drops those whose owners are gone.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sphinxvoicecontroller/grammarrule.h"

namespace VoiceCmd {

class GrammarRuleRegistry {
public:
    GrammarRuleRegistry();
    // An expired contribution is ignored.
    void AddListener(int ruleId, std::weak_ptr<RuleExpression> contribution);
    // The live contributions of a rule as alternatives, named after the rule.
    std::shared_ptr<GrammarRule> BuildRule(int ruleId);
    // The rules that have had contributions, ascending.
    std::vector<int> GetRuleIds() const;

private:
    std::map<int, std::vector<std::weak_ptr<RuleExpression>>> m_listeners;
    std::map<int, std::string> m_ruleNames;
};

}  // namespace VoiceCmd

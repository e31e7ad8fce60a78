/*
 * Collects expressions under rule numbers and joins the living ones, on request, into one named
 * rule of alternatives. The registry holds them weakly: contributors must keep their own shared
 * pointers, and expired entries are removed when that rule is next built.
 */
#include "sphinxvoicecontroller/grammarruleregistry.h"

#include <algorithm>

namespace VoiceCmd {

GrammarRuleRegistry::GrammarRuleRegistry()
    : m_ruleNames{{0, "DefaultCommands"}, {1, "MainMenuFilter"}, {2, "DenseVoxelViewer"}} {}

void GrammarRuleRegistry::AddListener(int ruleId, std::weak_ptr<RuleExpression> contribution) {
    if (contribution.expired()) return;
    m_listeners[ruleId].push_back(std::move(contribution));
}

std::vector<int> GrammarRuleRegistry::GetRuleIds() const {
    std::vector<int> ids;
    for (const auto& [id, listeners] : m_listeners) ids.push_back(id);
    return ids;
}

std::shared_ptr<GrammarRule> GrammarRuleRegistry::BuildRule(int ruleId) {
    // Asking for an unknown number creates an empty entry, which GetRuleIds then lists too.
    auto& listeners = m_listeners[ruleId];
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](const auto& c) { return c.expired(); }),
                    listeners.end());
    auto expression = std::make_shared<RuleExpression>(RuleExpression::Alternatives, false);
    for (const auto& listener : listeners)
        if (auto contribution = listener.lock()) expression->AddNode(contribution);
    const auto name = m_ruleNames.find(ruleId);
    // A number without a listed name gives a rule with an empty name.
    return std::make_shared<GrammarRule>(name != m_ruleNames.end() ? name->second : std::string(), expression);
}

}  // namespace VoiceCmd

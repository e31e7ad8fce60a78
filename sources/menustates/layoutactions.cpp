/*
 * Walks a loaded element tree depth first, gathers the distinct actions of its input elements,
 * then logs and returns those that the caller's predicate refuses.
 */
#include "menustates/layoutactions.h"

#include <algorithm>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"

namespace {

void CollectActions(const KZ::GUIElement& element, std::vector<std::string>& actions) {
    if (const auto* input = dynamic_cast<const KZ::GUIInputElement*>(&element)) {
        const std::string& action = input->GetAction();
        // The linear search keeps first-seen order: a, b, a gives a, b.
        if (!action.empty() && std::find(actions.begin(), actions.end(), action) == actions.end())
            actions.push_back(action);
    }
    // The same vector goes down the recursion, so repeats are caught across branches too.
    for (size_t i = 0; i < element.GetChildCount(); ++i) CollectActions(*element.GetChild(i), actions);
}

}  // namespace

std::vector<std::string> LayoutActions(const KZ::GUIElement& root) {
    std::vector<std::string> actions;
    CollectActions(root, actions);
    return actions;
}

std::vector<std::string> ReportUnknownActions(const KZ::GUIElement* root, const std::string& layout,
                                              const std::function<bool(std::string_view)>& known) {
    std::vector<std::string> unknown;
    if (!root) return unknown;
    for (std::string& action : LayoutActions(*root)) {
        if (known(action)) continue;
        Print(LogWarning, "Layout %s names the action '%s', which its menu does not handle", layout.c_str(), action.c_str());
        // The move comes after the warning, which still reads the string.
        unknown.push_back(std::move(action));
    }
    return unknown;
}

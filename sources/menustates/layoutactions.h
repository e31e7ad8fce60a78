#pragma once
// The actions a loaded layout names, checked against the handlers that will hear them: a
// misspelt action in a layout would otherwise do nothing, silently. Checked once per load, so
// that the log says which layout names which unknown action before anyone presses it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KZ {
class GUIElement;
}

// The actions of the tree's input elements, each once, in tree order; empty actions are left out.
std::vector<std::string> LayoutActions(const KZ::GUIElement& root);

// The actions of `root` that `known` refuses, each logged once as a warning naming the layout
// and the action. No tree (a layout that failed to load, already logged) checks nothing.
std::vector<std::string> ReportUnknownActions(const KZ::GUIElement* root, const std::string& layout,
                                              const std::function<bool(std::string_view)>& known);

// The same against one or more action tables (actiontable.h): known to any of them is known.
template <class... Tables>
std::vector<std::string> CheckLayoutActions(const KZ::GUIElement* root, const std::string& layout, const Tables&... tables) {
    return ReportUnknownActions(root, layout, [&](std::string_view name) { return (tables.Knows(name) || ...); });
}

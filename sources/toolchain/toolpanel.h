#pragma once
// What the tools' own panels share: tabs (the shown one's header in the background colour
// without its underline, its title marked, its page shown and active; the others faint, and
// their pages hidden and deaf to the pointer), and setting a named box or text.
#include <string>

namespace KZ {
class GUIElement;
}

namespace ToolPanel {

struct Tabs {
    const char* const* buttons;
    const char* const* contents;
    const char* const* labels;
    const char* const* titles;
    int count;
};

void ShowTab(KZ::GUIElement* root, const Tabs& tabs, int tab);
void SetChecked(KZ::GUIElement* root, const std::string& name, bool checked);
void SetText(KZ::GUIElement* label, const std::string& text);
void SetColour(KZ::GUIElement* element, const char* variable);

}  // namespace ToolPanel

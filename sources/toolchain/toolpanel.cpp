/*
 * Small helpers that update named elements of a tool panel. Each tolerates a missing element or
 * one of another type by doing nothing, so a layout may lack some parts. Switching tabs builds on
 * the text and colour helpers.
 */
#include "toolchain/toolpanel.h"

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"

namespace ToolPanel {

void SetChecked(KZ::GUIElement* root, const std::string& name, bool checked) {
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(root ? root->FindElement(name) : nullptr)) box->SetChecked(checked);
}

void SetText(KZ::GUIElement* label, const std::string& text) {
    if (auto* l = dynamic_cast<KZ::GUILabel*>(label)) l->m_text = text;
}

void SetColour(KZ::GUIElement* element, const char* variable) {
    if (element) element->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

// Every tab is set on each call, so no earlier choice needs remembering. An index outside the
// range, such as -1, matches no tab and hides all pages.
void ShowTab(KZ::GUIElement* root, const Tabs& tabs, int tab) {
    if (!root) return;
    for (int i = 0; i < tabs.count; ++i) {
        const bool shown = i == tab;
        KZ::GUIElement* header = root->FindElement(tabs.buttons[i]);
        SetColour(header, shown ? "Background" : "FaintBackground");
        // The line is looked up under its own header because the tabs share the name "ActiveLine".
        if (KZ::GUIElement* line = header ? header->FindElement("ActiveLine") : nullptr) line->SetVisible(!shown);
        if (KZ::GUIElement* content = root->FindElement(tabs.contents[i])) {
            content->SetVisible(shown);
            content->SetActive(shown);
        }
        SetText(root->FindElement(tabs.labels[i]),
                shown ? std::string("<b><c#e89c38ff>") + tabs.titles[i] + "</c></b>" : std::string(tabs.titles[i]));
    }
}

}  // namespace ToolPanel

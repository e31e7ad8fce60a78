#pragma once
// Small writers of the configuration menu's controls; each leaves a missing or mistyped
// element alone (a layout without the control shows nothing of it).
#include <cstdio>
#include <string>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"

namespace ConfigControls {

inline void SetText(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

inline std::string Format(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, static_cast<double>(value));
    return text;
}

inline void SetChecked(KZ::GUIElement* element, bool checked) {
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(element)) box->SetChecked(checked);
}

inline void SetSlider(KZ::GUIElement* element, float value) {
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(element)) slider->SetValue(value);
}

inline void SetColorVariable(KZ::GUIElement* element, const char* variable) {
    if (element) element->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

}  // namespace ConfigControls

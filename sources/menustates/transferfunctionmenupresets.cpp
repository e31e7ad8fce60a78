// The preset panel of the transfer-function menu: pages of six buttons in byte order of the
// names, applying, saving into, restoring and clearing the applied preset.
#include <algorithm>

#include "volume/renderschemes/transferfunction.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenustate.h"

// The argument is the preset's name, set in AddPresetButton. LoadPreset comes first because the
// anchors and the upload read the function's stops; ShowPresetOptions goes by m_currentPresetName
// and so needs the new name.
void TransferFunctionMenuState::OnApplyPreset(const MenuEvent& event) {
    LoadPreset(event.argument, false);
    m_currentPresetName = event.argument;
    RebuildColorAnchors();
    UploadTransferFunction(true);
    ShowPresetMenu(false);
    ShowPresetOptions(true);
}

// The applied name stays, so a save after this goes to the same preset.
void TransferFunctionMenuState::OnApplyDefaultPreset(const MenuEvent&) {
    LoadPreset(m_currentPresetName, true);
    RebuildColorAnchors();
    UploadTransferFunction(true);
}

// With no name the preset options disappear, and with no colour stops UploadTransferFunction fills
// the colour table with white.
void TransferFunctionMenuState::OnClearPreset(const MenuEvent&) {
    m_currentPresetName.clear();
    m_transferFunction->SetStops({}, {});
    RebuildColorAnchors();
    UploadTransferFunction(true);
    ShowPresetOptions(true);
}

void TransferFunctionMenuState::OnPreviousPresetPage(const MenuEvent&) {
    if (m_presetPage < 1) return;
    ShowPresetPage(--m_presetPage);
}

void TransferFunctionMenuState::OnNextPresetPage(const MenuEvent&) {
    // Counted at each press, since SavePreset may have added a name and with it a page.
    const size_t count = m_presets ? m_presets->GetCount() : 0;
    if (m_presetPage >= TransferFunctionPresets::LastPage(count)) return;
    ShowPresetPage(++m_presetPage);
}

// Replaces colour and opacity stops together but redraws nothing: callers follow with
// RebuildColorAnchors and UploadTransferFunction.
void TransferFunctionMenuState::LoadPreset(const std::string& name, bool fromDefaults) {
    if (!m_transferFunction || !m_presets) return;
    TransferFunctionPresets::Stops stops = fromDefaults ? m_presets->GetDefault(name) : m_presets->Get(name);
    m_transferFunction->SetStops(std::move(stops.colors), std::move(stops.opacity));
}

bool TransferFunctionMenuState::SavePreset(const std::string& name) {
    if (!m_transferFunction || !m_presets) return false;
    // An unchanged count after the save means an existing name was overwritten, which needs no new
    // buttons.
    const size_t before = m_presets->GetCount();
    if (!m_presets->Save(name, m_transferFunction->ColorStops(), m_transferFunction->AlphaStops())) return false;
    // A new name may land on the page shown.
    if (m_presets->GetCount() != before) ShowPresetPage(m_presetPage);
    return true;
}

// Rebuilds the window's buttons from scratch; the old ones go through TakeOut and live until the
// next Update. It does not set m_presetPage, which is the caller's to keep.
void TransferFunctionMenuState::ShowPresetPage(int page) {
    KZ::GUIElement* window = Find("PresetWindow");
    if (!window || !m_presets) return;
    while (window->GetChildCount() > 0) TakeOut(window->GetChild(0));
    const std::vector<std::string> names = m_presets->GetNames();
    const size_t first = static_cast<size_t>(std::max(page, 0)) * TransferFunctionPresets::k_presetsPerPage;
    // With 8 names, page 1 covers 6 up to 8 and shows two buttons at 0 and 0.17; a page past the
    // end has `first` at or above `last` and stays empty.
    const size_t last = std::min(names.size(), first + TransferFunctionPresets::k_presetsPerPage);
    for (size_t i = first; i < last; ++i) AddPresetButton(names[i], 0.17f * static_cast<float>(i - first));
    if (KZ::EventManager* events = GetEventManager()) window->RegisterEvents(*events, MenuMask::k_state);
    const KZ::GUIElement* panel = Find("TransferFunctionPresetMenu");
    // A rebuild can happen while the panel is hidden, and its new buttons must not take input
    // then.
    SetChildrenActive(window, panel && panel->m_visible);
}

void TransferFunctionMenuState::AddPresetButton(const std::string& name, float top) {
    KZ::GUIElement* window = Find("PresetWindow");
    if (!m_presetButtonTemplate || !window) return;
    std::unique_ptr<KZ::GUIElement> copy = m_presetButtonTemplate->Clone();
    // The button may be the template's root or a child of it; in the second case the rest of the
    // copy is dropped.
    std::unique_ptr<KZ::GUIElement> button = copy->GetName() == "Button" ? std::move(copy) : copy->RemoveChildByName("Button");
    if (!button) {
        Print(LogError, "PresetMenuButtonTemplate.xml has no element \"Button\"");
        return;
    }
    button->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Abs, top);
    button->SetName(name);
    if (auto* input = dynamic_cast<KZ::GUIInputElement*>(button.get())) {
        // Pressing the button sends this action with the name as argument, which OnApplyPreset
        // loads.
        input->SetAction("applyPreset");
        input->SetArgument(name);
    }
    if (auto* label = button->Find<KZ::GUILabel>("ButtonLabel")) label->m_text = name;
    // The window owns the button from here on; only the returned pointer may be used.
    KZ::GUIElement* added = window->AddChild(std::move(button));
    if (KZ::EventManager* events = GetEventManager(); added && events) added->RegisterEvents(*events, MenuMask::k_state);
}

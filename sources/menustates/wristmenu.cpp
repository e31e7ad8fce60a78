/*
 * Turns wrist-menu events into calls on the session's services and keeps the check boxes in step
 * with the render. An incoming event goes through the action table to ToggleChannel or
 * ToggleSelection, which read a number from its argument, call the matching service and then send
 * an event of their own under the wrist mask. Each service is tested before it is called, since it
 * may be empty.
 */
#include "menustates/wristmenu.h"

#include <string>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"

namespace {

const char* const k_boxNames[WristMenu::k_maxChannels] = {"Checkbox0", "Checkbox1", "Checkbox2", "Checkbox3"};

}  // namespace

void WristMenu::SetBox(int k, bool checked) {
    if (!m_root || k < 0 || k >= k_maxChannels) return;
    if (auto* box = m_root->Find<KZ::GUICheckBox>(k_boxNames[k])) box->SetChecked(checked);
}

void WristMenu::UpdateChannelCheckboxes() {
    if (!m_root || Attached() || !Services().channelCount) return;
    const int count = Services().channelCount();
    // Channels past the fourth have no box: a project with 6 channels colours boxes 0 to 3 only.
    for (int i = 0; i < count && i < k_maxChannels; ++i) {
        KZ::GUIElement* box = m_root->FindElement(k_boxNames[i]);
        if (!box || !Services().channelColor) continue;
        // The colour goes in as given, with an alpha of 255 as the menus always set it.
        box->m_renderProxy.SetColor(glm::vec4(Services().channelColor(i), 255.0f));
    }
}

void WristMenu::SetChannelChecked(int k, bool uncheck) {
    if (Attached() || k < 0 || k >= k_maxChannels) {
        Print(LogWarning, "Wrist menu: no check box for channel %d", k);
        return;
    }
    if (uncheck && Services().setSliderValue) Services().setSliderValue(k, 3.0f);
    SetBox(k, !uncheck);
}

const WristMenu::MenuTable& WristMenu::Actions() {
    static const MenuTable s_table{
        {"ToggleChn", &WristMenu::ToggleChannel},
        {"ToggleSelection", &WristMenu::ToggleSelection},
    };
    return s_table;
}

bool WristMenu::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void WristMenu::EventReceiver_OnEvent(const MenuEvent& event) { Actions().Dispatch(*this, event); }

void WristMenu::ToggleChannel(const MenuEvent& event) {
    int32_t k = 0;
    // Text that is no number, or a channel the render does not keep, changes nothing.
    if (!ParseMenuArgument(event, k)) return;
    if (k < 0 || k >= k_maxChannels) {
        Print(LogWarning, "Menu event %s: channel %d is outside 0-3", event.action.c_str(), k);
        return;
    }
    // A mirroring event only copies a state already set elsewhere, so it must return before the
    // render is switched again. The exact float comparison works as long as senders use k_mirror
    // itself.
    if (event.value == k_mirror) {
        SetBox(k, event.checked);
        return;
    }
    if (!m_root) return;
    // Saved before the intensity is switched off, while the slider still holds the channel's "on"
    // value.
    if (!event.checked && Services().saveSliderValue) Services().saveSliderValue(k);
    // When the render refuses the switch, no key frame is recorded again and no event goes out.
    if (!Services().toggleIntensity || !Services().toggleIntensity(k, event.checked)) return;
    Print(LogInfo, "Wrist menu: channel %d %s", k, event.checked ? "on" : "off");
    if (Services().rerecordKeyFrame) Services().rerecordKeyFrame();
    MenuEvent out;
    out.action = "checkbox_channel_select";
    out.argument = event.argument;
    out.checked = event.checked;
    // Starts at the off value, so a checked channel still sends a defined number, -19, when there
    // is no sliderValue service.
    float slider = k_channelOff;
    if (event.checked && Services().sliderValue) Services().sliderValue(k, slider);
    out.value = event.checked ? slider : k_channelOff;
    out.value2 = k_mirror;
    out.inProgress = false;
    out.pointer = event.pointer;
    if (m_events) m_events->SendEvent(out, MenuMask::k_wrist);
}

void WristMenu::ToggleSelection(const MenuEvent& event) {
    int32_t s = 0;
    if (!ParseMenuArgument(event, s)) return;
    if (s < 0 || s > 2) {
        Print(LogWarning, "Menu event %s: selection %d is not 0, 1 or 2", event.action.c_str(), s);
        return;
    }
    // Without an attached project there is nothing to choose between, so no event is sent either.
    if (!Attached() || !Services().selectProject) return;
    Services().selectProject(s);
    MenuEvent out;
    out.action = "wrist_selection_action";
    out.argument = event.argument;
    out.value = 0.0f;
    out.inProgress = true;
    out.pointer = event.pointer;
    if (m_events) m_events->SendEvent(out, MenuMask::k_wrist);
}

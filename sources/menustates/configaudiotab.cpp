// The Audio tab of the configuration menu: the capture and output devices (listed off the
// frame thread), the microphone's level meter, the test tone and spatial audio.
#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/configmenucontrols.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"

using namespace ConfigControls;

// Fills no rows itself: it asks the lister for the device names and restarts the poll timer, so
// the lists appear with the first PollAudio that reaches k_audioPollSeconds. SetupTab has already
// set both dirty flags, which makes that poll rebuild both lists.
void ConfigMenuState::BuildAudioTab() {
    const ConfigAudioServices& audio = Services().audio;
    // The lister is made on the first visit to the tab and kept, so coming back reuses it.
    if (!m_lister) m_lister = std::make_unique<AudioDeviceLister>(audio.listInputs, audio.listOutputs);
    m_lister->Request();
    m_audioPollTimer = 0.0f;
    SetChecked(Find("check_useSpatialAudio"), Settings().GetBoolVariable("useSpatialAudio"));
    // The argument is the full device name that RebuildAudioList gave the row, not its shortened
    // caption. A missing or failing setter returns before the setting is written, so the stored
    // default stays as it was.
    AddEvent("select_audio_input", [this](const MenuEvent& event) {
        const auto& set = Services().audio.setInput;
        if (!set || !set(event.argument)) {
            Print(LogWarning, "The microphone \"%s\" could not be opened; the one in use stays", event.argument.c_str());
            return;
        }
        // Marks the list instead of rebuilding it here, since the press comes from one of its
        // rows; the next poll moves the highlight.
        m_inputListDirty = true;
        Settings().SetStringVariable("defaultAudioInput", event.argument);
        Settings().SaveConfig();
    });
    AddEvent("select_audio_output", [this](const MenuEvent& event) {
        const auto& set = Services().audio.setOutput;
        if (!set || !set(event.argument)) {
            Print(LogWarning, "The output \"%s\" could not be opened; the one in use stays", event.argument.c_str());
            return;
        }
        m_outputListDirty = true;
        Settings().SetStringVariable("defaultAudioOutput", event.argument);
        Settings().SaveConfig();
    });
    AddEvent("button_audioOutputTest", [this](const MenuEvent&) {
        if (const auto& tone = Services().audio.queueTone) tone();
    });
    AddEvent("useSpatialAudio", [this](const MenuEvent& event) {
        Settings().SetBoolVariable("useSpatialAudio", event.checked);
        Settings().SaveConfig();
        if (const auto& set = Services().audio.setSpatialAudio) set(event.checked);
    });
}

// Adds up frame times and does its work once per k_audioPollSeconds. The timer restarts from zero,
// so one long frame leads to a single poll, not several.
void ConfigMenuState::PollAudio(float seconds) {
    m_audioPollTimer += seconds;
    if (m_audioPollTimer < k_audioPollSeconds) return;
    m_audioPollTimer = 0.0f;
    // The lists are those of the last listing finished; the next is asked for now.
    if (m_lister) {
        m_lister->TakeIfNewer(m_listGeneration, m_deviceLists);
        m_lister->Request();
    }
    const ConfigAudioServices& audio = Services().audio;
    // Compares with the count and name stored by the last rebuild. With no currentInput function
    // the name test is skipped and the count alone decides.
    const bool inputChanged = static_cast<int>(m_deviceLists.inputs.size()) != m_inputDeviceCount ||
                              (audio.currentInput && audio.currentInput() != m_inputDeviceName);
    if (m_inputListDirty || inputChanged) RebuildAudioList(true);
    m_inputListDirty = false;
    const bool outputChanged = static_cast<int>(m_deviceLists.outputs.size()) != m_outputDeviceCount ||
                               (audio.currentOutput && audio.currentOutput() != m_outputDeviceName);
    if (m_outputListDirty || outputChanged) RebuildAudioList(false);
    m_outputListDirty = false;
    UpdateInputLevelMeter();
}

// Replaces the rows of one list with clones of its template, one per device, and records the count
// and current name that PollAudio compares with. Both are recorded before the container is looked
// up, so a layout without the container is not tried again at each poll.
void ConfigMenuState::RebuildAudioList(bool input) {
    KZ::GUIElement* layout = GetTabLayout(k_audio);
    if (m_currentTab != k_audio || !layout || !m_root) return;
    const ConfigAudioServices& audio = Services().audio;
    const auto& currentOf = input ? audio.currentInput : audio.currentOutput;
    const std::string current = currentOf ? currentOf() : std::string();
    const std::vector<std::string>& names = input ? m_deviceLists.inputs : m_deviceLists.outputs;
    (input ? m_inputDeviceCount : m_outputDeviceCount) = static_cast<int>(names.size());
    (input ? m_inputDeviceName : m_outputDeviceName) = current;
    // The list is in the menu while the tab is shown.
    KZ::GUIElement* container = m_root->FindElement(input ? "audio_input_list_container" : "audio_output_list_container");
    const KZ::GUIElement* itemTemplate = input ? m_inputItemTemplate.get() : m_outputItemTemplate.get();
    if (!container) return;
    ++m_buildCount;
    // The old rows stop receiving events now, because they may outlive this call in the machine's
    // delete queue.
    container->ForEachChild([](KZ::GUIElement& row) { row.UnregisterEvents(); });
    // A handler of a row may be running (a selection): the rows go at the machine's next update.
    MenuStateMachine* machine = GetMachine();
    while (container->GetChildCount() > 0) {
        std::unique_ptr<KZ::GUIElement> row = container->RemoveChild(container->GetChild(0));
        if (machine) machine->DeleteLater(std::move(row));
    }
    KZ::EventManager* events = GetEventManager();
    // Without a template the loop does not run and the list stays empty.
    for (size_t i = 0; itemTemplate && i < names.size(); ++i) {
        const std::string& name = names[i];
        std::unique_ptr<KZ::GUIElement> row = itemTemplate->Clone();
        row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, static_cast<float>(i) * 80.0f);
        KZ::GUIElement* button = row->FindElement("item_root");
        SetText(row->FindElement("item_name"), input ? ConfigRules::InputCaption(name) : ConfigRules::OutputCaption(name));
        // The button carries the untouched name, which select_audio_input or select_audio_output
        // hands to the device setter.
        if (auto* control = dynamic_cast<KZ::GUIInputElement*>(button)) control->SetArgument(name);
        if (button && name == current) SetColorVariable(button, "Accent");
        // Renamed only after the lookups by the template's name are done; the device name tells
        // the rows' buttons apart.
        if (button) button->SetName("item_root_" + name);
        KZ::GUIElement* added = container->AddChild(std::move(row));
        // Goes through the pointer AddChild returned, as `row` was moved from.
        if (events) added->RegisterEvents(*events, MenuMask::k_state);
    }
    if (auto* scroll = dynamic_cast<KZ::GUIScrollWindow*>(container)) {
        scroll->SetInternalLength(static_cast<float>(names.size()) * 90.0f);
        scroll->SetItemLength(90.0f);
    }
}

void ConfigMenuState::UpdateInputLevelMeter() {
    const auto& amplitude = Services().audio.captureAmplitude;
    // Without a capture service the amplitude is 0, which MeterBars raises to 1, so the bars rest
    // at about 5 percent.
    const std::array<float, 5> bars = ConfigRules::MeterBars(amplitude ? amplitude() : 0);
    static const char* const k_bars[] = {"input1", "input2", "input3", "input4", "input5"};
    for (size_t i = 0; i < bars.size(); ++i)
        if (KZ::GUIElement* bar = Find(k_bars[i])) bar->SetLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Rel, bars[i]);
}

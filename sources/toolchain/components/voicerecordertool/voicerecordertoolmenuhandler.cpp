/*
 * Loads the menu and a row template from layout documents, routes named menu events through one
 * action table, and at each update sets buttons and label from the recorder's state. The file list
 * is rebuilt when m_listDirty is set, which LoadMenu, a stop from this menu or the recorder's flag
 * for this hand can do. The menu tree belongs to whoever called LoadMenu; m_root merely points
 * into it and is null while no menu is loaded.
 */
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"

#include "audio/audiorecorder.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/layoutactions.h"
#include "toolchain/components/narratortool/menucontrols.h"

namespace {

constexpr const char* k_idle = "<b><c#FFFFFF88>IDLE</c></b>";
constexpr const char* k_recording = "<b><c#FFFFFF88>RECORDING</c></b>";

}  // namespace

// Without a toolchain the base gets an empty description and the left hand. The row template is
// loaded once here and cloned for each recording, so changes made to it in this constructor show
// in every row.
VoiceRecorderToolMenuHandler::VoiceRecorderToolMenuHandler(Toolchain* toolchain, VoiceRecorderToolServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)),
      m_template(KZ::GUILoader::GetInstance().LoadDOC("NarratorToolButtonTemplate.xml")) {
    CheckLayoutActions(m_template.get(), "NarratorToolButtonTemplate.xml", Actions());
    // The rows are files, not folders.
    if (m_template) {
        m_template->RemoveChildByName("ButtonIconOpen");
        m_template->RemoveChildByName("ButtonIconClosed");
    }
}

VoiceRecorderToolMenuHandler::~VoiceRecorderToolMenuHandler() = default;

std::unique_ptr<KZ::GUIElement> VoiceRecorderToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("VoiceRecorderToolMenu.xml");
    // The raw pointer is taken before ownership leaves with the return value. A load that gives
    // null leaves m_root null too, and the list is then not built.
    m_root = root.get();
    CheckLayoutActions(m_root, "VoiceRecorderToolMenu.xml", Actions());
    // A newly loaded layout has none of the recordings yet, so the next Update must fill it even
    // if no file was added.
    m_listDirty = true;
    return root;
}

void VoiceRecorderToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The tree is owned elsewhere, so the pointer is dropped rather than kept past its use.
    // Enabling again does not bring it back; LoadMenu does.
    if (disabled) m_root = nullptr;
}

// One table, built at first use and shared by both hands, serves dispatch, KnowsAction and the
// layout checks, so a new action needs an entry here and nowhere else. WithRecorder adapts
// handlers that take a recorder reference to the table's signature.
const VoiceRecorderToolMenuHandler::MenuTable& VoiceRecorderToolMenuHandler::Actions() {
    using H = VoiceRecorderToolMenuHandler;
    using E = MenuEvent;
    // Both act on the recorder, and do nothing without one.
    static const MenuTable s_table{
        {"recording_capture", &H::WithRecorder<&H::OnCapture>},
        {"recording_stop", &H::WithRecorder<&H::OnStop>},
        // The rows (the narrator's template) list the recorded files; a click on one selects
        // nothing here.
        {"selected_recording", [](H&, const E&) {}},
    };
    return s_table;
}

bool VoiceRecorderToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void VoiceRecorderToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    // The base handler sees each event first; the table then looks at the same event.
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void VoiceRecorderToolMenuHandler::OnCapture(AudioRecorder& recorder, const MenuEvent&) {
    // A click while recording is ignored, so the running recording is not started over.
    if (recorder.GetRecordingState() == 0) recorder.StartRecording();
}

void VoiceRecorderToolMenuHandler::OnStop(AudioRecorder& recorder, const MenuEvent&) {
    const int state = recorder.GetRecordingState();
    if (state == 0) {
        QVASSERT(false, "Cannot stop recording in current state.");
    } else if (state == 1) {
        recorder.StopRecording();
        // This hand is marked twice, here and through the recorder's pair, yet the next Update
        // merges both marks into a single rebuild.
        m_listDirty = true;
        recorder.SetAreMenusDirty({true, true});
    }
}

void VoiceRecorderToolMenuHandler::Update(float) {
    AudioRecorder* recorder = m_services.recorder ? m_services.recorder() : nullptr;
    const int state = recorder ? recorder->GetRecordingState() : 0;
    switch (state) {
        case 0:
            SetStopButtonEnabled(false);
            SetCaptureButtonEnabled(true);
            SetStateDescription(k_idle);
            break;
        case 1:
            SetStopButtonEnabled(true);
            SetCaptureButtonEnabled(false);
            SetStateDescription(k_recording);
            break;
        default:
            Print(LogError, "Unhandled state in VoiceRecorderToolMenuHandler::Update()");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            break;
    }
    if (recorder) {
        // The pair is copied, this hand's half is cleared in the copy and the whole pair is
        // written back, so the other hand's mark survives until its own handler reads it. For the
        // right hand {true, true} becomes {false, true}.
        auto dirty = recorder->GetAreMenusDirty();
        bool& own = IsRight() ? dirty.first : dirty.second;
        if (own) {
            own = false;
            m_listDirty = true;
            recorder->SetAreMenusDirty(dirty);
        }
    }
    if (m_listDirty) {
        RebuildRecordingList();
        // Cleared even when the rebuild returned early for want of a menu; LoadMenu sets it again.
        m_listDirty = false;
    }
}

// Throws away all rows and makes them anew from the recorder's names. Without a recorder the loop
// runs over an empty vector, so the list ends up empty rather than stale.
void VoiceRecorderToolMenuHandler::RebuildRecordingList() {
    AudioRecorder* recorder = m_services.recorder ? m_services.recorder() : nullptr;
    auto* scroll = m_root ? m_root->Find<KZ::GUIScrollWindow>("recordings_scrollwindow") : nullptr;
    if (!scroll || !m_template) return;
    // The old rows leave event handling before they are deleted, while they still exist.
    scroll->UnregisterEvents();
    scroll->DeleteChildren();
    float y = 0.0f;
    for (const std::string& name : recorder ? recorder->GetRecordingNames() : std::vector<std::string>()) {
        std::unique_ptr<KZ::GUIElement> row = m_template->Clone();
        row->ClearLayoutConstraints();
        row->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
        row->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, y);
        row->AddLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Abs, 0.0f);
        row->AddLayoutConstraint(KZ::GUIAnchor::Bottom, KZ::GUIUnit::Abs, 0.15f);
        MenuControls::SetText(row->FindElement("ButtonLabel"), name);
        scroll->AddChild(std::move(row));
        // The running top offset: rows start at 0, 85 and 170 points, and after three files y is
        // 255, the list's full height that FinishList receives.
        y += k_rowPoints;
    }
    MenuControls::FinishList(*scroll, y, m_services.events ? m_services.events() : nullptr, IsRight());
}

void VoiceRecorderToolMenuHandler::SetCaptureButtonEnabled(bool e) {
    MenuControls::SetRedButton(m_root, "recording_capture_button", "capture_background", e);
}
void VoiceRecorderToolMenuHandler::SetStopButtonEnabled(bool e) {
    MenuControls::SetRedButton(m_root, "recording_stop_button", "recording_stop_background", e);
}
void VoiceRecorderToolMenuHandler::SetStateDescription(const char* label) {
    if (m_root) MenuControls::SetText(m_root->FindElement("state_description"), label);
}

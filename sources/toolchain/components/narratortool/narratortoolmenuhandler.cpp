/*
 * Drives the tool's menu panel: a list of narration folders, narrations and presentations, and the
 * buttons that act on them. Panel events reach the handler through two static tables that map
 * action names to code, which then acts on the player or changes the selection, folder or filter.
 * Whatever alters the list only sets m_listDirty, and Update rebuilds the rows as its last step.
 * Update also sets the buttons from the player's state each frame and counts the held delete.
 * LoadMenu supplies the tree that m_root points into, and SetDisabled drops that pointer.
 */
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "configsettings/configsettings.h"
#include "datalibraries/narrationlibrary.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/layoutactions.h"
#include "narration/narrationplayer.h"
#include "toolchain/components/narratortool/menucontrols.h"
#include "toolchain/components/narratortool/narratortoollogic.h"

namespace fs = std::filesystem;
using MenuControls::SetColour;
using MenuControls::SetText;
using MenuControls::TriggerPressed;

namespace {

constexpr const char* k_menuLayout = "NarratorToolMenu.xml";
constexpr const char* k_itemLayout = "NarratorToolButtonTemplate.xml";
constexpr const char* k_scrollWindow = "recordings_scrollwindow";
// Top of the folder browsing: OnPreviousFolder goes no higher, and the list's header shows this
// name as "Narrations".
constexpr const char* k_rootFolder = "narration";

// Update picks these by literal index, 0 for Idle up to 4 for RecordingStopped, so the order must
// stay in step with its switch.
constexpr const char* k_labels[] = {"<b><c#FFFFFF88>IDLE</c></b>", "<b><c#FFFFFF88>RECORDING</c></b>",
                                    "<b><c#FFFFFF88>PLAYING</c></b>", "<b><c#FFFFFF88>PAUSED</c></b>",
                                    "<b><c#FFFFFF88>CONFIRM</c></b>"};

// The lambda takes unsigned char because std::tolower is undefined for the negative values a
// signed char gives for bytes above 127. It works byte by byte, so in the default C locale only A
// to Z change.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Compares text and doesn't ask the disk. Case is ignored, and generic_string turns Windows
// separators into slashes, so "Narration/Intro" equals "narration/intro". A trailing slash still
// makes two paths differ.
bool SameFolder(const fs::path& a, const fs::path& b) { return Lower(a.generic_string()) == Lower(b.generic_string()); }

// One decimal: 1.0 gives "1.0x", 0.26 gives "0.3x".
std::string Volume(float volume) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", static_cast<double>(volume));
    return text;
}

glm::vec4 Colour(const char* variable) { return KZ::GUILoader::GetInstance().GetColorVariable(variable); }

void SetEnabled(KZ::GUIElement* element, bool enabled) {
    if (element) element->SetActive(enabled);
}

// Removes a direct child of that name, and only when there is none descends into each child whose
// subtree holds it. The recursion takes elements out of the child and not out of parent, so the
// loop's index and count stay valid. The removed element is destroyed on return.
void RemoveChildNamed(KZ::GUIElement& parent, const char* name) {
    std::unique_ptr<KZ::GUIElement> removed = parent.RemoveChildByName(name);
    if (!removed)
        for (size_t i = 0; i < parent.GetChildCount(); ++i)
            if (parent.GetChild(i)->FindElement(name)) RemoveChildNamed(*parent.GetChild(i), name);
}

}  // namespace

// Without a toolchain the handler gets an empty description and counts as the left hand. The row
// template is loaded once here and cloned for each header and row; if it is null,
// RebuildRecordingList leaves the list untouched.
NarratorToolMenuHandler::NarratorToolMenuHandler(Toolchain* toolchain, NarratorToolServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)),
      m_template(KZ::GUILoader::GetInstance().LoadDOC(k_itemLayout)) {
    CheckLayoutActions(m_template.get(), k_itemLayout, Actions(), Commands());
}

NarratorToolMenuHandler::~NarratorToolMenuHandler() = default;

// The caller owns the returned tree, and m_root only borrows it until SetDisabled(true) clears the
// pointer. A null tree is handed back before the volume and the list are set up.
std::unique_ptr<KZ::GUIElement> NarratorToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_menuLayout);
    m_root = root.get();
    CheckLayoutActions(m_root, k_menuLayout, Actions(), Commands());
    if (!m_root) return root;
    if (auto* box = m_root->Find<KZ::GUICheckBox>("filter_opened_projects_checkbox")) box->SetChecked(m_filterByProjects);
    // A stored volume that is negative or not finite falls back to 1.0, so NaN reaches neither the
    // gain nor the slider. Zero is kept as a valid setting.
    float volume = Settings().GetFloatVariable("narratorVolume");
    if (!std::isfinite(volume) || volume < 0.0f) volume = 1.0f;
    if (m_services.setUserGain) m_services.setUserGain(0, volume);
    SetVolumeControls(volume);
    // A fresh tree needs its rows, and an earlier request may have been used up while m_root was
    // null, so the list is asked for again.
    m_listDirty = true;
    return root;
}

void NarratorToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The machine drops the tree once the tool leaves the hand.
    if (disabled) m_root = nullptr;
}

// Only shows the value. Applying the gain and storing the setting is left to the callers that
// change it.
void NarratorToolMenuHandler::SetVolumeControls(float volume) {
    if (!m_root) return;
    if (auto* slider = m_root->Find<KZ::GUISlider>("volume_slider")) slider->SetValue(volume);
    SetText(m_root->FindElement("volume_value"), Volume(volume));
}

const NarratorToolMenuHandler::CommandTable& NarratorToolMenuHandler::Commands() {
    // Built on first use and shared by the handlers of both hands, so the entries take the handler
    // as an argument instead of capturing one.
    static const CommandTable s_table{
        {"recording_delete_current", [](NarratorToolMenuHandler& h, const ToolCommandEvent& e) {
             // The press only arms the delete; UpdateHeldDelete then counts the hold frame by
             // frame. The pointer is kept so that the controller that pressed is the one watched,
             // and a release by the other one doesn't cancel the hold.
             h.m_deleteArmed = true;
             h.m_deleteController = e.pointer;
         }},
    };
    return s_table;
}

const NarratorToolMenuHandler::MenuTable& NarratorToolMenuHandler::Actions() {
    using H = NarratorToolMenuHandler;
    using E = MenuEvent;
    // Besides the layouts' actions this holds the names RebuildRecordingList gives its rows, such
    // as "selected_recording", so renaming one means changing both places.
    static const MenuTable s_table{
        {"recording_pause_play", &H::OnPausePlay},
        {"play_all", &H::OnPlayAll},
        {"recording_capture", &H::OnCapture},
        {"recording_stop", [](H& h, const E&) { h.OnStop(h.m_services.PlayerState()); }},
        {"trim_remaining", &H::OnTrimRemaining},
        {"redub_audio", &H::OnRedub},
        {"restore_state", &H::OnRestoreState},
        {"record_video", &H::OnRecordVideo},
        // The button's release: a hold that ends early deletes nothing.
        {"recording_delete_current", [](H& h, const E& e) { if (e.pointer == h.m_deleteController) h.ResetDeleteProgress(); }},
        {"selected_recording", [](H& h, const E& e) { h.Select(e.argument, false); }},
        {"selected_presentation", [](H& h, const E& e) {
             h.Select(e.argument, true);
             if (h.m_services.checkProjects) h.m_services.checkProjects(e.argument);
         }},
        {"recording_deleted", [](H& h, const E&) { h.m_listDirty = true; }},
        {"narration_rootfolder", [](H& h, const E&) {
             // Folding only flips the flag; the rows and the open or closed icon change with the
             // rebuild.
             h.m_narrationsExpanded = !h.m_narrationsExpanded;
             h.m_listDirty = true;
         }},
        {"narration_subfolder", &H::OnSubfolder},
        {"previous_dir", &H::OnPreviousFolder},
        {"presentation_folder", [](H& h, const E&) {
             h.m_presentationsExpanded = !h.m_presentationsExpanded;
             h.m_listDirty = true;
         }},
        {"filter_opened_projects", &H::OnFilterOpenedProjects},
        {"change_volume", &H::OnChangeVolume},
    };
    return s_table;
}

bool NarratorToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name) || Commands().Knows(name); }

// Commands and menu events arrive through separate overloads, each with its own table. In both,
// the base class handles the event before the table does.
void NarratorToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Commands().Dispatch(*this, event);
}

NarrationPlayer* NarratorToolMenuHandler::Player() const { return m_services.player ? m_services.player() : nullptr; }

// Tests neither the player's state nor the multiplayer room: OnCapture calls it only from Idle,
// and Update disables the capture button for connected or paused clients.
void NarratorToolMenuHandler::StartRecording() {
    NarrationPlayer* player = m_services.player ? m_services.player() : nullptr;
    if (player) player->RecordWithCountdown(NarratorToolLogic::RecordingName(m_services));
}

// Works on the state the caller read beforehand, so the choice of case doesn't shift when the
// player changes state during the stop. RecordingStopped falls to the default and does nothing, as
// the take then waits for the prompt.
void NarratorToolMenuHandler::OnStop(int state) {
    NarrationPlayer* player = m_services.player ? m_services.player() : nullptr;
    if (!player) return;
    switch (state) {
        case NarrationPlayer::Idle: QVASSERT(false, "Cannot stop recording while idle."); break;
        case NarrationPlayer::Recording:
            // Read before StopRecording, while the take is still the player's current one, so that
            // the new narration is the selected entry when the list is rebuilt.
            m_selectedName = player->GetCurrentRecordingName();
            player->StopRecording();
            m_listDirty = true;
            break;
        case NarrationPlayer::Playing:
            player->StopPlaying();
            if (PresentationPlaying() && m_services.stopPresentation) m_services.stopPresentation();
            if (m_services.capturing && m_services.capturing() && m_services.endCapture) m_services.endCapture();
            break;
        case NarrationPlayer::Paused:
            player->StopPlaying();
            if (PresentationPlaying() && m_services.stopPresentation) m_services.stopPresentation();
            break;
        default: break;
    }
}

void NarratorToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

void NarratorToolMenuHandler::OnPausePlay(const MenuEvent&) {
    NarrationPlayer* player = Player();
    const int state = m_services.PlayerState();
    if (!player) return;
    // One button with three meanings: Idle starts the selection, Playing pauses, Paused resumes.
    // The selection counts only in Idle; in the remaining states, or idle with nothing selected,
    // the press has no effect.
    if (state == NarrationPlayer::Idle && !m_selectedName.empty()) {
        if (m_presentationSelected) {
            if (m_services.playPresentation) m_services.playPresentation(m_selectedName, 0);
        } else {
            player->Play(m_selectedName);
        }
    } else if (state == NarrationPlayer::Playing) {
        player->PausePlaying();
    } else if (state == NarrationPlayer::Paused) {
        player->ResumePlaying();
    }
}

void NarratorToolMenuHandler::OnPlayAll(const MenuEvent&) {
    NarrationPlayer* player = Player();
    // A narration has to be selected, but the run starts with the player's first name and not with
    // the selected one.
    if (!player || m_selectedName.empty() || m_presentationSelected) return;
    const std::vector<std::string> names = player->GetRecordingNames();
    // Nothing in the library to play: the flag would outlive the run it was meant for.
    if (names.empty()) return;
    // Raised before Play, so the flag is already up when the first narration starts.
    player->SetIsPlayingAll(true);
    player->Play(names.front());
}

void NarratorToolMenuHandler::OnCapture(const MenuEvent&) {
    const int state = m_services.PlayerState();
    // A press while the prompt waits in RecordingStopped is ignored quietly. Recording, Playing
    // and Paused assert, since Update keeps the button disabled in them.
    if (state == NarrationPlayer::Idle)
        StartRecording();
    else if (state != NarrationPlayer::RecordingStopped)
        QVASSERT(false, "Cannot start recording in current state.");
}

void NarratorToolMenuHandler::OnTrimRemaining(const MenuEvent&) {
    NarrationPlayer* player = Player();
    if (player && !m_presentationSelected) player->TrimRemaining();
}

void NarratorToolMenuHandler::OnRedub(const MenuEvent&) {
    NarrationPlayer* player = Player();
    if (!player || m_selectedName.empty() || m_presentationSelected) return;
    // The flag goes up only after Play has succeeded, so a narration that fails to start leaves no
    // redub pending for the next one.
    if (player->Play(m_selectedName)) player->SetIsRedubbingAudio(true);
}

void NarratorToolMenuHandler::OnRestoreState(const MenuEvent&) {
    NarrationPlayer* player = Player();
    if (player && !m_selectedName.empty() && !m_presentationSelected) player->RestoreState(m_selectedName);
}

void NarratorToolMenuHandler::OnRecordVideo(const MenuEvent&) {
    NarrationPlayer* player = Player();
    if (!player || m_selectedName.empty()) return;
    // A presentation is started and recorded through the services. A narration is recorded by the
    // player itself, and only if Play succeeded.
    if (m_presentationSelected) {
        if (m_services.playPresentation) m_services.playPresentation(m_selectedName, 0);
        if (m_services.recordPresentationVideo) m_services.recordPresentationVideo();
    } else if (player->Play(m_selectedName)) {
        player->RecordVideo();
    }
}

void NarratorToolMenuHandler::Select(const std::string& name, bool presentation) {
    m_selectedName = name;
    m_presentationSelected = presentation;
    // The highlight is painted while the rows are built, so a new selection needs a rebuild even
    // though the entries stay the same.
    m_listDirty = true;
}

void NarratorToolMenuHandler::OnSubfolder(const MenuEvent& event) {
    // Only folders of the library can be listed.
    if (!NarrationLibrary::IsLibraryPath(event.argument)) {
        Print(LogWarning, "Narrator menu: \"%s\" is not a narration folder", event.argument.c_str());
        return;
    }
    m_currentFolder = fs::path(event.argument);
    if (KZ::GUIElement* back = m_root ? m_root->FindElement("BackButton") : nullptr) back->SetVisible(true);
    // Back to the top, since the offset belonged to the previous folder's rows and the new list
    // may be shorter.
    if (auto* scroll = m_root ? m_root->Find<KZ::GUIScrollWindow>(k_scrollWindow) : nullptr) scroll->SetScrollPosition(0.0f);
    m_listDirty = true;
}

void NarratorToolMenuHandler::OnPreviousFolder(const MenuEvent&) {
    if (m_currentFolder == fs::path(k_rootFolder)) return;
    // One level up: "narration/intro/takes" becomes "narration/intro" and then "narration", where
    // the test above ends it. A path of a single name has an empty parent, which is replaced by
    // the root.
    m_currentFolder = m_currentFolder.parent_path();
    if (m_currentFolder.empty()) m_currentFolder = k_rootFolder;
    m_listDirty = true;
    if (KZ::GUIElement* back = m_root ? m_root->FindElement("BackButton") : nullptr)
        back->SetVisible(m_currentFolder != fs::path(k_rootFolder));
    if (auto* scroll = m_root ? m_root->Find<KZ::GUIScrollWindow>(k_scrollWindow) : nullptr) scroll->SetScrollPosition(0.0f);
}

void NarratorToolMenuHandler::OnFilterOpenedProjects(const MenuEvent& event) {
    auto* box = m_root ? m_root->Find<KZ::GUICheckBox>("filter_opened_projects_checkbox") : nullptr;
    // The checkbox decides; the event's own value serves only when the tree or the box isn't
    // there.
    m_filterByProjects = box ? box->IsChecked() : event.checked;
    m_listDirty = true;
    // The selected entry may be one the filter now hides, so the selection is dropped. The rebuild
    // chooses a default again once it meets an entry to show.
    m_presentationSelected = false;
    m_selectedName.clear();
}

void NarratorToolMenuHandler::OnChangeVolume(const MenuEvent& event) {
    NarrationPlayer* player = Player();
    // Has to come before the clamp: std::max(0.0f, NaN) returns 0, and infinity would pass
    // through. A negative value does get clamped, so -0.2 is stored as 0 and shown as "0.0x".
    if (!std::isfinite(event.value)) return;
    const float v = std::max(0.0f, event.value);
    if (m_services.setUserGain) m_services.setUserGain(0, v);
    SetVolumeControls(v);
    Settings().SetFloatVariable("narratorVolume", v);
    Settings().SaveConfig();
    // Gain, label and setting follow the slider during the drag, while the player's callback waits
    // for the event that is no longer in progress.
    if (!event.inProgress && player) player->PerformVolumeCallback();
}

// ---- per frame

void NarratorToolMenuHandler::Update(float dt) {
    NarrationPlayer* player = m_services.player ? m_services.player() : nullptr;
    const int state = m_services.PlayerState();
    const bool projectOpen = m_services.projectName && !m_services.projectName().empty();
    // The filter compares entries with the open project, so closing it changes the list. In that
    // frame the player's dirty flags aren't read and stay up for the next one.
    if (m_projectWasOpen && !projectOpen) {
        m_listDirty = true;
    } else if (player) {
        auto [d0, d1] = player->GetAreMenusDirty();
        // d0 is the right hand's flag and d1 the left's, both local copies. own refers to one of
        // them, so writing the pair back lowers this hand's flag and leaves the other as it was
        // read.
        bool& own = IsRight() ? d0 : d1;
        if (own) {
            if (state == NarrationPlayer::Idle) m_listDirty = true;
            own = false;
            player->SetAreMenusDirty(d0, d1);
        }
    }
    m_projectWasOpen = projectOpen;

    const bool named = !m_selectedName.empty();
    switch (state) {
        case NarrationPlayer::Idle: {
            SetStopButtonEnabled(false);
            SetPlaybackButtons(named, false);
            const int client = m_services.multiplayerState ? m_services.multiplayerState() : 0;
            // Same rule as in NarratorToolLogic::StartRecording, applied here through the button.
            SetCaptureButtonEnabled(client != NarratorRoom::k_connected && client != NarratorRoom::k_paused);
            SetDeleteButtonEnabled(named);
            SetTrimButtonEnabled(false);
            SetStateDescription(k_labels[0]);
            // Covers a recording that goes straight back to Idle. After a stop at the prompt the
            // previous state is RecordingStopped, and this test doesn't apply.
            if (m_previousState == NarrationPlayer::Recording) m_listDirty = true;
            break;
        }
        case NarrationPlayer::Recording:
            // The selection follows the take while it records, so a saved one is already selected
            // when the player is idle again. NarratorToolLogic::Delete clears it for a discarded
            // take.
            m_selectedName = player->GetCurrentRecordingName();
            m_presentationSelected = false;
            SetStopButtonEnabled(true);
            SetPlaybackButtons(false, false);
            SetCaptureButtonEnabled(false);
            SetDeleteButtonEnabled(false);
            SetTrimButtonEnabled(false);
            SetStateDescription(k_labels[1]);
            break;
        case NarrationPlayer::Playing:
            SetStopButtonEnabled(true);
            SetPlaybackButtons(true, true);
            SetCaptureButtonEnabled(false);
            SetDeleteButtonEnabled(false);
            SetTrimButtonEnabled(false);
            SetStateDescription(k_labels[2]);
            break;
        case NarrationPlayer::Paused:
            SetStopButtonEnabled(true);
            SetPlaybackButtons(true, false);
            SetCaptureButtonEnabled(false);
            SetDeleteButtonEnabled(false);
            // Trimming is offered only for a paused narration, not for a paused presentation.
            SetTrimButtonEnabled(!PresentationPlaying());
            SetStateDescription(k_labels[3]);
            break;
        case NarrationPlayer::RecordingStopped:
            SetStopButtonEnabled(false);
            SetPlaybackButtons(false, false);
            SetCaptureButtonEnabled(false);
            SetDeleteButtonEnabled(false);
            SetTrimButtonEnabled(false);
            SetStateDescription(k_labels[4]);
            break;
        default:
            Print(LogError, "Unhandled state in NarratorToolMenuHandler::Update()");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            break;
    }
    m_previousState = state;

    // Runs before the rebuild below, so a narration deleted in this frame also leaves the list in
    // this frame.
    if (m_deleteArmed) UpdateHeldDelete(dt);
    if (KZ::GUIElement* back = m_root ? m_root->FindElement("BackButton") : nullptr)
        back->SetVisible(!SameFolder(m_currentFolder, k_rootFolder));
    if (player) {
        auto [v0, v1] = player->GetShouldUpdateVolumeSlider();
        // v0 is the right hand's flag, v1 the left's. A hand refreshes when either is up but
        // lowers only its own; showing the same gain twice changes nothing.
        if (v0 || v1) {
            SetVolumeControls(m_services.userGain ? m_services.userGain(0) : 1.0f);
            (IsRight() ? v0 : v1) = false;
            player->SetShouldUpdateVolumeSlider(v0, v1);
        }
    }
    // Rebuilding waits until here because it deletes the rows. Done inside an event handler, it
    // would destroy the very button whose event is being handled. Several requests in one frame
    // also cost only one rebuild.
    if (m_listDirty) {
        RebuildRecordingList();
        m_listDirty = false;
    }
}

void NarratorToolMenuHandler::UpdateHeldDelete(float dt) {
    DefaultToolDevices* devices = m_toolchain ? m_toolchain->GetDevices() : nullptr;
    // Pointer 0 stands for the primary controller, any other value for the secondary one.
    const KZ::VR::IControllerPtr watched =
        !devices ? nullptr : m_deleteController == 0 ? devices->GetPrimaryController() : devices->GetSecondaryController();
    // Letting go cancels the hold, and so does a controller that isn't there, for which
    // TriggerPressed is false. This works even if the button's release event doesn't arrive, for
    // example with the pointer moved off it.
    if (!TriggerPressed(watched)) {
        ResetDeleteProgress();
        return;
    }
    // A negative or non-finite frame time adds nothing, so it can neither shorten the hold nor
    // turn it into NaN.
    m_deleteHold += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    if (m_deleteHold <= k_deleteHoldSeconds) {
        // The bar grows by 50 relative units per second: 0.5 s gives 25, 1 s gives 50.
        if (KZ::GUIElement* bar = m_root ? m_root->FindElement("delete_current_recording_progress") : nullptr)
            bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 50.0f * m_deleteHold);
        return;
    }
    // Disarmed before the deletion is tried, so a trigger that stays down deletes one narration at
    // most, and a failed attempt isn't repeated every frame. The next one needs a new press.
    ResetDeleteProgress();
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(watched.get())) hand->TriggerHapticPulse(1.0f, 0);
    NarrationLibrary* library = m_services.library ? m_services.library() : nullptr;
    // The hold may end with nothing selected or with a presentation selected, as both can change
    // after the press; nothing is deleted then.
    if (!library || m_selectedName.empty() || m_presentationSelected) return;
    const fs::path path = library->GetPathFromFilename(m_selectedName + ".qvn");
    // Only a narration the library lists is removed, and only inside the library.
    if (path.empty() || !library->RemoveFile(path)) {
        Print(LogWarning, "Narrator menu: \"%s\" could not be deleted", m_selectedName.c_str());
        return;
    }
    m_listDirty = true;
    // Cleared only after the path and the log line have used the name. The rebuild in the same
    // Update can then choose a new default.
    m_selectedName.clear();
    if (KZ::EventManager* events = m_services.events ? m_services.events() : nullptr) {
        // This hand has marked its own list already; the event goes to the other hand's mask,
        // where "recording_deleted" marks that list too.
        MenuEvent deleted;
        deleted.action = "recording_deleted";
        deleted.inProgress = true;
        deleted.pointer = m_deleteController;
        events->SendEvent(deleted, IsRight() ? MenuMask::k_leftTool : MenuMask::k_rightTool);
    }
    library->NarrationDeletedFromVR();
}

// Shared end of a hold, whether released, cancelled or completed. The count and the bar go back to
// zero so that the next press starts from an empty bar.
void NarratorToolMenuHandler::ResetDeleteProgress() {
    m_deleteArmed = false;
    m_deleteHold = 0.0f;
    if (KZ::GUIElement* bar = m_root ? m_root->FindElement("delete_current_recording_progress") : nullptr)
        bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 0.0f);
}

// ---- buttons

void NarratorToolMenuHandler::SetStateDescription(const char* label) {
    if (m_root) SetText(m_root->FindElement("state_description"), label);
}

void NarratorToolMenuHandler::SetStopButtonEnabled(bool e) {
    MenuControls::SetRedButton(m_root, "recording_stop_button", "recording_stop_background", e);
}
void NarratorToolMenuHandler::SetCaptureButtonEnabled(bool e) {
    MenuControls::SetRedButton(m_root, "recording_capture_button", "capture_background", e);
}
void NarratorToolMenuHandler::SetTrimButtonEnabled(bool e) {
    MenuControls::SetRedButton(m_root, "trim_remaining_button", "trim_remaining_background", e);
}

void NarratorToolMenuHandler::SetDeleteButtonEnabled(bool e) {
    if (!m_root) return;
    KZ::GUIElement* button = m_root->FindElement("delete_current_recording_button");
    // Presentations can't be deleted from here; UpdateHeldDelete applies the same rule when the
    // hold completes.
    const bool enabled = e && !m_presentationSelected;
    SetEnabled(button, enabled);
    SetColour(button, enabled ? "RedButton" : "TransparentGray");
}

void NarratorToolMenuHandler::SetPlaybackButtons(bool a, bool playing) {
    if (!m_root) return;
    // a says whether the play toggle is usable, q whether something new may be started, r whether
    // that also needs a narration. An idle panel with a presentation selected has a and q true and
    // r false; during playback only a is true, which leaves the toggle as a pause button.
    const bool q = a && !playing;
    const bool r = q && !m_presentationSelected;
    KZ::GUIElement* toggle = m_root->FindElement("recording_pause_play_checkbox");
    SetEnabled(toggle, a);
    // The box is checked while playing, so its look follows the player even when playback was
    // started or stopped elsewhere, such as from the radial menu.
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(toggle)) box->SetChecked(playing);
    SetColour(toggle, a ? "AccentSolid" : "InactiveLightGray");
    SetColour(m_root->FindElement("recording_pause_play_background"), a ? "AccentDarker" : "TransparentGray");
    struct Row {
        const char* button;
        const char* background;
        bool on;
        const char* onButton;
        const char* onBackground;
    };
    // Video recording depends on q alone because OnRecordVideo handles presentations too; the
    // other three turn them down and depend on r.
    const Row rows[] = {{"play_all_button", "play_all_background", r, "AccentSolid", "AccentDarker"},
                        {"record_audio_button", "record_audio_background", r, "RedSolid", "RedButton"},
                        {"restore_state_button", "restore_state_background", r, "AccentSolid", "AccentDarker"},
                        {"record_video_button", "record_video_background", q, "RedSolid", "RedButton"}};
    for (const Row& row : rows) {
        KZ::GUIElement* button = m_root->FindElement(row.button);
        SetEnabled(button, row.on);
        SetColour(button, row.on ? row.onButton : "InactiveLightGray");
        SetColour(m_root->FindElement(row.background), row.on ? row.onBackground : "TransparentGray");
    }
}

// ---- the list

void NarratorToolMenuHandler::RebuildRecordingList() {
    auto* scroll = m_root ? m_root->Find<KZ::GUIScrollWindow>(k_scrollWindow) : nullptr;
    if (!scroll || !m_template) return;
    // Receivers are unregistered before their elements are deleted, so the event manager keeps no
    // pointers to destroyed rows. FinishList registers the new ones at the end.
    scroll->UnregisterEvents();
    scroll->DeleteChildren();
    NarrationPlayer* player = m_services.player ? m_services.player() : nullptr;
    NarrationLibrary* library = m_services.library ? m_services.library() : nullptr;
    const std::vector<std::string> names = player ? player->GetRecordingNames() : std::vector<std::string>();
    const PathList folders = library ? library->GetFolders() : PathList();
    const std::string current = m_services.projectName ? m_services.projectName() : std::string();
    const std::string attached = m_services.attachedProjectName ? m_services.attachedProjectName() : std::string();
    // True if one of the entry's projects is the open or the attached one. Empty names are skipped
    // because current and attached are empty when there is no such project, and an empty entry
    // would then match.
    auto shows = [&](const std::vector<std::string>& projects) {
        for (const std::string& p : projects)
            if (!p.empty() && (p == current || p == attached)) return true;
        return false;
    };

    // Header of the narrations: the folder's name, "narration" as "Narrations".
    std::unique_ptr<KZ::GUIElement> header = m_template->Clone();
    header->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, 0.0f);
    std::string title = m_currentFolder.filename().string();
    if (title == k_rootFolder) title = "Narrations";
    if (KZ::GUIElement* label = header->FindElement("ButtonLabel")) {
        SetText(label, title);
        label->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 15.0f);
    }
    // The template carries both icons, so the one that doesn't apply is taken out: an expanded
    // header keeps the open icon, a folded one the closed icon.
    RemoveChildNamed(*header, m_narrationsExpanded ? "ButtonIconClosed" : "ButtonIconOpen");
    if (auto* button = header->Find<KZ::GUIInputElement>("Button")) {
        button->SetAction("narration_rootfolder");
        button->SetArgument(m_currentFolder.generic_string());
        button->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 0.0f);
        button->SetLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Pt, 0.0f);
    }
    scroll->AddChild(std::move(header));
    float y = k_rowPoints;

    if (m_narrationsExpanded && library) {
        struct Entry {
            bool folder = false;
            std::string text;  // the folder's path, or the narration's name
        };
        // Keyed by the library's index, so folders and narrations come out in one common order
        // whichever was added first. Two entries with the same index would leave only the later
        // one.
        std::map<int, Entry> entries;
        // Only direct children are listed: in "narration" the folder "narration/intro" appears,
        // but "narration/intro/takes" doesn't.
        for (const fs::path& folder : folders)
            if (SameFolder(folder.parent_path(), m_currentFolder))
                entries[library->GetIndexByPath(folder)] = Entry{true, folder.generic_string()};
        for (const std::string& name : names) {
            // The player gives bare names, and the library turns them into paths. A name it can't
            // find gives an empty path and gets no row.
            const fs::path file = library->GetPathFromFilename(name + ".qvn");
            if (!file.empty() && SameFolder(file.parent_path(), m_currentFolder))
                entries[library->GetIndexByPath(file)] = Entry{false, name};
        }
        for (const auto& [index, entry] : entries) {
            std::unique_ptr<KZ::GUIElement> row = m_template->Clone();
            row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, y);
            auto* button = row->Find<KZ::GUIInputElement>("Button");
            if (entry.folder) {
                if (KZ::GUIElement* label = row->FindElement("ButtonLabel")) {
                    SetText(label, fs::path(entry.text).filename().string());
                    label->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 15.0f);
                }
                // A folder row is a way in and isn't unfolded in place, so it keeps the closed
                // icon.
                RemoveChildNamed(*row, "ButtonIconOpen");
                if (button) {
                    button->SetAction("narration_subfolder");
                    button->SetArgument(entry.text);
                    button->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 3.0f);
                    button->SetLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Pt, 0.0f);
                }
            } else {
                // The filter applies to narrations and not to folders. Skipping before y is
                // advanced leaves no gap in the list.
                if (m_filterByProjects && !(player && shows(player->GetRecordingRequiredProjects(entry.text)))) continue;
                // With nothing selected, the first narration that gets a row triggers the default,
                // which is the last of the player's names and not necessarily this row. It has to
                // be set before the highlight test below.
                if (m_selectedName.empty() && !names.empty()) {
                    m_selectedName = names.back();
                    m_presentationSelected = false;
                }
                RemoveChildNamed(*row, "ButtonIconOpen");
                RemoveChildNamed(*row, "ButtonIconClosed");
                if (button) {
                    button->SetAction("selected_recording");
                    button->SetArgument(entry.text);
                    if (entry.text == m_selectedName && !m_presentationSelected)
                        button->m_renderProxy.SetColor(Colour("Accent") * 0.9f);
                }
                SetText(row->FindElement("ButtonLabel"), entry.text);
            }
            scroll->AddChild(std::move(row));
            // y is the top of the next free row. It moves on only after a row was added, so rows
            // stay evenly spaced.
            y += k_rowPoints;
        }
    }

    // The second header follows directly after the narration rows, or after the first header when
    // those are folded.
    std::unique_ptr<KZ::GUIElement> presentations = m_template->Clone();
    presentations->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, y);
    if (KZ::GUIElement* label = presentations->FindElement("ButtonLabel")) {
        SetText(label, "Presentations");
        label->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 15.0f);
    }
    RemoveChildNamed(*presentations, m_presentationsExpanded ? "ButtonIconClosed" : "ButtonIconOpen");
    if (auto* button = presentations->Find<KZ::GUIInputElement>("Button")) {
        button->SetAction("presentation_folder");
        button->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 0.0f);
        button->SetLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Pt, 0.0f);
    }
    scroll->AddChild(std::move(presentations));
    y += k_rowPoints;

    if (m_presentationsExpanded && m_services.presentationFiles) {
        const std::vector<fs::path> files = m_services.presentationFiles();
        for (const fs::path& file : files) {
            // Same filter as for narrations; if the service that names a presentation's projects
            // isn't set, the filter hides them all.
            if (m_filterByProjects && !(m_services.presentationProjects && shows(m_services.presentationProjects(file))))
                continue;
            const std::string name = file.stem().string();
            // Reached without a selection only when no narration row has set one. The default is
            // the last file, which the filter may have left out.
            if (m_selectedName.empty()) {
                m_selectedName = files.back().stem().string();
                m_presentationSelected = true;
            }
            std::unique_ptr<KZ::GUIElement> row = m_template->Clone();
            RemoveChildNamed(*row, "ButtonIconOpen");
            RemoveChildNamed(*row, "ButtonIconClosed");
            row->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, y);
            if (auto* button = row->Find<KZ::GUIInputElement>("Button")) {
                button->SetAction("selected_presentation");
                button->SetArgument(name);
                // Both the name and the kind must match, since a narration and a presentation may
                // share a name. The narration rows test the opposite kind.
                if (name == m_selectedName && m_presentationSelected)
                    button->m_renderProxy.SetColor(Colour("Accent") * 0.9f);
            }
            SetText(row->FindElement("ButtonLabel"), name);
            scroll->AddChild(std::move(row));
            y += k_rowPoints;
        }
    }
    // y is now one row past the last row's top: with both sections folded it is two rows.
    // FinishList derives the content length from it and registers the new buttons for this hand,
    // so it must come after the last AddChild.
    MenuControls::FinishList(*scroll, y, m_services.events ? m_services.events() : nullptr, IsRight());
}

/*
 * Runs one hand's radial menu for narrations and draws the recording and playback indicators at
 * its controller. Update reads the player's state once per frame, draws, then rebinds the menu
 * sections to match that state; the bound callbacks act on the player later, and the next Update
 * shows the result. The selected name comes from the NarratorToolMenuHandler on the same
 * toolchain. Save and Delete raise hide flags for both hands, and each hand's Update lowers its
 * own. Optional services are tested before use, so a missing one turns its feature off or gives a
 * default.
 */
#include "toolchain/components/narratortool/narratortoollogic.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvrworldtransform.h"
#include "narration/narrationplayer.h"
#include "panels/confirmationprompt.h"
#include "toolchain/components/narratortool/levelmeter.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/narratortool/recordingname.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

using RM = RadialMenuComponent;
constexpr const char* k_playIcon = "playIcon.pvr";
constexpr const char* k_pauseIcon = "pauseIcon.pvr";
constexpr const char* k_captureIcon = "captureIcon.pvr";
constexpr const char* k_stopIcon = "stopIcon.pvr";
constexpr const char* k_nextIcon = "next_icon.pvr";
constexpr const char* k_previousIcon = "previous_icon.pvr";
// The prompt's answers once a recording stops.
constexpr const char* k_saveAnswer = "Save";
constexpr const char* k_deleteAnswer = "Delete";

}  // namespace

NarratorToolLogic::NarratorToolLogic(Toolchain* toolchain, NarratorToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

// Null without a toolchain or when it carries no menu handler, so the callers test the result.
NarratorToolMenuHandler* NarratorToolLogic::Menu() const {
    return m_toolchain ? m_toolchain->GetComponent<NarratorToolMenuHandler>() : nullptr;
}

// Compares the toolchain's current menu with the one last prepared, so the fixed sections are set
// once per menu pointer and not on each call. A null menu leaves m_preparedRadial alone, and the
// next call tries again.
RadialMenuComponent* NarratorToolLogic::Radial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (radial && radial != m_preparedRadial) {
        m_preparedRadial = radial;
        radial->SetLabel(RM::k_center, "Cancel");
        // ShowSlideButtons asks the toolchain for the menu itself instead of going through
        // Radial(), so this call can't recurse.
        ShowSlideButtons();
    }
    return radial;
}

void NarratorToolLogic::Init(const pugi::xml_node&) { Radial(); }

// Static, so that the menu panel names its takes the same way. The first non-empty source wins: a
// script name is used even with a project open, and with neither the bare time stamp is the name.
std::string NarratorToolLogic::RecordingName(const NarratorToolServices& s) {
    const std::string stamp = NarrationPlayer::GetTimeStampFilename();
    const std::string script = s.scriptName ? s.scriptName() : std::string();
    if (!script.empty()) return PlainRecordingName(script, stamp);
    const std::string project = s.projectName ? s.projectName() : std::string();
    if (!project.empty()) return PlainRecordingName(project, stamp);
    return stamp;
}

// ---- callbacks

void NarratorToolLogic::Play() {
    NarrationPlayer* player = Player();
    if (!player) return;
    // A paused run is resumed before the selection is looked at, so picking another entry during
    // the pause doesn't start that entry.
    if (m_services.PlayerState() == NarrationPlayer::Paused) {
        player->ResumePlaying();
        return;
    }
    NarratorToolMenuHandler* menu = Menu();
    const std::string name = menu ? menu->GetSelectedName() : std::string();
    if (name.empty()) return;
    // A non-empty name can only have come from a menu, so menu isn't null from here on.
    if (menu->IsPresentationSelected()) {
        if (m_services.playPresentation) m_services.playPresentation(name, 0);
    } else {
        player->Play(name);
    }
}

void NarratorToolLogic::Pause() {
    if (NarrationPlayer* player = Player()) player->PausePlaying();
}

void NarratorToolLogic::StartRecording() {
    NarrationPlayer* player = Player();
    if (!player) return;
    const int client = m_services.multiplayerState ? m_services.multiplayerState() : 0;
    if (client == NarratorRoom::k_connected || client == NarratorRoom::k_paused) return;
    // A second record while one runs (or counts down) would replace the recording in progress.
    if (m_services.PlayerState() != NarrationPlayer::Idle) {
        Print(LogInfo, "Narrator: the player is busy (state %d); record ignored", m_services.PlayerState());
        return;
    }
    const std::string name = RecordingName(m_services);
    Print(LogInfo, "Narrator: recording \"%s\" after the countdown", name.c_str());
    player->RecordWithCountdown(name);
}

void NarratorToolLogic::Stop() {
    NarrationPlayer* player = Player();
    if (!player) return;
    // Playing and Paused stop alike: first the player, then the presentation, which counts as
    // running when its state is 1. A take in RecordingStopped only gets the log line; the prompt's
    // Save or Delete settles it.
    switch (m_services.PlayerState()) {
        case NarrationPlayer::Recording: player->StopRecording(); break;
        case NarrationPlayer::Playing:
        case NarrationPlayer::Paused:
            player->StopPlaying();
            if (m_services.presentationState && m_services.presentationState() == 1 && m_services.stopPresentation)
                m_services.stopPresentation();
            break;
        default: Print(LogInfo, "Narrator: nothing to stop"); break;
    }
}

void NarratorToolLogic::FastForward() {
    NarrationPlayer* player = Player();
    if (!player || Capturing()) return;
    player->SetNextTimeMultiplier(3.0f);
    player->SetFastForwardPressed(true);
}

void NarratorToolLogic::NextSlide() {
    // ShowFastForward replaces only the hold callbacks, so the click callbacks of the slide
    // sections stay bound during playback. This test keeps such a click from stepping the slides.
    if (m_services.PlayerState() == NarrationPlayer::Playing) return;
    if (m_services.stepSlide) m_services.stepSlide(true);
}

void NarratorToolLogic::PreviousSlide() {
    if (m_services.PlayerState() == NarrationPlayer::Playing) return;
    if (m_services.stepSlide) m_services.stepSlide(false);
}

void NarratorToolLogic::Save() {
    NarrationPlayer* player = Player();
    if (!player) return;
    player->SaveRecording();
    // Raises the flag of both hands; HidePromptOfThisHand answers it in each hand's Update.
    player->SetHidePrompt(true, true);
}

void NarratorToolLogic::Delete() {
    NarrationPlayer* player = Player();
    if (!player) return;
    player->DiscardRecording();
    player->SetHidePrompt(true, true);
    // The menu handler selects the take's name while it records. Without this a discarded take
    // would stay selected, and Play would ask for a narration that was thrown away.
    if (NarratorToolMenuHandler* menu = Menu()) menu->ClearSelection();
}

// ---- radial sections

void NarratorToolLogic::SetPlayButton(bool shown, bool play) {
    RadialMenuComponent* radial = Radial();
    if (!radial) return;
    // Icon, callback and label are cleared together, so the empty section can't still run its last
    // binding.
    if (!shown) {
        radial->SetIcon(RM::k_up, "");
        radial->SetCallback(RM::k_up, RM::k_click, nullptr);
        radial->SetLabel(RM::k_up, "");
        return;
    }
    // The section shows what a click will do, not the current state: while paused play is true and
    // it reads "Play", while playing it is false and it reads "Pause".
    radial->SetIcon(RM::k_up, play ? k_playIcon : k_pauseIcon);
    if (play)
        radial->SetCallback(RM::k_up, RM::k_click, [this] { Play(); });
    else
        radial->SetCallback(RM::k_up, RM::k_click, [this] { Pause(); });
    radial->SetLabel(RM::k_up, play ? "Play" : "Pause");
}

void NarratorToolLogic::SetRecordButton(bool record) {
    RadialMenuComponent* radial = Radial();
    if (!radial) return;
    radial->SetIcon(RM::k_down, record ? k_captureIcon : k_stopIcon);
    if (record)
        radial->SetCallback(RM::k_down, RM::k_click, [this] { StartRecording(); });
    else
        radial->SetCallback(RM::k_down, RM::k_click, [this] { Stop(); });
    radial->SetLabel(RM::k_down, record ? "Record" : "Stop");
}

void NarratorToolLogic::ShowSlideButtons() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    radial->SetIcon(RM::k_left, k_previousIcon);
    radial->SetCallback(RM::k_left, RM::k_click, [this] { PreviousSlide(); });
    radial->SetLabel(RM::k_left, "Previous Slide");
    radial->SetIcon(RM::k_right, k_nextIcon);
    radial->SetCallback(RM::k_right, RM::k_click, [this] { NextSlide(); });
    radial->SetLabel(RM::k_right, "Next Slide");
}

void NarratorToolLogic::ShowFastForward() {
    RadialMenuComponent* radial = Radial();
    if (!radial) return;
    radial->SetIcon(RM::k_left, "");
    radial->SetCallback(RM::k_left, RM::k_hold, nullptr);
    radial->SetLabel(RM::k_left, "");
    radial->SetIcon(RM::k_right, k_nextIcon);
    radial->SetCallback(RM::k_right, RM::k_hold, [this] { FastForward(); });
    radial->SetLabel(RM::k_right, "Fast Forward");
}

// ---- per frame

void NarratorToolLogic::DrawTimer(int state, const ControllerFrame& frame) {
    NarrationPlayer* player = Player();
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    if (!player || !geometry || !m_services.timerLabel) return;
    if (state != NarrationPlayer::Playing && state != NarrationPlayer::Paused) return;
    const bool right = m_toolchain && m_toolchain->IsRightHand();
    if (!m_services.radialViewShown || !m_services.radialViewShown(right)) return;
    const bool presentation = m_services.presentationState && m_services.presentationState() == 1;
    double elapsed = player->GetElapsedSeconds();
    int total = 0;
    // A presentation adds the player's own time to the service's figure for the narration now
    // playing: 60 s from the service and 12 s in the player give 72 s, shown as 1:12. With no
    // narration name the time is 0.
    if (presentation) {
        const std::string& name = player->GetPlayingNarrationName();
        elapsed = name.empty() ? 0.0
                               : (m_services.elapsedPresentationSeconds ? m_services.elapsedPresentationSeconds(name) : 0.0) +
                                     player->GetElapsedSeconds();
        total = m_services.presentationSeconds ? m_services.presentationSeconds() : 0;
    } else {
        total = player->GetRecordingDurationSeconds(player->GetPlayingNarrationName());
    }
    // A clock gone wrong shows 0:00 rather than a wrapped count.
    const unsigned long long e =
        std::isfinite(elapsed) && elapsed > 0.0 && elapsed < 1e15 ? static_cast<unsigned long long>(elapsed) : 0ull;
    total = std::max(total, 0);
    char text[96];
    // Seconds are padded to two digits: 125.7 s is cut to 125 and reads 2:05, a total of 600 s
    // reads 10:00. Minutes aren't folded into hours, so 3600 s reads 60:00.
    std::snprintf(text, sizeof text, "<c#aaaaaaff>%llu:%02llu</c> <b>/ %d:%02d</b>", e / 60, e % 60, total / 60,
                  total % 60);
    glm::ivec2 size(0);
    std::shared_ptr<KZ::Texture> texture = m_services.timerLabel(text, size);
    if (!texture) return;
    geometry->AddVertex(frame.tip + 0.075f * frame.up - 0.01f * frame.forward, 0.00025f, glm::ivec4(0, 0, 0, 255));
    geometry->SetBillboardTexture(texture, size, size / 2);
    geometry->EndBillboards();
}

void NarratorToolLogic::DrawIndicators(int state, float dt) {
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // While capturing nothing is drawn, and the blink time stands still.
    if (!geometry || !controller || Capturing()) return;
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    // The pose goes through the world transform when there is one; otherwise the controller's own
    // pose is used unchanged.
    const glm::mat4 pose = world ? world->TransformMatrix(controller->GetPoseMatrix()) : controller->GetPoseMatrix();
    const ControllerFrame frame = ControllerFrame::FromPose(GetControllerTipPosition(*controller), pose);
    if (!m_services.muted || !m_services.muted())
        LevelMeter::Draw(*geometry, frame, m_services.amplitude ? m_services.amplitude() : 0, {200, 0, 0, 255},
                         {0, 200, 0, 255});
    DrawTimer(state, frame);
    if (state == NarrationPlayer::Recording) {
        // The light's strength is |sin t| times 255: t = 0.5 gives 122, t near 1.57 gives 255, and
        // near 3.14 it is dark again. A sum that isn't finite restarts at 0, since NaN would
        // persist from frame to frame and reach the cast to int.
        m_blinkTime += dt;
        if (!std::isfinite(m_blinkTime) || m_blinkTime == std::numeric_limits<float>::max()) m_blinkTime = 0.0f;
        DrawRecordingLight(*geometry, frame, static_cast<int>(std::fabs(std::sin(m_blinkTime)) * 255.0f));
    }
}

void NarratorToolLogic::HidePromptOfThisHand() {
    NarrationPlayer* player = Player();
    if (!player || !m_toolchain || !m_toolchain->m_controller) return;
    const bool right = m_toolchain->IsRightHand();
    // The first flag belongs to the right hand, the second to the left. Both are written back
    // together, so the other hand's flag survives until that hand's own Update takes it.
    auto [h0, h1] = player->GetHidePrompt();
    if ((right ? h0 : h1) && m_services.hideRadialView) m_services.hideRadialView(right);
    (right ? h0 : h1) = false;
    player->SetHidePrompt(h0, h1);
}

void NarratorToolLogic::Update(float dt) {
    const int state = m_services.PlayerState();
    DrawIndicators(state, dt);
    // Baseline for the states that don't set these two sections themselves, RecordingStopped and
    // an unknown one. The other cases overwrite it within the same frame.
    SetPlayButton(true, true);
    SetRecordButton(true);
    HidePromptOfThisHand();
    NarratorToolMenuHandler* menu = Menu();
    switch (state) {
        case NarrationPlayer::Idle:
            SetRecordButton(true);
            // Play is offered only with something selected, in line with the empty-name test in
            // Play().
            SetPlayButton(menu && !menu->GetSelectedName().empty(), true);
            ShowSlideButtons();
            break;
        case NarrationPlayer::Recording:
            SetRecordButton(false);
            SetPlayButton(false, false);
            ShowSlideButtons();
            break;
        case NarrationPlayer::Playing:
            SetRecordButton(false);
            SetPlayButton(true, false);
            ShowFastForward();
            break;
        case NarrationPlayer::Paused:
            SetRecordButton(false);
            SetPlayButton(true, true);
            ShowSlideButtons();
            break;
        case NarrationPlayer::RecordingStopped:
            // Runs only on the frame that enters this state, which works because m_previousState
            // is stored at the very end of Update. A non-null Radial() also means that m_toolchain
            // isn't null.
            if (m_previousState != NarrationPlayer::RecordingStopped)
                if (RadialMenuComponent* radial = Radial()) radial->RegisterRadialHandler(m_toolchain->IsRightHand());
            if (ConfirmationPrompt* prompt = m_services.prompt ? m_services.prompt() : nullptr) {
                prompt->SetOption1Callback([this] { Save(); });
                prompt->SetOption2Callback([this] { Delete(); });
                // Each text is drawn into a label when set: only once per prompt.
                if (prompt->GetOptionText(0) != k_saveAnswer) prompt->SetOption1Text(k_saveAnswer);
                if (prompt->GetOptionText(1) != k_deleteAnswer) prompt->SetOption2Text(k_deleteAnswer);
                prompt->Show(false);
            }
            break;
        default:
            Print(LogError, "Unhandled state in NarrationToolLogic::Update()");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            break;
    }
    m_previousState = state;
}

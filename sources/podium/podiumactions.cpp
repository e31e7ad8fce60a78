// What each podium button does when a controller presses it. Every action checks the state
// it needs and otherwise does nothing; a service the session has not installed makes its
// buttons do nothing.
#include <algorithm>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzvrworldtransform.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"
#include "podium/preview.h"

namespace {

// These values must match what the narration's GetState returns; podium.cpp also tests the 3 as a
// literal. Inside Podium the name NarrationState means the method, so the code uses the bare
// enumerators and keeps states as int.
enum NarrationState { Idle = 0, Recording = 1, Playing = 2, Paused = 3, AwaitingSave = 4 };

}  // namespace

// Runs once from the constructor, after the buttons exist. The actions capture this and look
// services up at the time of the press, so a service installed later through Services() works
// without installing again. The destructor has to clear them.
void Podium::InstallActions() {
    auto install = [this](const char* key, std::function<void()> action) {
        // An unknown key is skipped silently, so a misspelt one leaves its button without an
        // action.
        if (PodiumButton* button = GetButton(key))
            button->SetAction(std::move(action));
    };

    install("record", [this] { ToggleRecording(); });
    install("recordAccept", [this] {
        PodiumNarration* narration = m_services.narration.get();
        if (!narration)
            return;
        narration->SaveRecording();
        narration->SetHidePrompt(true, true);
    });
    install("recordDecline", [this] {
        PodiumNarration* narration = m_services.narration.get();
        if (!narration)
            return;
        narration->DiscardRecording();
        narration->SetHidePrompt(true, true);
    });
    install("autoScroll", [this] { ToggleAutoScroll(); });
    install("minimize", [this] {
        // In demo mode the podium cannot be minimized or brought back with this button.
        if (ConfigManager::GetBoolVariable("demoMode"))
            return;
        // Flipped first, because the image arc, the preview and the menu entry below all take the
        // new value. Hiding a shown podium passes false to all three; m_slidesShown keeps its
        // value.
        m_shown = !m_shown;
        if (m_services.imageArc)
            m_services.imageArc->SetEnabled(m_shown);
        SetPreviewVisible(m_shown);
        if (m_services.setMenuActionState)
            m_services.setMenuActionState("Podium", m_shown);
    });
    install("fullScript", [this] {
        if (PodiumTeleprompter* teleprompter = m_services.teleprompter.get())
            teleprompter->SetSingleScript(!teleprompter->IsSingleScript());
    });
    install("toggleTeleprompter", [this] {
        if (PodiumTeleprompter* teleprompter = m_services.teleprompter.get())
            teleprompter->SetShown(!teleprompter->IsShown());
    });
    // Steps whichever preview is current: the session's in recorder mode, the project's in viewer
    // mode.
    install("prevSlide", [this] {
        if (Preview* preview = CurrentPreview())
            preview->Previous();
    });
    install("nextSlide", [this] {
        if (Preview* preview = CurrentPreview())
            preview->Next();
    });
    install("prevScript", [this] { PreviousScript(); });
    install("nextScript", [this] { NextScript(); });
    install("toggleFixedPosition", [] {
        // The configuration is the only place this setting is kept, and saving it at once makes it
        // survive a restart.
        ConfigManager::SetBoolVariable("toggleFixedLocation", !ConfigManager::GetBoolVariable("toggleFixedLocation"));
        ConfigManager::SaveConfig();
    });
    install("resetPosition", [this] {
        if (!m_services.worldTransform)
            return;
        const glm::vec3 c = m_services.worldTransform->GetTransformedCenter();
        // Half a unit above the user's centre and 0.3 towards negative z: a centre of (1, 1.2, 2)
        // gives (1, 1.7, 1.7). The handle gets the same position, so that the two agree, and loses
        // any rotation.
        m_position = glm::vec3(c.x, c.y + 0.5f, c.z - 0.3f);
        m_podiumHandle->SetTransform(m_position, glm::mat4(1.0f));
    });
    install("toggleDroneCamera", [this] {
        if (PodiumStudioCamera* camera = m_services.studioCamera.get())
            camera->SetDroneEnabled(!camera->GetIsDroneEnabled());
    });
    install("showPreview", [this] {
        m_slidesShown = !m_slidesShown;
        if (m_services.imageArc)
            m_services.imageArc->SetEnabled(m_slidesShown);
        SetPreviewVisible(m_slidesShown);
        // Only the layer of the current mode is switched, by the same numbering as in SetMode: 0
        // for the recorder, 1 for the viewer.
        if (m_services.imageRender)
            m_services.imageRender->SetLayerActive(m_mode == PodiumMode::Recorder ? 0 : 1, m_slidesShown);
    });
    // Going back to the recorder is refused while a narration is playing, paused or otherwise
    // busy. Leaving the recorder has no such condition.
    install("stateSwitch", [this] {
        if (m_mode == PodiumMode::Recorder)
            SetMode(PodiumMode::Viewer);
        else if (NarrationState() == Idle)
            SetMode(PodiumMode::Recorder);
    });
    install("togglePlay", [this] { TogglePlay(); });
    install("stop", [this] {
        // Read before StopPlaying, so the test below sees the state at the press, even if stopping
        // the narration changes it.
        const int presentation = m_services.presentationState ? m_services.presentationState() : 0;
        if (m_services.narration)
            m_services.narration->StopPlaying();
        if (presentation == 1 && m_services.stopPresentation)
            m_services.stopPresentation();
    });
    // Fast forward follows the held state, read every frame.
    install("toggleFastForward", nullptr);
    install("resetTeleprompterPosition", [this] {
        if (!m_services.worldTransform || !m_services.teleprompter)
            return;
        const glm::vec3 c = m_services.worldTransform->GetTransformedCenter();
        // The third column is the view's z axis, and the view looks along its negative. Dividing
        // by the length removes any scale: centre (0, 1.5, 0) and axis (0, 0, 2) give (0, 1.5,
        // -1). A zero axis has no direction, so the teleprompter then stays where it is.
        const glm::vec3 axis(m_services.worldTransform->GetCombinedMatrix()[2]);
        const float length = glm::length(axis);
        // One metre from the user's centre, in front of the view.
        if (length > 0.0f)
            m_services.teleprompter->SetPosition(c - axis / length);
    });
}

// One button both starts and stops. A running recording is stopped before any other test, so the
// multiplayer check can block only a new one. A take waiting to be saved or deleted must be
// settled first; the user gets a notice instead of a new recording.
void Podium::ToggleRecording() {
    PodiumNarration* narration = m_services.narration.get();
    if (!narration)
        return;
    const int state = narration->GetState();
    if (state == Recording) {
        narration->StopRecording();
        return;
    }
    if (state == AwaitingSave) {
        if (m_services.showNotification)
            m_services.showNotification("Select \"Save\" or \"Delete\"", 2000);
        return;
    }
    const int multiplayer = m_services.multiplayerState ? m_services.multiplayerState() : 0;
    if (multiplayer == 2 || multiplayer == 4)
        return;
    // The name comes from the script when the teleprompter is shown and has scripts, otherwise
    // from the project. A time stamp replaces an empty result from either, so an empty script name
    // does not fall back to the project's.
    std::string name;
    PodiumTeleprompter* teleprompter = m_services.teleprompter.get();
    if (teleprompter && teleprompter->IsShown() && !teleprompter->ListScripts().empty())
        name = teleprompter->GetScriptName();
    else if (m_services.projectName)
        name = m_services.projectName();
    if (name.empty())
        name = narration->GetTimeStampFilename();
    narration->RecordWithCountdown(name);
}

// Playing and Paused alternate, and Idle starts the last name in the list, or nothing if the list
// is empty. Recording and AwaitingSave are ignored, so a press cannot disturb a take.
void Podium::TogglePlay() {
    PodiumNarration* narration = m_services.narration.get();
    if (!narration)
        return;
    switch (narration->GetState()) {
        case Paused:
            narration->ResumePlaying();
            break;
        case Playing:
            narration->PausePlaying();
            break;
        case Idle: {
            const std::vector<std::string> names =
                m_services.narrationFileNames ? m_services.narrationFileNames() : std::vector<std::string>();
            if (!names.empty())
                narration->Play(names.back());
            break;
        }
        default:
            break;
    }
}

// Wraps around: with scripts A, B and C, it goes from B to A and from A to C. If the current
// script is not in the list, or the list is empty, nothing happens.
void Podium::PreviousScript() {
    PodiumTeleprompter* teleprompter = m_services.teleprompter.get();
    if (!teleprompter)
        return;
    // Kept in a local because the iterator below points into it.
    const std::vector<std::string> names = teleprompter->ListScripts();
    const auto current = std::find(names.begin(), names.end(), teleprompter->GetScriptName());
    if (current == names.end())
        return;
    // At the end of the text the same script starts again from its beginning.
    if (teleprompter->IsAtEnd()) {
        teleprompter->ResetScroll();
        return;
    }
    teleprompter->SetScript(current == names.begin() ? names.back() : *(current - 1));
}

// Wraps the other way, from C to A, and a single script selects itself again. Unlike
// PreviousScript, it moves on wherever the text stands.
void Podium::NextScript() {
    PodiumTeleprompter* teleprompter = m_services.teleprompter.get();
    if (!teleprompter)
        return;
    const std::vector<std::string> names = teleprompter->ListScripts();
    const auto current = std::find(names.begin(), names.end(), teleprompter->GetScriptName());
    if (current == names.end())
        return;
    // The end is tested before the next element is read, since the end iterator must not be
    // dereferenced.
    teleprompter->SetScript(current + 1 == names.end() ? names.front() : *(current + 1));
}

void Podium::ToggleAutoScroll() {
    PodiumTeleprompter* teleprompter = m_services.teleprompter.get();
    if (!teleprompter)
        return;
    teleprompter->ToggleAutoScroll();
    // The label is set from the state read back after the toggle, so it shows what the
    // teleprompter reports. The text before the first press comes from k_buttonTable.
    SetButtonLabel("autoScroll", teleprompter->IsAutoScroll() ? "Auto Scroll ON" : "Auto Scroll OFF");
}

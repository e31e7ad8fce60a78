#include "toolchain/components/keyframetool/keyframetoollogic.h"

#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "toolchain/components/keyframetool/keyframetimeline.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {
using RM = RadialMenuComponent;
}  // namespace

KeyFrameToolLogic::KeyFrameToolLogic(Toolchain* toolchain, KeyFrameToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

RadialMenuComponent* KeyFrameToolLogic::Radial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial || radial == m_preparedRadial) return radial;
    m_preparedRadial = radial;
    radial->SetLabel(RM::k_center, "Cancel");
    SetIndicatorSection();
    radial->SetCallback(RM::k_up, RM::k_click, [this] { ToggleIndicators(); });
    radial->SetLabel(RM::k_down, "Copy Previous Keyframe");
    radial->SetIcon(RM::k_down, "captureButton.pvr");
    radial->SetCallback(RM::k_down, RM::k_click, [this] { CopyPreviousKeyFrame(); });
    auto stop = [this] { m_increasing = m_decreasing = false; };
    radial->SetLabel(RM::k_right, "Increase Place On Timeline");
    radial->SetIcon(RM::k_right, "next_icon.pvr");
    radial->SetCallback(RM::k_right, RM::k_enter, [this] {
        m_increasing = true;
        m_stepTimer = 0.0f;
    });
    radial->SetCallback(RM::k_right, RM::k_leave, stop);
    radial->SetCallback(RM::k_right, RM::k_click, stop);
    radial->SetLabel(RM::k_left, "Decrease Place On Timeline");
    radial->SetIcon(RM::k_left, "previous_icon.pvr");
    radial->SetCallback(RM::k_left, RM::k_enter, [this] {
        m_decreasing = true;
        m_stepTimer = 0.0f;
    });
    radial->SetCallback(RM::k_left, RM::k_leave, stop);
    radial->SetCallback(RM::k_left, RM::k_click, stop);
    return radial;
}

void KeyFrameToolLogic::Init(const pugi::xml_node&) { Radial(); }

void KeyFrameToolLogic::SetIndicatorSection() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    const KeyFrameManager* keys = Keys();
    if (!radial || !keys) return;
    // The section names what activating it does.
    const bool shown = keys->GetShowIndicators();
    radial->SetLabel(RM::k_up, shown ? "Hide Frames" : "Show Frames");
    radial->SetIcon(RM::k_up, shown ? "hide.pvr" : "show.pvr");
}

void KeyFrameToolLogic::ToggleIndicators() {
    KeyFrameManager* keys = Keys();
    if (!keys) return;
    keys->SetShowIndicators(!keys->GetShowIndicators());
    SetIndicatorSection();
}

bool KeyFrameToolLogic::PrepareKeyFrame() {
    KeyFrameManager* keys = Keys();
    const bool project = m_services.projectName && !m_services.projectName().empty();
    if (!keys || keys->GetIsCapturing() || !project) return false;
    keys->SetShowIndicators(true);
    if (m_services.shareProjectSettings) m_services.shareProjectSettings();
    if (MultiplayerClient* client = m_services.client ? m_services.client() : nullptr) {
        client->UpdateRotationCount(0);
        client->UpdateRotationDirection(glm::vec3(0.0f));
        client->UpdateRotationPoint(glm::vec3(0.0f));
    }
    return true;
}

void KeyFrameToolLogic::RefreshTimeline() {
    if (auto* menu = m_toolchain ? m_toolchain->GetComponent<KeyFrameToolMenuHandler>() : nullptr) menu->RefreshTimeline();
}

bool KeyFrameToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    KeyFrameManager* keys = Keys();
    const bool project = m_services.projectName && !m_services.projectName().empty();
    if (!keys || keys->GetIsCapturing() || !project || button != KZ::VR::ButtonTrigger) return false;
    PrepareKeyFrame();
    if (std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack))
        track->AddKeyFrame(keys->GetTime(), 0, true);
    keys->SetAreMenusDirty(true, true);
    SetIndicatorSection();
    RefreshTimeline();
    return true;
}

void KeyFrameToolLogic::CopyPreviousKeyFrame() {
    if (!PrepareKeyFrame()) return;
    KeyFrameManager* keys = Keys();
    keys->SetUsePrevCamera(true);
    if (std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack))
        track->AddKeyFrame(keys->GetTime(), 0, true);
    // An empty track takes nothing and must not leave the flag for the next key frame.
    keys->SetUsePrevCamera(false);
    keys->SetAreMenusDirty(true, true);
    SetIndicatorSection();
}

void KeyFrameToolLogic::Update(float dt) {
    Radial();
    KeyFrameManager* keys = Keys();
    const int step = KeyFrameTimeline::Step(m_stepTimer, dt, m_increasing, m_decreasing);
    if (!keys) return;
    const int target = keys->GetTime() + step;
    if (m_moveKeyFrame)
        keys->SetTimeAndMoveKeyFrame(KeyFrameTimeline::k_worldStateTrack, target);
    else
        keys->SetTime(target, false);
    if (step != 0) RefreshTimeline();
}

/*
 * Reads the recorder's state once per update and derives from it what the hand shows: Update hands
 * the state to Draw for the meter and the light, then binds the radial menu's up section to Start
 * or Stop. The click callbacks change the recorder alone; icon, label and callback follow at the
 * next update.
 */
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"

#include <cmath>

#include "audio/audiorecorder.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/components/narratortool/levelmeter.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

VoiceRecorderToolLogic::VoiceRecorderToolLogic(Toolchain* toolchain, VoiceRecorderToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

// Fetches the menu at each call, but writes the centre label once per menu object: the remembered
// pointer tells a new menu from the one already labelled.
RadialMenuComponent* VoiceRecorderToolLogic::Radial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (radial && radial != m_preparedRadial) {
        m_preparedRadial = radial;
        radial->SetLabel(RadialMenuComponent::k_center, "Cancel");
    }
    return radial;
}

void VoiceRecorderToolLogic::Init(const pugi::xml_node&) { Radial(); }

void VoiceRecorderToolLogic::Start() {
    AudioRecorder* recorder = Recorder();
    // A second start would close the file being written and open another.
    if (!recorder || recorder->IsRecording()) {
        if (recorder) Print(LogInfo, "Voice recorder: already recording; start ignored");
        return;
    }
    recorder->StartRecording();
}

void VoiceRecorderToolLogic::Stop() {
    AudioRecorder* recorder = Recorder();
    if (!recorder || recorder->GetRecordingState() != 1) {
        Print(LogInfo, "Voice recorder: not recording; stop ignored");
        return;
    }
    recorder->StopRecording();
    // Both hands' flags go up, because each hand's menu handler clears just its own before it
    // rebuilds its list.
    recorder->SetAreMenusDirty({true, true});
}

// Runs on each update in state 0 or 1 and replaces icon, callback and label together, so the
// picture matches what a click does. The callbacks capture this, so the component must live as
// long as the menu can call them.
void VoiceRecorderToolLogic::SetRecordButton(bool record) {
    RadialMenuComponent* radial = Radial();
    if (!radial) return;
    radial->SetIcon(RadialMenuComponent::k_up, record ? "captureIcon.pvr" : "stopIcon.pvr");
    if (record)
        radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this] { Start(); });
    else
        radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this] { Stop(); });
    radial->SetLabel(RadialMenuComponent::k_up, record ? "Record" : "Stop");
}

void VoiceRecorderToolLogic::Draw(int state, float dt) {
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    // The conditional yields a temporary handle, which the const reference keeps alive until the
    // function ends.
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!geometry || !controller) return;
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    const glm::mat4 pose = world ? world->TransformMatrix(controller->GetPoseMatrix()) : controller->GetPoseMatrix();
    const ControllerFrame frame = ControllerFrame::FromPose(GetControllerTipPosition(*controller), pose);
    LevelMeter::Draw(*geometry, frame, m_services.amplitude ? m_services.amplitude() : 0, {255, 128, 0, 255},
                     {100, 0, 200, 255});
    if (state == 1) {
        // The phase advances two radians per unit of dt, so one pulse takes about 3.14 units. The
        // light's value runs from 0 to 254: phase 0 gives 127, a quarter turn gives 254. The phase
        // is kept between recordings.
        m_blinkTime += 2.0f * dt;
        // A clock that ran away restarts rather than stalling the light.
        if (!std::isfinite(m_blinkTime)) m_blinkTime = 0.0f;
        DrawRecordingLight(*geometry, frame, static_cast<int>((std::sin(m_blinkTime) + 1.0f) * 127.0f));
    }
}

void VoiceRecorderToolLogic::Update(float dt) {
    AudioRecorder* recorder = Recorder();
    // A missing recorder counts as idle, so the section reads Record and a click on it does
    // nothing.
    const int state = recorder ? recorder->GetRecordingState() : 0;
    Draw(state, dt);
    switch (state) {
        case 0: SetRecordButton(true); break;
        case 1: SetRecordButton(false); break;
        default:
            Print(LogError, "Unhandled state in VoiceRecorderToolLogic::Update()");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            break;
    }
}

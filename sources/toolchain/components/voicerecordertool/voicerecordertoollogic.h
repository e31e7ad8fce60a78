#pragma once
// The voice recorder's hand: a Record or Stop section on the radial menu, the microphone level
// at the controller (always) and a pulsing light while recording. The recorder's state (0 idle,
// 1 recording) decides the section every frame. Frame thread only.
#include "toolchain/components/voicerecordertool/voicerecordertoolservices.h"
#include "toolchain/toolcomponent.h"

class AudioRecorder;
class RadialMenuComponent;

class VoiceRecorderToolLogic : public ToolComponent {
public:
    using TypeFamily = VoiceRecorderToolLogic;
    VoiceRecorderToolLogic(Toolchain* toolchain, VoiceRecorderToolServices services);

    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // The radial callbacks.
    void Start();
    void Stop();
    float GetBlinkTime() const { return m_blinkTime; }

private:
    void SetRecordButton(bool record);
    void Draw(int state, float dt);
    RadialMenuComponent* Radial();
    AudioRecorder* Recorder() const { return m_services.recorder ? m_services.recorder() : nullptr; }

    VoiceRecorderToolServices m_services;
    float m_blinkTime = 0.0f;
    RadialMenuComponent* m_preparedRadial = nullptr;
};

#pragma once
// The narrator tool's hand: its radial menu plays and pauses the selected narration or
// presentation, records and stops, steps the slides or fast-forwards a playing narration; a
// finished recording puts up the save-or-delete prompt. The sections mirror the narration
// player's state every frame. At the controller it draws the microphone level, the playback
// time and a blinking light while recording. Frame thread only.
#include <string>

#include "toolchain/components/narratortool/narratortoolservices.h"
#include "toolchain/toolcomponent.h"

class NarrationPlayer;
class NarratorToolMenuHandler;
class RadialMenuComponent;

class NarratorToolLogic : public ToolComponent {
public:
    using TypeFamily = NarratorToolLogic;
    NarratorToolLogic(Toolchain* toolchain, NarratorToolServices services);

    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // The callbacks the radial menu and the prompt run.
    void Play();
    void Pause();
    void StartRecording();
    void Stop();
    void FastForward();
    void NextSlide();
    void PreviousSlide();
    void Save();
    void Delete();

    float GetBlinkTime() const { return m_blinkTime; }
    // The name a new recording gets: the teleprompter's script, the open project, or the time.
    static std::string RecordingName(const NarratorToolServices& services);

private:
    void SetPlayButton(bool shown, bool play);
    void SetRecordButton(bool record);
    void ShowSlideButtons();
    void ShowFastForward();
    void DrawIndicators(int state, float dt);
    void DrawTimer(int state, const struct ControllerFrame& frame);
    void HidePromptOfThisHand();
    NarrationPlayer* Player() const { return m_services.player ? m_services.player() : nullptr; }
    NarratorToolMenuHandler* Menu() const;
    // The hand's radial menu, its fixed sections set once for each new one.
    RadialMenuComponent* Radial();
    bool Capturing() const { return m_services.capturing && m_services.capturing(); }

    NarratorToolServices m_services;
    float m_blinkTime = 0.0f;
    int m_previousState = 0;
    RadialMenuComponent* m_preparedRadial = nullptr;
};

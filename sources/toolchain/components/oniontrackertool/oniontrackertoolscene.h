#pragma once
// The onion tracker's controller: the current colour (7 the eraser, held with the grip), the
// frame skip and a dial of eight detents on the touch pad. Each detent moves the open project
// one frame skip, clockwise forward, within its frames (past the last is the first).
#include <memory>
#include <string>

#include "toolchain/defaulttoolscene.h"
#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/trackpaddial.h"

class OnionTrackerToolScene : public DefaultToolScene, public HandedServices<ProjectToolServices> {
public:
    static constexpr int k_dialSteps = 8;
    static constexpr int k_eraser = 7;

    using DefaultToolScene::DefaultToolScene;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    int GetColor() const { return m_color; }
    int GetPreviousColor() const { return m_previousColor; }
    // The old colour becomes the previous one unless it is the eraser; answers the old colour.
    int SetColor(int id);
    int GetFrameSkip() const { return m_frameSkip; }
    // At least 1.
    void SetFrameSkip(int frames) { m_frameSkip = frames < 1 ? 1 : frames; }
    const TrackpadDial1& GetDial() const { return m_dial; }
    // The display's text: the frame from 1 and the frame skip.
    std::string DisplayText() const;

    // Which way a change of the dial's detent from `previous` to `current` moves: +1 forward
    // (a lower detent, or 0 to 7), -1 back, 0 none. One detent change is one move, however far
    // the dial jumped.
    static int StepDirection(int previous, int current, int steps = k_dialSteps);
    // `frame` moved by `delta` frames within `count` frames.
    static int WrapFrame(int frame, int delta, int count);

private:
    TrackpadDial1 m_dial;
    int m_currentStep = 0;
    int m_previousStep = 0;
    int m_frameSkip = 1;
    int m_color = 0;
    int m_previousColor = 0;
    int m_shownFrame = 0;
};

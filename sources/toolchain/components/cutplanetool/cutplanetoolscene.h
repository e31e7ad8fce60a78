#pragma once
// The cut-plane tool's controller: the plain controller model and a one-channel dial of 25
// detents on the touch pad, which turns the slab's width while slab clipping is on.
#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

class CutPlaneToolScene : public DefaultToolScene {
public:
    static constexpr int k_dialSteps = 25;

    using DefaultToolScene::DefaultToolScene;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    int GetCurrentStep() const { return m_currentStep; }
    int GetPreviousStep() const { return m_previousStep; }
    const TrackpadDial1& GetDial() const { return m_dial; }
    bool IsDialTouched() const { return m_dial.touched; }

private:
    bool SlabClipping() const;

    TrackpadDial1 m_dial;
    int m_currentStep = 0;
    int m_previousStep = 0;
};

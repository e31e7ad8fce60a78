#pragma once
// The skeleton tracing tool's controller: the two-channel dial of the skeleton tools, whose
// channel 1 (fifty detents, clamped at both ends) sets the radius of new vertices, turned by
// circling on the touch pad after a 0.3 s touch; while touched, the radius shows above the
// controller. A locked radius ("lockRadiusR" / "lockRadiusL") leaves the dial alone.
#include <memory>
#include <string>

#include "toolchain/components/proofreadtool/proofreadtoolscene.h"
#include "toolchain/components/swctool/swctoolservices.h"
#include "toolchain/handedservices.h"

class SWCToolScene : public ProofreadToolScene, public HandedServices<SWCToolServices> {
public:
    static constexpr int k_radiusSteps = 50;
    static constexpr float k_touchDelay = 0.3f;

    using ProofreadToolScene::ProofreadToolScene;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // 1 to 50: the radius is this many 3 mm steps.
    int GetRadiusStep() const { return GetDial().step[1] + 1; }
    // Turns the dial to the middle of step n's detent; the step follows at the dial's next
    // update.
    void SetRadiusStep(int n);
    bool IsDialStarted() const { return m_dialStarted; }

private:
    bool Locked(const KZ::VR::IController& controller) const;
    void CancelSwipe() const;
    void DrawRadiusLabel(const KZ::VR::IController& controller);

    float m_touchTime = 0.0f;
    KZ::VR::IControllerPtr m_touching;
    bool m_dialStarted = false;
    KZ::TexturePtr m_label;
    std::string m_labelText;
};

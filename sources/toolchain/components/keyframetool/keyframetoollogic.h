#pragma once
// The key-frame tool's hand: the trigger adds a key frame of the shared world state at the
// current time; the radial menu shows or hides the key-frame indicators, copies the previous
// key frame's view into a new one, and moves the time 100 ms for every 0.05 s the pointer
// rests on one of the two timeline sections. All key frames live on the world-state track.
// Frame thread only.
#include "toolchain/components/keyframetool/keyframetoolservices.h"
#include "toolchain/toolcomponent.h"

class KeyFrameManager;
class RadialMenuComponent;

class KeyFrameToolLogic : public ToolComponent {
public:
    using TypeFamily = KeyFrameToolLogic;
    KeyFrameToolLogic(Toolchain* toolchain, KeyFrameToolServices services);

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    void CopyPreviousKeyFrame();
    void ToggleIndicators();
    bool GetMoveKeyFrame() const { return m_moveKeyFrame; }
    void SetMoveKeyFrame(bool move) { m_moveKeyFrame = move; }
    float GetStepTimer() const { return m_stepTimer; }

private:
    // False while capturing or without a project; else the world state is made ready for a
    // key frame (project settings shared, no rotation).
    bool PrepareKeyFrame();
    void SetIndicatorSection();
    void RefreshTimeline();
    RadialMenuComponent* Radial();
    KeyFrameManager* Keys() const { return m_services.keys ? m_services.keys() : nullptr; }

    KeyFrameToolServices m_services;
    bool m_moveKeyFrame = false;
    bool m_increasing = false;
    bool m_decreasing = false;
    float m_stepTimer = 0.0f;
    RadialMenuComponent* m_preparedRadial = nullptr;
};

#pragma once
// The counting tool's hand: the trigger places a point of the current colour at the tip,
// recolours a near point of another colour (or, with the touch pad touched, places beside
// it), and with the grip held erases the near point; during a proofreading session it adds,
// moves and erases the review's points instead. "Near" is 2 cm in the scene. Each frame the
// eraser follows the grip and the cursor is drawn at the tip.
#include <memory>

#include "toolchain/components/countingtool/countingtoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"

class CountingToolScene;

class CountingToolLogic : public ToolComponent, public HandedServices<CountingToolServices> {
public:
    using TypeFamily = CountingToolLogic;
    using ToolComponent::ToolComponent;
    // Distance in the scene within which the trigger edits the nearest point.
    static constexpr float k_nearScene = 0.02f;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // The prompts after an automatic count; while one is up outside proofreading the
    // buttons are ignored.
    void SetColorPromptShown(bool shown) { m_colorPromptShown = shown; }
    void SetSavePromptShown(bool shown) { m_savePromptShown = shown; }
    bool IsPromptShown() const { return m_colorPromptShown || m_savePromptShown; }

private:
    CountingToolScene* Scene() const;
    CountingPointManager* Points() const;
    // The near threshold in project units.
    float NearDistance() const;
    void Trigger(const KZ::VR::IController& controller);
    void DrawCursor(const KZ::VR::IController& controller, int colour);
    void DrawEraserCursor(const KZ::VR::IController& controller);

    bool m_savePromptShown = false;
    bool m_colorPromptShown = false;
};

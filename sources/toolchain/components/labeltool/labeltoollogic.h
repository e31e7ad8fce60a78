#pragma once
// The label tool's hand: the current label of the project's catalogue is shown at the tip and
// a trigger release places it there, at one of eight sizes (0.00025 to 0.002 in the scene)
// set on the touch-pad dial; with the grip held the release removes the placed label nearest
// to the tip (within 0.1). The radial menu steps through the catalogue and shows or hides all
// labels.
#include <memory>

#include "toolchain/components/labeltool/labeltoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"
#include "toolchain/trackpaddial.h"

class LabelToolLogic : public ToolComponent, public HandedServices<LabelToolServices> {
public:
    using TypeFamily = LabelToolLogic;
    using ToolComponent::ToolComponent;
    static constexpr float k_sizeStep = 0.00025f;
    static constexpr int k_dialSteps = 8;

    void Init(const pugi::xml_node& element) override;
    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;

    void NextLabel();
    void PreviousLabel();
    void ToggleLabels();
    void FillRadialMenu();
    int GetLabelIndex() const { return m_labelIndex; }
    float GetLabelSize() const { return m_labelSize; }
    bool IsDeleteMode() const { return m_deleteMode; }
    TrackpadDial1& GetDial() { return m_dial; }
    // The size of dial step `step`: its distance from 8 steps of 0.00025.
    static float SizeOfStep(int step);

private:
    LabelManager* Labels() const;
    void SetToggleSection(bool shown);

    int m_labelIndex = 0;
    int m_sizeSteps = 3;
    float m_labelSize = 3 * k_sizeStep;
    TrackpadDial1 m_dial;
    bool m_deleteMode = false;
};

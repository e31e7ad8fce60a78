#pragma once
// The cut-plane tool's hand: while the trigger is held the plane (or the slab) follows the
// controller and cuts the current project every frame; released, the last one stays in the
// project's list of ten. The dial narrows or widens the slab; the radial menu steps to the
// next stored plane, shows or hides the raw data patch, resets every cut and switches between
// plane cuts and slab clipping; the stored planes are outlined where they meet the box.
// Registered under the tool list's class name "CutPlane".
#include <memory>

#include "toolchain/components/cutplanetool/cutplanetoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"

class CutPlaneToolScene;
class RadialMenuComponent;

class CutPlaneLogic : public ToolComponent, public HandedServices<CutPlaneToolServices> {
public:
    using TypeFamily = CutPlaneLogic;
    using ToolComponent::ToolComponent;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    bool IsTriggerHeld() const { return m_triggerHeld; }
    void SetShowAllPlanes(bool on) { m_showAllPlanes = on; }
    void SetSnapToAxis(bool on) { m_snapToAxis = on; }
    // Section 3's icon and label for the slab-clipping state.
    void SetSlabClippingIcon(bool slab);
    // The radial menu's actions.
    void NextPlane();
    void TogglePatch();
    void ToggleSlabClipping();
    void ResetCuts();
    // The hand-held plane into the project (point and normal in the world).
    void ApplyCut();
    void ApplySlab();
    void DrawPlaneOutline(int index);
    // True when a slab width is waiting to be saved (the dial has not rested yet).
    bool IsWidthUnsaved() const { return m_widthUnsaved; }

private:
    bool Right() const;
    const char* Key(const char* stem) const;
    void FillRadialMenu(RadialMenuComponent& radial);
    void Pulse(float strength) const;
    void Changed();

    glm::vec3 m_planePoint{0.0f};
    glm::vec3 m_planeNormal{0.0f};
    bool m_triggerHeld = false;
    bool m_showAllPlanes = false;
    bool m_snapToAxis = false;
    bool m_widthUnsaved = false;
    mutable std::string m_key;
};

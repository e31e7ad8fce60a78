#pragma once
// The onion tracker's hand. The trigger starts a series at the tip in the current frame and
// drags its point while held (a pulse every 2.5 cm), drags the series point in reach, or in
// colour-series mode recolours that point's series; with the grip held (the eraser) it
// removes the current frame's point of the series in reach. The radial menu steps frames and
// shows or hides the series. Each frame the point in reach is found and highlighted.
#include <memory>

#include <glm/vec3.hpp>

#include "regions/pointtracemanager/onionhost.h"
#include "toolchain/handedservices.h"
#include "toolchain/projecttoolservices.h"
#include "toolchain/toolcomponent.h"

class OnionTrackerToolScene;
class OnionTrackingManager;
class VoxelProject;

class OnionTrackerToolLogic : public ToolComponent, public HandedServices<ProjectToolServices> {
public:
    using TypeFamily = OnionTrackerToolLogic;
    using ToolComponent::ToolComponent;
    // A drag pulses each time the tip has moved this far in the scene.
    static constexpr float k_pulseDistance = 0.025f;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }
    bool IsDisabled() const override;

    bool GetColorSeriesMode() const { return m_colorSeriesMode; }
    void SetColorSeriesMode(bool on) { m_colorSeriesMode = on; }
    const OnionHandlePtr& GetSelectedPoint() const { return m_selectedPoint; }
    bool IsDragging() const { return m_dragging; }

    // The enabled handle of `onions` nearest to `p` whose sphere lies within `tolerance`; null
    // when none does.
    static OnionHandlePtr ClosestHandle(const OnionTrackingManager& onions, const glm::vec3& p, float tolerance);

private:
    OnionTrackerToolScene* Scene() const;
    VoxelProject* Project() const;
    OnionTrackingManager* Onions() const;
    void StartDrag(const KZ::VR::IControllerPtr& controller, const glm::vec3& p);
    void DrawCursor(const KZ::VR::IController& controller);

    OnionHandlePtr m_selectedPoint;
    glm::vec3 m_lastDragPosition{0.0f};
    bool m_triggerHeld = false;
    bool m_dragging = false;
    bool m_colorSeriesMode = false;
};

#pragma once
// The measuring tool's hand. In distance mode each trigger release places an anchor of a
// polyline at the tip (refused behind a cut plane when "measureWithinCutplanes" is set; with
// "measureLineSegments" the second anchor finishes it); in angle mode the third release stores
// the angle whose vertex is the second click. A press on a stored point under the tip drags it
// until the release; with the grip held a release deletes the hovered measurement. The hover
// is the manager's per-hand record of indices, so a clear, the other hand's delete or new
// shared lists end a drag instead of moving a point of another measurement.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "toolchain/components/measuringtool/measuringtoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"

class MeasuringToolScene;

class MeasuringToolLogic : public ToolComponent, public HandedServices<MeasuringToolServices> {
public:
    using TypeFamily = MeasuringToolLogic;
    using ToolComponent::ToolComponent;

    void Init(const pugi::xml_node& element) override;
    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // Stores the polyline in progress when it has two anchors or more; drops it otherwise.
    void FinishMeasurement();
    void ToggleShowMeasurements();
    void ToggleMode();
    void FillRadialMenu();

    int GetAnchorCount() const { return static_cast<int>(m_anchors.size()); }
    int GetAnglePointCount() const { return m_anglePointCount; }
    float GetTotalLength() const { return m_totalLength; }
    bool IsMovingPoint() const { return m_movingPoint; }
    bool IsScaleBarGrabbed() const { return m_scaleBarGrabbed; }
    // The live angle label's texture, the same one every frame.
    const KZ::TexturePtr& GetPreviewTexture() const { return m_previewTexture; }

private:
    MeasuringToolManager* Manager() const;
    MeasuringToolScene* Scene() const;
    bool Right() const;
    void Pulse(const KZ::VR::IControllerPtr& controller) const;
    void Discard();
    // Whether any cut plane keeps `p` out.
    bool BehindCutPlane(const glm::vec3& p) const;
    void EndMove(MeasuringToolManager& manager);
    void PlaceAnchor(const glm::vec3& p, const KZ::VR::IControllerPtr& controller);
    void PlaceAnglePoint(MeasuringToolManager& manager, const glm::vec3& p);
    void Drag(MeasuringToolManager& manager, const glm::vec3& p);
    void DrawPreview(MeasuringToolManager& manager, const glm::vec3& p, const glm::vec3& w);
    void DrawTip(const glm::vec3& w, bool grip);

    std::vector<glm::vec3> m_anchors;
    std::vector<float> m_segmentLengths;
    float m_totalLength = 0.0f;
    int m_anglePointCount = 0;
    glm::vec3 m_anglePoint1{0.0f};
    glm::vec3 m_anglePoint2{0.0f};
    // A copy of the manager's record (indices), refreshed each hovering frame.
    MeasuringToolManager::HoveredMeasurement m_hovered;
    bool m_scaleBarGrabbed = false;
    bool m_movingPoint = false;
    bool m_releaseConsumed = false;
    KZ::TexturePtr m_previewTexture;
    std::string m_previewText;
};

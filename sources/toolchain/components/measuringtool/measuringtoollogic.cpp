/*
 * Builds length and angle measurements from controller clicks, and edits or deletes stored ones. A
 * trigger press settles whether the click concerns the scale bar, a stored point or empty space,
 * from the hover state that Update left behind; the release then deletes, ends a drag or places a
 * point. Points in progress live here, in project coordinates, until the manager takes them over,
 * while the mode and the stored measurements live in the manager. m_releaseConsumed tells a
 * release that its press has already been used up.
 */
#include "toolchain/components/measuringtool/measuringtoollogic.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

const glm::ivec4 k_green(0, 240, 15, 255);
const glm::ivec4 k_red(255, 0, 0, 255);
constexpr float k_pointSize = 0.003f;
constexpr float k_dash = 0.02f;
constexpr float k_lineWidth = 0.001f;

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

MeasuringToolManager* MeasuringToolLogic::Manager() const {
    return m_services->measurements ? m_services->measurements() : nullptr;
}

// The cast gives null when the scene is absent or of another type, so callers test the result
// before they use it.
MeasuringToolScene* MeasuringToolLogic::Scene() const { return dynamic_cast<MeasuringToolScene*>(GetScene()); }

bool MeasuringToolLogic::Right() const { return m_toolchain ? m_toolchain->IsRightHand() : true; }

void MeasuringToolLogic::Pulse(const KZ::VR::IControllerPtr& controller) const {
    HapticPulse(controller ? controller : (m_toolchain ? m_toolchain->m_controller : nullptr), 2.0f);
}

void MeasuringToolLogic::Init(const pugi::xml_node&) {
    Discard();
    m_anglePointCount = 0;
    FillRadialMenu();
}

void MeasuringToolLogic::FillRadialMenu() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    MeasuringToolManager* manager = Manager();
    const bool shown = !manager || manager->GetShowMeasurements();
    const bool angle = manager && manager->GetIsAngleMode();
    radial->SetLabel(R::k_center, "Cancel");
    radial->SetCallback(R::k_up, R::k_click, [this] { ToggleShowMeasurements(); });
    radial->SetLabel(R::k_up, shown ? "Hide Measurements" : "Show Measurements");
    radial->SetCallback(R::k_right, R::k_click, [this] { FinishMeasurement(); });
    radial->SetLabel(R::k_right, "Finish Measurement");
    radial->SetCallback(R::k_left, R::k_click, [this] { ToggleMode(); });
    radial->SetLabel(R::k_left, angle ? "Distance Mode" : "Angle Mode");
}

// Empties the polyline in progress, whose three fields must stay in step. Angle points are
// separate, so callers that drop them too also zero m_anglePointCount.
void MeasuringToolLogic::Discard() {
    m_anchors.clear();
    m_segmentLengths.clear();
    m_totalLength = 0.0f;
}

bool MeasuringToolLogic::BehindCutPlane(const glm::vec3& p) const {
    if (!m_services->cutPlanes) return false;
    for (const glm::vec4& q : m_services->cutPlanes()) {
        // With q.xyz as a unit normal n this is dot(n, p) + w. For q = (0, 0, 1, -2) and p = (0,
        // 0, 1) it gives -1, so p is behind; a point exactly on the plane gives 0 and is not.
        const float s = q.x * (p.x + q.x * q.w) + q.y * (p.y + q.y * q.w) + q.z * (p.z + q.z * q.w);
        if (s < 0.0f) return true;
    }
    return false;
}

bool MeasuringToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    MeasuringToolManager* manager = Manager();
    // The radial menu opens on the pad's press after the components: its sections say what
    // a click does now.
    if (manager && button == KZ::VR::ButtonPad) FillRadialMenu();
    if (!manager || button != KZ::VR::ButtonTrigger) return false;
    // Each trigger press rearms the release, which an earlier finish or deletion may have marked
    // as used.
    m_releaseConsumed = false;
    manager->SetShowMeasurements(true);
    if (manager->GetIsScaleBarHighlighted()) {
        m_scaleBarGrabbed = true;
        Pulse(controller);
        return true;
    }
    // Nothing is placed on the press; with no point hovered, the release does that.
    if (m_hovered.kind == 0) return true;
    // A press on a stored point drags it; the polyline in progress is given up.
    Discard();
    m_anglePointCount = 0;
    m_movingPoint = true;
    // EndMove switches following on again when the drag ends by release, by deletion or because
    // its measurement is gone.
    manager->SetIsFollowingWorldState(false);
    Pulse(controller);
    MeasuringToolScene* scene = Scene();
    if (!scene) return true;
    if (m_hovered.kind == 1) {
        const auto& lengths = manager->GetLengthMeasurements();
        scene->SetMode(0);
        // The hover record dates from an earlier Update, so its indices are checked against the
        // list as it is now.
        if (m_hovered.measurement >= 0 && size_t(m_hovered.measurement) < lengths.size() && m_hovered.anchor >= 0 &&
            size_t(m_hovered.anchor) < lengths[size_t(m_hovered.measurement)].size()) {
            const MeasuringToolManager::Anchor& a = lengths[size_t(m_hovered.measurement)][size_t(m_hovered.anchor)];
            scene->SetLocalLength(a.segmentLength);
            scene->SetTotalLength(a.totalLength);
        }
    } else {
        const auto& angles = manager->GetAngleMeasurements();
        scene->SetMode(1);
        if (m_hovered.measurement >= 0 && size_t(m_hovered.measurement) < angles.size())
            scene->SetAngle(angles[size_t(m_hovered.measurement)].angle);
    }
    return true;
}

void MeasuringToolLogic::EndMove(MeasuringToolManager& manager) {
    m_movingPoint = false;
    manager.SetIsFollowingWorldState(true);
}

bool MeasuringToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    MeasuringToolManager* manager = Manager();
    if (!manager) return false;
    if (button == KZ::VR::ButtonGrip) {
        manager->ClearHoveredMeasurement(Right());
        m_hovered = {};
        return false;
    }
    if (button != KZ::VR::ButtonTrigger) return false;
    MeasuringToolScene* scene = Scene();
    // A trigger release with the grip held deletes, and this is tested first so that it also wins
    // over a running drag.
    if (IsButtonPressed(m_toolchain ? m_toolchain->m_controller : nullptr, KZ::VR::ButtonGrip)) {
        manager->DeleteHoveredMeasurement(Right());
        manager->ClearHoveredMeasurement(Right());
        m_hovered = {};
        Discard();
        if (m_movingPoint) EndMove(*manager);
        m_releaseConsumed = true;
        return true;
    }
    if (m_movingPoint) {
        // The edited measurement is stored and shared as it now stands.
        manager->SaveMeasurements();
        Discard();
        m_anglePointCount = 0;
        EndMove(*manager);
        m_releaseConsumed = true;
        if (scene) {
            // The press had set the scene's mode to the kind of the dragged point; the manager's
            // mode is restored now, with the readouts at zero.
            const bool angle = manager->GetIsAngleMode();
            scene->SetMode(angle ? 1 : 0);
            scene->SetAngle(0.0f);
            scene->SetLocalLength(0.0f);
            scene->SetTotalLength(0.0f);
        }
        return true;
    }
    // Finishing a polyline while the trigger is down sets this, so the release does not start a
    // new one with a stray anchor.
    if (m_releaseConsumed) return true;
    if (m_scaleBarGrabbed || manager->GetIsScaleBarHighlighted()) {
        m_scaleBarGrabbed = false;
        return true;
    }
    const KZ::VR::IControllerPtr hand = controller ? controller : (m_toolchain ? m_toolchain->m_controller : nullptr);
    if (!hand) return true;
    const glm::vec3 p = GetControllerTipInProject(*hand);
    // A pose that is no number places nothing.
    if (!Finite(p)) return true;
    // Angle points branch off before the cut-plane test, so that setting restricts length anchors
    // alone.
    if (manager->GetIsAngleMode()) {
        PlaceAnglePoint(*manager, p);
        Pulse(controller);
        return true;
    }
    if (Settings().GetBoolVariable("measureWithinCutplanes") && BehindCutPlane(p)) {
        Pulse(controller);
        return true;
    }
    PlaceAnchor(p, controller);
    return true;
}

// Collects three clicks: counts 1 and 2 fill the members, and the third point goes straight into
// the measurement and resets the count. DrawPreview reads the same count to know which lines to
// draw.
void MeasuringToolLogic::PlaceAnglePoint(MeasuringToolManager& manager, const glm::vec3& p) {
    ++m_anglePointCount;
    if (m_anglePointCount == 1) {
        m_anglePoint1 = p;
    } else if (m_anglePointCount == 2) {
        m_anglePoint2 = p;
    } else {
        // The second click is the vertex.
        manager.AddAngleMeasurement(m_anglePoint1, m_anglePoint2, p);
        m_anglePointCount = 0;
    }
}

void MeasuringToolLogic::PlaceAnchor(const glm::vec3& p, const KZ::VR::IControllerPtr& controller) {
    // The first anchor gets length 0, which keeps both lists equally long: (0, 0, 0), (3, 4, 0)
    // and (3, 4, 2) give 0, 5 and 2, with a total of 7.
    const float d = m_anchors.empty() ? 0.0f : glm::distance(m_anchors.back(), p);
    m_anchors.push_back(p);
    m_segmentLengths.push_back(d);
    m_totalLength += d;
    if (MeasuringToolScene* scene = Scene()) scene->SetTotalLength(m_totalLength);
    // In segment mode the second anchor completes the measurement; the finish clears the polyline,
    // so the scene's total is set before this.
    if (Settings().GetBoolVariable("measureLineSegments") && m_anchors.size() == 2) FinishMeasurement();
    Pulse(controller);
}

void MeasuringToolLogic::FinishMeasurement() {
    MeasuringToolManager* manager = Manager();
    if (!manager) return;
    // Fewer than two anchors make no length, so they are dropped without being stored.
    if (m_anchors.size() > 1) {
        manager->AddLengthMeasurement(m_anchors, m_segmentLengths);
        // The label sits halfway along the last segment: anchors at x = 0, 4 and 10 put it at x =
        // 7.
        manager->AddLabelPosition((m_anchors[m_anchors.size() - 2] + m_anchors.back()) * 0.5f);
    }
    Discard();
    Pulse(nullptr);
    m_releaseConsumed = true;
}

void MeasuringToolLogic::ToggleShowMeasurements() {
    MeasuringToolManager* manager = Manager();
    if (!manager) return;
    const bool show = !manager->GetShowMeasurements();
    manager->SetShowMeasurements(show);
    // Either way the switch ends the current mode's work in progress: half-made angle points are
    // dropped, while a polyline of two or more anchors is stored first.
    if (manager->GetIsAngleMode()) {
        m_anglePointCount = 0;
    } else {
        if (m_anchors.size() > 1) {
            manager->AddLengthMeasurement(m_anchors, m_segmentLengths);
            manager->AddLabelPosition((m_anchors[m_anchors.size() - 2] + m_anchors.back()) * 0.5f);
        }
        Discard();
    }
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
        radial->SetLabel(RadialMenuComponent::k_up, show ? "Hide Measurements" : "Show Measurements");
}

void MeasuringToolLogic::ToggleMode() {
    MeasuringToolManager* manager = Manager();
    if (!manager) return;
    const bool angle = !manager->GetIsAngleMode();
    manager->SetIsAngleMode(angle);
    if (auto* menu = m_toolchain ? dynamic_cast<MeasuringToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->SyncAngleCheckbox();
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
        radial->SetLabel(RadialMenuComponent::k_left, angle ? "Distance Mode" : "Angle Mode");
}

void MeasuringToolLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<MeasuringToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    MeasuringToolManager* manager = Manager();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!manager || !controller) {
        // Without a manager or a controller everything begun is dropped, so nothing resumes at an
        // unrelated position when they return.
        Discard();
        m_anglePointCount = 0;
        m_movingPoint = false;
        m_scaleBarGrabbed = false;
        m_hovered = {};
        return;
    }
    const glm::vec3 p = GetControllerTipInProject(*controller);
    if (!Finite(p)) return;
    // p is in project coordinates, for measuring and storing; w is the same tip in scene
    // coordinates, for drawing and hovering.
    const glm::vec3 w = m_services->projectToScene ? m_services->projectToScene(p) : GetControllerTipPosition(*controller);
    const bool grip = IsButtonPressed(controller, KZ::VR::ButtonGrip);
    const bool capturing = m_services->capturingKeyFrames && m_services->capturingKeyFrames();
    const bool quiet = !manager->GetIsScaleBarHighlighted() && !capturing && !m_movingPoint;
    if (grip || quiet) DrawTip(w, grip);
    // The hover is frozen during a drag, a key-frame capture or while the scale bar is
    // highlighted; a drag must keep the point it began with.
    if (quiet) m_hovered = manager->GetHoveredMeasurement(w, Right());
    if (m_movingPoint) {
        // The dragged point's measurement was removed or replaced: the drag ends here.
        if (manager->GetHoveredRecord(Right()).kind == 0) {
            EndMove(*manager);
            m_hovered = {};
        } else if (!grip) {
            Drag(*manager, p);
        }
    }
    DrawPreview(*manager, p, w);
    // A tip within a fifth of the bar's length counts as on it, so a bar of length 10 reacts
    // within 2. The next press and the next frame's hover use this flag.
    const float barLength = manager->GetScaleBarLength();
    manager->SetIsScaleBarHighlighted(!m_movingPoint &&
                                      glm::distance(p, manager->GetScaleBarPosition()) < 0.2f * barLength);
    if (m_scaleBarGrabbed) manager->SetScaleBarPosition(p);
}

void MeasuringToolLogic::Drag(MeasuringToolManager& manager, const glm::vec3& p) {
    // The point moves first, so that the lengths or the angle read below belong to the new
    // position.
    manager.MoveHoveredPoint(Right(), p);
    const MeasuringToolManager::HoveredMeasurement& r = manager.GetHoveredRecord(Right());
    MeasuringToolScene* scene = Scene();
    if (!scene) return;
    if (r.kind == 1) {
        const auto& lengths = manager.GetLengthMeasurements();
        // A negative index becomes a huge size_t and fails the same test as one past the end.
        if (size_t(r.measurement) < lengths.size() && size_t(r.anchor) < lengths[size_t(r.measurement)].size()) {
            const MeasuringToolManager::Anchor& a = lengths[size_t(r.measurement)][size_t(r.anchor)];
            scene->SetTotalLength(a.totalLength);
            scene->SetLocalLength(a.segmentLength);
        }
    } else if (r.kind == 2) {
        const auto& angles = manager.GetAngleMeasurements();
        if (size_t(r.measurement) < angles.size()) scene->SetAngle(angles[size_t(r.measurement)].angle);
    }
}

void MeasuringToolLogic::DrawTip(const glm::vec3& w, bool grip) {
    GeometryRenderer* renderer = m_services->geometry;
    if (!renderer) return;
    if (grip) {
        // The eraser cross around the scene tip, shared like the tip point.
        UnsharedLineRuns unshared;
        LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
        // m_toolchain needs no test here: Update makes this call with a controller in hand, which
        // it took from the toolchain.
        const KZ::VR::IControllerPtr& controller = m_toolchain->m_controller;
        const glm::vec3 t = GetControllerTipPosition(*controller);
        const glm::vec3 axes[3] = {{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}};
        for (const glm::vec3& axis : axes) {
            renderer->AddVertex(t - axis, k_lineWidth, k_red);
            renderer->AddVertex(t + axis, k_lineWidth, k_red);
            lines.EndLines();
            renderer->EndLineStrip();
        }
        return;
    }
    renderer->AddVertex(w, k_pointSize, k_green);
    if (m_services->sharePoints) m_services->sharePoints();
    renderer->EndPoints();
}

void MeasuringToolLogic::DrawPreview(MeasuringToolManager& manager, const glm::vec3& p, const glm::vec3& w) {
    if (m_movingPoint) return;
    GeometryRenderer* renderer = m_services->geometry;
    auto toScene = [this](const glm::vec3& q) { return m_services->projectToScene ? m_services->projectToScene(q) : q; };
    UnsharedLineRuns own;
    MeasuringToolScene* scene = Scene();
    if (!manager.GetIsAngleMode()) {
        if (m_anchors.empty()) return;
        // Measured between project points, so the shown length does not depend on how the project
        // is scaled in the scene.
        const float local = glm::distance(p, m_anchors.back());
        if (scene) {
            scene->SetLocalLength(local);
            scene->SetTotalLength(local + m_totalLength);
        }
        if (!renderer) return;
        glm::vec3 next = w;
        // Walks from the newest anchor back: with A, B and C it draws C to the tip, B to C and A
        // to B. The i-- > 0 form stops after index 0 although size_t cannot go negative.
        for (size_t i = m_anchors.size(); i-- > 0;) {
            const glm::vec3 a = toScene(m_anchors[i]);
            renderer->DrawDashedLine(own, a, next, k_dash, k_lineWidth, k_green);
            renderer->AddVertex(a, k_pointSize, k_green);
            renderer->EndPoints();
            next = a;
        }
        return;
    }
    if (m_anglePointCount == 0 || !renderer) return;
    const glm::vec3 first = toScene(m_anglePoint1);
    const glm::vec3 vertex = toScene(m_anglePoint2);
    // After one click the line runs from the first point to the tip; after two it runs from the
    // vertex, and the other arm is added below.
    renderer->DrawDashedLine(own, m_anglePointCount == 1 ? first : vertex, w, k_dash, k_lineWidth, k_green);
    if (m_anglePointCount != 2) return;
    renderer->DrawDashedLine(own, first, vertex, k_dash, k_lineWidth, k_green);
    const float g = MeasuringToolManager::ComputeAngle(m_anglePoint1, m_anglePoint2, p);
    if (scene) scene->SetAngle(g);
    char text[32];
    // The text holds two decimals and a UTF-8 degree sign; an existing texture is redrawn when
    // this text changes, so going from 45.001 to 45.004 redraws nothing.
    std::snprintf(text, sizeof text, "%.2f\xC2\xB0", double(g));
    // One texture redrawn in place: a new cached label per frame would push the stored
    // measurements' labels out of the shared cache.
    if (m_services->previewLabel && (!m_previewTexture || m_previewText != text)) {
        m_previewTexture = m_services->previewLabel(text, m_previewTexture);
        m_previewText = text;
    }
    if (!m_previewTexture) return;
    renderer->SetBillboardTexture(m_previewTexture, {49, 15}, {24, 7});
    renderer->AddVertex(vertex - glm::vec3(0.0f, 0.0f, 0.01f), 0.0012f, glm::ivec4(0, 0, 0, 255));
    renderer->EndBillboards();
}

/*
 * Places and erases trace points with the trigger and draws the matching cursor each frame. The
 * scene's colour picks the mode: the eraser removes the nearest point in reach, and another colour
 * is used directly as the number of the trace that receives the point. Points are stored and
 * measured in project space, while the cursor is drawn in world space, so positions pass through
 * the project's transformation. The project, its trace manager and the scene are looked up again
 * on each call, because any of them may be null.
 */
#include "toolchain/components/pointtracertool/pointtracerlogic.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/controllerinput.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Used when the services offer no line sharing. EndLines does nothing, so the drawing code can
// call the same interface in both cases.
class Unshared : public LineRunSync {
public:
    void EndLines() override {}
};

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The second axis's x: how far the trigger is pulled.
float TriggerPull(KZ::VR::IController& controller) {
    // A controller of another kind, one with fewer than two axes or a reading that is no finite
    // number counts as not pulled.
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller);
    if (!hand || hand->GetAxes().size() < 2) return 0.0f;
    const float x = std::next(hand->GetAxes().begin())->x;
    return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

PointTracerToolScene* PointTracerLogic::Scene() const { return dynamic_cast<PointTracerToolScene*>(GetScene()); }

VoxelProject* PointTracerLogic::Project() const { return m_services->project ? m_services->project() : nullptr; }

// The reach is fixed in the scene and divided by the project's scale, so a project shown at scale
// 2 gets half the distance in its own units. An unusable scale gives 0, and since callers test
// with a strict less-than, nothing is then in reach.
float PointTracerLogic::EraseDistance(const VoxelProject& project) const {
    const ITransformation* transformation = project.GetTransformation();
    const float scale = transformation ? transformation->GetScale() : 1.0f;
    if (!(scale > 0.0f) || !std::isfinite(scale)) return 0.0f;
    return k_eraseScene / scale;
}

// Disabled only for a project with exactly one frame; without a project, or when the frame query
// fails, the tool stays enabled.
bool PointTracerLogic::IsDisabled() const {
    VoxelProject* project = Project();
    int current = 0;
    int count = 0;
    return project && project->GetTimeFrame(current, count) && count == 1;
}

// The callbacks look up the project when clicked, not here, so they act on whichever project is
// open then. The top section is left to OnButtonPress, since its label depends on the current
// state.
void PointTracerLogic::Init(const pugi::xml_node&) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    radial->SetCallback(R::k_down, R::k_click, [this] { ToggleEraser(); });
    radial->SetLabel(R::k_down, "Erase Mode");
    radial->SetCallback(R::k_right, R::k_click, [this] {
        if (VoxelProject* project = Project()) project->LoadNextFrame();
    });
    radial->SetLabel(R::k_right, "Next Frame");
    radial->SetCallback(R::k_left, R::k_click, [this] {
        if (VoxelProject* project = Project()) project->LoadPreviousFrame();
    });
    radial->SetLabel(R::k_left, "Previous Frame");
}

void PointTracerLogic::ToggleEraser() {
    PointTracerToolScene* scene = Scene();
    if (!Project() || !scene) return;
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    // Read before the colour changes. The label set at the end names what the next click does:
    // leaving the eraser shows "Erase Mode" and entering it shows "Draw Mode".
    const bool erasing = scene->GetTracerColorName() == "Eraser";
    if (erasing)
        scene->RestoreTracerColor();
    else
        scene->SetTracerColor(PointTracerToolScene::k_eraser);
    if (radial) radial->SetLabel(RadialMenuComponent::k_down, erasing ? "Erase Mode" : "Draw Mode");
}

bool PointTracerLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // The press is claimed here although the point is placed or erased on release, in
    // OnButtonUnpress.
    if (button == KZ::VR::ButtonTrigger) return true;
    VoxelProject* project = Project();
    PointTraceManager* traces = project ? project->GetPointTraceManager() : nullptr;
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (button != KZ::VR::ButtonPad || !traces || !radial) return false;
    // The radial menu opens on this press after the components: its top section says what a
    // click does now.
    const bool shown = traces->GetShowPoints();
    radial->SetLabel(RadialMenuComponent::k_up, shown ? "Hide Points" : "Show Points");
    // The state is captured by value, so a click does what the label promised. Both projects are
    // given that fixed value instead of being toggled; if the two lookups answer the same project,
    // the second call changes nothing, where a second toggle would undo the first.
    radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this, shown] {
        if (VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr)
            if (PointTraceManager* other = bound->GetPointTraceManager()) other->SetShowPoints(!shown);
        if (VoxelProject* open = Project())
            if (PointTraceManager* own = open->GetPointTraceManager()) own->SetShowPoints(!shown);
    });
    return false;
}

// Acts on the trigger's release, at the tip's position at that moment. Once the pose has been read
// the answer is true, even when nothing was placed or erased.
bool PointTracerLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    VoxelProject* project = Project();
    PointTraceManager* traces = project ? project->GetPointTraceManager() : nullptr;
    PointTracerToolScene* scene = Scene();
    if (button != KZ::VR::ButtonTrigger || !traces || !controller || !scene) return false;
    const glm::vec3 p = GetControllerTipInProject(*controller);
    // A pose that is no number places nothing.
    if (!Finite(p)) return true;
    // Starts at -1 so that a query which sets no frame is caught by the frame test before
    // inserting.
    int frame = -1;
    int count = 0;
    project->GetTimeFrame(frame, count);
    const int colour = scene->GetTracerColor();
    if (colour == PointTracerToolScene::k_eraser) {
        const PointTraceManager::NearestPoint near = traces->GetNearestPoint(p);
        // An id of k_traceCount or more means no point was found. The point is erased at the frame
        // the search reported, which need not be the frame on show.
        if (near.id < PointTraceManager::k_traceCount && glm::length(near.position - p) < EraseDistance(*project))
            traces->ErasePoint(near.id, near.frame);
        return true;
    }
    // A colour past the traces (a negative stored colour) names no trace.
    if (colour < 0 || frame < 0) return true;
    traces->InsertPoint(colour, PointTraceManager::FrameKey(frame), p);
    // The pulse confirms a placed point; erasing gives none.
    HapticPulse(*controller, 1.0f);
    return true;
}

// The eraser is drawn even while key frames are being captured; the drawing cursor is left out
// then.
void PointTracerLogic::Update(float) {
    VoxelProject* project = Project();
    PointTraceManager* traces = project ? project->GetPointTraceManager() : nullptr;
    PointTracerToolScene* scene = Scene();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!traces || !scene || !controller || !m_services->geometry) return;
    const int colour = scene->GetTracerColor();
    if (colour == PointTracerToolScene::k_eraser) {
        DrawEraser(*project, *traces, *controller);
    } else if (!(m_services->capturingKeyFrames && m_services->capturingKeyFrames())) {
        DrawCursor(*project, *traces, *controller, colour);
    }
}

void PointTracerLogic::DrawEraser(VoxelProject& project, PointTraceManager& traces,
                                  const KZ::VR::IController& controller) {
    GeometryRenderer& renderer = *m_services->geometry;
    const float r = traces.GetDefaultPointRadius();
    const glm::ivec4 red(255, 0, 0, 255);
    renderer.AddVertex(GetControllerTipPosition(controller), r, red);
    renderer.EndPoints();
    const glm::vec3 p = GetControllerTipInProject(controller);
    const PointTraceManager::NearestPoint near = traces.GetNearestPoint(p);
    const ITransformation* transformation = project.GetTransformation();
    // The same distance test as in OnButtonUnpress, so the marked point is the one a release here
    // would erase. Change both together. Written as a negated less-than, it also rejects a
    // distance that is no number.
    if (near.id >= PointTraceManager::k_traceCount || !transformation ||
        !(glm::length(near.position - p) < EraseDistance(project)))
        return;
    const glm::vec3 centre = transformation->ProjectToWorld(near.position);
    Unshared unshared;
    LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 arm(0.0f);
        arm[axis] = 5.0f * r;
        renderer.AddVertex(centre - arm, r, red);
        renderer.AddVertex(centre + arm, r, red);
        lines.EndLines();
        renderer.EndLineStrip();
    }
}

void PointTracerLogic::DrawCursor(VoxelProject& project, PointTraceManager& traces, KZ::VR::IController& controller,
                                  int colour) {
    GeometryRenderer& renderer = *m_services->geometry;
    const float r = traces.GetDefaultPointRadius();
    const glm::ivec3 rgb = PointTraceManager::GetColorByID(colour);
    const glm::vec3 tip = GetControllerTipPosition(controller);
    const ITransformation* transformation = project.GetTransformation();
    int frame = -1;
    int count = 0;
    project.GetTimeFrame(frame, count);
    // While the trigger is pulled, dashed lines run from the tip to the trace's neighbouring
    // points around this frame, previewing how a point placed on release would join them. A
    // neighbour whose first is false is skipped, as at an end of the trace.
    if (TriggerPull(controller) > 0.01f && transformation && frame >= 0) {
        Unshared unshared;
        LineRunSync& lines = m_services->lines ? *m_services->lines : unshared;
        const auto key = PointTraceManager::FrameKey(frame);
        for (const PointTraceManager::FramePosition& neighbour :
             {traces.GetPositionLowerBoundAtFrame(colour, key), traces.GetPositionUpperBoundAtFrame(colour, key)})
            if (neighbour.first)
                renderer.DrawDashedLine(lines, transformation->ProjectToWorld(neighbour.second), tip, 0.02f, r * 0.5f,
                                        glm::ivec4(rgb, 100));
    }
    renderer.AddVertex(tip, r * Settings().GetFloatVariable("radiusMultiplier"), glm::ivec4(rgb, 255));
    // Called after the cursor's vertex is added and before EndPoints closes the run; keep this
    // order so the run is still open when it is shared.
    if (m_services->sharePoints) m_services->sharePoints();
    renderer.EndPoints();
}

/*
 * Turns controller input into edits of the project's point series and draws the cursor at the
 * controller's tip. Update picks the handle nearest the tip while no drag runs, and a trigger
 * press then acts on that m_selectedPoint: it grabs, recolours or erases it, or starts a new
 * series where nothing is selected. Update moves the grabbed point until the trigger's release
 * ends the drag. Project, manager and scene are looked up at each use and may be null. Picking and
 * dragging work in project coordinates, so Update divides its distances by the project's scale.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/roimanager/colortables.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/drawcrosshair.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Used by DrawCursor when the services give no line sync: DrawCrosshair takes a reference, so it
// needs an object even when nothing is to be shared.
class Unshared : public LineRunSync {
public:
    void EndLines() override {}
};

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A project without a transformation counts as scale 1. A zero, negative or non-finite scale gives
// 0, which Update takes as a sign to neither pick nor drag, so it never divides by such a scale.
float ProjectScale(const VoxelProject& project) {
    const ITransformation* transformation = project.GetTransformation();
    const float scale = transformation ? transformation->GetScale() : 1.0f;
    return scale > 0.0f && std::isfinite(scale) ? scale : 0.0f;
}

}  // namespace

OnionTrackerToolScene* OnionTrackerToolLogic::Scene() const { return dynamic_cast<OnionTrackerToolScene*>(GetScene()); }

VoxelProject* OnionTrackerToolLogic::Project() const { return m_services->project ? m_services->project() : nullptr; }

OnionTrackingManager* OnionTrackerToolLogic::Onions() const {
    VoxelProject* project = Project();
    return project ? project->GetOnionTrackingManager() : nullptr;
}

// True only for a project that reports exactly one time frame. With no project, or when
// GetTimeFrame fails, the tool stays enabled.
bool OnionTrackerToolLogic::IsDisabled() const {
    VoxelProject* project = Project();
    int current = 0;
    int count = 0;
    return project && project->GetTimeFrame(current, count) && count == 1;
}

OnionHandlePtr OnionTrackerToolLogic::ClosestHandle(const OnionTrackingManager& onions, const glm::vec3& p,
                                                    float tolerance) {
    OnionHandlePtr best;
    float bestDistance = 0.0f;
    for (const auto& [id, series] : onions.GetPointSeries()) {
        const OnionHandlePtr& handle = series.m_grabHandle;
        if (!handle || !handle->GetEnabled()) continue;
        const float d = glm::distance(p, handle->GetPosition());
        // Written as a negated "less than" so that a NaN distance is rejected too.
        if (!(d < tolerance + handle->GetRadius())) continue;
        if (!best || d < bestDistance) {
            best = handle;
            bestDistance = d;
        }
    }
    return best;
}

void OnionTrackerToolLogic::Init(const pugi::xml_node&) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    using R = RadialMenuComponent;
    radial->SetLabel(R::k_center, "Cancel");
    // The callbacks look the project up when clicked, so they act on the one current then and do
    // nothing without one.
    radial->SetCallback(R::k_right, R::k_click, [this] {
        if (VoxelProject* project = Project()) project->LoadNextFrame();
    });
    radial->SetLabel(R::k_right, "Next Frame");
    radial->SetCallback(R::k_left, R::k_click, [this] {
        if (VoxelProject* project = Project()) project->LoadPreviousFrame();
    });
    radial->SetLabel(R::k_left, "Previous Frame");
}

// Does nothing without a manager or a selected point, leaving m_dragging false. OnButtonPress
// relies on this when its search after creating a series finds no handle.
void OnionTrackerToolLogic::StartDrag(const KZ::VR::IControllerPtr& controller, const glm::vec3& p) {
    OnionTrackingManager* onions = Onions();
    if (!onions || !m_selectedPoint) return;
    m_dragging = true;
    m_lastDragPosition = p;
    onions->SetIsDragging(true, m_toolchain ? m_toolchain->IsRightHand() : true);
    m_selectedPoint->SetGrabbed(true);
    HapticPulse(controller, 1.0f);
}

// Past the null checks, the trigger returns true on every path, while pad and grip return false
// even when they have acted.
bool OnionTrackerToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    VoxelProject* project = Project();
    OnionTrackingManager* onions = Onions();
    OnionTrackerToolScene* scene = Scene();
    if (!project || !onions || !scene || !controller) return false;
    switch (button) {
        case KZ::VR::ButtonTrigger: {
            m_triggerHeld = true;
            int frame = -1;
            int count = 0;
            project->GetTimeFrame(frame, count);
            const glm::vec3 p = GetControllerTipInProject(*controller);
            const int colour = scene->GetColor();
            if (!m_dragging && m_selectedPoint && colour != OnionTrackerToolScene::k_eraser) {
                // In this mode a press on a point recolours its series and starts no drag.
                if (m_colorSeriesMode) {
                    if (colour >= 0 && colour < OnionTrackerToolScene::k_eraser)
                        onions->ChangeSeriesColor(GetOnionColorValue(colour), m_selectedPoint);
                    return true;
                }
                StartDrag(controller, p);
                return true;
            }
            if (colour == OnionTrackerToolScene::k_eraser) {
                if (m_selectedPoint) {
                    onions->RemovePointFromSeries(frame, m_selectedPoint);
                    // Dropped at once so that nothing uses the removed handle before Update picks
                    // again.
                    m_selectedPoint = nullptr;
                    HapticPulse(controller, 1.0f);
                }
                return true;
            }
            // A pose that is no number, or a colour with no value, starts nothing.
            if (m_dragging || !Finite(p) || colour < 0 || colour >= OnionTrackerToolScene::k_eraser || frame < 0)
                return true;
            onions->CreatePointSeries(frame, p, GetOnionColorValue(colour));
            // The new series' handle is fetched by searching around the tip, so the press that
            // creates a point also drags it.
            m_selectedPoint = ClosestHandle(*onions, p, 1.0f);
            StartDrag(controller, p);
            return true;
        }
        case KZ::VR::ButtonPad: {
            RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
            if (!radial) return false;
            const bool shown = onions->GetShowPoints();
            radial->SetLabel(RadialMenuComponent::k_up, shown ? "Hide Points" : "Show Points");
            // Keeps the visibility read at this pad press, so a click does what the label offered.
            // The bound project's points and the tool's own are set to the same value rather than
            // each toggled, which keeps them in step.
            radial->SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this, shown] {
                if (VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr)
                    if (OnionTrackingManager* other = bound->GetOnionTrackingManager()) other->SetShowPoints(!shown);
                if (OnionTrackingManager* own = Onions()) own->SetShowPoints(!shown);
            });
            return false;
        }
        case KZ::VR::ButtonGrip:
            if (scene->GetColor() != OnionTrackerToolScene::k_eraser) scene->SetColor(OnionTrackerToolScene::k_eraser);
            return false;
        default: return false;
    }
}

bool OnionTrackerToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonGrip) {
        if (OnionTrackerToolScene* scene = Scene()) scene->SetColor(scene->GetPreviousColor());
        return false;
    }
    if (button != KZ::VR::ButtonTrigger) return false;
    m_triggerHeld = false;
    // A press that only erased or recoloured has no drag to end, but its release is still
    // consumed.
    if (!m_dragging) return true;
    m_dragging = false;
    // Point and manager are checked separately, so the drag ends even when one of them has gone.
    if (m_selectedPoint) {
        m_selectedPoint->SetGrabbed(false);
        m_selectedPoint->ClearMoved();
    }
    if (OnionTrackingManager* onions = Onions()) {
        onions->UpdateWorldState();
        onions->SetIsDragging(false, m_toolchain ? m_toolchain->IsRightHand() : true);
    }
    HapticPulse(controller, 1.0f);
    return true;
}

void OnionTrackerToolLogic::Update(float dt) {
    // Comes before the early return below, so the menu is updated even without a project or
    // controller.
    if (auto* menu = m_toolchain ? dynamic_cast<OnionTrackerToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    OnionTrackerToolScene* scene = Scene();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The eraser follows the grip, so a release that never arrived does not leave it on.
    if (scene && !IsButtonPressed(controller, KZ::VR::ButtonGrip) && scene->GetColor() == OnionTrackerToolScene::k_eraser)
        scene->SetColor(scene->GetPreviousColor());
    VoxelProject* project = Project();
    OnionTrackingManager* onions = Onions();
    if (!project || !onions || !controller) return;
    const glm::vec3 p = GetControllerTipInProject(*controller);
    const float scale = ProjectScale(*project);
    if (m_dragging) {
        // The drag's own point may have gone (a peer's edit): the drag ends with the trigger.
        if (m_selectedPoint && Finite(p) && scale > 0.0f) {
            // Measured from the place of the last pulse, not from the last frame, so slow movement
            // adds up to a pulse too. At scale 2, half of k_pulseDistance in project units is
            // enough.
            if (glm::distance(m_lastDragPosition, p) > k_pulseDistance / scale) {
                m_lastDragPosition = p;
                HapticPulse(controller, 0.5f);
            }
            m_selectedPoint->DragTo(p);
        }
    } else {
        // At scale 2 the reach is two point radii plus the handle's own radius. An unusable pose
        // or scale finds nothing and so clears the selection.
        const OnionHandlePtr found =
            Finite(p) && scale > 0.0f ? ClosestHandle(*onions, p, 4.0f * GetOnionPointRadius() / scale) : nullptr;
        // Pulses once on reaching a different handle, not on every frame spent over it.
        if (found && found != m_selectedPoint && !m_triggerHeld) HapticPulse(controller, 1.0f);
        m_selectedPoint = found;
    }
    // While the trigger is held without a drag, the selection still follows the tip but the
    // highlight stays as it was.
    if (!m_triggerHeld || m_dragging) onions->SetHighlightedPoint(m_selectedPoint);
    DrawCursor(*controller);
}

// Shows what a press would do: a red crosshair for erasing, a sphere for recolouring a series, a
// point otherwise. With a radiusMultiplier of 2 the sphere's size is 0.006 and the point's 0.002.
void OnionTrackerToolLogic::DrawCursor(const KZ::VR::IController& controller) {
    OnionTrackerToolScene* scene = Scene();
    GeometryRenderer* renderer = m_services->geometry;
    if (!scene || !renderer) return;
    const glm::vec3 tip = GetControllerTipPosition(controller);
    const int colour = scene->GetColor();
    if (colour == OnionTrackerToolScene::k_eraser) {
        Unshared unshared;
        DrawCrosshair(*renderer, m_services->lines ? *m_services->lines : unshared, tip, 0.01f, 0.001f,
                      glm::ivec4(255, 0, 0, 255));
        return;
    }
    const float multiplier = Settings().GetFloatVariable("radiusMultiplier");
    const glm::ivec4 rgba(GetOnionColorValue(colour), 255);
    if (m_colorSeriesMode) {
        renderer->AddVertex(tip, 0.003f * multiplier, rgba);
        if (m_services->shareSpheres) m_services->shareSpheres();
        renderer->EndSpheres();
    } else {
        renderer->AddVertex(tip, 0.001f * multiplier, rgba);
        if (m_services->sharePoints) m_services->sharePoints();
        renderer->EndPoints();
    }
}

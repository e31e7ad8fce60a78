/*
 * Turns one hand's buttons and controller tip into edits of the region of interest. While the
 * region is unlocked the trigger draws its box or drags a corner or edge; once it is locked the
 * trigger paints, picks, merges, deletes or dilates masks. The button methods set the held flags
 * and do the one-off work, Update carries on what is held frame by frame, and the trigger's
 * release refreshes the statistics and saves edited masks. The region, project and renderer are
 * asked for at each use because they can go away between frames, and a hand keeps off the box
 * while the other hand is busy with it.
 */
#include "toolchain/components/roitool/roitoollogic.h"

#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configsettings.h"
#include "kzframework/kzconstants.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// Lengths in world units: spheres are drawn with them as they are, while the brush and probe radii
// are divided by the project's scale before they are applied to the volume.
constexpr float k_brushStep = 0.004f;
constexpr float k_probeRadius = 0.004f;
constexpr float k_handleRadius = 0.0075f;
constexpr float k_tipRadius = 0.003f;

// The tip's colour in the modes that do not paint. Merge is dark yellow until a first mask is
// picked and bright yellow after that; a mode not listed gets a fully transparent colour.
glm::ivec4 ModeColour(int mode, bool picked) {
    switch (mode) {
        case k_maskSelect: return {200, 200, 200, 255};
        case k_maskMerge: return picked ? glm::ivec4(255, 255, 0, 255) : glm::ivec4(51, 51, 0, 255);
        case k_maskDelete: return {255, 0, 0, 255};
        case k_maskDilate: return {0, 0, 255, 255};
        default: return {0, 0, 0, 0};
    }
}

glm::vec3 Midpoint(const std::pair<glm::vec3, glm::vec3>& edge) { return (edge.first + edge.second) * 0.5f; }

}  // namespace

// The services and their jobs must not be null: both are used here, and later in other methods,
// without a check.
void RoiToolLogic::SetServices(std::shared_ptr<const RoiToolServices> services) {
    m_services = std::move(services);
    m_services->jobs->meshTasksPending = false;
}

ROIManager* RoiToolLogic::Roi() const { return m_services->roi ? m_services->roi() : nullptr; }

VoxelProject* RoiToolLogic::Project() const { return m_services->project ? m_services->project() : nullptr; }

// The returned pointer keeps the renderer alive while the caller uses it, even if the project lets
// go of it meanwhile. Hold it in a local and do not store it; null means no project or no
// renderer.
std::shared_ptr<DenseVoxelRenderer> RoiToolLogic::Renderer() const {
    VoxelProject* project = Project();
    return project ? project->GetDVR().lock() : nullptr;
}

OctreeDriver* RoiToolLogic::Octree() const {
    VoxelProject* project = Project();
    return project ? &project->GetOctreeDriver() : nullptr;
}

// Null also when the services answer with this very logic, so a hand never takes itself for the
// other one and shuts itself out of the box.
RoiToolLogic* RoiToolLogic::OtherHand() const {
    if (!m_toolchain || !m_services->handLogic) return nullptr;
    RoiToolLogic* other = m_services->handLogic(!m_toolchain->IsRightHand());
    return other == this ? nullptr : other;
}

bool RoiToolLogic::BlockMode() const {
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    return renderer && renderer->IsMaskBlockMode();
}

void RoiToolLogic::Pulse(const KZ::VR::IControllerPtr& controller, float strength) const {
    HapticPulse(controller, strength);
}

// On false the tip is left as the caller set it. Box corners and strokes use this project
// position; spheres and grab distances use the world position from TipInWorld.
bool RoiToolLogic::TipInProject(glm::vec3& tip) const {
    if (!m_toolchain || !m_toolchain->m_controller) return false;
    tip = GetControllerTipInProject(*m_toolchain->m_controller);
    return true;
}

bool RoiToolLogic::TipInWorld(glm::vec3& tip) const {
    if (!m_toolchain || !m_toolchain->m_controller) return false;
    tip = GetControllerTipPosition(*m_toolchain->m_controller);
    return true;
}

// Callers divide by the result, so a missing placement or a scale that is zero, negative or not
// finite counts as 1.
float RoiToolLogic::ProjectScale() const {
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    const float scale = transformation ? transformation->GetScale() : 1.0f;
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

// The trigger code calls the pick, merge and delete actions through these members, so Init must
// run before the first press on a locked region. The lambdas hold this object's address and must
// not outlive it.
void RoiToolLogic::Init(const pugi::xml_node&) {
    m_pickAction = [this] { PickMaskUnderBrush(); };
    m_mergeAction = [this] { MergeUnderBrush(); };
    m_clearPickAction = [this] { ClearPickedMask(); };
    m_deleteAction = [this] { DeleteUnderBrush(); };
    m_undoAction = [this] { UndoMaskEdit(); };
}

void RoiToolLogic::SetBrushSize(int size) {
    // The dial gives 1 to 16; anything else keeps the brush as it is.
    if (size < 1 || size > 16) return;
    // Size 1 gives a radius of 0.004, size 5 gives 0.02 and size 16 gives 0.064.
    m_brushRadius = float(size) * k_brushStep;
}

// The current project takes the id if there is one, otherwise the ROI manager takes it directly
// and recount has no effect on it.
void RoiToolLogic::SetMaskId(uint16_t id, bool recount, bool bothProjects) {
    if (VoxelProject* project = Project())
        project->SetMaskID(id, recount);
    else if (ROIManager* roi = Roi())
        roi->SetMaskID(id);
    if (!bothProjects || !m_services->boundProject) return;
    // The bound project can be the current one, which already has the id from above.
    if (VoxelProject* bound = m_services->boundProject(); bound && bound != Project()) bound->SetMaskID(id, recount);
}

void RoiToolLogic::RefreshStatistics() {
    if (VoxelProject* project = Project()) {
        project->CreateHistogram();
        project->CalculateColoc();
    }
}

void RoiToolLogic::SaveMask() {
    ROIManager* roi = Roi();
    if (!roi) return;
    OctreeDriver* octree = Octree();
    // In block mode the octree saves just the edited blocks; otherwise, or without an octree, the
    // ROI manager saves the mask.
    if (BlockMode() && octree)
        octree->SaveEditedMaskBlocks();
    else
        roi->SaveRoiMask(false);
}

bool RoiToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    ROIManager* roi = Roi();
    if (!roi) return false;
    if (button == KZ::VR::ButtonTrigger) {
        // Set before the mode is looked at: Update goes on painting, merging or deleting for as
        // long as this stays true.
        m_triggerHeld = true;
        if (roi->GetLocked()) {
            const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
            switch (roi->GetMaskEditMode()) {
                case k_maskPaint: Pulse(m_toolchain ? m_toolchain->m_controller : controller, 1.0f); break;
                case k_maskSelect:
                    m_pickAction();
                    // A pick is one probe per press. With the hold dropped, Update does not end a
                    // drag of the world on its account.
                    m_triggerHeld = false;
                    break;
                case k_maskMerge:
                    // Merging takes two steps: with no mask picked yet the press picks the first
                    // one, and with one picked it merges.
                    if (renderer && renderer->GetPickedMaskID() != 0)
                        m_mergeAction();
                    else
                        m_pickAction();
                    break;
                case k_maskDelete: m_deleteAction(); break;
                case k_maskDilate:
                    // Dilation is switched on here and off again by the trigger's release.
                    if (VoxelProject* project = Project()) project->DilateMasks(true);
                    break;
                default: break;
            }
            return true;
        }
        // The press is still reported as handled, but it starts nothing while the other hand has
        // the box.
        if (const RoiToolLogic* other = OtherHand(); other && other->IsBusyWithBox()) return true;
        TipInProject(m_roiStart);
        // The highlights come from UpdateBoxEditing in an earlier frame. A corner goes before an
        // edge, and a new box is started only when neither is highlighted and no box is drawn yet.
        if (roi->GetHighlightedCornerIndex() >= 0) {
            m_draggingCorner = true;
            Pulse(controller, 2.0f);
        } else if (roi->GetHighlightedEdgeIndex() >= 0) {
            m_draggingEdge = true;
            Pulse(controller, 2.0f);
        } else if (!roi->GetIsRoiDrawn()) {
            m_drawingRoi = true;
            m_roiJustDrawn = false;
            // The box starts with no size at the tip; UpdateBoxEditing then stretches it from
            // m_roiStart to the tip each frame.
            roi->SetRoiBB(m_roiStart, m_roiStart, true);
        }
        return true;
    }
    if (button == KZ::VR::ButtonPad) {
        if (!m_services->jobs->meshTasksPending) RefreshRadialMenu();
        return false;
    }
    if (button == KZ::VR::ButtonGrip) {
        // The grip erases in paint mode only; in the other modes the press is taken without
        // effect.
        if (roi->GetMaskEditMode() != k_maskPaint) return true;
        m_eraseHeld = true;
        Pulse(m_toolchain ? m_toolchain->m_controller : controller, 2.0f);
        return true;
    }
    return false;
}

bool RoiToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    // The menu's holds end with the trigger.
    if (button == KZ::VR::ButtonTrigger)
        if (auto* menu = m_toolchain ? dynamic_cast<RoiToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
            menu->OnButtonUnpress(controller, other, button);
    ROIManager* roi = Roi();
    if (!roi) return false;
    if (button == KZ::VR::ButtonTrigger) {
        m_triggerHeld = false;
        RefreshStatistics();
        if (roi->GetLocked()) {
            Pulse(m_toolchain ? m_toolchain->m_controller : nullptr, 1.0f);
            const int mode = roi->GetMaskEditMode();
            // After a select the counting is switched off, while the mask's display is still
            // refreshed.
            RefreshMaskCounting(true, mode == k_maskSelect);
            if (mode == k_maskDilate) {
                // The mask is saved before dilation is switched off. The early return passes over
                // the picked id and the SaveMask call below.
                roi->SaveRoiMask(false);
                if (VoxelProject* project = Project()) project->DilateMasks(false);
                return true;
            }
            if (mode != k_maskPaint) {
                const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
                const uint16_t picked = renderer ? renderer->GetPickedMaskID() : 0;
                // The mask that was probed becomes the current one. Id 0 means nothing was picked,
                // and an id that is already current needs no change. The id is set without a
                // recount and in this project only, then both hands' menus are told to read it
                // again.
                if (picked != 0 && picked != roi->GetMaskID()) {
                    SetMaskId(picked, false, false);
                    roi->SetAreMenusDirty({true, true});
                }
            }
            // Selecting does not edit the mask, so there is nothing to save.
            if (mode != k_maskSelect) SaveMask();
            return true;
        }
        m_draggingCorner = false;
        m_draggingEdge = false;
        roi->SetIsRoiDrawn(true);
        roi->SetPerformRoi(true);
        // The end of a corner or edge drag returns false here; only a newly drawn box goes on and
        // returns true.
        if (!m_drawingRoi) return false;
        m_drawingRoi = false;
        // Holds until the next UpdateBoxEditing, which copies the box to the bound project and
        // clears the flag.
        m_roiJustDrawn = true;
        TipInProject(m_roiEnd);
        roi->SetRoiBB(m_roiStart, m_roiEnd, true);
        return true;
    }
    if (button == KZ::VR::ButtonGrip) {
        // Releasing the grip ends a draw or drag under way and leaves the box as the last frame
        // set it. The highlights go too, so the next trigger press does not take hold of an old
        // handle.
        if (m_highlighting) {
            roi->HighlightCorner(-1);
            roi->HighlightEdge(-1);
        }
        m_draggingEdge = false;
        m_highlighting = false;
        m_draggingCorner = false;
        m_drawingRoi = false;
        if (roi->GetMaskEditMode() == k_maskPaint) m_eraseHeld = false;
        return true;
    }
    return false;
}

void RoiToolLogic::Update(float dt) {
    if (auto* menu = m_toolchain ? dynamic_cast<RoiToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr)
        menu->Update(dt);
    ROIManager* roi = Roi();
    DefaultToolScene* scene = GetScene();
    // Without a region nothing may carry over to the next project: the indicator and the surface
    // prompt are taken down and the trigger's hold is dropped.
    if (!roi) {
        if (scene) scene->SetIndicatorVisible(false);
        if (m_awaitingSurfaceChoice) {
            m_awaitingSurfaceChoice = false;
            if (m_services->hideRadialViews) m_services->hideRadialViews();
        }
        m_triggerHeld = false;
        return;
    }
    // New surfaces: kept or dropped once the mesh work has ended.
    const bool running = m_services->jobs->meshTasksPending && m_services->meshTasksRunning && m_services->meshTasksRunning();
    // Pending with work still running shows the indicator; pending with none running asks for the
    // choice; not pending does neither. If the services cannot tell whether work is running, it
    // counts as ended.
    const bool finished = m_services->jobs->meshTasksPending && !running;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The choice was open in the last frame and is not any more: the radial menu gets a pad
    // release before the prompt is withdrawn below.
    if (m_awaitingSurfaceChoice && controller && !finished)
        if (RadialMenuComponent* radial = m_toolchain->GetRadialMenu())
            radial->OnButtonUnpress(controller, KZ::VR::ButtonPad);
    // Called only when the state changes, so the prompt is not set up again in each frame it is
    // open.
    if (finished != m_awaitingSurfaceChoice) ShowSurfacePrompt(finished);
    m_awaitingSurfaceChoice = finished;
    if (scene) scene->SetIndicatorVisible(m_services->jobs->meshTasksPending && running);

    if (m_toolchain) m_toolchain->m_labelState = roi->GetLocked() ? 1 : 0;
    // The trigger draws, drags or paints here: the world stays where it is meanwhile, or the
    // box and the brush would move with the hand.
    if ((m_triggerHeld || m_drawingRoi || m_draggingCorner || m_draggingEdge) && MovementComponent::IsDragging(m_toolchain))
        MovementComponent::EndDrag(m_toolchain);
    // While the surface choice is open even a locked region goes to the box branch, so a held
    // trigger does not edit the mask behind the prompt.
    if (roi->GetLocked() && !m_awaitingSurfaceChoice)
        UpdateMaskEditing();
    else
        UpdateBoxEditing();
}

void RoiToolLogic::PaintAtTip(glm::vec4& colour) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    glm::vec3 tip(0.0f);
    if (!roi || !TipInProject(tip)) return;
    // The brush keeps its size in the hand at each scale: a radius of 0.02 in a project scaled by
    // 2 becomes 0.01 in project units.
    const float radius = m_brushRadius / ProjectScale();
    const int brush = Settings().GetIntVariable("ROIBrushType") == 1 ? 1 : 0;
    // The stroke's 8 id bits cannot hold ids above 255: such an id paints nothing rather than
    // turning into the erase or blank bits.
    const std::optional<uint32_t> flags =
        MaskStrokeFlags(roi->GetMaskID(), m_eraseHeld, Settings().GetBoolVariable("eraseCurrentMask"),
                        Settings().GetBoolVariable("maskBlank"));
    if (!flags) return;
    MaskStroke stroke;
    stroke.centre = tip;
    stroke.radius = radius;
    stroke.flags = *flags;
    glm::mat4 brushTransform(1.0f);
    if (m_toolchain && m_toolchain->m_controller && transformation) {
        const glm::mat4 pose = m_toolchain->m_controller->GetPoseMatrix();
        const float det = glm::determinant(pose);
        // A pose with no inverse keeps the identity, so no infinite or NaN values get into the
        // stroke.
        if (std::isfinite(det) && det != 0.0f) brushTransform = glm::inverse(pose) * transformation->GetModelMatrix();
    }
    stroke.cubeRotation = brushTransform;
    // The last element of an affine matrix is 1 and so is free to carry the brush type, 0 or 1. A
    // reader of the stroke has to take it out before using the matrix as a transform; the renderer
    // below gets the matrix without it.
    stroke.cubeRotation[3][3] = float(brush);
    if (project) {
        if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->SetCubeRotation(brushTransform);
        project->PaintMaskStroke(stroke);
    }
    ++m_strokes;
    m_lastStroke = stroke;
    // Darkens the brush sphere while it paints: a channel of 255 falls to 191.25 and is drawn as
    // 191.
    colour *= 0.75f;
    // The others get the very stroke painted here. Its centre and radius are in project units, so
    // it does not depend on where each user has placed the project.
    if (m_services->multiplayerActive && m_services->multiplayerActive() && m_services->shareStroke)
        m_services->shareStroke(stroke);
}

void RoiToolLogic::UpdateMaskEditing() {
    ROIManager* roi = Roi();
    // A locked box offers no handles: a highlight from before the lock would keep the other
    // hand out of the next box.
    if (m_highlighting) {
        m_highlighting = false;
        roi->HighlightCorner(-1);
        roi->HighlightEdge(-1);
    }
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    const int mode = roi->GetMaskEditMode();
    glm::vec3 tip(0.0f);
    TipInWorld(tip);
    glm::vec4 colour(255.0f);
    // The brush shows the current mask's colour, and stays white while the grip erases.
    if (!m_eraseHeld) colour = glm::vec4(glm::vec3(GetIndexedColorInt(MaskColourIndex(roi->GetMaskID()))), 255.0f);
    // The project's renderer went: the stroke (or probe) under way ends.
    if (m_triggerHeld && Project() && !renderer) m_triggerHeld = false;
    // The press has already merged or deleted once; repeating it each frame lets a held trigger
    // sweep over several masks. Select and dilate have nothing to repeat.
    if (m_triggerHeld) {
        if (mode == k_maskMerge) m_mergeAction();
        if (mode == k_maskDelete) m_deleteAction();
        if (mode == k_maskPaint) PaintAtTip(colour);
    }
    // The request is asked for last, so it is not used up while the mask is hidden or there is no
    // renderer.
    if (renderer && renderer->GetMaskVisibility() != 0 && roi->ResetNeedRunCountShader()) {
        if (OctreeDriver* octree = Octree()) octree->SetCountVolume(true);
        RefreshMaskCounting(true, false);
    }
    m_brushColour = glm::ivec4(colour);
    if (mode == k_maskPaint)
        DrawSphere(tip, m_brushRadius, m_brushColour);
    else
        DrawSphere(tip, k_probeRadius, ModeColour(mode, renderer && renderer->GetPickedMaskID() != 0));
}

void RoiToolLogic::UpdateBoxEditing() {
    ROIManager* roi = Roi();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // A release that never arrived still ends the action.
    if (m_triggerHeld && controller && !IsButtonPressed(controller, KZ::VR::ButtonTrigger))
        OnButtonUnpress(controller, nullptr, KZ::VR::ButtonTrigger);
    // Read after the release above, which may have just set the box.
    const std::vector<glm::vec3> corners = roi->GetRoiCorners();
    const std::vector<std::pair<glm::vec3, glm::vec3>> edges = roi->GetRoiEdges();
    glm::vec3 tipProject(0.0f), tipWorld(0.0f);
    TipInProject(tipProject);
    TipInWorld(tipWorld);
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    // Without a placement, project positions are taken as world positions.
    auto toWorld = [&](const glm::vec3& p) { return transformation ? transformation->ProjectToWorld(p) : p; };

    if (m_drawingRoi) {
        roi->SetRoiBB(m_roiStart, tipProject, true);
        roi->SetPerformRoi(true);
    } else if (!corners.empty() && !m_draggingCorner && !m_draggingEdge) {
        const RoiToolLogic* other = OtherHand();
        if (!(other && other->IsBusyWithBox())) {
            std::vector<glm::vec3> midpoints;
            midpoints.reserve(edges.size());
            for (const auto& edge : edges) midpoints.push_back(Midpoint(edge));
            // The nearest handles are searched in project space, but their distances are measured
            // in the world, so the reach of the hand does not change with scale: a handle 0.1
            // project units away at scale 0.1 is 0.01 away from the hand.
            const int corner = FindNearestPoint(tipProject, corners);
            const int edge = FindNearestPoint(tipProject, midpoints);
            // A tip or box that is not finite is near no handle (no distance is below the start).
            const glm::vec3 cornerWorld = corner >= 0 ? toWorld(corners[size_t(corner)]) : glm::vec3(0.0f);
            const float dc = corner >= 0 ? glm::distance(cornerWorld, tipWorld) : std::numeric_limits<float>::max();
            const glm::vec3 edgeWorld = edge >= 0 ? toWorld(midpoints[size_t(edge)]) : glm::vec3(0.0f);
            const float de = edge >= 0 ? glm::distance(edgeWorld, tipWorld) : std::numeric_limits<float>::max();
            const RoiHandleOffer offer = ChooseRoiHandle(dc, de, roi->GetLocked());
            // Offering one kind of handle clears the other with -1, so a corner and an edge are
            // not both highlighted when the trigger is pressed. m_highlighting is true for an
            // offered handle even if it is not close enough to be highlighted.
            if (offer.kind == RoiHandleOffer::k_corner) {
                roi->HighlightCorner(offer.highlighted ? corner : -1);
                roi->HighlightEdge(-1);
                m_highlighting = true;
                DrawSphere(cornerWorld, k_handleRadius, offer.colour);
            } else if (offer.kind == RoiHandleOffer::k_edge) {
                roi->HighlightEdge(offer.highlighted ? edge : -1);
                roi->HighlightCorner(-1);
                m_highlighting = true;
                DrawSphere(edgeWorld, k_handleRadius, offer.colour);
            } else {
                roi->HighlightCorner(-1);
                roi->HighlightEdge(-1);
                m_highlighting = false;
            }
        }
    }
    DrawSphere(tipWorld, k_tipRadius, glm::ivec4(255, 0, 0, 127));

    // The search above is skipped during a drag, so the handle taken at the press stays the one
    // that moves even when the tip passes nearer to another.
    if (m_draggingCorner) {
        m_roiStart = tipProject;
        roi->DragCorner(m_roiStart);
        roi->SetPerformRoi(true);
    } else if (m_draggingEdge) {
        m_roiStart = tipProject;
        roi->DragEdge(m_roiStart);
        roi->SetPerformRoi(true);
    }
    if (m_roiJustDrawn || m_draggingCorner || m_draggingEdge) {
        // The bound project's box follows this one while it is dragged and once after it is drawn.
        // The comparison keeps the current project from being written to twice.
        VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr;
        if (ROIManager* other = bound && bound != project ? bound->GetROIManager() : nullptr) {
            other->SetRoiBB(roi->GetMin(), roi->GetMax(), true);
            other->SetPerformRoi(true);
        }
    }
    if (m_roiJustDrawn) {
        roi->SetPerformRoi(true);
        m_roiJustDrawn = false;
    }
}

void RoiToolLogic::DrawSphere(const glm::vec3& at, float radius, const glm::ivec4& colour) {
    GeometryRenderer* renderer = m_services->geometry;
    if (!renderer) return;
    renderer->AddVertex(at, radius, colour);
    renderer->EndSpheres();
}

// The kind is 0 to pick, 1 to merge and 2 to delete, as the callers below pass it. Nothing is
// probed while mesh tasks are pending or the region is unlocked.
void RoiToolLogic::Probe(int kind) {
    ROIManager* roi = Roi();
    if (m_services->jobs->meshTasksPending || !roi || !roi->GetLocked()) return;
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    glm::vec3 tip(0.0f);
    if (!renderer || !TipInProject(tip)) return;
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation) return;
    const aabbf box = transformation->GetBoundingBox();
    const glm::vec3 side = box.max - box.min;
    // Written so that a NaN side fails as well as a zero or negative one; the division below needs
    // all three sides above zero.
    if (!(side.x > 0.0f && side.y > 0.0f && side.z > 0.0f)) return;
    // The position is given as a fraction of the volume's box: in a box from -0.5 to 0.5 a tip at
    // 0 becomes 0.5. The radius stays in project units.
    renderer->ProbeMask((tip - box.min) / side, k_probeRadius / ProjectScale(), kind);
    if (OctreeDriver* octree = Octree(); octree && renderer->IsMaskBlockMode()) octree->ResetMaskRasterUpdated(false);
}

void RoiToolLogic::PickMaskUnderBrush() { Probe(0); }

void RoiToolLogic::MergeUnderBrush() {
    ROIManager* roi = Roi();
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    if (m_services->jobs->meshTasksPending || !roi || !roi->GetLocked()) return;
    // The pair kept for undo is the one the renderer holds before this probe is asked for, so the
    // order of the two calls matters.
    if (renderer) roi->PushUndoIdPair(renderer->GetProbeIdPair());
    Probe(1);
}

void RoiToolLogic::DeleteUnderBrush() {
    ROIManager* roi = Roi();
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    if (m_services->jobs->meshTasksPending || !roi || !roi->GetLocked()) return;
    // A deletion is kept for undo with 0 as its second id: for a first id of 7 the pair is (7, 0).
    if (renderer) roi->PushUndoIdPair({renderer->GetProbeIdPair().first, 0});
    Probe(2);
}

void RoiToolLogic::UndoMaskEdit() {
    ROIManager* roi = Roi();
    if (m_services->jobs->meshTasksPending || !roi || !roi->GetLocked()) return;
    const std::pair<int, int> pair = roi->PopUndoIdPair();
    // A first id of 0 means there is nothing to undo.
    if (pair.first == 0) return;
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->ApplyIdPair(pair);
    if (OctreeDriver* octree = Octree()) octree->SetCountVolume(true);
    RefreshStatistics();
}

void RoiToolLogic::ClearPickedMask() {
    ROIManager* roi = Roi();
    if (m_services->jobs->meshTasksPending || !roi || !roi->GetLocked()) return;
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->ClearPickedMaskID();
}

// Voxels are counted only while the region is locked and its mask is visible. A select changes no
// voxels, so afterSelect leaves counting off without hiding the mask.
void RoiToolLogic::RefreshMaskCounting(bool bothHands, bool afterSelect) {
    ROIManager* roi = Roi();
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    if (!roi || !renderer) return;
    const bool shown = roi->GetLocked() && renderer->GetMaskVisibility() != 0;
    if (OctreeDriver* octree = Octree()) octree->SetCountVolume(shown && !afterSelect);
    if (auto* scene = dynamic_cast<RoiToolScene*>(GetScene())) scene->RefreshMaskDisplay(shown, bothHands);
}

// The flags are cleared first, so the radial menu and the mask display are refreshed from the
// reset state.
void RoiToolLogic::ResetInteraction() {
    m_triggerHeld = false;
    m_awaitingSurfaceChoice = false;
    m_services->jobs->meshTasksPending = false;
    RefreshRadialMenu();
    RefreshMaskCounting(true, false);
}

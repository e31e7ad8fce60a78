// The region tool's radial menu: what each section offers in the present state and what a
// click on it does, and the prompt that keeps or drops the surfaces of finished mesh work.
#include <cmath>

#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/octreedriver/octreedriver.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

// Rebuilds all four sections from the state of this moment: RoiRadialLayout picks labels and
// actions, and each click later ends in RunRadialAction. Labels do not follow later changes by
// themselves, so code that changes lock, mode, visibility or block mode has to call this again.
// Without a region manager or a radial menu nothing is touched.
void RoiToolLogic::RefreshRadialMenu() {
    ROIManager* roi = Roi();
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!roi || !radial) return;
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    RoiRadialState state;
    state.locked = roi->GetLocked();
    state.drawn = roi->GetIsRoiDrawn();
    state.mode = roi->GetMaskEditMode();
    // With no renderer the visibility counts as 1, so a locked region is offered "Hide Unmasked".
    state.visibility = renderer ? renderer->GetMaskVisibility() : 1;
    state.blockMode = renderer && renderer->IsMaskBlockMode();
    // The service is tested before it is called; an absent one counts as no attached project. The
    // multiplayer test works the same way.
    state.attached = m_services->hasAttachedProject && m_services->hasAttachedProject();
    state.multiplayer = m_services->multiplayerActive && m_services->multiplayerActive();
    // The id steps use the bit mode of the moment the menu was built.
    m_bitModeAtBuild = renderer && renderer->GetMaskBitMode();
    const std::array<RoiRadialSection, 4> layout = RoiRadialLayout(state);
    for (int section = 0; section < 4; ++section) {
        const RoiRadialSection& s = layout[size_t(section)];
        radial->SetLabel(section, s.label);
        // The action is copied because the callback runs long after this call, when the layout
        // array that s refers to is gone.
        const RoiRadialAction action = s.action;
        // A section without an action still gets an explicit null callback, so that a click cannot
        // run what the section held in the previous state.
        if (action == RoiRadialAction::None)
            radial->SetCallback(section, RadialMenuComponent::k_click, nullptr);
        else
            radial->SetCallback(section, RadialMenuComponent::k_click, [this, action] { RunRadialAction(action); });
    }
    radial->SetLabel(RadialMenuComponent::k_center, "Cancel");
}

void RoiToolLogic::CycleMaskVisibility() {
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    if (!renderer) return;
    // Steps 0, 1, 2 and back to 0; for example (2 + 1) % 3 = 0.
    const int visibility = (renderer->GetMaskVisibility() + 1) % 3;
    renderer->SetMaskVisibility(visibility);
    // The menu is rebuilt only after the renderer has the new value, because the label of section
    // 0 is derived from it.
    RefreshRadialMenu();
    RefreshMaskCounting(true, false);
    if (m_services->shareMaskVisibility) m_services->shareMaskVisibility(visibility);
}

// Marks the region as drawn without any dragging and sizes its box by level. The caller must have
// checked that the region manager exists, as RunRadialAction does. Without a project or
// transformation the region still counts as drawn, but its box keeps its earlier bounds.
void RoiToolLogic::ForceBox(int level) {
    ROIManager* roi = Roi();
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    m_roiJustDrawn = true;
    m_drawingRoi = false;
    roi->SetIsRoiDrawn(true);
    if (!transformation) return;
    const aabbf box = transformation->GetBoundingBox();
    // Each level halves the edges: an edge of 8 at level 2 becomes 8 * 0.25 = 2. Level 0 and
    // negative levels give the full bounding box. The box stays anchored at the minimum corner, so
    // a higher level shrinks it towards that corner rather than the centre.
    const float f = level < 0 ? 1.0f : std::pow(0.5f, float(level));
    roi->SetRoiBB(box.min, box.min + (box.max - box.min) * f, true);
}

void RoiToolLogic::RunRadialAction(RoiRadialAction action) {
    ROIManager* roi = Roi();
    if (!roi) return;
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    OctreeDriver* octree = Octree();
    VoxelProject* project = Project();
    VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr;
    // A bound project that is the tool's own project is dropped, otherwise the steps below would
    // be applied to the same region twice.
    if (bound == project) bound = nullptr;
    const bool guarded = action == RoiRadialAction::Lock || action == RoiRadialAction::Discard ||
                         action == RoiRadialAction::SaveOverlapping;
    // Lock, Discard and SaveOverlapping are ignored while mesh tasks are pending; the answer to
    // the surface prompt clears that flag. The other actions stay available meanwhile.
    if (guarded && m_services->jobs->meshTasksPending) return;
    switch (action) {
        case RoiRadialAction::CycleVisibility: CycleMaskVisibility(); break;
        case RoiRadialAction::NextMask:
        case RoiRadialAction::PreviousMask: {
            // In bit mode 16 steps on to 1 and 1 steps back to 16; otherwise the range ends at
            // 255, so 16 steps on to 17.
            const uint16_t id = action == RoiRadialAction::NextMask ? NextMaskId(roi->GetMaskID(), m_bitModeAtBuild)
                                                                    : PreviousMaskId(roi->GetMaskID(), m_bitModeAtBuild);
            SetMaskId(id, false, true);
            roi->SetAreMenusDirty({true, true});
            break;
        }
        case RoiRadialAction::ClearPick: m_clearPickAction(); break;
        case RoiRadialAction::Undo: m_undoAction(); break;
        case RoiRadialAction::LimitDilation:
            // The limit is set by passing the current mask id. ResetLimit passes 0, a value that
            // the id steps never produce.
            if (renderer) renderer->SetCountLimit(roi->GetMaskID());
            break;
        case RoiRadialAction::ResetLimit:
            if (renderer) renderer->SetCountLimit(0);
            break;
        case RoiRadialAction::Lock: {
            m_draggingCorner = m_draggingEdge = false;
            // A flat box holds no voxel to paint: it is neither stored nor locked.
            const glm::vec3 extent = roi->GetMax() - roi->GetMin();
            // The negated test also rejects a box with NaN or inverted corners, since every
            // comparison with NaN is false. Returning here leaves the region unlocked and
            // unshared; only the drag flags have changed.
            if (!(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f)) {
                if (m_services->notify) m_services->notify("The region is flat: draw a box with depth first");
                return;
            }
            // In block mode the octree is told to count the volume and no region metadata is
            // saved; otherwise the metadata is saved before the region is locked.
            if (renderer && renderer->IsMaskBlockMode()) {
                if (octree) octree->SetCountVolume(true);
            } else {
                roi->SaveRoiMeta(false);
            }
            roi->SetAreMenusDirty({true, true});
            roi->SetLocked(true);
            if (renderer) {
                renderer->SetMaskBitMode(false);
                renderer->SetMaskID(roi->GetMaskID());
            }
            // The bound project's region is locked along with this one. Its renderer receives the
            // mask id of its own manager, which may differ from the one used here.
            if (ROIManager* other = bound ? bound->GetROIManager() : nullptr) {
                other->SaveRoiMeta(false);
                other->SetLocked(true);
                // The weak pointer is locked for the length of the block, which keeps the renderer
                // alive during both calls; an expired one is skipped.
                if (const std::shared_ptr<DenseVoxelRenderer> r = bound->GetDVR().lock()) {
                    r->SetMaskBitMode(false);
                    r->SetMaskID(other->GetMaskID());
                }
            }
            if (m_services->shareRoi) m_services->shareRoi(roi->GetMin(), roi->GetMax(), true, false);
            break;
        }
        case RoiRadialAction::Discard: {
            // The layout offers Discard only for an unlocked region, but the menu may be older
            // than the present state, so the lock is checked again at the click.
            if (roi->GetLocked()) return;
            // The mask nodes are cleared while block mode is still on, because the mode is what
            // tells that there are nodes to clear.
            if (renderer && renderer->IsMaskBlockMode()) {
                if (octree) octree->ClearMaskNodes();
                renderer->SetMaskBlockMode(false);
            }
            m_draggingCorner = m_draggingEdge = false;
            roi->SetIsRoiDrawn(false);
            roi->ResetROI();
            RefreshStatistics();
            // Takes back resolution mode 1 or 2, which MaximumDepth and HighestResolution set.
            if (octree) octree->SetResolutionMode(0);
            if (ROIManager* other = bound ? bound->GetROIManager() : nullptr) {
                other->SetIsRoiDrawn(false);
                other->ResetROI();
            }
            break;
        }
        case RoiRadialAction::SaveOverlapping: {
            m_draggingCorner = m_draggingEdge = false;
            for (VoxelProject* p : {project, bound}) {
                // With a project but no bound one, the second entry is null, differs from project
                // and is skipped. With no project, the null entry equals project and the tool's
                // own manager is used.
                ROIManager* r = p ? p->GetROIManager() : (p == project ? roi : nullptr);
                if (!r) continue;
                r->SaveRoiMeta(true);
                r->SetMaskEditMode(k_maskPaint);
                r->SetAreMenusDirty({true, true});
                r->SetLocked(true);
                // Overlapping masks use bit mode, whose ids run from 1 to 16, so the id below
                // starts again at 1.
                if (const std::shared_ptr<DenseVoxelRenderer> dvr = p ? p->GetDVR().lock() : nullptr) dvr->SetMaskBitMode(true);
                if (p)
                    p->SetMaskID(1, true);
                else
                    r->SetMaskID(1);
            }
            // The last argument tells the two saves apart: true here, false for Lock.
            if (m_services->shareRoi) m_services->shareRoi(roi->GetMin(), roi->GetMax(), true, true);
            break;
        }
        case RoiRadialAction::MaximumDepth:
            if (octree) octree->SetResolutionMode(1);
            if (renderer) renderer->SetMaskBlockMode(false);
            ForceBox(octree ? octree->GetFixedLevel() : 0);
            break;
        case RoiRadialAction::HighestResolution:
            if (octree) octree->SetResolutionMode(2);
            if (renderer) renderer->SetMaskBlockMode(true);
            // The pyramid height serves as the level: with a height of 3 the box has an eighth of
            // each edge.
            ForceBox(project ? project->GetProjectFile().GetPyramidHeight() : 0);
            roi->SetAreMenusDirty({true, true});
            roi->SetMaskEditMode(k_maskPaint);
            if (renderer) renderer->SetMaskTextureActive(true);
            break;
        case RoiRadialAction::BlockOnly:
            if (octree) {
                octree->ClearCache();
                octree->SetResolutionMode(0);
            }
            if (renderer) renderer->SetMaskBlockMode(true);
            // Level 0 gives the full bounding box. Unlike HighestResolution, this mode keeps
            // resolution mode 0 and starts in select mode instead of paint.
            ForceBox(0);
            roi->SetAreMenusDirty({true, true});
            roi->SetMaskEditMode(k_maskSelect);
            if (renderer) renderer->SetMaskTextureActive(true);
            break;
        case RoiRadialAction::None: break;
    }
}

void RoiToolLogic::ShowSurfacePrompt(bool finished) {
    if (!finished) {
        if (Roi()) RefreshRadialMenu();
        return;
    }
    // Both answers share this lambda, and each callback holds its own copy. It captures this, so
    // the logic object must still exist when the answer arrives.
    auto choose = [this](bool save) {
        // The region may have gone while the prompt was open; then surfaces are neither saved nor
        // discarded, but the flags below are still reset.
        if (Roi()) {
            if (save && m_services->saveSurfaces) m_services->saveSurfaces();
            if (!save && m_services->discardSurfaces) m_services->discardSurfaces();
        }
        // Clearing this flag lets Lock, Discard and SaveOverlapping run again in RunRadialAction.
        m_services->jobs->meshTasksPending = false;
        m_triggerHeld = false;
        m_awaitingSurfaceChoice = false;
        RefreshRadialMenu();
        RefreshMaskCounting(true, false);
    };
    if (m_services->askSurfaces)
        m_services->askSurfaces([choose] { choose(true); }, [choose] { choose(false); });
}

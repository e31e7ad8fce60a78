/*
 * Turns trigger, touchpad and grip input into edits of the current project's skeleton, one tool
 * mode at a time. Button callbacks record the trigger and act at once through PressTrigger and
 * ReleaseTrigger; Update runs each frame, finds the vertex near the tip and applies what depends
 * on holding or hovering. Both paths share m_mode, m_currentVertex (the vertex the next edge
 * starts from), m_hoveredVertex and m_triggerHoldTime, so a press acts on the hover found by the
 * last Update. Path previews run on background threads that report back only through
 * m_pathNotFound and their futures.
 */
#include "toolchain/components/swctool/swctoollogic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include <glm/geometric.hpp>

#include "configsettings/configsettings.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/buttonstates.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/components/swctool/swctypes.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// The starting type is the first entry of the settings' list; front() relies on that list having
// at least one entry.
SWCToolLogic::SWCToolLogic(Toolchain* toolchain) : ToolComponent(toolchain) {
    m_swcType = SWCTypesFromSettings(Settings()).front().number;
}

// Running searches hold a raw pointer to m_pathNotFound, so they must end before the members are
// destroyed.
SWCToolLogic::~SWCToolLogic() {
    WaitForSearches();
    m_calculation.Drop();
    m_calculation.Join();
}

void SWCToolLogic::WaitForSearches() {
    // wait() on a future without shared state is undefined, hence the valid() test. This blocks
    // the caller until the slowest search is done.
    for (std::future<void>& search : m_pendingSearches)
        if (search.valid()) search.wait();
    m_pendingSearches.clear();
}

// Asked for anew on each call, since the current project can change; null without a service or a
// project, so callers test the result.
VoxelProject* SWCToolLogic::Project() const { return m_services->project ? m_services->project() : nullptr; }

SWCManager* SWCToolLogic::Skeleton() const {
    VoxelProject* project = Project();
    return project ? project->GetSWCManager() : nullptr;
}

SWCToolMenuHandler* SWCToolLogic::Menu() const {
    return m_toolchain ? dynamic_cast<SWCToolMenuHandler*>(m_toolchain->GetMenuHandler()) : nullptr;
}

SWCToolScene* SWCToolLogic::Scene() const { return dynamic_cast<SWCToolScene*>(GetScene()); }

// A connected controller decides the hand; without one the toolchain's own side counts, and
// without a toolchain the right hand is assumed.
bool SWCToolLogic::RightHand() const {
    if (m_toolchain && m_toolchain->m_controller) return m_toolchain->m_controller->IsRightHand();
    return m_toolchain ? m_toolchain->IsRightHand() : true;
}

bool SWCToolLogic::SnapOn() const {
    return Settings().GetIntVariable(RightHand() ? "assistedTracingCh.R" : "assistedTracingCh.L") != 0;
}

float SWCToolLogic::ProjectScale() const {
    VoxelProject* project = Project();
    const ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    // Only the x axis is read, so one factor stands for all three. The fallback of 1 leaves
    // lengths unchanged.
    return transformation ? transformation->GetAxisScale().x : 1.0f;
}

float SWCToolLogic::SkeletonScale() const {
    const SWCManager* skeleton = Skeleton();
    if (!skeleton) return 1.0f;
    // 0.57735 is 1/sqrt(3), so the vector has length 1 and its transformed length is the scale; w
    // = 0 keeps the translation out. A transform that doubles all axes gives 2.
    return glm::length(glm::vec3(skeleton->GetTransform() * glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f)));
}

void SWCToolLogic::Pulse() const { HapticPulse(m_toolchain ? m_toolchain->m_controller : nullptr, 1.0f); }

bool SWCToolLogic::OnButtonTouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // Only recorded here: while the pad is touched, Hover finds no vertex, so a new one can be
    // placed close to an existing one.
    if (button == KZ::VR::ButtonPad) m_touchpadTouched = true;
    return false;
}

bool SWCToolLogic::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) m_touchpadTouched = false;
    return false;
}

bool SWCToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return true;
    if (button != KZ::VR::ButtonTrigger) return false;
    m_triggerHeld = true;
    // Zeroed before PressTrigger, whose hold tests must see a fresh press and not the length of
    // the last one.
    m_triggerHoldTime = 0.0f;
    PressTrigger(*skeleton);
    return true;
}

bool SWCToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    VoxelProject* project = Project();
    SWCManager* skeleton = Skeleton();
    if (!project || !skeleton || button != KZ::VR::ButtonTrigger) return false;
    m_triggerHeld = false;
    // Cleared before the mode's release step, so the hold rules in ApplyModeRules cannot fire on a
    // finished press.
    m_triggerHoldTime = 0.0f;
    ReleaseTrigger(*skeleton, *project);
    return true;
}

int64_t SWCToolLogic::PlaceVertex(SWCManager& skeleton, const glm::vec3& position) {
    glm::vec3 at = position;
    // The tool radius is in scene units, the stored one in the skeleton's own, so both scales are
    // divided out. A radius of 0.03 with project scale 0.1 and skeleton scale 2 is stored as 0.15.
    // SynchroniseRadius goes the other way.
    const float stored = m_radius / ProjectScale() / SkeletonScale();
    return skeleton.InsertPoint(at, stored, m_swcType);
}

void SWCToolLogic::SynchroniseRadius(SWCManager& skeleton) {
    // With the radius locked for this hand, touching a vertex leaves the dial as it is.
    if (Settings().GetBoolVariable(RightHand() ? "lockRadiusR" : "lockRadiusL")) return;
    SWCToolScene* scene = Scene();
    if (!scene) return;
    const glm::vec4 vertex = skeleton.GetVertex(m_currentVertex, true);
    // 333.33334 is 1 / k_radiusPerStep, and the cast drops the fraction: a scene radius of 0.0302
    // gives step 10. Only the dial is set here; m_radius follows when Update next reads it.
    scene->SetRadiusStep(int(ProjectScale() * vertex.x * SkeletonScale() * 333.33334f));
}

void SWCToolLogic::PressTrigger(SWCManager& skeleton) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const glm::vec3 tip = controller ? GetControllerTipInProject(*controller) : glm::vec3(0.0f);
    // With the snap on, the vertex goes to the last snapped position, which may lie away from the
    // tip.
    const glm::vec3 position = SnapOn() ? m_snappedPosition : tip;
    switch (m_mode) {
        case SWCToolMode::Place:
            // A radius that is not a number (an empty snap) places nothing.
            if (Finite(m_radius)) {
                // The first vertex of a segment gets no edge; it becomes the current vertex, and
                // the next press in Trace links to it.
                m_currentVertex = PlaceVertex(skeleton, position);
                SetMode(SWCToolMode::Trace);
            }
            break;
        case SWCToolMode::NodeHover:
            if (m_triggerHoldTime < k_holdSeconds && m_hoveredVertex != -1) {
                // Continues from an existing vertex: nothing is inserted, the vertex just becomes
                // the start of the next edge.
                m_currentVertex = m_hoveredVertex;
                SetMode(SWCToolMode::Trace);
                SynchroniseRadius(skeleton);
            }
            break;
        case SWCToolMode::Trace:
            if (m_triggerHoldTime >= k_holdSeconds) break;
            if (m_hoveredVertex == -1) {
                if (!Finite(m_radius)) break;
                const int64_t added = PlaceVertex(skeleton, position);
                // With vertex 7 current, a press in empty space that adds vertex 8 calls
                // InsertEdge(8, 7) and makes 8 current, so the segment grows from its newest end.
                if (m_currentVertex != -1) skeleton.InsertEdge(added, m_currentVertex);
                m_currentVertex = added;
            } else {
                // Pressing on the segment's own end links nothing: a vertex is never its
                // own parent.
                if (m_currentVertex != -1 && m_hoveredVertex != m_currentVertex)
                    skeleton.InsertEdge(m_hoveredVertex, m_currentVertex);
                m_currentVertex = m_hoveredVertex;
                SynchroniseRadius(skeleton);
            }
            break;
        case SWCToolMode::Move:
            SetMode(SWCToolMode::NodeHover);
            break;
        case SWCToolMode::HiddenSkeletons:
            skeleton.SetShowSWC(true);
            if (VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr)
                if (SWCManager* other = bound->GetSWCManager()) other->SetShowSWC(true);
            // Forgetting the current vertex makes the next placed one start a segment of its own.
            m_currentVertex = -1;
            SetMode(m_linkingModeActive ? SWCToolMode::Linking : SWCToolMode::Place);
            break;
        case SWCToolMode::Sholl:
            if (m_hoveredVertex != -1) skeleton.SetShollOrigin(m_hoveredVertex);
            break;
        case SWCToolMode::Linking:
            if (Finite(m_radius) && m_hoveredVertex != -1) {
                Pulse();
                m_currentVertex = m_hoveredVertex;
                // The path starts with this node alone. Later nodes are previewed on hover by
                // UpdatePathLinking and added on release by ReleaseTrigger.
                m_waypoints.assign(1, m_hoveredVertex);
                SetMode(SWCToolMode::PathLinking);
                m_lastLinkedVertex = m_hoveredVertex;
            }
            break;
        case SWCToolMode::Delete:
        case SWCToolMode::EditType:
        case SWCToolMode::PathLinking:
            break;
    }
}

void SWCToolLogic::ReleaseTrigger(SWCManager& skeleton, VoxelProject& project) {
    switch (m_mode) {
        case SWCToolMode::Move:
            // If the tip is still on the vertex, the next Update turns Place into NodeHover.
            SetMode(SWCToolMode::Place);
            break;
        case SWCToolMode::Sholl: {
            std::function<void(const std::string&)> snapshot;
            if (m_services->snapshot) snapshot = m_services->snapshot;
            skeleton.ComputeShollAnalysis(project.GetProjectUnit(), snapshot);
            break;
        }
        case SWCToolMode::PathLinking:
            // Letting go away from any node ends the path: the temporary tracing becomes skeleton
            // vertices of the chosen type.
            if (m_hoveredVertex == -1) {
                skeleton.TempTracingToSWC(m_swcType);
                SetMode(SWCToolMode::Linking);
                break;
            }
            Pulse();
            m_currentVertex = m_hoveredVertex;
            // A node not yet on the path extends it; one already on it accepts the path, provided
            // there are at least two waypoints. From {4}, a release on 4 does nothing, a release
            // on 9 gives {4, 9}, and a second release on 9 accepts. This search runs on the
            // calling thread, unlike the hover previews.
            if (std::find(m_waypoints.begin(), m_waypoints.end(), m_hoveredVertex) == m_waypoints.end()) {
                m_waypoints.push_back(m_hoveredVertex);
                if (m_waypoints.size() >= 2) skeleton.ComputeShortestPath(m_waypoints, false);
            } else if (m_waypoints.size() > 1) {
                skeleton.TempTracingToSWC(m_swcType);
                SetMode(SWCToolMode::Linking);
            }
            break;
        default:
            break;
    }
}

void SWCToolLogic::Update(float dt) {
    // A negative, infinite or NaN frame time counts as zero, so the hold time can neither run
    // backwards nor become NaN.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    // The pointer comparison lays out each newly seen menu once instead of every frame.
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr; radial && radial != m_radialLaidOut) {
        radial->SetLabel(RadialMenuComponent::k_center, "Cancel");
        LayOutRadial(m_mode);
        m_radialLaidOut = radial;
    }
    // 1. The grip held deletes; its release returns to the mode before.
    const bool grip = IsButtonPressed(controller, KZ::VR::ButtonGrip);
    // SetMode is asked for only while grip and mode disagree. A change it drops during a
    // calculation is therefore requested again on the next frame.
    if (grip && m_mode != SWCToolMode::Delete)
        SetMode(SWCToolMode::Delete);
    else if (!grip && m_mode == SWCToolMode::Delete)
        SetMode(m_previousMode);
    // 2.
    if (m_triggerHeld) m_triggerHoldTime += step;
    // Finished path searches leave the list every frame; none is waited for.
    m_pendingSearches.remove_if([](std::future<void>& f) {
        // A zero wait only polls. The future of a std::async task blocks in its destructor until
        // the task ends, so removing an unfinished one would stall the frame.
        return !f.valid() || f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    VoxelProject* project = Project();
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    // This and the menu update come before the return below, so both still run when the controller
    // or project is missing.
    PollCalculation(skeleton);
    if (SWCToolMenuHandler* menu = Menu()) menu->Update(step);
    // 3.
    if (!project || !skeleton || !controller) return;
    // The trigger places and drags here: the world stays where it is meanwhile, or the vertex
    // would move with the hand.
    if (m_triggerHeld && MovementComponent::IsDragging(m_toolchain)) MovementComponent::EndDrag(m_toolchain);
    // 4. The dial's radius.
    if (SWCToolScene* scene = Scene()) m_radius = float(scene->GetRadiusStep()) * k_radiusPerStep;
    // One tip position serves hover, cursor and mode rules, so they agree within the frame. Hover
    // must run before the rules that use its result, and m_previousHoveredVertex is copied after
    // both, because they compare the two to notice a change.
    const glm::vec3 tip = GetControllerTipInProject(*controller);
    // 5.
    Hover(*skeleton, tip);
    // 6.
    DrawCursor(*project, *skeleton, tip);
    // 7.
    ApplyModeRules(*skeleton, *project, tip);
    // 8.
    m_previousHoveredVertex = m_hoveredVertex;
    // 9.
    if (Settings().GetBoolVariable(RightHand() ? "swcCutR" : "swcCutL")) FollowCutPlane(*project);
}

void SWCToolLogic::Hover(SWCManager& skeleton, const glm::vec3& tip) {
    const bool linking = m_mode == SWCToolMode::Linking || m_mode == SWCToolMode::PathLinking;
    if (linking && IsCalculating()) {
        // The nodes are being replaced: nothing to hover, and the manager is left alone.
        m_hoveredVertex = -1;
        return;
    }
    // With nothing to find nothing is hovered (the manager's answer would name a vertex that does not exist).
    const bool searchable = linking ? skeleton.GetHelperNodeCount() > 0 : !skeleton.GetGraph().vertices.empty();
    bool hovered = false;
    SWCManager::NearestPoint near;
    if (searchable && !m_touchpadTouched) {
        glm::vec3 at = tip;
        near = skeleton.GetNearestPoint(at, !linking);
        // The distance is taken to the vertex's surface, then scaled to scene units. A tip 0.5
        // from the centre of a vertex of radius 0.3 at project scale 0.04 gives 0.008, below
        // k_reach, so it is hovered. Inside the vertex the value is negative and always passes.
        hovered = (glm::distance(tip, near.position) - near.radius) * ProjectScale() < k_reach;
    }
    if (hovered) {
        m_hoveredVertex = near.id;
        skeleton.SetHoveredNode(true, near.position);
        // Pulses on arrival at a node, not on every frame spent there.
        if (m_mode == SWCToolMode::Linking && m_hoveredVertex != m_previousHoveredVertex) Pulse();
        return;
    }
    // True just on the frame the tip leaves a vertex, so the preview is cleared once.
    if (m_hoveredVertex != -1) skeleton.ClearOnTheFlyTrace();
    m_hoveredVertex = -1;
    skeleton.SetHoveredNode(false, glm::vec3(0.0f));
    m_pathNotFound = false;
}

// Runs each frame after Hover and handles what follows from holding or moving, while PressTrigger
// and ReleaseTrigger handle the edges of a press.
void SWCToolLogic::ApplyModeRules(SWCManager& skeleton, VoxelProject& project, const glm::vec3& tip) {
    switch (m_mode) {
        case SWCToolMode::Place:
            // Place and NodeHover swap with the hover only while the trigger is up; during a press
            // the mode must stay put for the hold to be timed.
            if (!m_triggerHeld && m_hoveredVertex != -1) SetMode(SWCToolMode::NodeHover);
            break;
        case SWCToolMode::NodeHover:
            if (!m_triggerHeld && m_hoveredVertex == -1)
                SetMode(SWCToolMode::Place);
            else if (m_triggerHeld && m_triggerHoldTime >= k_holdSeconds)
                SetMode(SWCToolMode::Move);
            break;
        case SWCToolMode::Delete:
            if (m_triggerHeld && m_hoveredVertex != -1) {
                skeleton.DeletePoint(m_hoveredVertex);
                // The current vertex must not keep a deleted id, or the next press in Trace would
                // link to it.
                if (m_currentVertex == m_hoveredVertex) m_currentVertex = -1;
                m_hoveredVertex = -1;
            }
            break;
        case SWCToolMode::Trace:
            // Holding for a second ends the segment. The vertex placed by that same press stays;
            // only the link to a following one is given up.
            if (m_triggerHoldTime >= k_holdSeconds) {
                m_currentVertex = -1;
                SetMode(SWCToolMode::NodeHover);
            }
            break;
        case SWCToolMode::Move:
            if (m_triggerHeld && m_hoveredVertex != -1) {
                glm::vec3 to = tip;
                // The dragged vertex is whichever one Hover found this frame, and it follows the
                // raw tip, not the snapped position.
                skeleton.UpdatePosition(m_hoveredVertex, to);
            }
            break;
        case SWCToolMode::EditType:
            if (m_triggerHeld && m_hoveredVertex != -1) skeleton.UpdateType(m_hoveredVertex, m_swcType);
            break;
        case SWCToolMode::Sholl:
            ShollDrag(skeleton, project, tip);
            break;
        case SWCToolMode::PathLinking:
            UpdatePathLinking(skeleton);
            break;
        case SWCToolMode::HiddenSkeletons:
        case SWCToolMode::Linking:
            break;
    }
}

void SWCToolLogic::UpdatePathLinking(SWCManager& skeleton) {
    // Reacts only to a change of hover, so resting on a node starts one search and not one per
    // frame.
    if (m_hoveredVertex == m_previousHoveredVertex || !Finite(m_radius)) return;
    skeleton.ClearOnTheFlyTrace();
    m_pathNotFound = false;
    if (m_hoveredVertex == -1) return;
    m_currentVertex = m_hoveredVertex;
    if (m_waypoints.empty() || std::find(m_waypoints.begin(), m_waypoints.end(), m_hoveredVertex) != m_waypoints.end())
        return;
    // Works on a copy because a hover is only a preview: with waypoints {4, 9} and the tip on 12,
    // {4, 9, 12} is searched while m_waypoints stays {4, 9} until the release.
    std::vector<int64_t> candidate = m_waypoints;
    candidate.push_back(m_hoveredVertex);
    LaunchSearch(std::move(candidate));
}

void SWCToolLogic::LaunchSearch(std::vector<int64_t> waypoints) {
    VoxelProject* project = Project();
    if (!project) return;
    // The search holds the manager it started on, whatever happens to the project meanwhile.
    std::shared_ptr<SWCManager> skeleton = project->GetSWCManagerShared();
    if (!skeleton) return;
    // Points into this object, which is why the destructor waits for the searches first.
    std::atomic<bool>* notFound = &m_pathNotFound;
    // The future has to be stored: a discarded std::async future would wait for the search right
    // here.
    m_pendingSearches.push_back(std::async(std::launch::async, [skeleton, notFound, waypoints = std::move(waypoints)] {
        // Nothing calls get() on these futures, so an exception would go unnoticed; it is shown as
        // a path not found instead.
        try {
            const bool found = skeleton->ComputeShortestPath(waypoints, true);
            // With direct linking enabled, a search without a path is not reported as a failure.
            notFound->store(!found && !skeleton->GetIsDirectLinkingEnabled());
        } catch (...) {
            notFound->store(true);
        }
    }));
}

void SWCToolLogic::ShollDrag(SWCManager& skeleton, VoxelProject& project, const glm::vec3& tip) {
    const SWCP::Vertex origin = skeleton.GetShollOrigin();
    // A zero radius is taken as no origin chosen yet.
    if (origin.radius == 0.0f) return;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!IsButtonPressed(controller, KZ::VR::ButtonTrigger) || !m_triggerHeld) return;
    const int interval = Settings().GetIntVariable("shollRadiusInterval");
    if (interval <= 0) return;
    // Brings the origin through the skeleton's transform so that it can be compared with the tip,
    // which is in project coordinates.
    const glm::vec3 at = glm::vec3(skeleton.GetTransform() * glm::vec4(float(origin.x), float(origin.y), float(origin.z), 1.0f));
    const float d = glm::distance(at, tip);
    // Rounds to the nearest multiple of the interval: at interval 50 a distance of 130 gives 150.
    // A distance of 20 gives 0, which is shown on the label but not set as a radius.
    const int spacing = int(float(interval) * std::roundf(d / float(interval)));
    if (spacing > 0) skeleton.SetShollRadius(float(spacing));
    std::string unit = project.GetProjectUnit();
    if (unit.empty()) unit = "units";
    char text[96];
    // snprintf cuts a long unit name to fit the buffer and still terminates the text.
    std::snprintf(text, sizeof text, "%d %s", spacing, unit.c_str());
    DrawLabel(text, GetControllerTipPosition(*controller), m_shollLabel, m_shollLabelText);
}

void SWCToolLogic::FollowCutPlane(VoxelProject& project) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const ITransformation* transformation = project.GetTransformation();
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    if (!controller || !transformation || !context || !context->world) return;
    const KZ::VRWorldTransform& world = *context->world;
    const glm::vec3 position = world.TransformPoint(controller->GetPosition());
    // The third column of the pointer matrix is its z axis; negated, it gives the direction the
    // controller points along -z.
    const glm::vec3 axis = -glm::vec3(world.TransformMatrix(controller->GetPointerMatrix())[2]);
    const glm::vec3 p = glm::vec3(transformation->GetInverseScaledWorldMatrix() * glm::vec4(position, 1.0f));
    // A direction has w = 0, so no translation applies. Points are divided by the scale on the way
    // into the object, so a plane's normal must be multiplied by it to stay perpendicular under
    // uneven scaling.
    glm::vec3 n = glm::vec3(transformation->GetInverseWorldMatrix() * glm::vec4(axis, 0.0f)) * transformation->GetScaleVector();
    const float length = glm::length(n);
    // Written as a negated comparison so that NaN is caught along with zero, before the division.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    n /= length;
    // The fourth value makes dot(n, x) + w zero at the controller's position: n = (0, 0, 1) and p
    // = (1, 2, 5) give w = -5.
    const glm::vec4 plane(n, -glm::dot(n, p));
    project.SetCutPlaneObject(plane, true);
    if (VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr) bound->SetCutPlaneObject(plane, true);
}

// The tool's modes and the radial menu each lays out, the radial actions and the helper graph.
#include <algorithm>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// What one radial section shows and runs in a given mode. The action is a member pointer, bound to
// the logic only when LayOutRadial installs it; null marks a section that does nothing when
// clicked.
struct Section {
    const char* icon;
    const char* label;
    void (SWCToolLogic::*action)();
};

}  // namespace

void SWCToolLogic::Init(const pugi::xml_node&) {
    // Cleared first so that a second Init doesn't add the same textures again.
    m_icons.clear();
    if (m_services->texture)
        for (const char* icon : k_icons) m_icons.push_back(m_services->texture(icon));
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr)
        radial->SetLabel(RadialMenuComponent::k_center, "Cancel");
    // Going through SetMode rather than writing the field also lays out the radial's sections for
    // placing.
    SetMode(SWCToolMode::Place);
}

// Takes the mode as a parameter because SetMode calls this before it writes m_mode. The sections
// start blank, the switch fills those the mode uses, and the loop hands them to the radial.
// Without a skeleton manager the two toggles show their off state, "Show Graph" and "Enable Direct
// Linking".
void SWCToolLogic::LayOutRadial(SWCToolMode mode) {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (!radial) return;
    const SWCManager* skeleton = Skeleton();
    const Section blank{"blank.pvr", "", nullptr};
    Section sections[4] = {blank, blank, blank, blank};
    // While this stays true the loop skips section 1, leaving its icon, label and callback as they
    // are. Path linking needs the section for undo, and hidden skeletons blank it.
    bool keepSection1 = true;
    switch (mode) {
        case SWCToolMode::Linking: {
            const bool shown = skeleton && skeleton->GetVisualizeAllHelperGraphEdges();
            sections[0] = shown ? Section{"hide.pvr", "Hide Graph", &SWCToolLogic::ToggleHelperGraphEdges}
                                : Section{"show.pvr", "Show Graph", &SWCToolLogic::ToggleHelperGraphEdges};
            sections[2] = {"next_icon.pvr", "Disable Linking Mode", &SWCToolLogic::ToggleLinkingMode};
            break;
        }
        case SWCToolMode::PathLinking: {
            const bool direct = skeleton && skeleton->GetIsDirectLinkingEnabled();
            sections[0] = direct ? Section{"Decorator_ArrowX.pvr", "Disable Direct Linking", &SWCToolLogic::ToggleDirectLinking}
                                 : Section{"Decorator_Arrow.pvr", "Enable Direct Linking", &SWCToolLogic::ToggleDirectLinking};
            sections[1] = {"spin.pvr", "Undo Trace Step", &SWCToolLogic::UndoTraceStep};
            sections[2] = {"x.pvr", "Delete Current Trace ", &SWCToolLogic::DeleteTrace};
            sections[3] = {"checkMark.pvr", "Accept Current Trace", &SWCToolLogic::AcceptTrace};
            keepSection1 = false;
            break;
        }
        case SWCToolMode::HiddenSkeletons:
            sections[0] = {"show.pvr", "Show SWCs", &SWCToolLogic::ToggleSkeletonVisibility};
            keepSection1 = false;
            break;
        case SWCToolMode::Delete:
            break;
        default:
            sections[0] = {"hide.pvr", "Hide SWCs", &SWCToolLogic::ToggleSkeletonVisibility};
            sections[2] = {"next_icon.pvr", "Enable Linking Mode", &SWCToolLogic::ToggleLinkingMode};
            sections[3] = {"checkMark.pvr", "Finish Current Segment", &SWCToolLogic::FinishSegment};
            break;
    }
    for (int s = 0; s < 4; ++s) {
        if (s == 1 && keepSection1) continue;
        const Section& section = sections[s];
        radial->SetIcon(s, section.icon);
        radial->SetLabel(s, section.label);
        // The member pointer is copied into the lambda because the sections are locals of this
        // call. The logic itself is captured as a raw pointer, so it must outlive the callback. A
        // blank section gets an empty callback in place of the previous mode's action.
        if (section.action)
            radial->SetCallback(s, RadialMenuComponent::k_click, [this, action = section.action] { (this->*action)(); });
        else
            radial->SetCallback(s, RadialMenuComponent::k_click, {});
    }
}

void SWCToolLogic::SetMode(SWCToolMode mode) {
    // The calculation holds the tool: the change is dropped, the frame never waits.
    std::unique_lock<std::mutex> lock(m_toolMutex, std::try_to_lock);
    // A dropped change leaves the mode, the radial and the check boxes as they were, so a caller
    // can't count on the new mode afterwards.
    if (!lock.owns_lock()) return;
    if (mode == SWCToolMode::Delete) {
        // The open work is closed first; both change the mode field themselves.
        if (m_mode == SWCToolMode::PathLinking)
            AcceptTrace();
        else
            FinishSegment();
    }
    LayOutRadial(mode);
    m_lastLinkedVertex = -1;
    // Read after the closing step above: entering Delete from PathLinking records Linking once the
    // trace is accepted, and entering it from Place records NodeHover.
    m_previousMode = m_mode;
    m_mode = mode;
    if (SWCToolMenuHandler* menu = Menu()) menu->RefreshModeCheckboxes();
    const bool start = mode == SWCToolMode::Linking;
    // Delete and HiddenSkeletons leave the flag alone, so it still tells whether linking was on
    // before them.
    if (mode == SWCToolMode::Linking || mode == SWCToolMode::PathLinking)
        m_linkingModeActive = true;
    else if (mode != SWCToolMode::Delete && mode != SWCToolMode::HiddenSkeletons)
        m_linkingModeActive = false;
    // Released first, so that the calculation isn't started while this call still holds the tool.
    lock.unlock();
    if (start) StartHelperGraphCalculation();
}

// Hiding during PathLinking stores the open trace and leaves m_linkingModeActive true, so showing
// again goes to Linking, not back to PathLinking. From Place or EditType the flag is false and
// showing leads to Place.
void SWCToolLogic::ToggleSkeletonVisibility() {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return;
    const bool wasShown = skeleton->GetShowSWC();
    skeleton->SetShowSWC(!wasShown);
    // The bound project gets the same value rather than a toggle of its own, so the two can't end
    // up opposite.
    if (VoxelProject* bound = m_services->boundProject ? m_services->boundProject() : nullptr)
        if (SWCManager* other = bound->GetSWCManager()) other->SetShowSWC(!wasShown);
    if (wasShown) {
        if (m_mode == SWCToolMode::PathLinking) skeleton->TempTracingToSWC(m_swcType);
        SetMode(SWCToolMode::HiddenSkeletons);
    } else {
        SetMode(m_linkingModeActive ? SWCToolMode::Linking : SWCToolMode::Place);
    }
    m_currentVertex = -1;
}

// Forgets the current vertex (-1) and writes m_mode directly: SetMode calls this with m_toolMutex
// held, and a std::mutex must not be locked again by its owner. EditType, Sholl and Linking are
// kept; other modes become NodeHover.
void SWCToolLogic::FinishSegment() {
    if (SWCManager* skeleton = Skeleton()) skeleton->SetShollRadius(0.0f);
    m_currentVertex = -1;
    if (m_mode != SWCToolMode::EditType && m_mode != SWCToolMode::Sholl && m_mode != SWCToolMode::Linking)
        m_mode = SWCToolMode::NodeHover;
}

// Only Linking leads to Place; from PathLinking, for example, this goes to Linking.
void SWCToolLogic::ToggleLinkingMode() {
    SetMode(m_mode == SWCToolMode::Linking ? SWCToolMode::Place : SWCToolMode::Linking);
}

void SWCToolLogic::ToggleHelperGraphEdges() {
    SWCManager* skeleton = Skeleton();
    bool shown = false;
    if (skeleton) {
        shown = !skeleton->GetVisualizeAllHelperGraphEdges();
        skeleton->SetVisualizeAllHelperGraphEdges(shown);
    }
    // The mode stays the same, so section 0 is rewritten alone; SetMode would also reset
    // m_lastLinkedVertex. The label names what the next click does.
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr) {
        radial->SetIcon(0, shown ? "hide.pvr" : "show.pvr");
        radial->SetLabel(0, shown ? "Hide Graph" : "Show Graph");
    }
}

// The flag lives in the skeleton manager, where LayOutRadial reads it for its next layout. The
// icons and labels here have to match the ones chosen there.
void SWCToolLogic::ToggleDirectLinking() {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return;
    const bool direct = !skeleton->GetIsDirectLinkingEnabled();
    skeleton->SetIsDirectLinkingEnabled(direct);
    if (RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr) {
        radial->SetIcon(0, direct ? "Decorator_ArrowX.pvr" : "Decorator_Arrow.pvr");
        radial->SetLabel(0, direct ? "Disable Direct Linking" : "Enable Direct Linking");
    }
}

void SWCToolLogic::UndoTraceStep() {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return;
    skeleton->UndoTempTrace();
    // The test is needed because pop_back on an empty vector is undefined. Once the trace has no
    // steps left, the tool returns to Linking.
    if (!m_waypoints.empty()) m_waypoints.pop_back();
    if (skeleton->IsTempTraceEmpty()) SetMode(SWCToolMode::Linking);
}

void SWCToolLogic::DeleteTrace() {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return;
    skeleton->ClearTempTrace();
    SetMode(SWCToolMode::Linking);
}

// Like FinishSegment, this sets the mode field itself because SetMode may be the caller and hold
// the mutex. Without a skeleton manager the mode doesn't change.
void SWCToolLogic::AcceptTrace() {
    SWCManager* skeleton = Skeleton();
    if (!skeleton) return;
    skeleton->TempTracingToSWC(m_swcType);
    m_mode = SWCToolMode::Linking;
}

// m_helperGraphCalculated is set when a run starts, not when it ends, so entering Linking again
// starts no second run until ResetHelperGraph clears it.
void SWCToolLogic::StartHelperGraphCalculation() {
    VoxelProject* project = Project();
    if (m_helperGraphCalculated || !project) return;
    std::shared_ptr<SWCManager> skeleton = project->GetSWCManagerShared();
    if (!skeleton) return;
    // The points are taken here, on the frame thread; the thread sees only its own copy.
    std::vector<std::vector<double>> nodes;
    if (const CountingPointManager* points = project->GetCountingPointManager())
        for (const CountingPointManager::ColorPoint& p : points->GetCountPointList())
            nodes.push_back({double(p.position.x), double(p.position.y), double(p.position.z)});
    // Counted before the move, after which the vector's contents can't be relied on. Three
    // counting points give three rows of x, y, z and a count of 3.
    const int64_t count = int64_t(nodes.size());
    // A refused start returns before any state changes, so the next switch to Linking tries again.
    if (!m_calculation.Start(skeleton, std::move(nodes))) return;
    m_calculationSkeleton = skeleton;
    m_calculationNodeCount = count;
    m_clearAfterRun = false;
    if (SWCToolMenuHandler* menu = Menu()) menu->SetCalculationControlsEnabled(false);
    m_calculationShown = true;
    skeleton->SetVisualizeHelperGraph(true);
    skeleton->SetVisualizeAllHelperGraphEdges(true);
    m_helperGraphCalculated = true;
}

void SWCToolLogic::ResetHelperGraph() {
    m_helperGraphCalculated = false;
    // A run still in hand finishes on its own; its result is no longer wanted.
    m_calculation.Drop();
    // Place starts no calculation and, when the change is taken, clears m_linkingModeActive.
    SetMode(SWCToolMode::Place);
    if (SWCManager* skeleton = Skeleton()) {
        skeleton->ClearHelperGraph();
        skeleton->SetVisualizeAllHelperGraphEdges(false);
    }
    // The graph a run in hand installs when it ends goes too.
    m_clearAfterRun = IsCalculating();
}

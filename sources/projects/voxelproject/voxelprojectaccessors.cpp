// Accessors of the volume project that reach into its parts, the live-project switch and
// the view toggles bound to input.
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "volume/octreedriver/dataslicerenderer.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

int VoxelProject::GetCurrentMultivariateDataSource() const {
    const StateSync::WorldState* state = GetSession().GetWorldState();
    return state ? state->GetMVDSource() : 0;
}

void VoxelProject::ResetDataSliceRenderer() {
    if (m_dataSliceRenderer) m_dataSliceRenderer->Reset();
}

void VoxelProject::MakeLiveProject() { m_liveProjectBuilder = std::make_shared<LiveProjectBuilder>(m_project, &m_octree); }

void VoxelProject::SetFoveated(bool foveated) {
    if (m_dvr) m_dvr->SetFoveated(foveated);
}

bool VoxelProject::GetIsFoveatedEnabled() const { return m_dvr && m_dvr->IsFoveated(); }

void VoxelProject::ToggleIsCurrent() {
    ProjectSession& session = GetSession();
    if (session.ShouldUseVirtualDisplay()) return;
    // Mask dilation, the histogram and the colocalisation only run while their menus are
    // shown; none of those menus exists yet, so there is nothing to stop or request.
    if (!session.HasAttachedProject()) {
        m_isCurrent = true;
        FadeBoundingBox();
        return;
    }
    const bool wasCurrent = m_isCurrent;
    m_isCurrent = !m_isCurrent;
    if (wasCurrent)
        StopFadingBoundingBox();
    else
        FadeBoundingBox();
    // The wrist menu shows which project of the pair is selected.
    if (KZ::EventManager* events = session.GetEventManager()) {
        KZ::BasicEvents::GUIAction action;
        action.action = "wrist_selection_action";
        action.argument = m_isAttached ? "1" : "0";
        events->SendEvent(action, 32);
    }
}

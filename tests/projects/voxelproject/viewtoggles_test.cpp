// Which project of a pair is current, the live-project switch and the shared multivariate
// source as a project reads them.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

namespace {

// A session whose answers the tests can change while a project is using it, through m_hasAttached
// and m_virtualDisplay. It also listens on its own event manager and keeps each GUI action as
// "action=argument" text, so a test can compare what a project sent, in order.
class PairSession : public EmptyProjectSession, public KZ::EventReceiver<KZ::BasicEvents::GUIAction> {
public:
    PairSession() : m_client(&m_world) {
        m_world.Reset();
        m_events.AddReceiver<KZ::BasicEvents::GUIAction>(this, 32);
    }
    bool HasAttachedProject() override { return m_hasAttached; }
    bool ShouldUseVirtualDisplay() override { return m_virtualDisplay; }
    KZ::EventManager* GetEventManager() override { return &m_events; }
    StateSync::WorldState* GetWorldState() override { return &m_world; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIAction& action) override {
        m_actions.push_back(action.action + "=" + action.argument);
    }

    bool m_hasAttached = false;
    bool m_virtualDisplay = false;
    KZ::EventManager m_events;
    // Declared before m_client, which takes its address on construction and is destroyed first.
    StateSync::WorldState m_world;
    MultiplayerClient m_client;
    std::vector<std::string> m_actions;
};

}  // namespace

// With no attached project there is nothing to switch to, so the current flag stays true after
// either toggle and the wrist menu is told nothing.
TEST(ToggleIsCurrent, ASingleProjectStaysCurrentAndOnlyFadesItsBox) {
    PairSession session;
    VoxelProject project(&session, false);
    project.ToggleIsCurrent();
    project.ToggleIsCurrent();
    EXPECT_TRUE(project.GetIsCurrent());
    EXPECT_TRUE(project.GetIsBoundingBoxFading());
    EXPECT_TRUE(session.m_actions.empty());
}

// The action's argument tells which project was toggled, 1 for the attached one and 0 for the main
// one, not its new state. That is why switching off and on again records the same text twice. The
// box fades when the project becomes current, not when it stops being so.
TEST(ToggleIsCurrent, APairSwitchesBackAndForthAndTellsTheWristMenu) {
    PairSession session;
    session.m_hasAttached = true;
    VoxelProject attached(&session, true);
    attached.ToggleIsCurrent();
    EXPECT_FALSE(attached.GetIsCurrent());
    EXPECT_FALSE(attached.GetIsBoundingBoxFading());
    attached.ToggleIsCurrent();
    EXPECT_TRUE(attached.GetIsCurrent());
    EXPECT_TRUE(attached.GetIsBoundingBoxFading());
    EXPECT_EQ(session.m_actions, (std::vector<std::string>{"wrist_selection_action=1", "wrist_selection_action=1"}));

    VoxelProject main(&session, false);
    main.ToggleIsCurrent();
    EXPECT_EQ(session.m_actions.back(), "wrist_selection_action=0");

    // Nothing changes while the desktop interface is shown in VR.
    session.m_virtualDisplay = true;
    // The project was already switched off above, so a toggle that got through would make it
    // current and add a fourth action to the three recorded.
    main.ToggleIsCurrent();
    EXPECT_FALSE(main.GetIsCurrent());
    EXPECT_EQ(session.m_actions.size(), 3u);
}

// Calling MakeLiveProject on a project that is already live must put a new builder in place of the
// old one, which is why the first is kept for comparison.
TEST(VoxelProjectAccessors, LiveBuilderIsReplacedAndTheMultivariateSourceIsTheSharedOne) {
    PairSession session;
    VoxelProject project(&session, false);
    EXPECT_FALSE(project.GetLiveProjectBuilder());
    project.MakeLiveProject();
    const auto first = project.GetLiveProjectBuilder();
    project.MakeLiveProject();
    ASSERT_TRUE(project.GetLiveProjectBuilder());
    EXPECT_NE(project.GetLiveProjectBuilder(), first);
    EXPECT_TRUE(project.GetIsLive());

    EXPECT_EQ(project.GetCurrentMultivariateDataSource(), 0);
    // The source is changed through the client, not the project. The project must read the shared
    // value on its next call, without an update of its own.
    session.m_client.UpdateMVDSource(1);
    EXPECT_EQ(project.GetCurrentMultivariateDataSource(), 1);
    // Without a renderer foveated rendering stays off.
    project.OnFoveatedToggle();
    EXPECT_FALSE(project.GetIsFoveatedEnabled());
}

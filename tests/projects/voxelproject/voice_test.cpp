// Voice commands reaching an open project: "annotation" and "room", and spoken colour names
// switching the channels shown in that colour.
#include <memory>

#include <gtest/gtest.h>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzeventmanager.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace {

// The session's voice commands and event manager, with a room that only counts toggles.
class VoiceSession : public EmptyProjectSession {
public:
    KZ::EventManager* GetEventManager() override { return &m_events; }
    VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() override { return &m_voice; }
    void ToggleRoom() override { ++m_roomToggles; }
    void Say(const std::string& phrase) { m_voice.DispatchPhrase(phrase, m_events); }

    KZ::EventManager m_events;
    VoiceCmd::VoiceCommandManager m_voice;
    int m_roomToggles = 0;
};

class ProjectVoiceTest : public ::testing::Test {
protected:
    VoiceSession m_session;
    std::unique_ptr<VoxelProject> m_project = std::make_unique<VoxelProject>(&m_session, false);
    void TearDown() override { m_project.reset(); }
};

}  // namespace

TEST_F(ProjectVoiceTest, AnnotationFlipsEachDisplayOnItsOwnAndRoomTogglesTheRoom) {
    m_project->GetPointTraceManager()->SetShowPoints(false);
    m_session.Say("annotation");
    EXPECT_FALSE(m_project->GetSWCManager()->GetShowSWC());
    EXPECT_FALSE(m_project->GetCountingPointManager()->GetShowCount());
    EXPECT_TRUE(m_project->GetPointTraceManager()->GetShowPoints());
    m_session.Say("annotations");
    EXPECT_FALSE(m_project->GetSWCManager()->GetShowSWC());
    m_session.Say("room");
    m_session.Say("room");
    EXPECT_EQ(m_session.m_roomToggles, 2);
    // Events of other types or without a captured word change nothing.
    m_project->EventReceiver_OnEvent({5, {"annotation"}});
    m_project->EventReceiver_OnEvent({3, {"annotation", "annotation"}});
    EXPECT_FALSE(m_project->GetSWCManager()->GetShowSWC());
}

TEST_F(ProjectVoiceTest, ASpokenColourSwitchesEveryChannelOfThatColour) {
    // The project's own colour names are what the recogniser listens for.
    m_project->SetColorIdForChannel(0, VoxelProject::Green);
    m_project->SetColorIdForChannel(1, VoxelProject::Green);
    m_project->SetColorIdForChannel(2, VoxelProject::Blue);
    m_project->SetColorIdForChannel(3, VoxelProject::LightBlue);
    const std::array<bool, 4> before = m_project->GetColorSwitches();
    m_session.Say("green");
    EXPECT_NE(m_project->GetColorSwitches()[0], before[0]);
    EXPECT_NE(m_project->GetColorSwitches()[1], before[1]);
    EXPECT_EQ(m_project->GetColorSwitches()[2], before[2]);
    m_session.Say("light blue");
    EXPECT_NE(m_project->GetColorSwitches()[3], before[3]);
    // Names of colours no channel has are not listened for.
    m_session.Say("red");
    EXPECT_NE(m_project->GetColorSwitches()[0], before[0]);

    // A colour given later is heard from then on.
    m_project->SetColorIdForChannel(1, VoxelProject::Violet);
    const bool channel1 = m_project->GetColorSwitches()[1];
    m_session.Say("violet");
    EXPECT_NE(m_project->GetColorSwitches()[1], channel1);
}

TEST_F(ProjectVoiceTest, AWordThatNamesNoColourSwitchesOnlyBlackChannels) {
    m_project->SetColorIdForChannel(2, VoxelProject::Black);
    const std::array<bool, 4> before = m_project->GetColorSwitches();
    m_project->EventReceiver_OnEvent({2, {"teal", "teal"}});
    for (int channel : {0, 1, 3}) EXPECT_EQ(m_project->GetColorSwitches()[channel], before[channel]) << channel;
    EXPECT_NE(m_project->GetColorSwitches()[2], before[2]);
}

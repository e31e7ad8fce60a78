// Steps of the frame's update that react to the session, checked by their effects: the
// firewall warning on the head-up display, the fly-through stopped while a menu is open, the
// camera placed anew for a new user slot, the menu another user shows, the hands' tools the
// room hears and the status lines of the room this machine hosts.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "confettimanager/confettimanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "application/frame/hud.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/loopbackroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "statesync/worldstate.h"

namespace {

class FrameUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The room this machine may host listens on ports of this test alone.
        m_udpPort = LoopbackTest::FreePort(SOCK_DGRAM);
        m_tcpPort = LoopbackRoom::FreePortRange(32);
        ASSERT_NE(m_tcpPort, 0);
        setenv("QVISTOR_SERVER_UDP_PORT", std::to_string(m_udpPort).c_str(), 1);
        setenv("QVISTOR_SERVER_TCP_PORT", std::to_string(m_tcpPort).c_str(), 1);
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SaveConfig();
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
        ASSERT_TRUE(m_driver.IsRunningForeground());
    }
    void TearDown() override {
        unsetenv("QVISTOR_SERVER_UDP_PORT");
        unsetenv("QVISTOR_SERVER_TCP_PORT");
    }
    qvApplication& App() { return *m_driver.GetApp(); }
    Core& TheCore() { return *App().GetCorePointer(); }
    MultiplayerClient& Client() { return *TheCore().GetMultiplayerClient(); }
    std::vector<std::string> RoomLines() {
        return {App().GetRoomTextLines().begin(), App().GetRoomTextLines().begin() + App().GetRoomTextLineCount()};
    }
    // This engine joins the room it hosts (already running).
    bool JoinOwnRoom() {
        LoopbackRoom::JoinLoopbackRoom(Client(), m_udpPort, m_tcpPort);
        MultiplayerServer& server = *TheCore().GetLocalServer();
        return UpdateUntil([&] { return Client().GetUserId() > 0 && !server.GetClientInfo().empty(); });
    }
    // Frames until `done`, for at most five seconds.
    bool UpdateUntil(const std::function<bool()>& done) {
        return LoopbackTest::WaitUntil([&] {
            App().Update(0.016f);
            return done();
        });
    }

    ExecutionDriver m_driver;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
};

TEST_F(FrameUpdateTest, AFailedTcpLinkShowsTheFirewallWarningOnce) {
    HUD& hud = *TheCore().GetHUD();
    ASSERT_FALSE(hud.IsWarningActive());
    Client().SetShowTCPWarning(true);
    App().Update(0.016f);
    EXPECT_TRUE(hud.IsWarningActive());
    EXPECT_FALSE(Client().GetShowTCPWarning());
}

TEST_F(FrameUpdateTest, AnOpenMenuStopsTheFlyThroughAndLetsGoOfHeldKeys) {
    KZ::VRWorldTransform& world = *TheCore().GetVRWorldTransform();
    GLFWKeyCallback(m_driver.GetWindow(), GLFW_KEY_W, 0, GLFW_PRESS, 0);
    App().Update(0.5f);
    const glm::vec3 walked = world.GetOffset();
    ASSERT_GT(glm::length(walked - glm::vec3(0.0f, -1.5f, 1.5f)), 0.1f) << "W does not walk";

    App().OpenProjectList();
    ASSERT_TRUE(TheCore().GetMenuStateMachine()->IsMenuOpen());
    App().Update(0.5f);
    App().Update(0.5f);
    EXPECT_EQ(world.GetOffset(), walked) << "walked on with a menu open";
    // W's release went to the menu; closed again, the menu leaves nothing held.
    GLFWKeyCallback(m_driver.GetWindow(), GLFW_KEY_W, 0, GLFW_RELEASE, 0);
    TheCore().GetMenuStateMachine()->ClearStates();
    App().Update(0.5f);
    EXPECT_EQ(world.GetOffset(), walked) << "a key held when the menu opened still walks";
}

TEST_F(FrameUpdateTest, ANewUserSlotStartsFromTheRoomsCameraPlace) {
    KZ::VRWorldTransform& world = *TheCore().GetVRWorldTransform();
    world.SetOffset(glm::vec3(3.0f, 2.0f, 1.0f));
    world.SetRotation(0.7f);
    App().Update(0.016f);
    ASSERT_EQ(world.GetOffset(), glm::vec3(3.0f, 2.0f, 1.0f));
    // Recording a session takes slot 0.
    Client().Record(KZ::FileHandle(new KZ::MemoryFileAppenable, {}));
    App().Update(0.016f);
    EXPECT_EQ(world.GetOffset(), glm::vec3(0.0f, -1.5f, 1.5f));
    EXPECT_EQ(world.GetRotation(), 0.0f);
}

TEST_F(FrameUpdateTest, ASessionWithTheHostedRoomShowsItsUsersAndTheSharedMenu) {
    MultiplayerServer& server = *TheCore().GetLocalServer();
    ASSERT_TRUE(server.Run("Lab <room>"));
    App().Update(0.016f);
    const std::vector<std::string> alone = RoomLines();
    ASSERT_GE(alone.size(), 2u);
    // A name from the network is text, not markup.
    EXPECT_EQ(alone[alone.size() - 2], "<b>Running server: Lab \xE2\x80\xB9room\xE2\x80\xBA</b>");
    EXPECT_EQ(alone.back(), "Users:");

    // This engine joins its own room.
    ASSERT_TRUE(JoinOwnRoom());
    const std::regex user(R"(127\.0\.0\.1:[0-9]+ \t loss: [0-9]+% \t .*)");
    ASSERT_TRUE(UpdateUntil([&] {
        const std::vector<std::string> lines = RoomLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, user); });
    })) << "no user line among " << ::testing::PrintToString(RoomLines());

    // A hand's new tool goes to the room, which hands it back in the shared state: the left
    // hand's list first, then the right's, at this user's slot.
    MenuStateMachine& menus = *TheCore().GetMenuStateMachine();
    menus.SelectTool(true, "CountingTool");
    menus.SelectTool(false, "CutplaneTool");
    const size_t slot = static_cast<size_t>(Client().GetUserId());
    std::vector<std::string> left, right;
    ASSERT_TRUE(UpdateUntil([&] {
        const StateSync::SectionTable& sections = TheCore().GetWorldState()->GetSections();
        return sections.Read(StateSync::Section::ToolNamesFirst, left) &&
               sections.Read(StateSync::Section::ToolNamesSecond, right) && slot < left.size() && slot < right.size() &&
               left[slot] == "CutplaneTool" && right[slot] == "CountingTool";
    })) << "the room's tool names: " << ::testing::PrintToString(left) << " " << ::testing::PrintToString(right);

    // The menu the session shares is shown; leaving the session stops showing it.
    const uint16_t shared = static_cast<uint16_t>(Client().GetUserId() * 256 + 5);
    Client().UpdateNarrationMenuState(shared);
    ASSERT_TRUE(UpdateUntil([&] { return menus.GetRemoteMenuState() == shared; }))
        << "remote menu " << menus.GetRemoteMenuState();
    Client().Pause();
    App().Update(0.016f);
    EXPECT_EQ(menus.GetRemoteMenuState(), 0);
    EXPECT_EQ(TheCore().GetWorldState()->GetNarrationMenuState(), 0);
    server.Stop();
    App().Update(0.016f);
    const std::vector<std::string> after = RoomLines();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Users:"), 0);
}

// Party mode in a room is thrown by the room: the party time it shares reaches the confetti as
// the ring of border bursts, once however long the record stays set.
TEST_F(FrameUpdateTest, ConfettiTheRoomSharesIsThrownHere) {
    MultiplayerServer& server = *TheCore().GetLocalServer();
    ASSERT_TRUE(server.Run("Lab"));
    ASSERT_TRUE(JoinOwnRoom());
    ConfettiManager& confetti = *TheCore().GetConfettiManager();
    for (int i = 0; i < 30; ++i) App().Update(0.016f);
    ASSERT_TRUE(confetti.GetBursts().empty());
    Client().UpdatePartyMode(Client().GetTime());
    ASSERT_TRUE(UpdateUntil([&] { return confetti.GetBursts().size() == size_t(ConfettiManager::k_borderBursts); }))
        << confetti.GetBursts().size() << " bursts";
    App().Update(0.016f);
    EXPECT_EQ(confetti.GetBursts().size(), size_t(ConfettiManager::k_borderBursts));
    server.Stop();
    App().Update(0.016f);
}

}  // namespace

// The panels in a running session: Core builds them, the volume menu's tablet switch shows
// the tablet in front of the head and the project session hears of it, and a stroke drawn on
// the whiteboard in a room travels through the room server back into the board (and a clear
// through the shared flag), painted once and read back only when it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "application/services/menus/corepanelservices.h"
#include "kzframework/kzcamera.h"
#include "menustates/menustatemachine.h"
#include "menustates/volumemenuproject.h"
#include "multiplayer/loopbackroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "panels/confirmationprompt.h"
#include "panels/flipmenu.h"
#include "panels/tablet.h"
#include "projects/projectsession.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "wristwatch/wristwatch.h"

namespace {

// Fixture that starts a full engine for each test and gives its room server ports of its own.
// SetUp picks the ports and starts the driver, JoinOwnRoom lets the engine's client enter the
// engine's own server, and UpdateUntil runs frames while a result is awaited.
class PanelsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_udpPort = LoopbackTest::FreePort(SOCK_DGRAM);
        m_tcpPort = LoopbackRoom::FreePortRange(32);
        ASSERT_NE(m_tcpPort, 0);
        // Both ports go into the environment before the config is loaded and the engine
        // initialised, so either step can see them. JoinOwnRoom later connects to the same two
        // numbers.
        setenv("QVISTOR_SERVER_UDP_PORT", std::to_string(m_udpPort).c_str(), 1);
        setenv("QVISTOR_SERVER_TCP_PORT", std::to_string(m_tcpPort).c_str(), 1);
        ConfigManager::LoadConfig();
        // Set after LoadConfig, so that the load cannot replace it, and before Initialize builds
        // the engine.
        ConfigManager::SetBoolVariable("demoMode", false);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
    }
    // Environment variables belong to the whole process and would otherwise carry over into the
    // next test. The driver is a member, so it is still alive here and is destroyed afterwards.
    void TearDown() override {
        unsetenv("QVISTOR_SERVER_UDP_PORT");
        unsetenv("QVISTOR_SERVER_TCP_PORT");
    }
    qvApplication& App() { return *m_driver.GetApp(); }
    Core& TheCore() { return *App().GetCorePointer(); }
    MultiplayerClient& Client() { return *TheCore().GetMultiplayerClient(); }
    // Runs one 16 ms frame before each check, so `done` sees the state that frame left. False
    // means the wait ended without `done` holding.
    bool UpdateUntil(const std::function<bool()>& done) {
        return LoopbackTest::WaitUntil([&] {
            App().Update(0.016f);
            return done();
        });
    }
    void JoinOwnRoom() {
        MultiplayerServer& server = *TheCore().GetLocalServer();
        ASSERT_TRUE(server.Run("Panels"));
        LoopbackRoom::JoinLoopbackRoom(Client(), m_udpPort, m_tcpPort);
        // The join completes over later frames, so updates must keep running until the client has
        // both a positive user id and state 2.
        ASSERT_TRUE(UpdateUntil([&] { return Client().GetUserId() > 0 && Client().GetState() == 2; }));
    }

    ExecutionDriver m_driver;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
};

TEST_F(PanelsFrameTest, TheTabletSwitchPlacesItBeforeTheHead) {
    Core& core = TheCore();
    ASSERT_NE(core.GetTablet(), nullptr);
    ASSERT_NE(core.GetConfirmationPrompt(), nullptr);
    ASSERT_NE(core.GetFlipMenu(), nullptr);
    ASSERT_NE(core.GetWristwatch(), nullptr);
    Tablet& tablet = *core.GetTablet();
    // The volume menu's switch, as Core completed its services once the tablet existed.
    const VolumeMenuServices& menu = core.GetMenuStateMachine()->Services().Of<VolumeMenuServices>();
    EXPECT_FALSE(core.GetProjectSession()->IsTabletShown());
    menu.showTablet(true);
    EXPECT_TRUE(tablet.IsShown());
    EXPECT_TRUE(core.GetProjectSession()->IsTabletShown());
    EXPECT_EQ(core.GetProjectSession()->GetTabletTab(), Tablet::k_histogramTab);
    // The inverse view matrix takes a point from camera space to the world: 0.05 to the left, 0.4
    // below and 0.75 ahead, as the camera looks along -z. No frame runs between the switch and
    // this line.
    const glm::vec3 expected =
        glm::vec3(glm::inverse(core.GetCamera()->GetViewMatrix()) * glm::vec4(-0.05f, -0.4f, -0.75f, 1.0f));
    // Column 3 of the transform holds its translation.
    const glm::vec3 placed(tablet.GetTransform()[3]);
    EXPECT_LT(glm::distance(placed, expected), 1e-4f);
    App().Update(0.016f);
    EXPECT_TRUE(tablet.GetBox()->m_enabled) << "a shown tablet can be grabbed";
    menu.showTablet(false);
    App().Update(0.016f);
    EXPECT_FALSE(tablet.GetBox()->m_enabled);
    EXPECT_NE(tablet.GetCanvas(), nullptr) << "the board's compute pass is there";
}

TEST_F(PanelsFrameTest, AStrokeAndAClearTravelThroughTheRoom) {
    JoinOwnRoom();
    Tablet& tablet = *TheCore().GetTablet();
    ASSERT_NE(tablet.GetCanvas(), nullptr);
    tablet.SelectTab("Whiteboard");
    const TabletHit hit{0.5f, {0.2f, -0.3f}, Tablet::k_view, 0};
    // Down, draw and up share one hit, so the stroke has no length and leaves a single dot.
    tablet.CursorDown(hit);
    tablet.DrawWhiteboardStroke(hit);
    tablet.CursorUp(hit);
    const glm::ivec2 dot = Tablet::BoardPoint(hit.normalizedPosition, tablet.GetCanvas()->GetSize());
    // Alpha of the pixel `dx` to the right of the dot, at four bytes a pixel: x 5, y 0 and dx 1
    // give byte (0 + 5 + 1) * 4 + 3 = 27. A board image too short for the index counts as
    // unpainted.
    const auto alpha = [&tablet, &dot](int dx) {
        const std::vector<uint8_t>& board = tablet.GetBoardImage();
        const size_t i = (static_cast<size_t>(dot.y) * Tablet::k_boardWidth + dot.x + dx) * 4 + 3;
        return i < board.size() ? board[i] : uint8_t(0);
    };
    ASSERT_TRUE(UpdateUntil([&] { return alpha(0) != 0; })) << "the stroke did not come back from the room";
    EXPECT_NE(alpha(1), 0);
    EXPECT_EQ(alpha(2), 0) << "a dot of radius 1";
    // Nothing new: the board is not read again.
    const int readbacks = tablet.GetBoardReadbacks();
    for (int i = 0; i < 20; ++i) App().Update(0.016f);
    // One more readback is tolerated over the 20 frames; reading the board every frame would fail.
    EXPECT_LE(tablet.GetBoardReadbacks(), readbacks + 1);

    Client().UpdateShouldClearWhiteboard(true);
    ASSERT_TRUE(UpdateUntil([&] { return alpha(0) == 0; })) << "the room's clear did not reach the board";
    // The test never resets the flag itself, so the running session has to.
    ASSERT_TRUE(UpdateUntil([&] {
        return !TheCore().GetWorldState()->ReadBool(StateSync::Global::k_shouldClearWhiteboard);
    })) << "the clear flag stays set";
}

}  // namespace

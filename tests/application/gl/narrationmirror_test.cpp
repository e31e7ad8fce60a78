// A narration recorded with a menu open replays that menu as another user's: on the second
// display, where the menu floated while recording, as the recorded user's (slot 0), while this
// engine's own stack stays as the replay left it; the end of the replay takes the mirror away.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include <unistd.h>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "menustates/helpmenustate.h"
#include "menustates/menustate.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "application/frame/qvapplication.h"
#include "virtualdisplay/menudisplay.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

bool Near(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!(std::abs(a[c][r] - b[c][r]) < 1e-4f)) return false;
    return true;
}

}  // namespace

TEST(NarrationMirror, AReplayShowsTheRecordedMenuOnTheSecondDisplay) {
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SaveConfig();
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(false), 0);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    NarrationPlayer& player = *core.GetNarrationPlayer();
    MenuStateMachine& menus = *core.GetMenuStateMachine();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) driver.Update();
    };

    // Recorded with the help menu open (it needs no project).
    app.OpenHelpMenu();
    ASSERT_EQ(menus.GetCurrentState()->GetMenuId(), HelpMenuState::k_menuId);
    const std::string name = "Mirrored" + std::to_string(getpid());
    player.RecordWithCountdown(name);
    for (int i = 0; i < 2000 && player.GetState() != NarrationPlayer::Recording; ++i) driver.Update();
    ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
    // Long enough, on the replay's clock, for the replay to show it a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) driver.Update();
    const glm::mat4 recordedAt = core.GetVirtualDisplay()->GetHandleObjectTransfrom();
    ASSERT_TRUE(player.StopRecording());
    ASSERT_TRUE(player.SaveRecording());
    EXPECT_EQ(menus.GetRemoteState(), nullptr) << "the recording engine mirrors its own menu";

    // Moved elsewhere, so that the mirror is seen to take the recorded place, not the local one.
    glm::mat4 elsewhere = recordedAt;
    elsewhere[3] += glm::vec4(0.5f, 0.25f, 0.0f, 0.0f);
    core.GetVirtualDisplay()->SetHandleObjectTransform(elsewhere);
    ASSERT_TRUE(player.Play(name));
    const size_t stack = menus.GetStateCount();
    const int top = menus.GetCurrentState()->GetMenuId();
    const uint64_t draws = menus.GetRemoteMenuDraws();
    for (int i = 0; i < 600 && !(menus.GetRemoteState() && menus.GetRemoteMenuDraws() > draws + 5); ++i) {
        driver.Update();
        ASSERT_EQ(player.GetState(), NarrationPlayer::Playing) << "the replay ended before its menu was shown";
    }
    ASSERT_NE(menus.GetRemoteState(), nullptr);
    EXPECT_EQ(menus.GetRemoteState()->GetMenuId(), HelpMenuState::k_menuId);
    EXPECT_EQ(menus.GetRemoteUserId(), 0);
    EXPECT_GT(menus.GetRemoteMenuDraws(), draws + 5);
    EXPECT_TRUE(Near(menus.GetRemoteDisplay()->GetHandleObjectTransfrom(), recordedAt))
        << ::testing::PrintToString(menus.GetRemoteDisplay()->GetHandleObjectTransfrom()[3].x) << " "
        << ::testing::PrintToString(recordedAt[3].x);
    EXPECT_FALSE(Near(menus.GetRemoteDisplay()->GetHandleObjectTransfrom(), elsewhere));
    // The replayed menu is not this engine's.
    EXPECT_EQ(menus.GetStateCount(), stack);
    EXPECT_EQ(menus.GetCurrentState()->GetMenuId(), top);

    ASSERT_TRUE(player.StopPlaying());
    frames(3);
    EXPECT_EQ(menus.GetRemoteState(), nullptr) << "the mirror outlived the replay";
    EXPECT_EQ(menus.GetStateCount(), stack);
}

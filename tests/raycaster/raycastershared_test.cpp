// Following the shared ray caster of a multiplayer session or a narration.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "fakeraycasterhost.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "raycaster/raycaster.h"

namespace {

glm::mat4 Box() { return glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * glm::scale(glm::mat4(1.0f), glm::vec3(4.0f)); }

// A flat slab in every ray of a 3 x 3 grid.
void DeliverSlab(RayCaster& caster) {
    std::vector<float> ray(16, 0.0f);
    for (int k = 4; k < 12; ++k) ray[size_t(k)] = 50.0f;
    caster.SetRayResults(std::vector<std::vector<float>>(9, ray), {},
                         std::vector<std::vector<float>>(9, std::vector<float>(16, 1.0f)));
}

class RayCasterShared : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::LoadConfig();
        ConfigManager::SetIntVariable("maxLevel", 6);
        host.multiplayerState = 2;
        host.hasShared = true;
        host.hasVolume = false;
        caster.SetHost(&host);
    }
    FakeRayCasterHost host;
    RayCaster caster;
};

}  // namespace

TEST_F(RayCasterShared, PeerCastThatNeverArrivesEndsInTime) {
    host.sharedBox = Box();
    host.sharedSaved = true;
    host.stepsToDeliver = -1;  // a block that never arrives
    caster.Update();
    EXPECT_EQ(caster.GetLastSyncCast(), RayCastWait::TimedOut);
    EXPECT_LE(host.clock, RayCaster::k_syncCastSeconds + host.clockStep * 2);
    EXPECT_EQ(host.cancels, 1);
    // Nothing measured: the shared saved flag stores no site.
    EXPECT_TRUE(caster.GetSites().empty());
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 6);

    // Without a view to draw the cast ends at once.
    host.canDraw = false;
    host.sharedBox = Box() * 2.0f;
    const double before = host.clock;
    caster.Update();
    EXPECT_EQ(caster.GetLastSyncCast(), RayCastWait::NoRenderer);
    EXPECT_EQ(host.clock, before);
    EXPECT_EQ(host.cancels, 2);
}

// A box that could not be cast is not cast again, frame after frame, while the peer's
// matrix stays the same; a changed box is cast.
TEST_F(RayCasterShared, FailedPeerBoxIsNotRetriedUntilItChanges) {
    host.sharedBox = Box();
    host.stepsToDeliver = -1;
    caster.Update();
    ASSERT_EQ(caster.GetLastSyncCast(), RayCastWait::TimedOut);
    const double afterFirst = host.clock;
    for (int frame = 0; frame < 5; ++frame) caster.Update();
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(host.clock, afterFirst);

    host.sharedBox = Box() * 2.0f;
    host.stepsToDeliver = 1;
    host.deliver = [this] { DeliverSlab(caster); };
    caster.Update();
    EXPECT_EQ(host.requests, 2);
    EXPECT_EQ(caster.GetLastSyncCast(), RayCastWait::Delivered);
}

TEST_F(RayCasterShared, PeerCastDeliveredAndSaved) {
    // The lowered level is never written to the user's configuration file.
    const std::filesystem::path config = KZ::FileSystem::GetAbsolutePath("config.xml", KZ::Location::LocalAppData);
    std::filesystem::remove(config);
    host.sharedBox = Box();
    host.stepsToDeliver = 3;
    int maxLevelDuringCast = -1;
    host.deliver = [&] {
        maxLevelDuringCast = ConfigManager::GetIntVariable("maxLevel");
        DeliverSlab(caster);
    };
    caster.Update();
    EXPECT_EQ(caster.GetLastSyncCast(), RayCastWait::Delivered);
    EXPECT_EQ(maxLevelDuringCast, 1);
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 6);
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_TRUE(caster.HasUnsavedCast());
    // Entry at sample 4, exit at sample 11 of 16, times the box's half depth 4.
    EXPECT_NEAR(caster.GetAverageThickness(), 4.0f * 14.0f / 16.0f, 1e-4f);
    // The same matrix again casts nothing; the saved flag then stores the site.
    host.sharedSaved = true;
    caster.Update();
    EXPECT_EQ(host.requests, 1);
    ASSERT_EQ(caster.GetSites().size(), 1u);
    EXPECT_EQ(caster.GetSites().at(0).box, Box());
    caster.Update();
    EXPECT_EQ(host.requests, 1) << "the last site's box is not cast again";

    // The identity clears every site and restarts the numbering.
    host.sharedBox = glm::mat4(1.0f);
    caster.Update();
    EXPECT_TRUE(caster.GetSites().empty());
    EXPECT_EQ(caster.GetNextSiteId(), 0);
    EXPECT_TRUE(caster.GetStatisticsLabels().empty());
}

TEST_F(RayCasterShared, PeerMatricesAreCheckedBeforeUse) {
    glm::mat4 bad = Box();
    bad[1][1] = std::nanf("");
    const glm::mat4 flat = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 1.0f));
    for (const glm::mat4& m : {bad, flat}) {
        host.sharedBox = m;
        caster.Update();
    }
    EXPECT_EQ(host.requests, 0);
    // Offline nothing is followed at all.
    host.multiplayerState = 0;
    host.sharedBox = Box();
    caster.Update();
    EXPECT_EQ(host.requests, 0);
}

TEST_F(RayCasterShared, AutoSaveWhileRecordingPublishesTheSave) {
    host.multiplayerState = 3;
    host.hasShared = false;
    caster.SetBox(Box());
    caster.SetHasUnsavedCast(true);
    DeliverSlab(caster);
    caster.Update();
    EXPECT_EQ(host.publishedSaved, std::vector<bool>{true});
    EXPECT_EQ(caster.GetSites().size(), 1u);
    // Following a session (state 2) a finished cast waits for the shared saved flag instead.
    host.multiplayerState = 2;
    caster.SetBox(Box() * 2.0f);
    caster.SetHasUnsavedCast(true);
    DeliverSlab(caster);
    caster.Update();
    EXPECT_EQ(caster.GetSites().size(), 1u);
}

TEST(RayCasterLaunch, LaunchCastOnlyWhenConfigured) {
    ConfigManager::LoadConfig();
    FakeRayCasterHost host;
    RayCaster caster;
    caster.SetHost(&host);
    ConfigManager::SetBoolVariable("rayCastOnLaunch", false);
    caster.Update();
    EXPECT_TRUE(caster.GetLaunchCastDone());
    EXPECT_EQ(host.requests, 0);
}

TEST(RayCasterLaunch, LaunchCastCoversTheVolumeOnce) {
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("rayCastOnLaunch", true);
    FixedTransformation placement({glm::vec3(-5, -10, -15), glm::vec3(5, 10, 15)}, glm::mat4(1.0f), 1.0f);
    FakeRayCasterHost host;
    host.transformation = &placement;
    RayCaster caster;
    caster.SetHost(&host);
    caster.Update();
    caster.Update();
    EXPECT_EQ(host.requests, 1);
    EXPECT_TRUE(caster.HasUnsavedCast());
    // Rays along the volume's z through its whole depth; the square cross-section fits the
    // narrower side.
    const glm::mat4& box = caster.GetBox();
    EXPECT_EQ(box[0], glm::vec4(5, 0, 0, 0));
    EXPECT_EQ(box[1], glm::vec4(0, 0, 15, 0));
    EXPECT_EQ(box[2], glm::vec4(0, -5, 0, 0));
    EXPECT_EQ(box[3], glm::vec4(0, 0, 0, 1));
    ConfigManager::SetBoolVariable("rayCastOnLaunch", false);
}

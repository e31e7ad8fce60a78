// Confetti bursts and the manager: particle paths, the party ring, peers' records, the local
// launcher and bad values from peers.
#include "confettimanager/confettimanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzconstants.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Records the points of every update.
struct Recorder {
    std::vector<std::pair<glm::vec3, glm::ivec3>> points;
    int ends = 0;
    // The callbacks keep a pointer to this Recorder, so it must stay in place for as long as the
    // returned canvas is used. The point size is checked inside the callback, which covers each
    // point drawn by the tests.
    ConfettiCanvas Canvas() {
        ConfettiCanvas canvas;
        canvas.addPoint = [this](const glm::vec3& p, float size, const glm::ivec3& colour) {
            EXPECT_FLOAT_EQ(size, 0.005f);
            points.push_back({p, colour});
        };
        canvas.endPoints = [this] { ++ends; };
        return canvas;
    }
};

TEST(ConfettiBurst, FirstUpdateDrawsEveryParticleAtTheOriginInItsColour) {
    std::minstd_rand random(1);
    Recorder recorder;
    ConfettiBurst burst({1.0f, 2.0f, 0.5f}, {0.0f, 0.0f, 3.0f}, random);
    EXPECT_FLOAT_EQ(glm::length(burst.GetDirection()), 1.0f);
    EXPECT_FALSE(burst.Update(recorder.Canvas(), 0.0f));
    ASSERT_EQ(recorder.points.size(), 20u);
    EXPECT_EQ(recorder.ends, 1);
    // Point j can be matched to particle j because nothing is skipped here: with no time elapsed
    // the particles still sit at z = 0.5, above the floor at -0.5.
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(recorder.points[static_cast<size_t>(j)].first, glm::vec3(1.0f, 2.0f, 0.5f));
        EXPECT_EQ(recorder.points[static_cast<size_t>(j)].second, GetIndexedColorInt(j));
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(burst.GetOffset(j)[c], -0.25f);
            EXPECT_LE(burst.GetOffset(j)[c], 0.25f);
        }
    }
    // The last particle has the largest upward offset the range allows, so no other particle of
    // the burst flies higher. That is why its height alone can decide when the burst is over.
    EXPECT_FLOAT_EQ(burst.GetOffset(19).z, 0.25f);
}

TEST(ConfettiBurst, PathIsTheClosedFormOfFiveStepsUnderGravity) {
    std::minstd_rand random(2);
    const glm::vec3 origin(0.3f, -0.2f, 1.0f);
    ConfettiBurst burst(origin, {0.0f, 1.0f, 1.0f}, random);
    for (const float e : {0.05f, 0.2f, 0.4f}) {
        // The speed factor depends on the elapsed time itself, so a position is computed afresh
        // for a given e and not summed over frames. The factor falls from about 73.1 at e = 0.05
        // to 12.5 at e = 0.4.
        const float k = std::pow(100.0f, 1.0f - 2.0f * e) + 10.0f;
        const glm::vec3 v = (burst.GetOffset(7) + burst.GetDirection()) * k;
        // Five explicit steps of e/5 with an acceleration of 49 downwards.
        const float h = e / 5.0f;
        float z = origin.z;
        // Summed up, the loop gives e * v.z - 49 * (1+2+3+4+5) * h * h, which is e * v.z - 29.4 *
        // e * e. At e = 0.2 gravity takes off 1.176. The continuous formula has 24.5 instead of
        // 29.4 and would miss the tolerance.
        for (int n = 1; n <= 5; ++n) z += h * (v.z - 49.0f * static_cast<float>(n) * h);
        const glm::vec3 p = burst.ParticleAt(7, e);
        EXPECT_NEAR(p.x, origin.x + e * v.x, 1e-4f);
        EXPECT_NEAR(p.y, origin.y + e * v.y, 1e-4f);
        EXPECT_NEAR(p.z, z, 1e-4f) << e;
    }
}

TEST(ConfettiBurst, ParticlesBelowTheFloorAreSkippedAndTheLastOneDecides) {
    std::minstd_rand random(3);
    Recorder recorder;
    // The floor is only 0.05 below this origin. The step adds 0.0005 to the elapsed time, where
    // the speed factor is about 109.5: a particle with a vertical part of -0.75 drops 0.041 and is
    // drawn, one with -1.25 drops 0.068 and is skipped.
    ConfettiBurst burst({0.0f, 0.0f, -0.45f}, {0.0f, 0.0f, -1.0f}, random);
    // A short step: the particles thrown hardest downwards are already below z = -0.5.
    const bool finished = burst.Update(recorder.Canvas(), 0.005f);
    int expected = 0;
    for (int j = 0; j < 20; ++j) expected += burst.ParticleAt(j, burst.GetElapsed()).z > -0.5f ? 1 : 0;
    EXPECT_EQ(static_cast<int>(recorder.points.size()), expected);
    // Both outcomes have to occur for this seed, or the count above would prove nothing about
    // skipping.
    EXPECT_GT(expected, 0);
    EXPECT_LT(expected, 20);
    EXPECT_EQ(finished, !(burst.ParticleAt(19, burst.GetElapsed()).z > -0.5f));
}

TEST(ConfettiBurst, OwnGeneratorLeavesTheProcessWideOneAlone) {
    std::srand(1234);
    // The number that follows this seed is noted first and the seed is then set again. One call to
    // std::rand while the bursts are built would shift the sequence and change the value read
    // after them.
    const int expected = std::rand();
    std::srand(1234);
    std::minstd_rand a(99), b(99), c(100);
    ConfettiBurst first({}, {0, 0, 1}, a), same({}, {0, 0, 1}, b), other({}, {0, 0, 1}, c);
    EXPECT_EQ(std::rand(), expected);
    bool differs = false;
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(first.GetOffset(j), same.GetOffset(j));
        differs = differs || first.GetOffset(j) != other.GetOffset(j);
    }
    EXPECT_TRUE(differs);
}

// A manager over a fake shared state.
class ConfettiTest : public ::testing::Test {
protected:
    ConfettiTest() : m_manager(Make(), 7) {}

    ConfettiManager::Services Make() {
        ConfettiManager::Services services;
        // When nothing was received, the callback returns false and leaves its argument alone, so
        // values a test puts into m_state stay unseen until it sets m_received.
        services.sharedState = [this](SharedConfettiState& out) {
            if (m_received) out = m_state;
            return m_received;
        };
        services.worldTransform = [this] { return &m_world; };
        services.canvas = m_recorder.Canvas();
        return services;
    }

    // Advances until no burst is left; the frame count, or -1 past the bound.
    int RunUntilEmpty(int maxFrames) {
        for (int frame = 1; frame <= maxFrames; ++frame) {
            m_manager.Update(0.1f);
            // No burst that has finished is still listed.
            for (const ConfettiBurst& burst : m_manager.GetBursts())
                EXPECT_GT(burst.ParticleAt(19, burst.GetElapsed()).z, -0.5f);
            if (m_manager.GetBursts().empty()) return frame;
        }
        return -1;
    }

    Recorder m_recorder;
    bool m_received = false;
    SharedConfettiState m_state;
    KZ::VRWorldTransform m_world;
    // Must stay the last member: its constructor argument comes from Make(), which uses the
    // recorder and hands out callbacks that reach the members above.
    ConfettiManager m_manager;
};

TEST_F(ConfettiTest, PartyRingHasFortyEightBurstsOnTheBorderAndAllFinish) {
    m_manager.LaunchBorderBursts();
    const std::vector<ConfettiBurst>& bursts = m_manager.GetBursts();
    // The ring is the border of a 7 by 7 grid: 49 cells less the inner 25 leaves 24, with two
    // bursts in each.
    ASSERT_EQ(bursts.size(), 48u);
    std::set<std::pair<int, int>> cells;
    std::set<float> xs, ys;
    for (size_t i = 0; i < bursts.size(); i += 2) {
        const glm::vec3 origin = bursts[i].GetOrigin();
        EXPECT_EQ(bursts[i + 1].GetOrigin(), origin);
        EXPECT_EQ(bursts[i].GetDirection(), glm::vec3(0, 0, 1));
        // Undoes the grid spacing to get the cell number back. Columns are 2/3 apart, so column 6
        // is at x = 2.0; rows are 0.67 apart, so row 6 ends at y = 2.02, hence the different upper
        // limits below.
        const int cx = static_cast<int>(std::lround((origin.x + 2.0f) * 1.5f));
        const int cy = static_cast<int>(std::lround((origin.y + 2.0f) / 0.67f));
        EXPECT_TRUE(cx == 0 || cx == 6 || cy == 0 || cy == 6) << cx << "," << cy;
        cells.insert({cx, cy});
        xs.insert(origin.x);
        ys.insert(origin.y);
        // The two bursts of a cell differ only by their offsets.
        EXPECT_NE(bursts[i].GetOffset(0), bursts[i + 1].GetOffset(0));
    }
    EXPECT_EQ(cells.size(), 24u);
    EXPECT_FLOAT_EQ(*xs.begin(), -2.0f);
    EXPECT_NEAR(*xs.rbegin(), 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(*ys.begin(), -2.0f);
    EXPECT_NEAR(*ys.rbegin(), 2.02f, 1e-6f);
    // Each was drawn once at its origin when added.
    EXPECT_EQ(m_recorder.points.size(), 48u * 20u);
    // Each frame of 0.1 adds 0.01 to a burst's elapsed time. Thrown straight up, the last particle
    // has a vertical part of 1.25 and is back at its launch height near e = 0.48, about 48 frames
    // in, so 200 frames leave ample room.
    const int frames = RunUntilEmpty(200);
    EXPECT_GT(frames, 10);
    EXPECT_NE(frames, -1) << "some party bursts never finished";
}

TEST_F(ConfettiTest, WithoutLauncherOrStateOnlyTheBurstsAdvance) {
    m_manager.Update(0.1f);
    EXPECT_TRUE(m_manager.GetBursts().empty());
    m_manager.LaunchBorderBursts();
    m_state.partyTime = 3.0;  // not received: ignored
    m_manager.Update(0.1f);
    EXPECT_EQ(m_manager.GetBursts().size(), 48u);
    EXPECT_FLOAT_EQ(m_manager.GetBursts().front().GetElapsed(), 0.01f);
}

TEST_F(ConfettiTest, PartyTimeLaunchesTheRingOncePerNewTime) {
    m_received = true;
    // A NaN differs even from itself, so a bare comparison with the last time seen would launch a
    // ring on each frame.
    for (const double time : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        m_state.partyTime = time;
        m_manager.Update(0.0f);
        EXPECT_TRUE(m_manager.GetBursts().empty()) << time;
    }
    m_state.partyTime = 12.5;
    // A zero frame time keeps the bursts from ageing, so the counts show launches alone. The
    // second call sees the same party time and must add nothing.
    m_manager.Update(0.0f);
    m_manager.Update(0.0f);
    EXPECT_EQ(m_manager.GetBursts().size(), 48u);
    m_state.partyTime = 13.0;
    m_manager.Update(0.0f);
    EXPECT_EQ(m_manager.GetBursts().size(), 96u);
}

glm::mat4 Hand(const glm::vec3& at, float pitch) {
    // Column 3 holds the position and column 2 the turned z axis, whose negative is the throwing
    // direction. A pitch of 1 gives column 2 as (0, -0.84, 0.54), so the throw goes along (0,
    // 0.84, -0.54).
    return glm::translate(glm::mat4(1.0f), at) * glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0));
}

TEST_F(ConfettiTest, PeersThrowFromTheirHandOnceForEachPublishedTime) {
    m_received = true;
    m_state.firstHands[4] = Hand({1, 2, 1}, 0.0f);
    m_state.secondHands[4] = Hand({-1, 0, 1.5f}, 1.0f);
    m_state.userTimes[4] = 5.0;
    m_state.handFlags[4] = 1;
    m_manager.Update(0.0f);
    ASSERT_EQ(m_manager.GetBursts().size(), 1u);
    // This reference points into the manager's list, so it is used only before the next Update
    // that can add a burst.
    const ConfettiBurst& burst = m_manager.GetBursts().front();
    EXPECT_EQ(burst.GetOrigin(), glm::vec3(-1, 0, 1.5f));
    const glm::vec3 expected = -glm::vec3(m_state.secondHands[4][2]);
    EXPECT_NEAR(glm::distance(burst.GetDirection(), glm::normalize(expected)), 0.0f, 1e-6f);

    // The same record again and again (a peer that stopped sending): no further bursts.
    for (int frame = 0; frame < 10; ++frame) m_manager.Update(0.0f);
    EXPECT_EQ(m_manager.GetBursts().size(), 1u);
    // A newly published time throws again, from the first hand when its flag is clear.
    m_state.userTimes[4] = 5.5;
    m_state.handFlags[4] = 0;
    m_manager.Update(0.0f);
    ASSERT_EQ(m_manager.GetBursts().size(), 2u);
    EXPECT_EQ(m_manager.GetBursts().back().GetOrigin(), glm::vec3(1, 2, 1));
    // Time 0: the user stopped.
    m_state.userTimes[4] = 0.0;
    m_manager.Update(0.0f);
    m_manager.Update(0.0f);
    EXPECT_EQ(m_manager.GetBursts().size(), 2u);

    // The local user's own record never throws here while connected.
    m_state.connected = true;
    m_state.localUser = 4;
    // A new, non-zero time that would throw for a peer, so only the match with the local user can
    // hold it back.
    m_state.userTimes[4] = 9.0;
    m_manager.Update(0.0f);
    EXPECT_EQ(m_manager.GetBursts().size(), 2u);
}

TEST_F(ConfettiTest, UnusablePeerValuesThrowNothing) {
    m_received = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The matrix has NaN on its diagonal only: the position column still reads (0, 0, 0) while the
    // direction column is NaN, so checking the position alone would let it through.
    m_state.firstHands[1] = glm::mat4(nan);
    m_state.userTimes[1] = 1.0;
    m_state.firstHands[2] = glm::mat4(0.0f);  // no direction at all
    m_state.userTimes[2] = 1.0;
    m_state.userTimes[3] = std::numeric_limits<double>::quiet_NaN();
    // A usable hand, so the NaN time is the only reason left to refuse this record.
    m_state.firstHands[3] = Hand({0, 0, 1}, 0.0f);
    // Several frames, so that a record refused once is not accepted on a later one.
    for (int frame = 0; frame < 3; ++frame) m_manager.Update(0.0f);
    EXPECT_TRUE(m_manager.GetBursts().empty());
}

TEST_F(ConfettiTest, LauncherThrowsEveryFrameFromTheMappedController) {
    auto controller = std::make_shared<KZ::VR::IController>();
    controller->SetPosition({0.5f, 0.0f, 1.0f});
    // With the world shifted, an origin taken straight from the controller would differ from the
    // mapped one expected below.
    m_world.SetOffset({10.0f, 0.0f, 0.0f});
    m_manager.SetLauncher(controller);
    EXPECT_EQ(m_manager.GetLauncher(), controller);
    // No shared state is received here, so the three bursts come from the launcher alone, one for
    // each Update.
    for (int frame = 0; frame < 3; ++frame) m_manager.Update(0.016f);
    ASSERT_EQ(m_manager.GetBursts().size(), 3u);
    const glm::vec3 origin = m_world.TransformPoint(controller->GetPosition());
    EXPECT_EQ(m_manager.GetBursts().back().GetOrigin(), origin);
    const glm::vec3 direction = -glm::vec3(m_world.TransformMatrix(controller->GetPoseMatrix())[2]);
    EXPECT_NEAR(glm::distance(m_manager.GetBursts().back().GetDirection(), glm::normalize(direction)), 0.0f, 1e-6f);
    m_manager.SetLauncher(nullptr);
    m_manager.Update(0.016f);
    EXPECT_EQ(m_manager.GetBursts().size(), 3u);
}

}  // namespace

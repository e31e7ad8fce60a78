// The placement rules both tracks share and the camera track's values: holds, cuts,
// transitions and the quaternion interpolation.
#include "keyframes/cameratrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "keyframes/transformrecord.h"

namespace {

// Poses differ only in position.x, so one float read back tells which key frame or blend it came
// from.
glm::mat4 At(float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)); }

class CameraTrackTest : public ::testing::Test {
protected:
    KeyFrameServices m_services;
    CameraTrack m_track{m_services};
};

TEST_F(CameraTrackTest, AddingIntoAHoldUpdatesItAndElsewhereCreates) {
    struct Case {
        int time, duration;
        int expectedKey, expectedDuration;
        size_t expectedCount;
    };
    // A key frame at 0 holds until 1000.
    const Case cases[] = {{500, 100, 0, 1000, 1}, {500, 600, 500, 600, 2}, {0, 50, 0, 1000, 1}, {1000, 0, 1000, 0, 2}};
    // 500+100 ends inside the hold, so the key frame at 0 takes the new pose and keeps its 1000
    // ms. 500+600 ends at 1100, past the hold, so a second key frame appears. The hold's end is
    // not covered: adding at 1000 creates one.
    for (const Case& c : cases) {
        CameraTrack track(m_services);
        track.AddKeyFrame(0, 1000, At(0.0f));
        track.AddKeyFrame(c.time, c.duration, At(7.0f));
        EXPECT_EQ(track.GetKeyFrameTimes().size(), c.expectedCount) << c.time << "+" << c.duration;
        EXPECT_EQ(track.GetKeyFrameTimes().at(c.expectedKey), c.expectedDuration);
        EXPECT_FLOAT_EQ(track.GetValueAt(c.time)[0].position.x, 7.0f);
    }
}

TEST_F(CameraTrackTest, MovesNeverPassOrOverlapANeighbour) {
    struct Case {
        int from, to, duration;
        bool moved;
    };
    // Key frames at 0 (holding to 1000), 3000 and 5000.
    const Case cases[] = {{3000, 900, 0, false},  {3000, 1000, 0, true}, {3000, 5000, 0, false},
                          {3000, 4999, 2, false}, {3000, 4999, 1, true}, {3000, -1, 0, false},
                          {2000, 2500, 0, false}, {500, 700, 200, true}, {3000, 3000, 400, true}};
    // Neighbours may touch but not overlap: 4999+1 = 5000 is allowed, 4999+2 = 5001 is not, and
    // 1000 is free although the first hold ends there. No key frame covers 2000, so nothing moves.
    // 500 lies in the hold at 0, so that key frame moves to 700 and takes the new duration.
    for (const Case& c : cases) {
        CameraTrack track(m_services);
        track.AddKeyFrame(0, 1000, At(0.0f));
        track.AddKeyFrame(3000, 0, At(3.0f));
        track.AddKeyFrame(5000, 0, At(5.0f));
        const auto before = track.GetKeyFrameTimes();
        EXPECT_EQ(track.MoveKeyFrame(c.from, c.to, c.duration), c.moved) << c.from << " -> " << c.to;
        if (!c.moved) {
            EXPECT_EQ(track.GetKeyFrameTimes(), before);
            continue;
        }
        EXPECT_EQ(track.GetKeyFrameAt(c.to), std::make_pair(c.to, c.duration));
        EXPECT_EQ(track.GetKeyFrameTimes().size(), 3u);
    }
}

TEST_F(CameraTrackTest, HoldsCutsAndTransitions) {
    m_track.AddKeyFrame(0, 1000, At(0.0f));
    m_track.AddKeyFrame(3000, 0, At(2.0f));
    m_track.AddKeyFrame(6000, 0, At(4.0f));
    m_track.AddKeyFrame(6001, 0, At(6.0f));
    m_track.AddKeyFrame(6101, 0, At(8.0f));
    m_track.AddKeyFrame(6302, 0, At(10.0f));
    struct Case {
        int time;
        float x;
    };
    const Case cases[] = {
        {-50, 0.0f},   // before the first: its pose
        {1000, 0.0f},  // the hold ends
        {2000, 1.0f},  // half way from 1000 to 3000, linear
        {6000, 4.0f},  // 6000 to 6001: no transition
        {6050, 6.0f},  // a gap of exactly 100 ms is a cut
        {6201, 9.0f},  // 101 ms is a transition (half way from 6101 to 6302 is 6201.5)
        {9000, 10.0f}, // after the last: its pose
    };
    for (const Case& c : cases) {
        const float x = m_track.GetValueAt(c.time)[0].position.x;
        // The gap of 201 ms has no whole middle: 100/201 of the way from 8 to 10 is about 8.995,
        // too far from the table's 9 for EXPECT_FLOAT_EQ.
        if (c.time == 6201) {
            EXPECT_NEAR(x, 8.0f + 2.0f * (100.0f / 201.0f), 1e-4f);
        } else {
            EXPECT_FLOAT_EQ(x, c.x) << c.time;
        }
    }
    EXPECT_EQ(m_track.GetEndTime(), 6302);
    m_track.DeleteKeyFrame(500);  // covered by the key frame at 0
    // With that key frame gone nothing covers time 0, and (-1, -1) is the answer for no key frame.
    EXPECT_EQ(m_track.GetKeyFrameAt(0), std::make_pair(-1, -1));
}

TEST(Slerp, ShorterWayRoundAndLinearWhenNearlyEqual) {
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat half = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    const glm::quat q = KeyFrames::Slerp(identity, half, 0.5f);
    EXPECT_NEAR(glm::angle(q), glm::radians(45.0f), 1e-4f);
    // 270 degrees one way is 90 the other: the negated quaternion is taken.
    const glm::quat far = glm::angleAxis(glm::radians(270.0f), glm::vec3(0, 0, 1));
    // The real part of the 270 degree quaternion is cos 135, so its dot product with the identity
    // is negative, which marks the longer way round.
    const glm::quat r = KeyFrames::Slerp(identity, far, 0.5f);
    // q and -q are the same rotation, so an absolute dot product of 1 means equal whichever sign
    // came back.
    EXPECT_NEAR(std::fabs(glm::dot(r, glm::angleAxis(glm::radians(-45.0f), glm::vec3(0, 0, 1)))), 1.0f, 1e-5f);
    // Nearly equal: the components are lerped, not normalised.
    const glm::quat near(0.99999994f, 0.0001f, 0.0f, 0.0f);
    const glm::quat l = KeyFrames::Slerp(identity, near, 0.5f);
    EXPECT_FLOAT_EQ(l.x, 0.00005f);
}

TEST(TransformRecord, NoNaNFromDegenerateInput) {
    // A head transform never stored is all zero; a direction straight down -z or zero.
    const KeyFrames::Pose pose = KeyFrames::DecomposeMatrix(glm::mat4(0.0f));
    // All axes of the zero matrix have length zero, so dividing by the scale unguarded would
    // spread NaN through the result.
    const glm::mat4 m = KeyFrames::RecomposeScaled(pose[0]);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(m[c][r]));
    // The cross product of +z with -z, zero or +z vanishes, so it gives no rotation axis; +x is
    // the ordinary case.
    for (const glm::vec3 d : {glm::vec3(0, 0, -1), glm::vec3(0.0f), glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)}) {
        const glm::quat q = KeyFrames::RotationFromZ(d);
        const glm::vec3 z = q * glm::vec3(0, 0, 1);
        EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z));
        if (d != glm::vec3(0.0f)) {
            EXPECT_NEAR(glm::distance(z, d), 0.0f, 1e-5f);
        }
    }
}

TEST(CameraTrackStore, RoundTripsAndRefusesWhatTheBytesDoNotHold) {
    std::map<int, CameraTrack::KeyFrame> frames;
    frames[0].pose[0].position = glm::vec3(1, 2, 3);
    frames[0].duration = 250;
    frames[4000].pose[0].rotation = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    const std::string bytes = CameraTrack::Serialize(frames);
    EXPECT_EQ(bytes.size(), 4u + 2u * 72u);
    std::map<int, CameraTrack::KeyFrame> read;
    ASSERT_TRUE(CameraTrack::Deserialize(bytes, read));
    // Must stop the test on failure: operator[] below would insert default key frames for missing
    // times.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].pose[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(read[0].duration, 250);
    EXPECT_EQ(read[4000].pose[0].rotation, frames[4000].pose[0].rotation);

    std::string huge = bytes;
    // 2^30 records of 72 bytes are a multiple of 2^32, so a size computed in 32 bits would wrap to
    // 0 and seem to fit.
    const int32_t count = 1 << 30;
    std::memcpy(huge.data(), &count, 4);
    std::string negative = bytes;
    const int32_t minus = -1;
    std::memcpy(negative.data(), &minus, 4);
    for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), huge, negative, std::string("\x01")}) {
        // Holds one key frame beforehand, to show that a refused read leaves the caller's map
        // alone.
        std::map<int, CameraTrack::KeyFrame> untouched{{7, {}}};
        EXPECT_FALSE(CameraTrack::Deserialize(damaged, untouched));
        EXPECT_EQ(untouched.size(), 1u);
    }
}

}  // namespace

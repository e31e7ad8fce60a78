// The introduction's camera path comes from the room scene's camera nodes.
#include "keyframes/introsequence.h"

#include <gtest/gtest.h>

#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "keyframes/cameratrack.h"

namespace {

// Camera i stands at x = i, so a position read from the track names its camera. The digit is
// appended to a fixed prefix, which keeps the names three digits long for up to ten cameras.
std::map<std::string, glm::mat4> Cameras(int count) {
    std::map<std::string, glm::mat4> nodes;
    for (int i = 0; i < count; ++i)
        nodes["Camera_00" + std::to_string(i)] = glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0.0f, 0.0f));
    // A node that is no camera and must not become a key frame.
    nodes["TV"] = glm::mat4(2.0f);
    return nodes;
}

// The returned function refers to the caller's map and hands out pointers into it, so the map has
// to outlive both.
KeyFrames::NodeMatrix Lookup(std::map<std::string, glm::mat4>& nodes) {
    return [&nodes](const std::string& name) -> const glm::mat4* {
        auto it = nodes.find(name);
        return it == nodes.end() ? nullptr : &it->second;
    };
}

TEST(IntroSequenceTest, NineCamerasGiveNineHoldlessKeyFramesAtTheirTimes) {
    KeyFrameServices services;
    CameraTrack track(services);
    auto nodes = Cameras(9);
    EXPECT_EQ(KeyFrames::FillIntroSequence(track, Lookup(nodes)), 9);
    const std::map<int, int> expected = {{0, 0},     {3000, 0}, {6000, 0},  {6001, 0}, {9000, 0},
                                         {9001, 0}, {15000, 0}, {15001, 0}, {19000, 0}};
    EXPECT_EQ(track.GetKeyFrameTimes(), expected);
    EXPECT_EQ(track.GetEndTime(), 19000);
    // The cut at 6000/6001 jumps from camera 2 to camera 3; 9000 holds camera 4.
    EXPECT_FLOAT_EQ(track.GetValueAt(6000)[0].position.x, 2.0f);
    EXPECT_FLOAT_EQ(track.GetValueAt(6001)[0].position.x, 3.0f);
    EXPECT_FLOAT_EQ(track.GetValueAt(9000)[0].position.x, 4.0f);
}

TEST(IntroSequenceTest, AMissingSceneOrMissingCamerasAddOnlyWhatExists) {
    KeyFrameServices services;
    // The count returned and the track's size both follow the cameras present: none gives an empty
    // track, four give four key frames.
    for (int present : {0, 4}) {
        CameraTrack track(services);
        auto nodes = Cameras(present);
        EXPECT_EQ(KeyFrames::FillIntroSequence(track, Lookup(nodes)), present);
        EXPECT_EQ(int(track.GetKeyFrameTimes().size()), present);
    }
    CameraTrack track(services);
    // A null lookup means there is no scene to ask; the track stays empty and its end time is 0.
    EXPECT_EQ(KeyFrames::FillIntroSequence(track, nullptr), 0);
    EXPECT_EQ(track.GetEndTime(), 0);
}

}  // namespace

/*
 * Checks the axes that MakeDroneFrame derives from a position, a target and an optional kept left,
 * and how Matrix stores them. Each frame first passes a shared check for finite, perpendicular
 * unit axes and is then compared with the expected directions. A level gaze covers the ordinary
 * case, while the degenerate ones show the kept left, or a default, deciding the frame.
 */
#include "dronecamera/droneframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

void ExpectOrthonormal(const DroneFrame& f, const char* what) {
    for (const glm::vec3& v : {f.left, f.up, f.forward}) {
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own
        // comparisons.
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << what;
        EXPECT_NEAR(glm::length(v), 1.0f, 1e-5f) << what;
    }
    EXPECT_NEAR(glm::dot(f.left, f.up), 0.0f, 1e-5f) << what;
    EXPECT_NEAR(glm::dot(f.left, f.forward), 0.0f, 1e-5f) << what;
    EXPECT_NEAR(glm::dot(f.up, f.forward), 0.0f, 1e-5f) << what;
    EXPECT_NEAR(f.left.z, 0.0f, 1e-6f) << what << ": the left stays horizontal";
}

TEST(DroneFrame, LooksAtTheTargetWithZUp) {
    const DroneFrame f = MakeDroneFrame({0.0f, 0.0f, 1.0f}, {0.0f, 3.0f, 1.0f});
    ExpectOrthonormal(f, "level");
    EXPECT_NEAR(glm::distance(f.forward, glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
    // Left is up cross forward: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    EXPECT_NEAR(glm::distance(f.left, glm::vec3(-1.0f, 0.0f, 0.0f)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(f.up, glm::vec3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-6f);
    const glm::mat4 m = f.Matrix({0.0f, 0.0f, 1.0f});
    // Compared exactly, because the position and the forward axis go into columns 3 and 2
    // unchanged.
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(glm::vec3(m[2]), f.forward);
}

// Straight up, straight down, a target on the drone or not a number: a frame that is
// defined, with the previous left kept so the picture does not spin.
TEST(DroneFrame, DegenerateGazesGiveADefinedFrame) {
    const glm::vec3 from(1.0f, 2.0f, 1.5f);
    // Without a usable gaze, forward is this left cross the z axis: (0.707, 0.707, 0) gives
    // (0.707, -0.707, 0), the value expected in the last two cases.
    const glm::vec3 keptLeft = glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f));
    struct Case {
        const char* what;
        glm::vec3 target;
        glm::vec3 forward;
    } const k_cases[] = {
        {"straight up", from + glm::vec3(0.0f, 0.0f, 2.0f), {0.0f, 0.0f, 1.0f}},
        {"straight down", from - glm::vec3(0.0f, 0.0f, 0.5f), {0.0f, 0.0f, -1.0f}},
        {"on the drone", from, glm::vec3(keptLeft.y, -keptLeft.x, 0.0f)},
        {"not a number", {k_nan, 0.0f, 0.0f}, glm::vec3(keptLeft.y, -keptLeft.x, 0.0f)},
    };
    for (const Case& c : k_cases) {
        const DroneFrame f = MakeDroneFrame(from, c.target, keptLeft);
        ExpectOrthonormal(f, c.what);
        EXPECT_NEAR(glm::distance(f.forward, c.forward), 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(glm::distance(f.left, keptLeft), 0.0f, 1e-5f) << c.what;
    }
    // A kept left that is no use falls back to the default one.
    const DroneFrame f = MakeDroneFrame(from, from, {0.0f, 0.0f, k_nan});
    ExpectOrthonormal(f, "no usable kept left");
    // Forward along +y corresponds to a left of (-1, 0, 0), the same frame as for the level gaze
    // above.
    EXPECT_NEAR(glm::distance(f.forward, glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
}

}  // namespace

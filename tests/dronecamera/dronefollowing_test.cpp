#include "dronecamera/dronefollowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzvrworldtransform.h"

namespace {

// A drone at `at` whose view (third column) is `view`.
glm::mat4 Drone(const glm::vec3& at, const glm::vec3& view) {
    glm::mat4 m(1.0f);
    m[2] = glm::vec4(view, 0.0f);
    m[3] = glm::vec4(at, 1.0f);
    return m;
}

glm::vec2 ViewerLook(const KZ::VRWorldTransform& world) {
    const glm::vec4 look = world.GetCombinedMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
    return glm::normalize(glm::vec2(look.x, look.y));
}

class DroneFollowingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The eye looks along +y (its -z axis), standing at (0.3, 0, 1.6).
        m_world.SetReferenceMatrix(glm::rotate(glm::mat4(1.0f), static_cast<float>(M_PI / 2), glm::vec3(1, 0, 0)));
        m_world.SetCenter({0.3f, 0.0f, 1.6f});
        m_world.SetOffset({0.5f, 0.0f, 0.0f});
    }
    KZ::VRWorldTransform m_world;
};

// The viewer ends up where the drone is, looking along its horizontal view, from any side.
TEST_F(DroneFollowingTest, ViewerTakesTheDronesPlaceAndView) {
    const glm::vec3 views[] = {{1, 0, 0}, {0, 1, 0.2f}, {-1, 0, -0.5f}, {0, -1, 0}, {-1, -1, 0}, {0.6f, -0.8f, 0.1f}};
    for (const glm::vec3& view : views) {
        const glm::vec3 at(1.0f, 2.0f, 1.5f);
        ASSERT_TRUE(FollowSharedDroneCamera(Drone(at, view), m_world));
        EXPECT_NEAR(glm::distance(m_world.GetTransformedCenter(), at), 0.0f, 1e-5f);
        const glm::vec2 expected = glm::normalize(glm::vec2(view.x, view.y));
        EXPECT_NEAR(glm::distance(ViewerLook(m_world), expected), 0.0f, 1e-5f) << view.x << "," << view.y;
    }
}

// Matrices that cannot be followed (the zeroed state of a session that never had a drone,
// values that are not numbers, a view straight down) leave the world alone.
TEST_F(DroneFollowingTest, UnfollowableMatricesChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::mat4 cases[] = {glm::mat4(0.0f), Drone({nan, 0, 0}, {1, 0, 0}), Drone({0, 0, 1}, {0, nan, 0}),
                               Drone({0, 0, 1}, {0, 0, -1})};
    for (const glm::mat4& drone : cases) {
        EXPECT_FALSE(FollowSharedDroneCamera(drone, m_world));
        EXPECT_EQ(m_world.GetRotation(), 0.0f);
        EXPECT_EQ(m_world.GetOffset(), glm::vec3(0.5f, 0.0f, 0.0f));
    }
}

}  // namespace

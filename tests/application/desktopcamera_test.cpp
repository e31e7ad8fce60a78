/*
 * Checks how DesktopCamera turns mouse positions, placements and fields of view into camera and
 * world state. The state is split in two: KZ::Camera holds the viewing direction, while
 * KZ::VRWorldTransform holds the heading in radians and the offset. The placement tests therefore
 * read both objects after a call. Z is up, and the heading is the angle of the direction's x and y
 * parts, counted from +x towards +y.
 */
#include "application/frame/desktopcamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "support/testsupport.h"

namespace {

// Compares component by component, so the tolerance bounds each axis and not the distance between
// the points.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(DesktopCameraTest, MousePositionsBecomeViewUnits) {
    // Both axes are divided by half the height, so y spans -1 to 1 and x spans plus or minus the
    // aspect ratio. Window y grows downwards and view y upwards: (0, 0) in 1600x900 gives x =
    // -800/450 = -1.7778 and y = 1.
    const struct {
        float x, y;
        int width, height;
        float ux, uy;
    } table[] = {
        {800, 450, 1600, 900, 0.0f, 0.0f},
        {0, 0, 1600, 900, -1.7777778f, 1.0f},
        {1600, 900, 1600, 900, 1.7777778f, -1.0f},
        {640, 0, 1280, 720, 0.0f, 1.0f},
        {0, 360, 720, 720, -1.0f, 0.0f},
        // A window without height (iconified) gives the centre instead of infinities.
        {10, 10, 1600, 0, 0.0f, 0.0f},
    };
    for (const auto& row : table) {
        const glm::vec2 units = DesktopCamera::ToViewUnits(row.x, row.y, row.width, row.height);
        EXPECT_NEAR(units.x, row.ux, 1e-5f) << row.x << "," << row.y << " in " << row.width << "x" << row.height;
        EXPECT_NEAR(units.y, row.uy, 1e-5f) << row.x << "," << row.y << " in " << row.width << "x" << row.height;
    }
}

TEST(DesktopCameraTest, ResetLooksAlongYFromTheStartOffset) {
    KZ::Camera camera;
    KZ::VRWorldTransform world;
    // Start from values that all differ from the expected ones, so a part that Reset left alone
    // would show.
    camera.SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
    world.SetRotation(2.0f);
    world.SetOffset(glm::vec3(4.0f, 5.0f, 6.0f));
    DesktopCamera::Reset(camera, world);
    ExpectNear(camera.GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(world.GetRotation(), 1.5707964f, 1e-6f);
    ExpectNear(world.GetOffset(), glm::vec3(0.0f, -1.5f, 1.5f));
}

TEST(DesktopCameraTest, PlacementFromDirectionOrRotation) {
    KZ::Camera camera;
    KZ::VRWorldTransform world;
    ASSERT_TRUE(DesktopCamera::Set(camera, world, glm::vec3(1, 2, 3), glm::vec3(-1, 0, 0.5f)));
    ExpectNear(glm::normalize(camera.GetDirection()), glm::normalize(glm::vec3(-1, 0, 0.5f)));
    // The heading of (-1, 0) is pi; the 0.5 in z only tilts the view and does not enter it.
    EXPECT_NEAR(world.GetRotation(), 3.14159265f, 1e-6f);
    ExpectNear(world.GetOffset(), glm::vec3(1, 2, 3));

    // Straight down: no heading, the world keeps the one it had.
    ASSERT_TRUE(DesktopCamera::Set(camera, world, glm::vec3(0, 0, 2), glm::vec3(0, 0, -1)));
    EXPECT_NEAR(world.GetRotation(), 3.14159265f, 1e-6f);
    ExpectNear(world.GetOffset(), glm::vec3(0, 0, 2));

    // A rotation turns (0, 0, -1): a quarter turn about x looks along +y.
    const glm::quat quarter = glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0));
    ASSERT_TRUE(DesktopCamera::Set(camera, world, glm::vec3(0, -1, 1), quarter));
    ExpectNear(glm::normalize(camera.GetDirection()), glm::vec3(0, 1, 0));
    EXPECT_NEAR(world.GetRotation(), 1.5707964f, 1e-5f);

    // Values that are not finite, or no direction at all, leave everything as it was.
    QvTest::LogRecorder log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The state to keep is that of the quarter turn above: looking along +y from (0, -1, 1).
    EXPECT_FALSE(DesktopCamera::Set(camera, world, glm::vec3(nan, 0, 0), glm::vec3(1, 0, 0)));
    EXPECT_FALSE(DesktopCamera::Set(camera, world, glm::vec3(0), glm::vec3(0, nan, 0)));
    EXPECT_FALSE(DesktopCamera::Set(camera, world, glm::vec3(0), glm::vec3(0)));
    ExpectNear(glm::normalize(camera.GetDirection()), glm::vec3(0, 1, 0));
    ExpectNear(world.GetOffset(), glm::vec3(0, -1, 1));
}

TEST(DesktopCameraTest, FieldOfViewGivesPixelsPerRadian) {
    KZ::Camera camera;
    camera.SetNearFar(0.07f, 100.0f);
    const float t = 0.838496745f;
    const float perRadian = DesktopCamera::SetFieldOfView(camera, t * 16 / 9, t * 16 / 9, t, t, 720);
    // The tangent t spans half the height, so 720 pixels cover 2 * atan(t), about 1.396 radians:
    // roughly 516 pixels per radian.
    EXPECT_NEAR(perRadian, 720.0f / (2.0f * std::atan(t)), 1e-3f);
    EXPECT_NEAR(camera.GetAspect(), 16.0f / 9.0f, 1e-5f);
    QvTest::LogRecorder log;
    // Tangents of zero span no angle; the result is 0 and not a division by zero.
    EXPECT_EQ(DesktopCamera::SetFieldOfView(camera, 0, 0, 0, 0, 720), 0.0f);
}

TEST(DesktopCameraTest, ReferenceMatrixLookingAlongY) {
    // Looking along (0, 1, 0): R · B with B's columns (0,-1,0,0), (0,0,1,0), (-1,0,0,0), (0,0,0,1).
    const glm::mat4 m = DesktopCamera::ReferenceMatrix(glm::vec3(0, 1, 0));
    glm::mat4 b(1.0f);
    // glm indexes columns first, so each assignment fills a column. For the third one, r turns
    // (-1, 0, 0) into (0, -1, 0), whose negation is the viewing direction.
    b[0] = glm::vec4(0, -1, 0, 0);
    b[1] = glm::vec4(0, 0, 1, 0);
    b[2] = glm::vec4(-1, 0, 0, 0);
    glm::mat4 r(1.0f);
    r[0] = glm::vec4(0, 1, 0, 0);
    r[1] = glm::vec4(-1, 0, 0, 0);
    const glm::mat4 expected = r * b;
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(m[c][k], expected[c][k], 1e-6f) << c << "," << k;
    // The eye looks along its -z: that is the viewing direction again.
    ExpectNear(-glm::vec3(m[2]), glm::vec3(0, 1, 0));
    // The second column is the eye's up axis, which stays world +z for a level view.
    ExpectNear(glm::vec3(m[1]), glm::vec3(0, 0, 1));
}

}  // namespace

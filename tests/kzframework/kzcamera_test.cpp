/*
 * Builds cameras, changes a few settings and compares the resulting vectors, matrices and log
 * lines with values worked out by hand. Setters take the pose and the lens, UpdateProjection and
 * UpdateMatrices turn them into matrices, and the tests call one of these before they read a
 * matrix that should have changed. Bad input is expected to leave a message in the log and the
 * previous matrices in place.
 */
#include "kzframework/kzcamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <glm/vec4.hpp>

#include "support/testsupport.h"
#include "support/expectnear.h"

namespace {

using QvTest::LogRecorder;

using QvTest::ExpectNear;

// The application's desktop camera: z up, near 0.07, far 100.
KZ::Camera DesktopCamera() {
    KZ::Camera camera;
    // A new camera has a zero up vector, and UpdateMatrices keeps the old view for that, so up has
    // to be set first.
    camera.SetUp({0.0f, 0.0f, 1.0f});
    camera.SetNearFar(0.07f, 100.0f);
    camera.SetPerspective(60.0f, 16.0f / 9.0f);
    camera.UpdateProjection();
    return camera;
}

TEST(CameraTest, ConstructionLooksAlongY) {
    KZ::Camera camera;
    ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});
    ExpectNear(camera.GetTarget(), {0.0f, 1.0f, 0.0f});
    ExpectNear(camera.GetUp(), {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera.GetViewMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(camera.GetProjectionMatrix(), glm::mat4(1.0f));
    EXPECT_FALSE(camera.IsLockedToTarget());
}

TEST(CameraTest, PerspectiveAndFrustumGiveTheProjectionEntries) {
    KZ::Camera camera;
    camera.SetNearFar(0.07f, 100.0f);
    camera.SetUp({0.0f, 0.0f, 1.0f});
    camera.SetPerspective(90.0f, 1.0f);
    float l, r, t, b;
    // Each figure is the tangent of a half angle, given as a positive size on all four sides: 90
    // degrees and aspect 1 give tan(45) = 1 for left, right, top and bottom.
    camera.GetFrustum(l, r, t, b);
    for (const float tangent : {l, r, t, b}) EXPECT_NEAR(tangent, 1.0f, 1e-6f);
    camera.UpdateProjection();
    const glm::mat4& p = camera.GetProjectionMatrix();
    EXPECT_NEAR(p[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(p[2][0], 0.0f);  // symmetric
    EXPECT_EQ(p[2][1], 0.0f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_EQ(p[3][3], 0.0f);

    // Off-centre frustum: the width is 1 + 2 = 3 and the height 1 + 1 = 2, so the aspect is 1.5,
    // the x scale 2 / 3 and the x shift (2 - 1) / 3. Equal top and bottom leave the y shift at 0.
    camera.SetFrustum(1.0f, 2.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    camera.UpdateProjection();
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[2][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0][0], 2.0f / 3.0f);
    EXPECT_EQ(camera.GetProjectionMatrix()[2][1], 0.0f);
}

TEST(CameraTest, ClipPlanesMapToTheDepthRange) {
    const KZ::Camera camera = DesktopCamera();
    // The eye looks down -z, so a point ahead has a negative z; dividing by w gives a depth from
    // -1 to 1 between the clip planes.
    const auto depth = [&](float distance) {
        const glm::vec4 clip = camera.GetProjectionMatrix() * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
        return clip.z / clip.w;
    };
    EXPECT_NEAR(depth(0.07f), -1.0f, 1e-4f);
    EXPECT_NEAR(depth(100.0f), 1.0f, 1e-4f);
}

TEST(CameraTest, ViewMatrixPutsTheEyeAtTheOriginLookingDownMinusZ) {
    KZ::Camera camera = DesktopCamera();
    camera.SetPosition({1.0f, 2.0f, 3.0f});
    // With z up and the view along +x, right is x cross z = -y, which is why the point with y one
    // smaller lands at view x = 1.
    camera.SetDirection({1.0f, 0.0f, 0.0f});
    camera.UpdateMatrices();
    const glm::mat4& view = camera.GetViewMatrix();
    ExpectNear(glm::vec3(view * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f)), {0.0f, 0.0f, 0.0f});
    ExpectNear(glm::vec3(view * glm::vec4(3.0f, 2.0f, 3.0f, 1.0f)), {0.0f, 0.0f, -2.0f});  // ahead
    ExpectNear(glm::vec3(view * glm::vec4(1.0f, 2.0f, 4.0f, 1.0f)), {0.0f, 1.0f, 0.0f});   // z is up
    ExpectNear(glm::vec3(view * glm::vec4(1.0f, 1.0f, 3.0f, 1.0f)), {1.0f, 0.0f, 0.0f});   // right
    const glm::mat4 product = camera.GetInverseViewMatrix() * view;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
}

TEST(CameraTest, TargetDirectionAndLockedPosition) {
    KZ::Camera camera;
    camera.SetPosition({0.0f, 0.0f, 0.0f});
    camera.SetDirection({0.0f, 2.0f, 0.0f});  // not normalised: the target is 2 ahead
    ExpectNear(camera.GetTarget(), {0.0f, 2.0f, 0.0f});
    ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});

    camera.SetTarget({3.0f, 0.0f, 4.0f});
    ExpectNear(camera.GetDirection(), {0.6f, 0.0f, 0.8f});

    camera.SetPosition({3.0f, -5.0f, 4.0f});  // unlocked: the direction stays
    ExpectNear(camera.GetDirection(), {0.6f, 0.0f, 0.8f});
    camera.SetLockedToTarget(true);
    // Sets the same position again: with the lock on, the camera turns to the target kept from
    // SetTarget, (3, 0, 4) - (3, -5, 4) = (0, 5, 0), so it looks along +y.
    camera.SetPosition({3.0f, -5.0f, 4.0f});
    ExpectNear(camera.GetDirection(), {0.0f, 1.0f, 0.0f});
}

TEST(CameraTest, BadValuesAreRefusedAndKeepTheCamera) {
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    KZ::Camera camera = DesktopCamera();
    camera.SetPosition({1.0f, 1.0f, 1.0f});
    camera.UpdateMatrices();
    const glm::mat4 projection = camera.GetProjectionMatrix();
    const glm::mat4 view = camera.GetViewMatrix();

    // Some cases depend on the set-up above: the target (1, 1, 1) equals the eye and leaves no
    // direction. In the empty frustum, left 1 and right -1 add up to a width of 0.
    const struct {
        const char* what;
        std::function<void(KZ::Camera&)> change;
        const char* log;
    } cases[] = {
        {"zero field of view", [](KZ::Camera& c) { c.SetPerspective(0.0f, 1.0f); }, "Perspective"},
        {"180 degrees", [](KZ::Camera& c) { c.SetPerspective(180.0f, 1.0f); }, "Perspective"},
        {"zero aspect", [](KZ::Camera& c) { c.SetPerspective(60.0f, 0.0f); }, "Perspective"},
        {"empty frustum", [](KZ::Camera& c) { c.SetFrustum(1.0f, -1.0f, 1.0f, 1.0f); }, "Frustum"},
        {"near zero", [](KZ::Camera& c) { c.SetNearFar(0.0f, 100.0f); }, "Clip distances"},
        {"far before near", [](KZ::Camera& c) { c.SetNearFar(1.0f, 0.5f); }, "Clip distances"},
        {"zero direction", [](KZ::Camera& c) { c.SetDirection({0.0f, 0.0f, 0.0f}); }, "direction refused"},
        {"target on the eye", [](KZ::Camera& c) { c.SetTarget({1.0f, 1.0f, 1.0f}); }, "target refused"},
        {"nan position", [](KZ::Camera& c) { c.SetPosition({nan, 0.0f, 0.0f}); }, "position refused"},
        {"nan up", [](KZ::Camera& c) { c.SetUp({0.0f, nan, 0.0f}); }, "up vector refused"},
    };
    for (const auto& c : cases) {
        KZ::Camera copy = camera;
        LogRecorder log;
        c.change(copy);
        // Rebuilt so that a refused lens or clip value that had been stored anyway would show in
        // the comparison.
        copy.UpdateProjection();
        EXPECT_TRUE(log.Contains(c.log)) << c.what << ": " << log.Text();
        EXPECT_EQ(copy.GetProjectionMatrix(), projection) << c.what;
        EXPECT_EQ(copy.GetViewMatrix(), view) << c.what;
    }
}

TEST(CameraTest, UpParallelToTheViewOrUnsetKeepsTheMatrices) {
    // Both vectors have a zero cross product with the +y view, so no right axis can be formed.
    for (const glm::vec3 up : {glm::vec3(0.0f), glm::vec3(0.0f, 3.0f, 0.0f)}) {
        KZ::Camera camera;  // looks along +y
        camera.SetUp(up);
        LogRecorder log;
        camera.UpdateMatrices();
        EXPECT_TRUE(log.Contains("W: Camera up vector is zero or parallel")) << up.y;
        EXPECT_EQ(camera.GetViewMatrix(), glm::mat4(1.0f));
    }
    KZ::Camera fresh;
    LogRecorder log;
    fresh.UpdateProjection();  // no frustum yet
    EXPECT_TRUE(log.Contains("W: Camera projection needs a frustum"));
    EXPECT_EQ(fresh.GetProjectionMatrix(), glm::mat4(1.0f));
}

}  // namespace

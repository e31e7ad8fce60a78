/*
 * Checks boxes and spheres that a user can grab, hover and hit, without a scene around them.
 * Transforms go in through SetModelMatrix or SetTransform and are read back from the public
 * position, rotation and scale fields, so the tests pin how a matrix is split as well as what it
 * rebuilds to. The hit tests run tables of points against fresh objects, so no state carries from
 * one case to the next. The last tests cover a malformed rotation and the event callbacks.
 */
#include "interactiveobject/interactiveobject.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

// Compares element by element with an absolute tolerance. glm stores columns first, so a failure
// prints [column][row], the reverse of the usual written order.
void ExpectNear(const glm::mat4& a, const glm::mat4& b, float eps = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "element [" << c << "][" << r << "]";
}

TEST(InteractiveObjectTest, DefaultsAndKinds) {
    InteractiveBox box;
    InteractiveSphere sphere;
    StaticInteractiveSphere fixed;
    EXPECT_TRUE(box.m_enabled);
    EXPECT_FALSE(box.m_grabbed || box.m_hoveredPrimary || box.m_hoveredSecondary || box.m_wasGrabbed);
    EXPECT_TRUE(box.m_vibrateOnHover);
    EXPECT_EQ(box.m_priority, 0);
    // A new box has no extent, yet it can still be hit near its position, as the first rows of
    // BoxHitTable show.
    EXPECT_EQ(box.m_size, glm::vec3(0.0f));
    EXPECT_EQ(box.GetScale(), 1.0f);
    EXPECT_EQ(sphere.GetRadius(), 0.1f);
    EXPECT_TRUE(box.IsScalable() && box.IsMovable());
    EXPECT_TRUE(!sphere.IsScalable() && sphere.IsMovable());
    EXPECT_TRUE(!fixed.IsScalable() && !fixed.IsMovable());
}

TEST(InteractiveObjectTest, BoxMatrixRoundTripTakesScaleOut) {
    InteractiveBox box;
    const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    // The scale is multiplied on the right, so it acts in the box's own frame: columns 0 to 2 get
    // length 2.5 while the translation column stays (1, -2, 0.5).
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 0.5f)) * rotation, glm::vec3(2.5f));
    box.SetModelMatrix(m);
    EXPECT_NEAR(box.GetScale(), 2.5f, 1e-5f);
    EXPECT_NEAR(box.m_position.y, -2.0f, 1e-6f);
    ExpectNear(box.m_rotation, rotation);
    ExpectNear(box.GetModelMatrix(), m);

    // A matrix without scale keeps the old rotation and scale but takes the position.
    glm::mat4 flat(0.0f);
    // Columns 0 to 2 stay zero, so they hold no direction, and dividing them by their length would
    // give NaN.
    flat[3] = glm::vec4(4, 5, 6, 1);
    box.SetModelMatrix(flat);
    EXPECT_EQ(box.m_position, glm::vec3(4, 5, 6));
    EXPECT_NEAR(box.GetScale(), 2.5f, 1e-5f);
    ExpectNear(box.m_rotation, rotation);
}

TEST(InteractiveObjectTest, SphereMatrixKeepsColumnsAsGiven) {
    InteractiveSphere sphere;
    glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(3, 2, 1)), glm::vec3(2.0f));
    m[0][3] = 0.25f;  // a stray w in a rotation column stays; column 3 is rebuilt
    sphere.SetModelMatrix(m);
    EXPECT_EQ(sphere.m_position, glm::vec3(3, 2, 1));
    EXPECT_EQ(sphere.m_rotation[0], m[0]);
    // A sphere is not scalable, so the factor 2 stays in the rotation columns, whereas a box moves
    // it into its scale.
    EXPECT_EQ(sphere.m_rotation[1][1], 2.0f);
    EXPECT_EQ(sphere.m_rotation[3], glm::vec4(0, 0, 0, 1));
    // The result is compared with the product, not with m, because the stray w picks up the
    // translation: column 0 goes from (2, 0, 0, 0.25) to (2.75, 0.5, 0.25, 0.25).
    ExpectNear(sphere.GetModelMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(3, 2, 1)) * sphere.m_rotation);
}

// The reach is the default radius 0.1 plus the tolerance. A point 0.15 away is hit with tolerance
// 0.06 (reach 0.16) but not with 0.05, where reach and distance nominally meet. A disabled sphere
// misses even at its centre.
TEST(InteractiveObjectTest, SphereHitTable) {
    struct Case {
        glm::vec3 point;
        float tolerance;
        bool enabled;
        bool hit;
    };
    const Case cases[] = {
        {{0.15f, 0, 0}, 0.06f, true, true},
        {{0.15f, 0, 0}, 0.05f, true, false},
        {{0.15f, 0, 0}, 0.04f, true, false},
        {{0, 0, 0}, 0.0f, true, true},
        {{0, 0, 0}, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        InteractiveSphere sphere;
        sphere.m_enabled = c.enabled;
        EXPECT_EQ(sphere.HitTest(c.point, c.tolerance), c.hit) << c.point.x << " tol " << c.tolerance;
    }
}

TEST(InteractiveObjectTest, BoxHitTable) {
    struct Case {
        glm::vec3 size;
        float scale;
        glm::vec3 point;
        float tolerance;
        bool hit;
    };
    const Case cases[] = {
        // An empty box is hit within tolerance + 0.05 of its position.
        {{0, 0, 0}, 1.0f, {0.049f, 0, 0}, 0.0f, true},
        {{0, 0, 0}, 1.0f, {0.051f, 0, 0}, 0.0f, false},
        {{0, 0, 0}, 1.0f, {0.069f, 0, 0}, 0.02f, true},
        // The box spans [0, size] from its corner at the position.
        {{0.2f, 0.1f, 0.1f}, 1.0f, {0.1f, 0.05f, 0.05f}, 0.0f, true},
        {{0.2f, 0.1f, 0.1f}, 1.0f, {0.24f, 0.05f, 0.05f}, 0.0f, true},
        {{0.2f, 0.1f, 0.1f}, 1.0f, {0.26f, 0.05f, 0.05f}, 0.0f, false},
        {{0.2f, 0.1f, 0.1f}, 1.0f, {-0.06f, 0.05f, 0.05f}, 0.0f, false},
        // Scale grows the box from its corner.
        // and measures the margin in the box's own (unscaled) units.
        {{0.2f, 0.1f, 0.1f}, 2.0f, {0.48f, 0.1f, 0.1f}, 0.0f, true},
        {{0.2f, 0.1f, 0.1f}, 2.0f, {0.52f, 0.1f, 0.1f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        InteractiveBox box;
        box.m_size = c.size;
        // With scale 2, x = 0.48 becomes 0.24 in box units, inside 0.2 + 0.05, while 0.52 becomes
        // 0.26 and misses. The 0.05 margin is therefore 0.1 wide in world units here.
        box.m_scale = c.scale;
        EXPECT_EQ(box.HitTest(c.point, c.tolerance), c.hit) << c.point.x << " scale " << c.scale;
    }
}

TEST(InteractiveObjectTest, BoxHitFollowsItsRotationAndIgnoresEnabled) {
    InteractiveBox box;
    box.m_size = glm::vec3(1.0f, 0.1f, 0.1f);
    // A quarter turn about z sends the box's x to world y and its y to world -x, so the box fills
    // x 0.9 to 1, y 1 to 2 and z 0 to 0.1. The first point below is (0.8, 0.05, 0.05) in box axes,
    // the second (0.05, -0.8, 0.05).
    box.SetTransform(glm::vec3(1, 1, 0), glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1)));
    box.m_enabled = false;
    EXPECT_TRUE(box.HitTest(glm::vec3(0.95f, 1.8f, 0.05f), 0.0f));   // along the turned x axis
    EXPECT_FALSE(box.HitTest(glm::vec3(1.8f, 1.05f, 0.05f), 0.0f));  // where x would have gone
}

TEST(InteractiveObjectTest, SetTransformReportsABadRotationAndStoresIt) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    InteractiveSphere sphere;
    glm::mat4 rotation(1.0f);
    sphere.SetTransform(glm::vec3(1, 2, 3), rotation);
    // The identity rotation must log nothing, so the messages found later can only come from the
    // second call.
    EXPECT_FALSE(log.Contains("RotationMatrix"));
    rotation[3][3] = 0.5f;
    sphere.SetTransform(glm::vec3(4, 5, 6), rotation);
    EXPECT_TRUE(log.Contains("RotationMatrix[3].w is not equal to 1.0"));
    EXPECT_TRUE(log.Contains("m_rotation[3][3] == 1.0f"));
    EXPECT_EQ(sphere.m_position, glm::vec3(4, 5, 6));
    // The bad value is kept as given, neither reset to 1 nor rejected along with the position.
    EXPECT_EQ(sphere.m_rotation[3][3], 0.5f);
}

TEST(InteractiveObjectTest, EventsRunTheCallbacksThatAreSet) {
    InteractiveSphere sphere;
    sphere.OnGrab();  // nothing set: nothing happens
    sphere.OnHoverBegin(true);
    std::vector<std::string> calls;
    sphere.SetOnGrab([&] { calls.push_back("grab"); });
    // The flag is written into the text, so the final comparison checks both the order of the
    // calls and that the argument reaches the callback unchanged.
    sphere.SetOnHoverBegin([&](bool hand) { calls.push_back(hand ? "begin1" : "begin0"); });
    sphere.SetOnHoverEnd([&](bool hand) { calls.push_back(hand ? "end1" : "end0"); });
    sphere.SetOnRelease([&] { calls.push_back("release"); });
    sphere.SetOnSuperseded([&] { calls.push_back("superseded"); });
    sphere.OnHoverBegin(true);
    sphere.OnGrab();
    sphere.OnRelease();
    sphere.OnHoverEnd(false);
    sphere.OnSuperseded();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin1", "grab", "release", "end0", "superseded"}));
}

}  // namespace

// Grabbing scene objects with one hand or both: a one-handed grab carries the object rigidly,
// two hands on a scalable object scale it by the change of their distance about their
// midpoint, hands that start at one point keep the scale, and an object destroyed while held
// ends the grab.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "toolchain/defaulttoolobjectmover.h"

namespace {

using Hands = std::array<DefaultToolObjectMover::Hand, 2>;

DefaultToolObjectMover::Hand At(const glm::vec3& p) {
    return {true, glm::translate(glm::mat4(1.0f), p), p};
}

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class ObjectMoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_box = std::make_shared<InteractiveBox>();
        m_box->m_size = glm::vec3(1.0f);
        m_box->SetOnGrab([this] { ++m_grabs; });
        m_box->SetOnRelease([this] { ++m_releases; });
        m_scene.Add(m_box, "Default");
    }
    ObjectScene m_scene;
    std::shared_ptr<InteractiveBox> m_box;
    // Made again between cases in the same storage, so that the reference stays good.
    std::optional<DefaultToolObjectMover> m_moverSlot{std::in_place};
    DefaultToolObjectMover& m_mover = *m_moverSlot;
    int m_grabs = 0;
    int m_releases = 0;
};

TEST_F(ObjectMoverTest, OneHandCarriesTheObjectRigidly) {
    const Hands start{At({0.5f, 0.5f, 0.5f}), {}};
    m_mover.Grab(m_scene, 0, start[0].pose, start[0].tip);
    ASSERT_TRUE(m_mover.IsGrabbing(0));
    m_mover.MoveHands({At({1.5f, 0.5f, 0.25f}), {}});
    ExpectNear(m_box->m_position, {1.0f, 0.0f, -0.25f}, "the corner moved with the hand");
    EXPECT_FLOAT_EQ(m_box->GetScale(), 1.0f);
    m_mover.Release(0);
    EXPECT_EQ(m_grabs, 1);
    EXPECT_EQ(m_releases, 1);
    EXPECT_FALSE(m_box->m_grabbed);
}

// Both hands grab, then move; where the box's points end up shows scale and pivot.
TEST_F(ObjectMoverTest, TwoHandsScaleAboutTheirMidpoint) {
    const struct {
        const char* what;
        glm::vec3 right0, left0, right1, left1;
        float scale;
        glm::vec3 fixedPoint;  // a box point (in the box's first frame) that must not move
    } cases[] = {
        {"twice the distance", {0.75f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}, 2.0f, {0.5f, 0.5f, 0.5f}},
        {"half the distance", {0.9f, 0.5f, 0.5f}, {0.1f, 0.5f, 0.5f}, {0.7f, 0.5f, 0.5f}, {0.3f, 0.5f, 0.5f}, 0.5f, {0.5f, 0.5f, 0.5f}},
        {"apart about an off-centre midpoint", {0.4f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.5f, 0.2f, 0.2f}, {0.1f, 0.2f, 0.2f}, 2.0f, {0.3f, 0.2f, 0.2f}},
        // Both hands at one point at the start: no distance to compare, so no scale.
        {"one point at the start", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.9f, 0.5f, 0.5f}, {0.1f, 0.5f, 0.5f}, 1.0f, {0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_scene.ClearGroup("Default");
        SetUp();
        const glm::mat4 before = m_box->GetModelMatrix();
        const Hands start{At(c.right0), At(c.left0)};
        m_mover.Grab(m_scene, 0, start[0].pose, start[0].tip);
        m_mover.Grab(m_scene, 1, start[1].pose, start[1].tip);
        ASSERT_TRUE(m_mover.IsTwoHanded());
        m_mover.MoveHands({At(c.right1), At(c.left1)});
        EXPECT_NEAR(m_box->GetScale(), c.scale, 1e-4f);
        ExpectNear(Apply(m_box->GetModelMatrix(), c.fixedPoint), Apply(before, c.fixedPoint), "the midpoint stays");
        EXPECT_EQ(m_grabs, 1) << "one grab callback for the object";
        // Letting go with one hand: the other carries on rigidly from here.
        m_mover.Release(1);
        EXPECT_FALSE(m_mover.IsTwoHanded());
        EXPECT_EQ(m_releases, 0) << "still held by the right hand";
        const glm::mat4 held = m_box->GetModelMatrix();
        m_mover.MoveHands({At(c.right1 + glm::vec3(0.0f, 0.0f, 1.0f)), At(c.left1)});
        ExpectNear(glm::vec3(m_box->GetModelMatrix()[3]), glm::vec3(held[3]) + glm::vec3(0, 0, 1), "one hand again");
        EXPECT_NEAR(m_box->GetScale(), c.scale, 1e-4f);
        m_mover.Release(0);
        EXPECT_EQ(m_releases, 1);
        m_moverSlot.emplace();
        m_grabs = m_releases = 0;
    }
}

TEST_F(ObjectMoverTest, TwoHandsTurnTheObjectByHalfTheirTurn) {
    const Hands start{At({0.6f, 0.5f, 0.5f}), At({0.4f, 0.5f, 0.5f})};
    m_mover.Grab(m_scene, 0, start[0].pose, start[0].tip);
    m_mover.Grab(m_scene, 1, start[1].pose, start[1].tip);
    // The pair vector (0.2, 0, 0) turned to (0, 0.2, 0) about the midpoint: the blend from the
    // unnormalised vectors gives a small turn about +z, half of the quaternion's.
    m_mover.MoveHands({At({0.5f, 0.6f, 0.5f}), At({0.5f, 0.4f, 0.5f})});
    const glm::mat4 now = m_box->GetModelMatrix();
    const glm::vec3 axisX = glm::normalize(glm::vec3(now[0]));
    EXPECT_GT(axisX.y, 0.0f) << "turned towards +y";
    EXPECT_NEAR(axisX.z, 0.0f, 1e-5f) << "about the vertical only";
    EXPECT_NEAR(m_box->GetScale(), 1.0f, 1e-4f);
    ExpectNear(Apply(now, {0.5f, 0.5f, 0.5f}), {0.5f, 0.5f, 0.5f}, "about the midpoint");
}

TEST_F(ObjectMoverTest, AnObjectDestroyedWhileHeldEndsTheGrab) {
    const Hands start{At({0.5f, 0.5f, 0.5f}), At({0.5f, 0.6f, 0.5f})};
    m_mover.Grab(m_scene, 0, start[0].pose, start[0].tip);
    m_mover.Grab(m_scene, 1, start[1].pose, start[1].tip);
    ASSERT_TRUE(m_mover.IsTwoHanded());
    // Its owner lets it go: the scene drops it at its next update.
    std::weak_ptr<InteractiveBox> watch = m_box;
    m_box.reset();
    m_scene.Update();
    EXPECT_TRUE(watch.expired()) << "the mover holds no reference of its own";
    m_mover.MoveHands({At({1.0f, 1.0f, 1.0f}), At({2.0f, 2.0f, 2.0f})});
    EXPECT_FALSE(m_mover.IsGrabbing(0));
    EXPECT_FALSE(m_mover.IsGrabbing(1));
    EXPECT_FALSE(m_mover.IsTwoHanded());
    m_mover.Release(0);
    m_mover.Release(1);
    EXPECT_EQ(m_releases, 0);
}

}  // namespace

/*
 * Drives the arcball controller through real key, scroll, button and mouse events and checks what
 * it does to a fake scene and a camera. The sphere mapping and the rotation between two points are
 * tested alone first, then whole gestures. Button and move events turn the project, or the cut
 * plane while Shift is held. Scrolling and the cut-plane drawing take effect in the scene only
 * when Update is called, so those tests send events first and then update. The fake scene keeps
 * its own transformation and counts or stores the calls it gets.
 */
#include "kzframework/kzarcballcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

using namespace KZ::BasicEvents;

// A project stand-in: a transformation (position, rotation, uniform scale, bounding box)
// and a record of what the controller drew and sent.
struct FakeScene : KZ::ArcballScene {
    bool project = true;
    glm::vec3 position{0.0f};
    glm::mat4 rotation{1.0f};
    float scale = 1.0f;
    glm::vec3 boxMin{-1.0f}, boxMax{1.0f};
    bool hasMeshes = false;
    glm::vec3 meshMin{0.0f}, meshMax{0.0f};
    bool cutPlaneConfigured = false;
    // Counters of calls, not states: dirty grows only when the flag is set to true, so a test can
    // tell one change from several.
    int dirty = 0, rotations = 0, shared = 0;
    std::vector<glm::vec4> planes;
    struct Vertex {
        glm::vec3 position;
        float size;
        glm::ivec4 colour;
    };
    std::vector<Vertex> vertices;
    std::vector<std::string> ends;
    KZ::VRWorldTransform world;

    bool HasProject() override { return project; }
    glm::mat4 GetModelMatrix() override {
        // Read from the right: scale first, then turn, then move, so the position is affected by
        // neither scale nor rotation.
        return glm::translate(glm::mat4(1.0f), position) * rotation * glm::scale(glm::mat4(1.0f), glm::vec3(scale));
    }
    glm::mat4 GetOrientationMatrix() override { return rotation; }
    void GetBoundingBox(glm::vec3& minimum, glm::vec3& maximum) override {
        minimum = boxMin;
        maximum = boxMax;
    }
    float GetScale() override { return scale; }
    void SetScale(float s) override { scale = s; }
    void ApplyRotation(const glm::mat4& r) override {
        // The new turn is multiplied on the right, so it acts in the project's own frame, before
        // the rotation gathered so far.
        rotation = rotation * r;
        ++rotations;
    }
    void SetIsTransformationDirty(bool d) override { dirty += d ? 1 : 0; }
    bool GetMeshSetBounds(glm::vec3& minimum, glm::vec3& maximum) override {
        minimum = meshMin;
        maximum = meshMax;
        // The corners are written even without meshes; the return value tells the caller whether
        // they count.
        return hasMeshes;
    }
    bool HasOnScreenCutPlaneConfig() override { return cutPlaneConfigured; }
    void SetHasOnScreenCutPlaneConfig(bool c) override { cutPlaneConfigured = c; }
    void SetCutPlaneObject(const glm::vec4& plane, bool enabled) override {
        EXPECT_TRUE(enabled);
        planes.push_back(plane);
    }
    void AddVertex(const glm::vec3& p, float size, const glm::ivec4& colour) override {
        vertices.push_back({p, size, colour});
    }
    // Both strip ends go into one list, so a test can check their order as well as their number.
    void EndCylinderStrip() override { ends.push_back("cylinders"); }
    void EndSpheres() override { ends.push_back("spheres"); }
    void ShareCutPlanes() override { ++shared; }
    KZ::VRWorldTransform* GetWorldTransform() override { return &world; }
};

class ArcballTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto scene = std::make_unique<FakeScene>();
        // The plain pointer is taken before ownership moves to the controller. It stays usable for
        // as long as the controller keeps this scene.
        m_scene = scene.get();
        m_controller.SetScene(std::move(scene));
        m_controller.RegisterWith(m_events);
        // Sphere points are clip coordinates: with identity matrices they are the directions.
        m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    }
    void Key(int key, int state) { m_events.SendEvent(OnKeyEvent{key, 0, state}, 0xFF); }
    void Scroll(float amount) { m_events.SendEvent(OnScrollEvent{amount}, 0xFF); }
    void Button(int button, int state) { m_events.SendEvent(OnMouseButtonEvent{button, state}, 0xFF); }
    // The default window of 200 by 200 puts the centre at (100, 100) and gives the sphere a radius
    // of 100 pixels, so 60 pixels to the right of the centre is x = 0.6.
    void Move(float x, float y, int w = 200, int h = 200) { m_events.SendEvent(OnMouseMoveEvent{x, y, w, h}, 0xFF); }

    KZ::EventManager m_events;
    KZ::Camera m_camera;
    // Needs the address of m_camera and is registered with m_events, so it is declared after both
    // and destroyed before them.
    KZ::ArcballController m_controller{&m_camera};
    FakeScene* m_scene = nullptr;
};

void ExpectMatrixNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tolerance) << c << "," << r;
}

}  // namespace

TEST(ArcballSphereTest, CursorPositionsMapOntoTheSphere) {
    // The shorter side sets the radius, here 900 / 2 = 450: x = (1200 - 800) / 450 = 0.8889, and z
    // = -sqrt(1 - 0.7901) = -0.4581, on the half of the sphere with negative z.
    const glm::vec4 wide = KZ::ArcballController::MapToSphere(1200, 450, 1600, 900);
    EXPECT_NEAR(wide.x, 0.8889f, 1e-4f);
    EXPECT_NEAR(wide.y, 0.0f, 1e-6f);
    EXPECT_NEAR(wide.z, -0.4581f, 1e-4f);
    EXPECT_EQ(KZ::ArcballController::MapToSphere(100, 100, 200, 200), glm::vec4(0, 0, -1, 1));
    // Outside the inscribed circle: onto the rim.
    const glm::vec4 rim = KZ::ArcballController::MapToSphere(200, 0, 200, 200);
    EXPECT_NEAR(rim.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(rim.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(rim.z, 0.0f);
    // A tall window scales the vertical axis.
    EXPECT_NEAR(KZ::ArcballController::MapToSphere(50, 150, 100, 400).y, 1.0f, 1e-6f);
}

TEST(ArcballSphereTest, RotationCarriesTheNewPointOntoThePrevious) {
    const glm::mat4 I(1.0f);
    const struct {
        const char* name;
        glm::vec4 p0, p1;
    } cases[] = {
        {"small drag", {0, 0, -1, 1}, {0.6f, 0, -0.8f, 1}},
        {"diagonal", {0.1f, 0.2f, -0.9747f, 1}, {-0.3f, 0.4f, -0.866f, 1}},
        {"opposite rim points", {-1, 0, 0, 1}, {1, 0, 0, 1}},
        {"same point", {0.6f, 0, -0.8f, 1}, {0.6f, 0, -0.8f, 1}},
    };
    // Two of the cases have no usable cross product: opposite points and equal points both give
    // zero, so no axis follows from it. The result must still be finite and carry p1 onto p0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The drag goes from p0 to p1, yet the matrix takes p1 back to p0. In the first case a
        // turn by acos(0.8) about +y sends (0.6, 0, -0.8) to x = 0.48 - 0.48 = 0 and z = -0.36 -
        // 0.64 = -1.
        const glm::mat4 r = KZ::ArcballController::RotationBetween(c.p0, c.p1, I, I, I);
        const glm::vec3 a0 = glm::normalize(glm::vec3(c.p0)), a1 = glm::normalize(glm::vec3(c.p1));
        // With w at 0 only the turning part of the matrix acts on the direction.
        const glm::vec3 carried = glm::vec3(r * glm::vec4(a1, 0.0f));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(carried[k], a0[k], 1e-4f);
        for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(r[k / 4][k % 4]));
    }
    // The drag to the right turns about +y by acos(0.8).
    ExpectMatrixNear(KZ::ArcballController::RotationBetween({0, 0, -1, 1}, {0.6f, 0, -0.8f, 1}, I, I, I),
                     glm::rotate(I, std::acos(0.8f), glm::vec3(0, 1, 0)));
}

TEST_F(ArcballTest, ARightDragTurnsTheProjectFromTheSecondMove) {
    // The camera first looks along +x. Locking it onto the project at the origin makes it look
    // from (0, -5, 0) along +y, which is the quarter turn expected of the world below.
    m_camera.SetPosition({0.0f, -5.0f, 0.0f});
    m_camera.SetTarget({5.0f, -5.0f, 0.0f});  // heading 0
    m_scene->position = {0.0f, 0.0f, 0.0f};
    Button(0, k_statePressed);  // left button: not ours
    EXPECT_FALSE(m_controller.IsDragging());
    Button(KZ::ArcballController::k_buttonRight, k_statePressed);
    EXPECT_TRUE(m_controller.IsDragging());
    EXPECT_TRUE(m_camera.IsLockedToTarget());
    EXPECT_EQ(m_camera.GetTarget(), glm::vec3(0.0f));
    // The camera now looks along +y: the world turned by the same quarter turn.
    EXPECT_NEAR(m_scene->world.GetRotation(), float(M_PI / 2), 1e-5f);

    // The press gave the camera a new target, so identity matrices are set again to make window
    // positions equal sphere directions.
    m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    Move(100, 100);
    EXPECT_EQ(m_scene->rotations, 0);  // the first move only records the point
    // From the centre, (0, 0, -1), to (0.6, 0, -0.8): an angle of acos(0.8).
    Move(160, 100);
    EXPECT_EQ(m_scene->rotations, 1);
    EXPECT_EQ(m_scene->dirty, 1);
    ExpectMatrixNear(m_scene->rotation, glm::rotate(glm::mat4(1.0f), std::acos(0.8f), glm::vec3(0, 1, 0)));
    // Dragging across the whole window between opposite rim points stays a rotation.
    Move(0, 100);
    Move(200, 100);
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(m_scene->rotation[k / 4][k % 4]));
    // A determinant of 1 rules out that scaling, flattening or mirroring crept into the
    // accumulated matrix.
    EXPECT_NEAR(glm::determinant(m_scene->rotation), 1.0f, 1e-4f);

    Button(KZ::ArcballController::k_buttonRight, k_stateReleased);
    EXPECT_FALSE(m_controller.IsDragging());
    EXPECT_FALSE(m_camera.IsLockedToTarget());
    // Two moves are needed for this check, since a first move alone would not turn anything even
    // during a drag.
    const int before = m_scene->rotations;
    Move(10, 10);
    Move(50, 50);
    EXPECT_EQ(m_scene->rotations, before);
}

TEST_F(ArcballTest, TheWheelZoomsAfterAWholeNotch) {
    // 0.4 + 0.4 = 0.8 stays below one notch; the third step reaches 1.2. The accumulator then
    // returns to 0, so the extra 0.2 is dropped and not carried over.
    Scroll(0.4f);
    Scroll(0.4f);
    EXPECT_FALSE(m_controller.IsZoomPending());
    Scroll(0.4f);
    EXPECT_TRUE(m_controller.IsZoomPending());
    EXPECT_EQ(m_controller.GetScrollAccumulator(), 0.0f);
    // The event only marks the zoom as pending. Update applies the factor of 1.02 and clears the
    // mark.
    m_controller.Update();
    EXPECT_NEAR(m_scene->scale, 1.02f, 1e-6f);
    EXPECT_EQ(m_scene->dirty, 1);
    EXPECT_FALSE(m_controller.IsZoomPending());
    Scroll(-1.0f);
    m_controller.Update();
    // Zooming out multiplies by 0.98, so in and out do not cancel exactly: 1.02 * 0.98 = 0.9996.
    EXPECT_NEAR(m_scene->scale, 1.02f * 0.98f, 1e-6f);
}

TEST_F(ArcballTest, ShiftPlacesACutPlaneThatScrollsAndFlips) {
    Key(KZ::ArcballController::k_keySpace, k_statePressed);  // without Shift: nothing
    EXPECT_EQ(m_controller.GetCutPlaneNormal(), glm::vec3(-1, 0, 0));
    EXPECT_EQ(m_controller.GetCutPlaneFraction(), 0.6f);
    Key(KZ::ArcballController::k_keyLeftShift, k_statePressed);
    EXPECT_TRUE(m_controller.IsCutPlaneMode());
    Key(KZ::ArcballController::k_keyLeftShift, k_stateRepeated);  // repeats change nothing
    EXPECT_TRUE(m_controller.IsCutPlaneMode());
    // Each notch moves the plane by 0.02, so five take it from 0.6 to 0.7. Thirty more would reach
    // 1.3, but the fraction stops at 1.
    for (int i = 0; i < 5; ++i) Scroll(1.0f);
    EXPECT_NEAR(m_controller.GetCutPlaneFraction(), 0.7f, 1e-5f);
    EXPECT_FALSE(m_controller.IsZoomPending());
    for (int i = 0; i < 30; ++i) Scroll(1.0f);
    EXPECT_EQ(m_controller.GetCutPlaneFraction(), 1.0f);
    Key(KZ::ArcballController::k_keySpace, k_statePressed);
    // Normal and fraction change sign together, which leaves the plane where it was and swaps the
    // side it faces.
    EXPECT_EQ(m_controller.GetCutPlaneNormal(), glm::vec3(1, 0, 0));
    EXPECT_EQ(m_controller.GetCutPlaneFraction(), -1.0f);
    Key(KZ::ArcballController::k_keyLeftShift, k_stateReleased);
    EXPECT_FALSE(m_controller.IsCutPlaneMode());
}

TEST_F(ArcballTest, TheFirstCutPlaneFrameConfiguresFromTheProjectBounds) {
    // An empty bounding box: the longer mesh-set corner gives the extent.
    m_scene->boxMin = m_scene->boxMax = glm::vec3(0.0f);
    m_scene->hasMeshes = true;
    // The corner lengths are sqrt(10) = 3.16 and sqrt(12) = 3.46, so meshMax is the longer one and
    // its component 2 enters the extent, not the 3 of meshMin.
    m_scene->meshMin = {-3.0f, -1.0f, 0.0f};
    m_scene->meshMax = {2.0f, 2.0f, 2.0f};
    m_scene->position = {10.0f, 0.0f, 0.0f};
    Key(KZ::ArcballController::k_keyLeftShift, k_statePressed);
    m_controller.Update();
    EXPECT_TRUE(m_scene->cutPlaneConfigured);
    EXPECT_NEAR(m_controller.GetCutPlaneExtent(), 1.733f * 2.0f, 1e-5f);
    // 0.6 of the extent 3.466 is about 2.08. The plane keeps this distance relative to the
    // project, while the drawn vertices also include the project's position: 10 + 2.08 = 12.08.
    const float d = 0.6f * 1.733f * 2.0f;
    ASSERT_EQ(m_scene->planes.size(), 1u);
    EXPECT_NEAR(m_scene->planes[0].w, d, 1e-5f);
    EXPECT_EQ(glm::vec3(m_scene->planes[0]), glm::vec3(-1, 0, 0));
    ASSERT_EQ(m_scene->vertices.size(), 3u);
    EXPECT_NEAR(m_scene->vertices[0].position.x, 10.0f + d, 1e-5f);
    // The second point lies 0.15 further along +x, against the normal of (-1, 0, 0).
    EXPECT_NEAR(m_scene->vertices[1].position.x, 10.0f + d + 0.15f, 1e-5f);
    EXPECT_EQ(m_scene->vertices[0].colour, glm::ivec4(38, 77, 94, 255));
    EXPECT_EQ(m_scene->vertices[2].colour, glm::ivec4(76, 157, 189, 255));
    EXPECT_EQ(m_scene->vertices[2].size, 0.05f);
    EXPECT_EQ(m_scene->ends, (std::vector<std::string>{"cylinders", "spheres"}));
    EXPECT_EQ(m_scene->shared, 1);

    // Dragging in cut-plane mode turns the plane, not the project.
    m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    Button(KZ::ArcballController::k_buttonRight, k_statePressed);
    m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    Move(100, 100);
    Move(160, 100);
    EXPECT_EQ(m_scene->rotations, 0);
    EXPECT_NE(m_controller.GetCutPlaneNormal(), glm::vec3(-1, 0, 0));
    m_controller.Update();
    EXPECT_EQ(m_scene->planes.size(), 2u);
    EXPECT_NEAR(m_controller.GetCutPlaneExtent(), 1.733f * 2.0f, 1e-5f);  // configured once
}

TEST_F(ArcballTest, DisabledOrWithoutAProjectNothingTurns) {
    Key(KZ::ArcballController::k_keyLeftShift, k_statePressed);
    m_controller.SetDisabled(true);
    // Disabling ends cut-plane mode at once, although Shift was never released.
    EXPECT_FALSE(m_controller.IsCutPlaneMode());
    Scroll(5.0f);
    Button(KZ::ArcballController::k_buttonRight, k_statePressed);
    EXPECT_FALSE(m_controller.IsDragging());
    EXPECT_FALSE(m_controller.IsZoomPending());
    m_controller.SetDisabled(false);

    Button(KZ::ArcballController::k_buttonRight, k_statePressed);
    EXPECT_TRUE(m_controller.IsDragging());
    Key(KZ::ArcballController::k_keyLeftShift, k_statePressed);
    // The project vanishes in the middle of a drag and of cut-plane mode. The next key event
    // leaves the mode, and the moves that follow must not turn anything.
    m_scene->project = false;
    Key(KZ::ArcballController::k_keySpace, k_statePressed);
    EXPECT_FALSE(m_controller.IsCutPlaneMode());
    Move(100, 100);
    Move(160, 100);
    Move(100, 100, 0, 0);  // a window without size is ignored too
    m_controller.Update();
    EXPECT_EQ(m_scene->rotations, 0);
    // A press without a project leaves no drag active, even though one was started above.
    Button(KZ::ArcballController::k_buttonRight, k_statePressed);
    EXPECT_FALSE(m_controller.IsDragging());
}

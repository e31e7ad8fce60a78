// The desktop rotation controller turning a project's own transformation through events.
#include "projects/voxelproject/projectarcballscene.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"

namespace {

using namespace KZ::BasicEvents;

// The smallest concrete project the controller can turn: it has no session and draws nothing, but
// owns a real transformation whose box runs from -1 to 1 on each axis. The cut-plane extent
// expected in the tests follows from that box.
class TurnedProject : public BaseProject {
public:
    TurnedProject() : BaseProject(nullptr, false) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        m_transformation->SetBoundingBox({glm::vec3(-1.0f), glm::vec3(1.0f)});
    }
    // The lock is taken in this destructor, before the base class and its members are torn down.
    ~TurnedProject() override { LockGeometryForClosing(); }
    Type GetType() const override { return Type::Base; }
    void OnNonUIRender(int, bool, KZ::Camera&, KZ::DepthKey*) override {}
};

// Wires a controller to a project the way the desktop does: events enter through m_events, the
// controller handles them, and the scene passes the result on to whichever project m_open points
// at. Scroll and cut-plane results are checked after m_controller.Update(), while a drag shows as
// soon as its event is sent.
class ProjectArcballTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads m_open at the time of the call, so a test can close or swap the project
        // by assigning the pointer, without setting a new scene.
        m_controller.SetScene(std::make_unique<ProjectArcballScene>([this] { return m_open; }, &m_world));
        m_controller.RegisterWith(m_events);
        m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    }
    void Send(const auto& event) { m_events.SendEvent(event, 0xFF); }

    KZ::EventManager m_events;
    KZ::Camera m_camera;
    KZ::VRWorldTransform m_world;
    KZ::ArcballController m_controller{&m_camera};
    TurnedProject m_project;
    BaseProject* m_open = &m_project;
};

}  // namespace

TEST_F(ProjectArcballTest, ADragAndTheWheelTurnAndZoomTheProject) {
    ITransformation& transformation = *m_project.GetTransformation();
    const glm::mat4 before = transformation.GetRotation();
    const float scale = transformation.GetScale();
    Send(OnMouseButtonEvent{1, k_statePressed});
    m_camera.SetMatrices(glm::mat4(1.0f), glm::mat4(1.0f));
    Send(OnMouseMoveEvent{100, 100, 200, 200});
    EXPECT_EQ(transformation.GetRotation(), before);  // the first move only records
    Send(OnMouseMoveEvent{160, 100, 200, 200});
    // In a 200 by 200 view the drag runs from the centre to x = 160, which is 0.6 of the half
    // width. On a unit sphere the depth there is sqrt(1 - 0.36) = 0.8, so the turn is acos(0.8)
    // about the y axis, multiplied on the right of the old rotation.
    const glm::mat4 expected = before * glm::rotate(glm::mat4(1.0f), std::acos(0.8f), glm::vec3(0, 1, 0));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(transformation.GetRotation()[c][r], expected[c][r], 1e-5f);
    EXPECT_TRUE(m_project.GetIsTransformationDirty());
    Send(OnMouseButtonEvent{1, k_stateReleased});

    // Cleared so that the check after the scroll can't pass on the flag the drag left set.
    m_project.SetIsTransformationDirty(false);
    // The three events add up to 1.2, yet the scale grows by 1.02 and not 1.024: fractions are
    // collected across events and a whole step of 2% is applied.
    for (int i = 0; i < 3; ++i) Send(OnScrollEvent{0.4f});
    m_controller.Update();
    EXPECT_NEAR(transformation.GetScale(), scale * 1.02f, 1e-6f);
    EXPECT_TRUE(m_project.GetIsTransformationDirty());

    // Closing the project stops the controller: nothing turns, Shift does nothing.
    m_open = nullptr;
    Send(OnKeyEvent{KZ::ArcballController::k_keyLeftShift, 0, k_statePressed});
    EXPECT_FALSE(m_controller.IsCutPlaneMode());
    m_controller.Update();
}

TEST_F(ProjectArcballTest, TheCutPlaneIsConfiguredOncePerProject) {
    Send(OnKeyEvent{KZ::ArcballController::k_keyLeftShift, 0, k_statePressed});
    m_controller.Update();
    EXPECT_NEAR(m_controller.GetCutPlaneExtent(), 1.733f, 1e-6f);
    // In cut-plane mode the wheel moves the plane. Five notches take the fraction from its
    // starting 0.6 to 0.7, or 0.02 a notch.
    for (int i = 0; i < 5; ++i) Send(OnScrollEvent{1.0f});
    m_controller.Update();
    EXPECT_NEAR(m_controller.GetCutPlaneFraction(), 0.7f, 1e-5f);  // not reset by the second frame
    // Another project is configured afresh.
    TurnedProject other;
    other.GetTransformation()->SetBoundingBox({glm::vec3(0.0f), glm::vec3(2.0f, 4.0f, 3.0f)});
    m_open = &other;
    m_controller.Update();
    // The extents 1.733 and 1.733 * 4 match the largest coordinate of each box's upper corner, 1
    // and 4, and not the longest sides, 2 and 4.
    EXPECT_NEAR(m_controller.GetCutPlaneExtent(), 1.733f * 4.0f, 1e-5f);
    EXPECT_EQ(m_controller.GetCutPlaneFraction(), 0.6f);
}

TEST_F(ProjectArcballTest, TheCutPlaneIndicatorIsDrawnIntoTheGeometryRenderer) {
    GeometryRenderer geometry(0);
    // Replaces the scene from SetUp, which was given no geometry renderer, with one that draws
    // into this local renderer.
    m_controller.SetScene(std::make_unique<ProjectArcballScene>([this] { return m_open; }, &m_world, &geometry));
    m_controller.Update();
    EXPECT_EQ(geometry.GetVertexCount(), 0) << "no indicator outside cut-plane mode";
    Send(OnKeyEvent{KZ::ArcballController::k_keyLeftShift, 0, k_statePressed});
    m_controller.Update();
    EXPECT_GT(geometry.GetVertexCount(), 0) << "the indicator's strip and spheres";
}

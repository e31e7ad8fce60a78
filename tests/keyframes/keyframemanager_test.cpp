// The key-frame manager without a window: the timeline, playback in a loop, dragging and
// jumping, the region of interest from the world state, the view indicators and the pivot
// handle, drawn into recording geometry renderers.
#include "keyframes/keyframemanager.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "regions/roimanager/roimanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

namespace G = StateSync::Global;

// A project with a placement and a front renderer that only records.
class PlacedProject : public BaseProject {
public:
    // The position (0, 2, 1) is away from the origin, so local and world coordinates differ and a
    // mix-up between them shows in the pivot test. The front renderer is where the pivot handle's
    // axis is drawn.
    PlacedProject() : BaseProject(nullptr, false) {
        m_transformation = std::make_unique<UserCoordinateFrameTransformation>();
        m_transformation->SetBoundingBox({glm::vec3(-1.0f), glm::vec3(1.0f)});
        m_transformation->SetPosition(glm::vec3(0.0f, 2.0f, 1.0f));
        m_grFront = std::make_shared<GeometryRenderer>(0);
    }
    ~PlacedProject() override { LockGeometryForClosing(); }
    Type GetType() const override { return Type::Base; }
    void OnNonUIRender(int, bool, KZ::Camera&, KZ::DepthKey*) override {}
};

class KeyFrameManagerTest : public ::testing::Test {
protected:
    KeyFrameManagerTest() {
        m_live.Reset();
        // Reads m_project at each call rather than once, so a test can swap the project, or set it
        // to null, after the manager has been built.
        m_services.project = [this]() -> BaseProject* { return m_project; };
        m_services.worldState = [this] { return &m_live; };
        m_services.multiplayerClient = [this] { return &m_client; };
        m_services.geometryRenderer = [this] { return &m_geometry; };
        m_services.regionOfInterest = [this] { return &m_roi; };
        m_manager = std::make_unique<KeyFrameManager>(m_services);
    }
    // The tests work on track 1; its key frames take their content from m_live as it is when they
    // are added.
    ITrack& Track() { return *m_manager->GetKeyFrameTrack(1); }
    void KeyFramesAt(std::initializer_list<int> times) {
        for (int t : times) Track().AddKeyFrame(t, 0, true);
    }

    StateSync::WorldState m_live;
    MultiplayerClient m_client{&m_live};
    GeometryRenderer m_geometry{0};
    ROIManager m_roi;
    PlacedProject m_placed;
    BaseProject* m_project = &m_placed;
    KeyFrameServices m_services;
    // Declared last and so destroyed first, while the world state, client, renderer and project
    // that its services point to still exist.
    std::unique_ptr<KeyFrameManager> m_manager;
};

TEST_F(KeyFrameManagerTest, StoppingLeavesTheTimeOnAHundredAndTheTotalFollows) {
    struct Case {
        int time, stopped;
    };
    for (const Case& c : {Case{1234, 1200}, Case{1299, 1200}, Case{1200, 1200}, Case{99, 0}}) {
        // Stopping rounds down to a multiple of 100, never to the nearest: 1299 becomes 1200 and
        // 99 becomes 0.
        m_manager->SetTime(c.time, false);
        m_manager->SetPlayKeyFrameSequence(true);
        m_manager->SetPlayKeyFrameSequence(false);
        EXPECT_EQ(m_manager->GetTime(), c.stopped) << c.time;
    }
    // Negative times are clamped to 0.
    m_manager->SetTime(-5, true);
    EXPECT_EQ(m_manager->GetTime(), 0);
    EXPECT_EQ(m_manager->GetTotalTime(), KeyFrameManager::k_defaultTotalTime);
    // The total moves along with a time this late and stays 500 ms ahead of it: 20000 + 500 =
    // 20500.
    m_manager->SetTime(20000, false);
    EXPECT_EQ(m_manager->GetTotalTime(), 20500);
    // The last time is the one before the latest change, here the 0 left by the clamped -5. The
    // end time is 0 because no key frame exists.
    EXPECT_EQ(m_manager->GetLastTime(), 0);
    EXPECT_EQ(m_manager->GetEndTime(), 0);
}

TEST_F(KeyFrameManagerTest, JumpsGoToTheNeighbouringKeyTimes) {
    KeyFramesAt({1000, 3000, 5000});
    struct Case {
        int from;
        bool forward;
        int to;
    };
    const Case cases[] = {{1000, true, 3000}, {3000, false, 1000}, {2000, true, 3000}, {2000, false, 1000},
                          {5000, true, 5000}, {1000, false, 1000}, {0, true, 1000},    {9000, false, 5000}};
    // A jump looks strictly before or after the current time, so standing on 1000 and going
    // forward gives 3000. With no key frame on that side the time stays, as at 5000 forward; from
    // 9000, past them all, backward gives 5000.
    for (const Case& c : cases) {
        m_manager->SetTime(c.from, false);
        m_manager->JumpTimeToKeyFrame(1, c.forward);
        EXPECT_EQ(m_manager->GetTime(), c.to) << c.from << (c.forward ? " forward" : " backward");
    }
    // Nothing to compare: the call just has to return for an index without a track.
    m_manager->JumpTimeToKeyFrame(7, true);  // no such track
}

TEST_F(KeyFrameManagerTest, DraggingMovesTheFollowersByTheSameAmount) {
    KeyFramesAt({2000, 4000, 6000});
    // The drag acts on the key frame at the manager's current time, so the time is set onto it
    // first.
    m_manager->SetTime(2000, false);
    m_manager->SetTimeAndMoveKeyFrame(1, 2500);
    EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int, int>{{2500, 0}, {4500, 0}, {6500, 0}}));
    EXPECT_EQ(m_manager->GetTime(), 2500);
    m_manager->SetTime(4500, false);
    // 4500 to 3000 is a shift of -1500: the follower goes from 6500 to 5000, while the earlier key
    // frame at 2500 stays where it is.
    m_manager->SetTimeAndMoveKeyFrame(1, 3000);
    EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int, int>{{2500, 0}, {3000, 0}, {5000, 0}}));
    // Onto the one before: refused, nothing moves, the time stays.
    m_manager->SetTimeAndMoveKeyFrame(1, 2500);
    EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int, int>{{2500, 0}, {3000, 0}, {5000, 0}}));
    EXPECT_EQ(m_manager->GetTime(), 3000);
    // Removes the key frame at the current time, 3000. Unlike a drag, this does not shift the
    // later ones.
    m_manager->DeleteCurrentKeyFrame(1);
    EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int, int>{{2500, 0}, {5000, 0}}));
}

TEST_F(KeyFrameManagerTest, PlaybackLoopsAndAppliesTheTrack) {
    // Without key frames every frame ends the animation at once.
    m_manager->SetPlayKeyFrameSequence(true);
    // The end time is 0 here, so half a second is already past it and the time goes back to 0.
    m_manager->Update(0.5f);
    EXPECT_EQ(m_manager->GetTime(), 0);

    // The world state has to be written before each AddKeyFrame, which captures it: x = 0 for the
    // first key frame and x = 8 for the second.
    m_live.Write(G::k_projectTransformation, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0)));
    Track().AddKeyFrame(0, 0, true);
    m_live.Write(G::k_projectTransformation, glm::translate(glm::mat4(1.0f), glm::vec3(8, 0, 0)));
    Track().AddKeyFrame(1000, 0, true);
    struct Step {
        float seconds;
        int time;
    };
    // Fractions of a millisecond carry over; past the end the time starts again.
    for (const Step& step : {Step{0.5f, 500}, Step{0.0106f, 510}, Step{0.0106f, 521}, Step{0.6f, 0}}) {
        // The exact times are 500, 510.6, 521.2 and 1121.2. Dropping the fraction at each step
        // would give 520 instead of 521, and the last lies past the end at 1000, so it becomes 0.
        m_manager->Update(step.seconds);
        EXPECT_EQ(m_manager->GetTime(), step.time);
    }
    // The loop went on from the start and the flag stayed.
    EXPECT_TRUE(m_manager->GetPlayKeyFrameSequence());
    m_manager->Update(0.25f);
    // An update applies the state for the time it starts from and then advances. This one started
    // at 0, so x is still 0 although the time is now 250.
    EXPECT_NEAR(m_live.GetProjectTransform(false)[3].x, 0.0f, 1e-5f);
    m_manager->Update(0.25f);
    // Applied for time 250: smoothstep of 0.25 is 0.15625, so x = 8 * 0.15625 = 1.25.
    EXPECT_NEAR(m_live.GetProjectTransform(false)[3].x, 8.0f * 0.15625f, 1e-4f);
    EXPECT_TRUE(m_live.GetTransformReplay());
}

TEST_F(KeyFrameManagerTest, TheRegionOfInterestFollowsTheWorldState) {
    m_roi.SetIsRoiDrawn(true);
    // The region in the reset world state counts as none, so setting the time turns off the
    // drawing switched on by hand.
    m_manager->SetTime(100, false);
    EXPECT_FALSE(m_roi.GetIsRoiDrawn());
    m_roi.SetLocked(true);
    // The region is two vec3 values, the second 12 bytes after the first. Once it is set, the
    // region is drawn again, and the lock set by hand does not survive SetTime.
    m_live.Write(G::k_roi + 12, glm::vec3(1.0f));
    m_manager->SetTime(200, false);
    EXPECT_TRUE(m_roi.GetIsRoiDrawn());
    EXPECT_FALSE(m_roi.GetIsLocked());
    m_manager->DeleteAllKeyFrames();
    EXPECT_EQ(m_manager->GetTime(), 0);
    // Deleting the key frames sets the time to 0 but keeps the time before it as the last one.
    EXPECT_EQ(m_manager->GetLastTime(), 200);
}

TEST_F(KeyFrameManagerTest, IndicatorsDrawOneFrustumPerKeyFrameAndTheCurrentOne) {
    // Without key frames no indicator is drawn, not even one for the current view.
    m_manager->Update(0.016f);
    EXPECT_EQ(m_geometry.GetVertexCount(), 0);
    KeyFramesAt({0, 3000});
    m_manager->SetTime(1500, false);
    m_manager->Update(0.016f);
    // Per indicator: the near face (5 vertices) and four edges (2 each); two key frames and
    // the current view.
    EXPECT_EQ(m_geometry.GetVertexCount(), 3 * 13);
    // A NaN vertex is still counted, so the count alone would not reveal a broken view matrix.
    for (const GeometryVertex& v : m_geometry.GetVertices())
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    // The time changed since the last indicators: the state was applied.
    EXPECT_TRUE(m_live.GetTransformReplay());

    // Cleared first, otherwise the 39 vertices from before would hide whether the next update
    // draws anything.
    m_geometry.Clear(false);
    m_project = nullptr;
    m_manager->Update(0.016f);
    EXPECT_EQ(m_geometry.GetVertexCount(), 0);
}

TEST_F(KeyFrameManagerTest, ReleasingThePivotSetsTheAxisAndAddsAKeyFrame) {
    m_manager->SetShowRotationHandle(true);
    const std::shared_ptr<InteractiveSphere>& pivot = m_manager->GetPivotSphere();
    EXPECT_TRUE(pivot->m_enabled);
    m_manager->SetTime(1234, false);
    m_manager->SetPlayKeyFrameSequence(false);  // paused at 1200

    // The grab is faked through the flag. An update must run while it is set, since the release is
    // recognised by the change from held to not held.
    pivot->m_grabbed = true;
    // Held along world +x, at a point beside the project.
    pivot->SetModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 2.0f, 1.0f)) *
                          glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)));
    m_manager->Update(0.016f);
    const GeometryRenderer& front = *m_placed.GetGrFront();
    EXPECT_EQ(front.GetPointIndices().size(), 2u);
    EXPECT_FALSE(front.GetLineIndices().empty());
    EXPECT_FALSE(front.GetCylinderIndices().empty());
    // While the handle is held the axis is only drawn; the key frame waits for the release.
    EXPECT_TRUE(Track().GetKeyFrameTimes().empty());

    pivot->m_grabbed = false;
    m_manager->Update(0.016f);
    EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int, int>{{1200, 0}}));
    const glm::vec3 point = m_live.Read<glm::vec3>(G::k_rotationPoint);
    const glm::vec3 direction = m_live.Read<glm::vec3>(G::k_rotationDirection);
    // The point is stored in the project's local coordinates, so converting it back must give the
    // world position where the handle was let go.
    EXPECT_NEAR(glm::distance(m_placed.GetTransformation()->LocalToWorld(point), glm::vec3(0.5f, 2.0f, 1.0f)), 0.0f,
                1e-4f);
    EXPECT_NEAR(glm::length(direction), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(m_manager->GetRotationDirection(), direction), 0.0f, 1e-4f);

    // Then the handle follows the world state, even along -z.
    m_live.Write(G::k_rotationDirection, glm::vec3(0, 0, -1));
    m_manager->Update(0.016f);
    // The third column of the rotation is where +z ends up, which is the handle's axis.
    const glm::vec3 axis(pivot->m_rotation[2]);
    EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z));
    EXPECT_NEAR(glm::length(axis), 1.0f, 1e-4f);
}

TEST_F(KeyFrameManagerTest, AVolumeProjectWithoutFramesLoadsNone) {
    VoxelProject empty(nullptr, false);
    m_project = &empty;
    m_manager->SetTime(5000, true);
    m_manager->SetPlayKeyFrameSequence(true);
    m_manager->Update(1.0f);
    // No frame was ever loaded.
    EXPECT_EQ(empty.GetCurrentFrameId(), -1);
    // The local project dies at the end of this test, before the manager does, so the services
    // must stop handing it out.
    m_project = &m_placed;
}

}  // namespace

// Label handles, hovering, moving and deleting single measurements, and the lists taken from
// the shared world state.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/measuringtoolmanager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "measuringtestsupport.h"

namespace {

using QvTest::Floats;
using QvTest::Hex;

// The manager is declared last and so destroyed first, while the host it points to and the
// database still exist.
class MeasuringLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        // Written before the manager gets the database. With a voxel size of 2, stored positions
        // are half the values the tests pass in.
        ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2, 2, 2)));
        m_manager.InjectHost(&m_host);
        m_manager.InjectDB(m_store.Db());
    }
    // Three labelled measurements along x at heights 0, 1 and 2.
    void AddThree() {
        // Each label position follows its measurement at once, because it carries no index and
        // belongs to the measurement added last.
        for (int i = 0; i < 3; ++i) {
            m_manager.AddLengthMeasurement({{0, float(i), 0}, {4, float(i), 0}}, {0, 4});
            m_manager.AddLabelPosition({2, float(i), 0});
        }
    }
    // Hex text keeps the comparison exact to the byte and still readable when a check fails.
    std::string Stored(const std::string& name) { return Hex(m_store.Stored(name)); }

    QvTest::MeasuringDatabase m_store;
    QvTest::RecordingMeasuringHost m_host;
    MeasuringToolManager m_manager;
};

TEST_F(MeasuringLabelsTest, OneHandlePerMeasurementAndNoneDuringASession) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {4, 0, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 0, 0});
    // A second position for the same measurement must not create a second handle.
    m_manager.AddLabelPosition({2, 0, 0});
    ASSERT_EQ(m_host.scene.size(), 1u);
    // 0.012 room units toward -z (identity placement), stored in voxel units.
    EXPECT_EQ(m_host.scene[0]->world, glm::vec3(2, 0, -0.012f));
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(1, 0, -0.006f)));
    // During a session the measurement is still added, but the number of handles stays at one.
    m_host.sessionActive = true;
    m_manager.AddLengthMeasurement({{0, 1, 0}, {4, 1, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 1, 0});
    EXPECT_EQ(m_host.scene.size(), 1u);
}

TEST_F(MeasuringLabelsTest, StoredPositionsAndTheirDefaultOnLoad) {
    AddThree();
    // Replaces the second label's record before the reload, so one load meets both stored and
    // defaulted positions.
    ASSERT_TRUE(m_store.Put("measurementsLabelPos::2", Floats(0, 0, 0)));
    m_host.model = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    // A second manager with its own host reads the same database, so what it shows can only come
    // from the stored records.
    MeasuringToolManager reloaded;
    QvTest::RecordingMeasuringHost host;
    host.model = m_host.model;
    reloaded.InjectHost(&host);
    reloaded.InjectDB(m_store.Db());
    ASSERT_EQ(host.scene.size(), 3u);
    // The handle's second vector is in measurement space and world is that vector after the model
    // matrix: the stored (1, 0, -0.006) times voxel size 2 gives (2, 0, -0.012), and scale 0.5
    // gives (1, 0, -0.006) in the room.
    EXPECT_EQ(host.scene[0]->second, glm::vec3(2, 0, -0.012f));
    EXPECT_EQ(host.scene[0]->world, glm::vec3(1, 0, -0.006f));
    // (0, 0, 0) means no choice: beside the last anchor, 0.012 room units toward -z.
    EXPECT_EQ(host.scene[1]->second, glm::vec3(4, 1, -0.024f));
}

TEST_F(MeasuringLabelsTest, ReleaseStoresUnderTheGuard) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {4, 0, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 0, 0});
    QvTest::RecordingLabel& label = *m_host.scene[0];
    label.second = glm::vec3(6, 4, 2);
    // Called by hand in place of the host letting go of the handle. The new position (6, 4, 2) is
    // stored divided by the voxel size, as (3, 2, 1).
    label.onRelease(label);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(3, 2, 1)));
    // In demo mode a release leaves the stored record as it was, although the handle itself has
    // moved.
    m_host.demoMode = true;
    label.second = glm::vec3(8, 8, 8);
    label.onRelease(label);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(3, 2, 1)));
}

TEST_F(MeasuringLabelsTest, DeletingTheFirstOfThreeRelabelsAndRewrites) {
    AddThree();
    // Copied before the deletion, which removes a handle and shifts the others down the list.
    const glm::vec3 secondLabel = m_host.scene[1]->second, thirdLabel = m_host.scene[2]->second;
    // The pointer is 0.004 from the first anchor of measurement 0. The flag given here has to be
    // given again to the delete and clear calls, so that they act on this hover.
    const auto& hovered = m_manager.GetHoveredMeasurement({0.004f, 0, 0}, true);
    ASSERT_EQ(hovered.kind, 1);
    EXPECT_EQ(hovered.measurement, 0);
    m_manager.DeleteHoveredMeasurement(true);
    m_manager.ClearHoveredMeasurement(true);
    ASSERT_EQ(m_host.scene.size(), 2u);
    // Handle indices and record names count from 1, while the hovered measurement counts from 0.
    EXPECT_EQ(m_host.scene[0]->index, 1);
    EXPECT_EQ(m_host.scene[1]->index, 2);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(secondLabel.x / 2, secondLabel.y / 2, secondLabel.z / 2)));
    EXPECT_EQ(Stored("measurementsLabelPos::2"), Hex(Floats(thirdLabel.x / 2, thirdLabel.y / 2, thirdLabel.z / 2)));
    EXPECT_FALSE(m_store.Has("measurementsLabelPos::3"));
    // The former second measurement has moved into slot 1. Its end anchor (4, 1, 0) is stored as
    // (2, 0.5, 0), while the two lengths of 4 are not divided.
    EXPECT_EQ(Stored("distanceMeasurements::1::2"), Hex(Floats(2, 0.5f, 0, 4, 4)));
    EXPECT_FALSE(m_store.Has("distanceMeasurements::3::1"));
    // The only measurement left with a label, deleted: its handle and record go.
    m_manager.GetHoveredMeasurement({4, 2, 0}, false);
    m_manager.DeleteHoveredMeasurement(false);
    m_manager.GetHoveredMeasurement({4, 1, 0}, false);
    m_manager.DeleteHoveredMeasurement(false);
    EXPECT_TRUE(m_host.scene.empty());
    EXPECT_FALSE(m_store.Has("measurementsLabelPos::1"));
}

// A point is hit only when it is nearer than 0.01, the nearest one wins, and on a tie the length
// anchor comes before the angle point.
TEST_F(MeasuringLabelsTest, HoverFindsTheNearestEarliestPoint) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    // The second argument is the vertex. A hit reports it as point 1 and the first argument as
    // point 2; 0 means no angle point.
    m_manager.AddAngleMeasurement({0.006f, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0});
    struct Case {
        glm::vec3 pointer;
        int kind, measurement, anchor, point;
    };
    const Case cases[] = {
        {{0, 0, 0.01f}, 0, -1, -1, 0},     // exactly 0.01 away: nothing
        {{0.003f, 0, 0}, 1, 0, 0, 0},      // equal distance to an anchor and an angle point
        {{0.5f, 0.5f, 0.002f}, 2, 0, -1, 1},
        {{0.0055f, 0, 0}, 2, 0, -1, 2},
    };
    for (const Case& c : cases) {
        const auto& r = m_manager.GetHoveredMeasurement(c.pointer, false);
        EXPECT_EQ(r.kind, c.kind) << c.pointer.x << "," << c.pointer.z;
        EXPECT_EQ(r.measurement, c.measurement);
        EXPECT_EQ(r.anchor, c.anchor);
        EXPECT_EQ(r.pointIndex, c.point);
    }
    // Moving the hovered angle point recomputes the angle; an anchor, the running lengths.
    m_manager.GetHoveredMeasurement({0.0055f, 0, 0}, false);
    m_manager.MoveHoveredPoint(false, {1, 1, 0});
    // The first point is now (1, 1, 0). From the vertex (0.5, 0.5, 0) the arms are (0.5, 0.5) and
    // (-0.5, 0.5), whose dot product is 0, hence 90 degrees.
    EXPECT_NEAR(m_manager.GetAngleMeasurements()[0].angle, 90.0f, 1e-4f);
    m_manager.GetHoveredMeasurement({1, 0, 0.005f}, true);
    m_manager.MoveHoveredPoint(true, {3, 0, 0});
    // The end anchor moved from x 1 to x 3 while the start stayed at 0, so the length passed in at
    // creation no longer holds.
    EXPECT_EQ(m_manager.GetLengthMeasurements()[0][1].totalLength, 3.0f);
}

TEST_F(MeasuringLabelsTest, FollowingTheWorldStateReplacesListsAndDropsHandlesOnce) {
    AddThree();
    m_manager.GetHoveredMeasurement({4, 2, 0}, true);  // measurement 2, anchor 1
    m_host.applied = true;
    // The valid entry runs from the origin to (0, 3, 4), which is 5 long. Two entries go in and
    // one is kept.
    m_host.appliedLengths = {{{glm::vec3(0), 0, 0}, {glm::vec3(0, 3, 4), 5, 5}},
                             {{glm::vec3(NAN), 0, 0}, {glm::vec3(1), 1, 1}}};  // a peer's NaN is dropped
    m_host.appliedAngles = {{glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), 90.0f}};
    GeometryRenderer renderer(0);
    m_manager.Update(&renderer);
    ASSERT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
    EXPECT_EQ(m_manager.GetAngleMeasurements().size(), 1u);
    EXPECT_TRUE(m_host.scene.empty());
    EXPECT_TRUE(m_manager.GetLabels().empty());
    // The hover record now points past the list: nothing moves, nothing is deleted.
    m_manager.MoveHoveredPoint(true, {9, 9, 9});
    m_manager.DeleteHoveredMeasurement(true);
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
    // The project's own measurements and handles come back once the session ends.
    m_host.multiplayerState = 2;
    m_manager.Update(&renderer);
    m_host.applied = false;
    m_host.multiplayerState = 0;
    m_manager.Update(&renderer);
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), 3u);
    EXPECT_EQ(m_host.scene.size(), 3u);
    // The project never had an angle of its own, so the one taken from the session must be gone.
    EXPECT_EQ(m_manager.GetAngleMeasurements().size(), 0u);
}

}  // namespace

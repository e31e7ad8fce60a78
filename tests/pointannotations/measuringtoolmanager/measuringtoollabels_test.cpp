// Label handles, hovering, moving and deleting single measurements, and the lists taken from
// the shared world state.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "measuringtestsupport.h"

namespace {

using QvTest::Floats;
using QvTest::Hex;

// The project has voxel size 2 in each direction, so a stored position is half the project
// position, while lengths keep their project value.
class MeasuringLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2, 2, 2)));
        // InjectDB loads what is stored, and handles of loaded labels go into the host's scene, so
        // the host is in place first.
        m_manager.InjectHost(&m_host);
        m_manager.InjectDB(m_store.Db());
    }
    // Three labelled measurements along x at heights 0, 1 and 2.
    void AddThree() {
        // Each measurement is 4 long with its label at the middle, (2, i, 0). AddLabelPosition
        // names no measurement and goes to the one just added, so the two calls stay paired.
        for (int i = 0; i < 3; ++i) {
            m_manager.AddLengthMeasurement({{0, float(i), 0}, {4, float(i), 0}}, {0, 4});
            m_manager.AddLabelPosition({2, float(i), 0});
        }
    }
    std::string Stored(const std::string& name) { return Hex(m_store.Stored(name)); }

    // Members are destroyed in reverse order, so the manager, declared last, goes while the host
    // and the database still exist.
    QvTest::MeasuringDatabase m_store;
    QvTest::RecordingMeasuringHost m_host;
    MeasuringToolManager m_manager;
};

TEST_F(MeasuringLabelsTest, OneHandlePerMeasurementAndNoneDuringASession) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {4, 0, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 0, 0});
    m_manager.AddLabelPosition({2, 0, 0});
    ASSERT_EQ(m_host.scene.size(), 1u);
    // 0.012 room units toward -z (identity placement), stored in voxel units.
    EXPECT_EQ(m_host.scene[0]->world, glm::vec3(2, 0, -0.012f));
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(1, 0, -0.006f)));
    // With a session active the measurement is still added, but its label gets no handle.
    m_host.sessionActive = true;
    m_manager.AddLengthMeasurement({{0, 1, 0}, {4, 1, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 1, 0});
    EXPECT_EQ(m_host.scene.size(), 1u);
}

TEST_F(MeasuringLabelsTest, StoredPositionsAndTheirDefaultOnLoad) {
    AddThree();
    ASSERT_TRUE(m_store.Put("measurementsLabelPos::2", Floats(0, 0, 0)));
    // Changed only after AddThree, so the stored label positions were worked out under the
    // identity placement and the reload sees a project at half size.
    m_host.model = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    // The host outlives the manager, whose end removes its labels through it.
    QvTest::RecordingMeasuringHost host;
    MeasuringToolManager reloaded;
    // The placement has to be set before InjectDB, because the default position depends on it:
    // 0.012 room units at scale 0.5 are 0.024 project units, hence z = -0.024 for the second
    // label.
    host.model = m_host.model;
    reloaded.InjectHost(&host);
    reloaded.InjectDB(m_store.Db());
    ASSERT_EQ(host.scene.size(), 3u);
    // The handle's second is its position in project units and world the same place in the room:
    // (2, 0, -0.012) times 0.5 is (1, 0, -0.006).
    EXPECT_EQ(host.scene[0]->second, glm::vec3(2, 0, -0.012f));
    EXPECT_EQ(host.scene[0]->world, glm::vec3(1, 0, -0.006f));
    // (0, 0, 0) means no choice: beside the last anchor, 0.012 room units toward -z.
    EXPECT_EQ(host.scene[1]->second, glm::vec3(4, 1, -0.024f));
}

TEST_F(MeasuringLabelsTest, ReleaseStoresUnderTheGuard) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {4, 0, 0}}, {0, 4});
    m_manager.AddLabelPosition({2, 0, 0});
    QvTest::RecordingLabel& label = *m_host.scene[0];
    // Plays the drag, in project units. The release divides by the voxel size before storing: (6,
    // 4, 2) / 2 = (3, 2, 1).
    label.second = glm::vec3(6, 4, 2);
    label.onRelease(label);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(3, 2, 1)));
    // In demo mode a release stores nothing, so the record does not become (4, 4, 4).
    m_host.demoMode = true;
    label.second = glm::vec3(8, 8, 8);
    label.onRelease(label);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(3, 2, 1)));
}

TEST_F(MeasuringLabelsTest, DeletingTheFirstOfThreeRelabelsAndRewrites) {
    AddThree();
    // Copied by value, since the deletion changes which handle sits at which place in the scene
    // list.
    const glm::vec3 secondLabel = m_host.scene[1]->second, thirdLabel = m_host.scene[2]->second;
    // The pointer is 0.004 from the first anchor, within the reach of 0.01. The same flag goes to
    // the hover and to the delete that acts on its result.
    const auto& hovered = m_manager.GetHoveredMeasurement({0.004f, 0, 0}, true);
    ASSERT_EQ(hovered.kind, 1);
    EXPECT_EQ(hovered.measurement, 0);
    m_manager.DeleteHoveredMeasurement(true);
    m_manager.ClearHoveredMeasurement(true);
    ASSERT_EQ(m_host.scene.size(), 2u);
    // Handle and record numbers start at 1, list positions at 0. The old labels 2 and 3 close up
    // to 1 and 2.
    EXPECT_EQ(m_host.scene[0]->index, 1);
    EXPECT_EQ(m_host.scene[1]->index, 2);
    EXPECT_EQ(Stored("measurementsLabelPos::1"), Hex(Floats(secondLabel.x / 2, secondLabel.y / 2, secondLabel.z / 2)));
    EXPECT_EQ(Stored("measurementsLabelPos::2"), Hex(Floats(thirdLabel.x / 2, thirdLabel.y / 2, thirdLabel.z / 2)));
    EXPECT_FALSE(m_store.Has("measurementsLabelPos::3"));
    // This is the old measurement 2: its last anchor (4, 1, 0) is (2, 0.5, 0) in voxels, and its
    // length and total stay 4.
    EXPECT_EQ(Stored("distanceMeasurements::1::2"), Hex(Floats(2, 0.5f, 0, 4, 4)));
    EXPECT_FALSE(m_store.Has("distanceMeasurements::3::1"));
    // The only measurement left with a label, deleted: its handle and record go.
    m_manager.GetHoveredMeasurement({4, 2, 0}, false);
    // The later list entry goes first, so the measurement at height 1 is the only one left for the
    // next hover.
    m_manager.DeleteHoveredMeasurement(false);
    m_manager.GetHoveredMeasurement({4, 1, 0}, false);
    m_manager.DeleteHoveredMeasurement(false);
    EXPECT_TRUE(m_host.scene.empty());
    EXPECT_FALSE(m_store.Has("measurementsLabelPos::1"));
}

TEST_F(MeasuringLabelsTest, HoverFindsTheNearestEarliestPoint) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    // The arguments are first reference, vertex, second reference, but the hover numbers the
    // vertex 1 and the references 2 and 3. So (0.5, 0.5, 0) is point 1 and (0.006, 0, 0) is point
    // 2.
    m_manager.AddAngleMeasurement({0.006f, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0});
    struct Case {
        glm::vec3 pointer;
        int kind, measurement, anchor, point;
    };
    // At x = 0.003 the anchor at 0 and the angle point at 0.006 are equally far, and lengths come
    // before angles. At 0.0055 the angle point is 0.0005 away and the anchor 0.0055, so distance
    // decides.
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
    // The arms from the vertex (0.5, 0.5, 0) become (0.5, 0.5, 0) and (-0.5, 0.5, 0). Their dot
    // product is 0, hence 90 degrees.
    m_manager.MoveHoveredPoint(false, {1, 1, 0});
    EXPECT_NEAR(m_manager.GetAngleMeasurements()[0].angle, 90.0f, 1e-4f);
    m_manager.GetHoveredMeasurement({1, 0, 0.005f}, true);
    m_manager.MoveHoveredPoint(true, {3, 0, 0});
    // The segment from the origin now ends at (3, 0, 0). A list that kept the length given on
    // adding would still say 1.
    EXPECT_EQ(m_manager.GetLengthMeasurements()[0][1].totalLength, 3.0f);
}

// The hover as a walk over every stored point would answer it, in the world.
MeasuringToolManager::HoveredMeasurement WalkHover(const MeasuringToolManager& m, const glm::mat4& model,
                                                   const glm::vec3& pointer) {
    const auto world = [&](const glm::vec3& p) { return glm::vec3(model * glm::vec4(p, 1.0f)); };
    MeasuringToolManager::HoveredMeasurement found;
    // Starts at the reach itself and is compared with a strict less-than: a point exactly 0.01
    // away is no hit, and of two equally near points the first one walked stays.
    float best = 0.01f;
    for (size_t i = 0; i < m.GetLengthMeasurements().size(); ++i)
        for (size_t a = 0; a < m.GetLengthMeasurements()[i].size(); ++a)
            if (const float d = glm::distance(pointer, world(m.GetLengthMeasurements()[i][a].position)); d < best) {
                best = d;
                found = {1, int(i), int(a), 0};
            }
    for (size_t n = 0; n < m.GetAngleMeasurements().size(); ++n) {
        const auto& angle = m.GetAngleMeasurements()[n];
        // This order makes p + 1 the point number: 1 vertex, 2 ref1, 3 ref2. Anchors and misses
        // have 0.
        const glm::vec3 points[3] = {angle.position, angle.ref1, angle.ref2};
        for (int p = 0; p < 3; ++p)
            if (const float d = glm::distance(pointer, world(points[p])); d < best) {
                best = d;
                found = {2, int(n), -1, p + 1};
            }
    }
    return found;
}

// Many stored points under a turned, unevenly scaled project: the indexed hover finds what
// the walk finds, also after points moved, measurements went or came and the project grew.
TEST_F(MeasuringLabelsTest, HoverAmongManyPointsAnswersAsTheWalk) {
    // The fixed seed repeats the same points and queries on each run, so a reported query number
    // can be found again.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto point = [&] { return glm::vec3(unit(random), unit(random), unit(random)) * 10.0f; };
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 a = point();
        // Under the first placement the 0.2 step in x is 0.2 * 0.03 = 0.006 in the room, so the
        // first two anchors can both be within reach and the nearer one has to be picked.
        m_manager.AddLengthMeasurement({a, a + glm::vec3(0.2f, 0, 0), a + glm::vec3(0.2f, 0.3f, 0)}, {0, 0.2f, 0.3f});
    }
    for (int i = 0; i < 100; ++i) m_manager.AddAngleMeasurement(point(), point(), point());
    // Two points at the same place: the earlier (the length) wins a tie.
    m_manager.AddAngleMeasurement(m_manager.GetLengthMeasurements()[7][1].position, point(), point());
    const auto check = [&](const char* when) {
        for (int q = 0; q < 400; ++q) {
            glm::vec3 project = point();
            // Odd queries start at a stored second anchor. The offset is at most 0.006 in x and in
            // y, together about 0.0085, so they have a point within 0.01. Even queries start
            // anywhere in the cube and may well miss.
            if (q % 2) {
                const auto& lengths = m_manager.GetLengthMeasurements();
                project = lengths[size_t(random()) % lengths.size()][1].position;
            }
            // Within a few millimetres of a stored point half the time.
            const glm::vec3 pointer =
                glm::vec3(m_host.model * glm::vec4(project, 1.0f)) + glm::vec3(unit(random), unit(random), 0) * 0.006f;
            const auto expected = WalkHover(m_manager, m_host.model, pointer);
            const auto& found = m_manager.GetHoveredMeasurement(pointer, false);
            // A failed ASSERT leaves only the lambda, at the first wrong query; the test then goes
            // on with its next step.
            ASSERT_EQ(std::tie(found.kind, found.measurement, found.anchor, found.pointIndex),
                      std::tie(expected.kind, expected.measurement, expected.anchor, expected.pointIndex))
                << when << ", query " << q;
        }
    };
    // Points are scaled, then turned, then shifted. The scale is uneven, so the reach of 0.01 is
    // no sphere in project units: it extends about 0.33, 0.2 and 0.5 along the axes.
    m_host.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 1.2f, -0.4f)) *
                   glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3))) *
                   glm::scale(glm::mat4(1.0f), glm::vec3(0.03f, 0.05f, 0.02f));
    check("placed");
    const glm::vec3 tie = glm::vec3(m_host.model * glm::vec4(m_manager.GetLengthMeasurements()[7][1].position, 1.0f));
    EXPECT_EQ(m_manager.GetHoveredMeasurement(tie, false).kind, 1);
    // A dragged point is found where it went, not where it was.
    const glm::vec3 from = m_manager.GetLengthMeasurements()[3][0].position;
    m_manager.GetHoveredMeasurement(glm::vec3(m_host.model * glm::vec4(from, 1.0f)), true);
    // 3 project units are 3 * 0.03 = 0.09 in the room, so the old and the new place are far
    // outside each other's reach.
    m_manager.MoveHoveredPoint(true, from + glm::vec3(3, 0, 0));
    const auto& left = m_manager.GetHoveredMeasurement(glm::vec3(m_host.model * glm::vec4(from, 1.0f)), true);
    // This does not ask for a miss, since the second anchor of the same measurement is 0.006 away
    // and may answer.
    EXPECT_FALSE(left.kind == 1 && left.measurement == 3 && left.anchor == 0);
    const auto& moved = m_manager.GetHoveredMeasurement(glm::vec3(m_host.model * glm::vec4(from + glm::vec3(3, 0, 0), 1.0f)), true);
    EXPECT_TRUE(moved.kind == 1 && moved.measurement == 3 && moved.anchor == 0);
    check("moved");
    m_manager.GetHoveredMeasurement(glm::vec3(m_host.model * glm::vec4(m_manager.GetLengthMeasurements()[0][2].position, 1.0f)), true);
    // Measurement 0 goes, so each later length moves down one place and hovers have to report the
    // new numbers.
    m_manager.DeleteHoveredMeasurement(true);
    m_manager.RemoveLastAngle();
    m_manager.AddLengthMeasurement({point(), point()}, {0, 1});
    check("edited");
    // Only the placement changes, no measurement. The factors become 0.6, 1 and 0.4 while the
    // reach stays 0.01 in the room, so anything worked out for the old scale no longer fits.
    m_host.model = glm::scale(m_host.model, glm::vec3(20.0f));
    check("grown");
}

TEST_F(MeasuringLabelsTest, FollowingTheWorldStateReplacesListsAndDropsHandlesOnce) {
    AddThree();
    m_manager.GetHoveredMeasurement({4, 2, 0}, true);  // measurement 2, anchor 1
    m_host.applied = true;
    // An anchor is position, segment length and running total: from the origin to (0, 3, 4) is 5.
    // One bad anchor drops its whole measurement, which leaves one.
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
    // This call lets the manager see state 2 while the session's lists still apply. The next one
    // sees 0, and that step between two updates marks the session's end.
    m_manager.Update(&renderer);
    m_host.applied = false;
    m_host.multiplayerState = 0;
    m_manager.Update(&renderer);
    EXPECT_EQ(m_manager.GetLengthMeasurements().size(), 3u);
    EXPECT_EQ(m_host.scene.size(), 3u);
    // The session's angle is gone, as the project itself had none.
    EXPECT_EQ(m_manager.GetAngleMeasurements().size(), 0u);
}

}  // namespace

// The mesh review tool's strokes: markers placed only beyond the spacing (0.025 scene units over
// the project's scale) from the stroke's last one, the direction a marker keeps, undo that takes
// the last stroke only, the eraser's reach of 0.02 scene units, and the controller display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "toolchain/components/meshreviewtool/meshreviewstroke.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolscene.h"

namespace {

using MeshPtr = std::shared_ptr<SurfaceMesh>;

// One open project's set with a mesh under review.
struct Reviewed : EmptyMeshSession {
    Reviewed() {
        // Reviewed is its own session: the manager and the set are both given this object's
        // address, so a Reviewed has to stay where it was built for as long as either is in use.
        manager.SetSession(this);
        set->AddMesh(mesh);
        set->SetReviewMode(true);
    }
    bool HasOpenedProject() override { return true; }
    std::shared_ptr<MeshSet> GetMeshSet() override { return set; }
    MeshManager* GetMeshManager() override { return &manager; }

    MeshManager manager;
    // Members are built in declaration order, so the manager exists when the set receives the
    // session, while mesh and points do not yet. Moving this line above the manager would hand the
    // set a session whose manager is not built.
    std::shared_ptr<MeshSet> set = std::make_shared<MeshSet>(false, this);
    MeshPtr mesh = std::make_shared<SurfaceMesh>("cell");
    MeshReviewPointManager points;
};

class MeshReviewStrokeTest : public ::testing::Test {
protected:
    // A held stroke through `path` (mesh-set coordinates) from a press at `reference`.
    int Stroke(const glm::vec3& reference, const std::vector<glm::vec3>& path, float scale, int colour = 2,
               bool needsHit = false) {
        // Begin moves the reference for the spacing to the press, so strokes of earlier cases have
        // no say in where this one may place its first marker.
        m_stroke.Begin(reference);
        int placed = 0;
        // Each path point stands for one frame of the held trigger. The direction is deliberately
        // not of unit length, and Place adds 1 to the sum only when it stored a marker.
        for (const glm::vec3& p : path) placed += m_stroke.Place(m_review.points, m_review.mesh, p, glm::vec3(0, 0, -2), colour, scale, needsHit);
        // The identity matrix makes set and scene coordinates the same, so path.back() serves as
        // both positions. A path must therefore hold at least one point. End also closes the undo
        // group and, with the eraser colour, erases.
        m_stroke.End(m_review.points, *m_review.set, m_review.mesh, glm::mat4(1.0f), path.back(), path.back(), colour, true);
        return placed;
    }
    size_t Markers() const { return m_review.points.GetPoints(m_review.mesh).size(); }

    // The fixture is made anew for each test, but the strokes within one test pile up in the same
    // point manager.
    Reviewed m_review;
    MeshReviewStroke m_stroke;
};

TEST_F(MeshReviewStrokeTest, MarkersKeepTheSpacingOverTheProjectScale) {
    const glm::vec3 o(0.0f);
    const glm::vec3 x(1.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float scale;
        std::vector<glm::vec3> path;
        int placed;
    };
    // Worked through for the fourth case: 0.026 is beyond 0.025 from the press and is placed, 0.04
    // is only 0.014 further on and is not, 0.053 is 0.027 from the last marker and is placed. At
    // scale 2 the spacing is 0.0125, at 0.5 it is 0.05. A zero scale gives an infinite spacing and
    // NaN gives NaN, and no distance compares greater than either.
    const Case cases[] = {
        {"held still after the first marker", 1.0f, {0.03f * x, 0.03f * x, 0.03f * x, 0.03f * x}, 1},
        {"closer than 0.025 to the press", 1.0f, {0.02f * x, 0.024f * x}, 0},
        {"each step just beyond the spacing", 1.0f, {0.026f * x, 0.052f * x, 0.078f * x}, 3},
        {"steps below the spacing add up from the last marker", 1.0f, {0.026f * x, 0.04f * x, 0.053f * x}, 2},
        {"a project shown at twice its size halves the spacing", 2.0f, {0.013f * x, 0.026f * x}, 2},
        {"a project shown at half its size doubles it", 0.5f, {0.03f * x, 0.049f * x, 0.051f * x}, 1},
        {"a scale that is no number places nothing", std::numeric_limits<float>::quiet_NaN(), {0.5f * x}, 0},
        {"nor does a zero scale", 0.0f, {0.5f * x}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Markers of the earlier cases are still stored, so only the growth is compared.
        const size_t before = Markers();
        EXPECT_EQ(Stroke(o, c.path, c.scale), c.placed);
        EXPECT_EQ(Markers() - before, size_t(c.placed));
    }
}

TEST_F(MeshReviewStrokeTest, TheEraserAndAMissingLaserHitPlaceNothing) {
    EXPECT_EQ(Stroke(glm::vec3(0.0f), {glm::vec3(0.5f, 0, 0)}, 1.0f, MeshReviewStroke::k_eraser), 0);
    // In laser mode the zero point means the laser met no mesh.
    EXPECT_EQ(Stroke(glm::vec3(1.0f), {glm::vec3(0.0f)}, 1.0f, 1, true), 0);
    EXPECT_EQ(Stroke(glm::vec3(1.0f), {glm::vec3(0.0f)}, 1.0f, 1, false), 1) << "at the tip the origin is a place";
    EXPECT_EQ(m_review.points.GetGradeCount(1), 2) << "each marker counts once for its grade";
}

TEST_F(MeshReviewStrokeTest, TheStoredRecordHoldsAUnitDirectionOrNoneNeverNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec3 direction;
        bool stored;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {glm::vec3(0.0f), false, glm::vec3(0.0f)},  // at the tip there is no laser
        {glm::vec3(0.0f, 0.0f, -2.0f), true, glm::vec3(0.0f, 0.0f, -1.0f)},
        {glm::vec3(nan, 0.0f, 1.0f), false, glm::vec3(0.0f)},
        {glm::vec3(3.0f, 4.0f, 0.0f), true, glm::vec3(0.6f, 0.8f, 0.0f)},
    };
    m_stroke.Begin(glm::vec3(0.0f));
    // x grows by 0.1 with each case, well past the spacing at scale 1, so no marker is refused for
    // being too near the one before.
    float x = 0.0f;
    for (const Case& c : cases)
        EXPECT_TRUE(m_stroke.Place(m_review.points, m_review.mesh, glm::vec3(x += 0.1f, 0, 0), c.direction, 0, 1.0f, false));
    const Json::Value markers = m_review.points.ToJson()["meshReview"][0]["pointMarkers"];
    // The loop below pairs record i with case i, so a wrong count has to stop the test before
    // cases is read past its end.
    ASSERT_EQ(markers.size(), 4u);
    for (Json::ArrayIndex i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Without a usable direction the keys are left out altogether, rather than written as
        // zeros.
        EXPECT_EQ(markers[i].isMember("direction_x"), c.stored) << markers[i].toStyledString();
        for (const char* member : {"direction_x", "direction_y", "direction_z", "x", "y", "z"}) {
            if (markers[i].isMember(member)) {
                EXPECT_TRUE(std::isfinite(markers[i][member].asDouble())) << member;
            }
        }
        // The marker in memory must agree with the record: (3, 4, 0) has length 5 and is kept as
        // (0.6, 0.8, 0), while a NaN component turns the whole direction to zero. A NaN left in it
        // would fail the comparison as well.
        const glm::vec3 kept = m_review.points.GetPoints(m_review.mesh)[i].direction;
        EXPECT_NEAR(glm::distance(kept, c.expected), 0.0f, 1e-6f);
    }
}

TEST_F(MeshReviewStrokeTest, UndoTakesTheLastStrokeOnly) {
    const glm::vec3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    // One stroke runs along x and the other along y, so the positions left over tell which of them
    // was undone.
    ASSERT_EQ(Stroke(glm::vec3(0.0f), {0.1f * x, 0.2f * x}, 1.0f), 2);
    ASSERT_EQ(Stroke(glm::vec3(0.0f), {0.1f * y, 0.2f * y, 0.3f * y}, 1.0f), 3);
    m_review.points.UndoLastGroup(m_review.mesh, m_review.set.get());
    const std::vector<MeshReviewPointManager::PointMarker> left = m_review.points.GetPoints(m_review.mesh);
    ASSERT_EQ(left.size(), 2u);
    // Exact comparison holds because the same float products went into Place and are stored
    // unchanged.
    EXPECT_EQ(left[0].position, 0.1f * x);
    EXPECT_EQ(left[1].position, 0.2f * x);
    m_review.points.UndoLastGroup(m_review.mesh, m_review.set.get());
    EXPECT_EQ(Markers(), 0u) << "the first stroke is the next undo step";
}

TEST_F(MeshReviewStrokeTest, TheEraserTakesTheNearestMarkerWithinReachInTheScene) {
    // The set is shown at twice its size: reach is measured in the scene.
    const glm::mat4 world = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    struct Case {
        const char* what;
        int colour;
        glm::vec3 scene;  // where the hand lets go
        bool erased;
    };
    const Case cases[] = {
        {"0.019 from the marker", MeshReviewStroke::k_eraser, glm::vec3(0.2f + 0.019f, 0.0f, 0.0f), true},
        {"0.021 from the marker", MeshReviewStroke::k_eraser, glm::vec3(0.2f, 0.021f, 0.0f), false},
        {"a colour that is not the eraser", 3, glm::vec3(0.2f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh review for each case, since a successful erase changes the markers.
        Reviewed review;
        review.points.AddPoint(glm::vec3(0.1f, 0.0f, 0.0f), 3, review.mesh);  // at 0.2 in the scene
        review.points.AddPoint(glm::vec3(0.5f, 0.0f, 0.0f), 3, review.mesh);
        MeshReviewStroke stroke;
        stroke.Begin(glm::vec3(0.0f));
        // The hand's place is taken back into the set: 0.219 in the scene is 0.1095 there. The
        // second case lies 0.021 off in the scene but only 0.0105 in the set, so a reach measured
        // in set coordinates would wrongly erase it.
        const glm::vec3 p = glm::vec3(glm::inverse(world) * glm::vec4(c.scene, 1.0f));
        // No Place came before, so End alone does the erasing, and its result tells whether a
        // marker went.
        EXPECT_EQ(stroke.End(review.points, *review.set, review.mesh, world, p, c.scene, c.colour, true), c.erased);
        const auto left = review.points.GetPoints(review.mesh);
        EXPECT_EQ(left.size(), c.erased ? 1u : 2u);
        EXPECT_EQ(left.back().position, glm::vec3(0.5f, 0.0f, 0.0f)) << "the far marker stays";
    }
}

TEST(MeshReviewToolScene, DisplayShowsTheActionAndTheColourOrTheEraser) {
    struct Case {
        int32_t index;
        const char* second;
    };
    const Case cases[] = {
        {0, "Color: <c#a0a010ff>Red</c>"},
        {6, "Color: <c#a0a010ff>Violet</c>"},
        {7, "<c#aa2222ff>ERASER MODE</c>"},
        {9, "Color: <c#a0a010ff>Orange</c>"},  // read modulo 8
    };
    for (const Case& c : cases) {
        // The scene has no tool behind it: the two lines depend on the colour index alone.
        MeshReviewToolScene scene(nullptr);
        scene.SetColorIndex(c.index);
        const std::array<std::string, 2> lines = scene.DisplayLines();
        EXPECT_EQ(lines[0], "Action: <c#a0a010ff>Count</c>");
        EXPECT_EQ(lines[1], c.second) << c.index;
    }
}

}  // namespace

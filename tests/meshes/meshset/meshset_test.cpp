// The mesh set as a group: picking through cut planes, the draw order, discarding the last
// creation, pending names, bounds, clipping to the region of interest and review tags.
#include <cfloat>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshtestsupport.h"
#include "regions/roimanager/roimanager.h"

namespace {

using QvTest::Tetrahedron;

// Adds an opacity to the shared helper, whose shape fills the box from offset to offset + 1. Calls
// without an opacity go to the helper itself.
std::shared_ptr<SurfaceMesh> Tetrahedron(const std::string& name, const glm::vec3& offset, float opacity) {
    auto mesh = QvTest::Tetrahedron(name, offset);
    mesh->SetOpacity(opacity);
    return mesh;
}



struct Session : EmptyMeshSession {
    // Both pointers stay null until a test sets them, and the session does not own what they point
    // to. The tests declare the manager or region first and the set last, so the set is destroyed
    // before them.
    MeshManager* manager = nullptr;
    ROIManager* roi = nullptr;
    MeshManager* GetMeshManager() override { return manager; }
    ROIManager* GetROIManager() override { return roi; }
    bool HasOpenedProject() override { return true; }
};

TEST(MeshSet, PickFindsTheNearestVisibleMeshTheCutPlanesKeep) {
    MeshSet set;
    // An empty set reports a miss as the largest float, so any real hit compares as nearer.
    EXPECT_EQ(set.PickMesh(glm::vec3(0.2f, 0.2f, -5.0f), glm::vec3(0, 0, 1)).distance, FLT_MAX);
    auto near = Tetrahedron("near", glm::vec3(0, 0, 0)), far = Tetrahedron("far", glm::vec3(0, 0, 3));
    auto twin = Tetrahedron("twin", glm::vec3(0, 0, 0));
    set.AddMesh(near);
    set.AddMesh(twin);
    set.AddMesh(far);
    // The ray runs along +z from z = -5. It meets the near pair at z = 0 after 5 units and the far
    // mesh at z = 3 after 8.
    const glm::vec3 origin(0.2f, 0.2f, -5.0f), down(0.0f, 0.0f, 1.0f);
    MeshPickResult hit = set.PickMesh(origin, down);
    EXPECT_EQ(hit.mesh, near) << "of two at the same distance the earlier wins";
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    // The two front meshes are taken out in different ways, one by zero opacity and one by its
    // visibility flag, so both conditions are tested.
    near->SetOpacity(0.0f);
    twin->SetVisible(false);
    EXPECT_EQ(set.PickMesh(origin, down).mesh, far) << "transparent and hidden meshes are not picked";
    near->SetOpacity(1.0f);
    twin->SetVisible(true);
    // A plane keeping z >= 1 removes both hits at z = 0; the far mesh is hit at z = 3.
    set.SetCutPlane(glm::vec4(0.0f, 0.0f, 1.0f, -1.0f), 0);
    set.SetCutPlaneCount(1);
    hit = set.PickMesh(origin, down);
    EXPECT_EQ(hit.mesh, far);
    EXPECT_FLOAT_EQ(hit.distance, 8.0f);
}

TEST(MeshSet, DrawOrderIsOpaqueFarToNearThenTranslucentAndKeepsNewMeshesLast) {
    MeshSet set;
    // The meshes go in with the kinds mixed and the near ones first, so the expected order cannot
    // come from the order of adding.
    set.AddMesh(Tetrahedron("glass_near", glm::vec3(0, 0, 1), 0.5f));
    set.AddMesh(Tetrahedron("opaque_near", glm::vec3(0, 0, 2)));
    set.AddMesh(Tetrahedron("glass_far", glm::vec3(0, 0, 8), 0.5f));
    set.AddMesh(Tetrahedron("opaque_far", glm::vec3(0, 0, 9)));
    for (const char* name : {"new_c", "new_a", "new_b"}) {
        // These are opaque and farther from the camera than the rest, so distance alone would put
        // them first. Their names are not in alphabetical order either, which shows that they keep
        // the order in which they were made.
        auto mesh = Tetrahedron(name, glm::vec3(0, 0, 20));
        mesh->SetNew(true);
        set.AddMesh(mesh);
        set.OnMeshLoaded(name, true);
    }
    // The sorting happens in Update, even without a renderer. Seen from z = -10 the translucent
    // meshes also run from far to near.
    set.Update(nullptr, glm::vec3(0.0f, 0.0f, -10.0f), 0.016f);
    EXPECT_EQ(set.GetMeshNames(), (std::vector<std::string>{"opaque_far", "opaque_near", "glass_far", "glass_near",
                                                            "new_c", "new_a", "new_b"}));
    set.DiscardNewMeshes();
    EXPECT_EQ(set.GetMeshNames(), (std::vector<std::string>{"opaque_far", "opaque_near", "glass_far", "glass_near"}));
    EXPECT_EQ(set.GetNewMeshCount(), 0u);
    EXPECT_FALSE(set.FindMesh("new_a"));
}

TEST(MeshSet, PendingNamesBoundsAndRemoval) {
    MeshSet set;
    // The names may be full database keys. The part up to the last separator is dropped, so the
    // first becomes "liver", while a name without a separator stays whole.
    set.SetPendingMeshes({{"default::meshBoundingBoxes::liver", aabbf{glm::vec3(1), glm::vec3(2)}}, {"plain", aabbf{}}});
    EXPECT_EQ(set.GetPendingMeshNames(), (std::vector<std::string>{"liver", "plain"}));
    // Names still waiting to load count as meshes.
    EXPECT_TRUE(set.HasMeshes());
    // Reporting a name as loaded takes it off the pending list even though no mesh was added under
    // it.
    set.OnMeshLoaded("liver", false);
    set.OnMeshLoaded("plain", false);
    EXPECT_FALSE(set.HasMeshes());
    const aabbf empty = set.GetMeshBounds();
    // With nothing to enclose the box is zero, not an inverted one that would spoil later sums.
    EXPECT_EQ(empty.min, glm::vec3(0.0f));
    EXPECT_EQ(empty.max, glm::vec3(0.0f));
    set.AddMesh(Tetrahedron("a", glm::vec3(4.0f)));
    const aabbf bounds = set.GetMeshBounds();
    EXPECT_EQ(bounds.min, glm::vec3(0.0f)) << "the origin is always inside";
    EXPECT_GT(bounds.max.x, 4.5f);
    // An empty or unknown name is ignored and leaves the set as it was.
    set.RemoveMesh("");
    set.RemoveMesh("missing");
    EXPECT_EQ(set.GetMeshes().size(), 1u);
    set.RemoveMesh("a");
    EXPECT_TRUE(set.GetMeshes().empty());
}

TEST(MeshSet, ClipToRoiHidesMeshesOutsideTheShownBox) {
    ROIManager roi;
    Session session;
    session.roi = &roi;
    MeshSet set(false, &session);
    set.AddMesh(Tetrahedron("inside", glm::vec3(1.0f)));
    set.AddMesh(Tetrahedron("outside", glm::vec3(10.0f)));
    // The box in project space, shown.
    roi.SetRoiBB(glm::vec3(0.5f), glm::vec3(3.0f), true);
    set.ClipToROI();
    EXPECT_TRUE(set.FindMesh("inside")->IsVisible());
    EXPECT_FALSE(set.FindMesh("outside")->IsVisible());
    roi.SetShowRoi(false);
    // Hiding the region is followed by another call to ClipToROI, which also turns meshes visible
    // again that it hid before.
    set.ClipToROI();
    EXPECT_TRUE(set.FindMesh("outside")->IsVisible()) << "without a shown box every mesh shows";
}

TEST(MeshSet, ReviewWalksUnreviewedTagsAndPicksOnlyTheirMeshes) {
    MeshManager manager;
    Session session;
    session.manager = &manager;
    MeshSet set(false, &session);
    auto tagged = Tetrahedron("tagged", glm::vec3(0.0f)), other = Tetrahedron("other", glm::vec3(0.0f));
    // The untagged mesh is added first and lies in the same place. Between equal distances the
    // earlier mesh wins, so without the review filter it would be the one picked.
    set.AddMesh(other);
    set.AddMesh(tagged);
    auto tag = std::make_shared<MeshTag>(MeshTag{"cells", 0, 0.0f});
    // The mesh, the set and the test share one tag object, which is why the time and state changed
    // through the set can be read from tag below.
    tagged->SetTags({tag});
    set.SetReviewTag(tag);
    set.SetReviewMode(true);
    // Only the tagged mesh is pickable in review; it lies behind the untagged one's twin.
    EXPECT_EQ(set.PickMesh(glm::vec3(0.2f, 0.2f, -5.0f), glm::vec3(0, 0, 1)).mesh, tagged);
    set.Update(nullptr, glm::vec3(0.0f), 0.5f);
    // The frame time passed to Update is added to the tag under review.
    EXPECT_FLOAT_EQ(tag->reviewTime, 0.5f);
    set.SetReviewTagState(1);
    EXPECT_EQ(tag->reviewState, 1);
    EXPECT_FALSE(set.NextReviewTag()) << "the manager knows no unreviewed tag";
    EXPECT_NE(MeshSet::ReviewColor("liver"), MeshSet::ReviewColor("heart"));
}

}  // namespace

namespace {

// Grading walks the unreviewed meshes by byte-wise name: review starts at the last, each grade or
// skip goes to the first other unreviewed one, and the last unreviewed one stays under review.
TEST(MeshSet, ReviewOrderIsByteWiseByNameAndGradesStay) {
    MeshManager manager;
    Session session;
    session.manager = &manager;
    MeshSet set(false, &session);
    // "B" < "a" < "b" < "é" (0xC3 0xA9) byte-wise; "b" was graded before.
    for (const char* name : {"b", "\xC3\xA9", "a", "B"}) set.AddMesh(Tetrahedron(name));
    // Graded before review mode starts, so the walk never stops at this mesh.
    set.FindMesh("b")->SetReviewGrade(SurfaceMesh::Bad);
    set.SetReviewMode(true);
    ASSERT_TRUE(set.GetReviewMesh());
    EXPECT_EQ(set.GetReviewMesh()->GetName(), "\xC3\xA9");
    struct Step {
        int grade;  // -1 skips
        const char* graded;
        int expected;
        const char* next;
    };
    const Step steps[] = {
        {SurfaceMesh::Good, "\xC3\xA9", SurfaceMesh::Good, "B"},
        {-1, "B", SurfaceMesh::Unreviewed, "a"},  // a skipped mesh stays unreviewed
        {SurfaceMesh::Bad, "a", SurfaceMesh::Bad, "B"},
        {SurfaceMesh::Good, "B", SurfaceMesh::Good, "B"},  // none left: it stays
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.graded);
        ASSERT_EQ(set.GetReviewMesh()->GetName(), step.graded);
        // The grade goes to the mesh now under review, so it has to be set before moving on.
        if (step.grade >= 0) set.SetReviewGrade(step.grade);
        const bool moved = set.NextReviewMesh();
        EXPECT_EQ(set.FindMesh(step.graded)->GetReviewGrade(), step.expected);
        EXPECT_EQ(set.GetReviewMesh()->GetName(), step.next);
        // Only the last step expects no move: by then the other three meshes have grades, and the
        // result is false.
        EXPECT_EQ(moved, std::string(step.next) != step.graded);
    }
    EXPECT_EQ(set.FindMesh("b")->GetReviewGrade(), SurfaceMesh::Bad) << "an earlier grade is kept";
}

TEST(MeshSet, BoundingBoxesAreTheRegisteredOnesElseTheMeshesOwn) {
    MeshSet set;
    set.AddPendingMesh("loading", aabbf{glm::vec3(-1.0f), glm::vec3(2.0f)});
    // No box was registered for this mesh, so its own is used: the shape at offset 3 reaches from
    // 3 to 4.
    set.AddMesh(Tetrahedron("made", glm::vec3(3.0f)));
    const std::map<std::string, aabbf> boxes = set.GetMeshBoundingBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.at("loading"), (aabbf{glm::vec3(-1.0f), glm::vec3(2.0f)}));
    EXPECT_EQ(boxes.at("made"), (aabbf{glm::vec3(3.0f), glm::vec3(4.0f)}));
}

}  // namespace

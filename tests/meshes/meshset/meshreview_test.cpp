// Mesh review markers: the review document through the manager and the project store, the
// undo groups, picking, colour visibility, what Update draws and writes, and loading again.
#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

using Marker = MeshReviewPointManager::PointMarker;
using MeshPtr = std::shared_ptr<SurfaceMesh>;

// An open project's meshes as the mesh manager finds them by name: in its session's set.
struct ProjectMeshes : EmptyMeshSession {
    // The manager and the set are both handed this object's address, so it has to stay where it
    // was built for as long as they are used. The members are ready by now, since they are
    // initialised before the constructor's body runs.
    explicit ProjectMeshes(std::initializer_list<MeshPtr> meshes) {
        manager.SetSession(this);
        for (const MeshPtr& mesh : meshes) set->AddMesh(mesh);
    }
    bool HasOpenedProject() override { return true; }
    std::shared_ptr<MeshSet> GetMeshSet() override { return set; }

    // Declared before the manager, so on destruction the manager goes first, while the set still
    // exists.
    std::shared_ptr<MeshSet> set = std::make_shared<MeshSet>(false, this);
    MeshManager manager;
};

class MeshReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is shared by the whole process. Setting the value before each test
        // keeps one left by another test from carrying over.
        ConfigManager::SetFloatVariable("radiusMultiplier", 2.0f);
        m_db.SetPath((m_dir / "db").wstring());
        // The directory is the experiment name that the full keys below start with. It is added
        // only if the database opened.
        ASSERT_TRUE(m_db.Open({true, true}) && m_db.AddDirectory("default"));
        m_manager.InjectDB(m_db);
        m_set.SetReviewMode(true);
        // This has to follow SetReviewMode, because entering review mode picks a review mesh by
        // itself. The tests rely on starting with mesh a.
        m_set.SetReviewMesh(m_a);
    }
    // Reads by full key what the manager wrote, and gives a null value if there is no such record.
    Json::Value Stored() { return ReadJsonFromDB(m_db, "default::meshReview", Json::Value()); }
    // Puts a hand-written document where the manager looks for its own. A failed ASSERT here ends
    // only this helper, not the test that called it, though the test is still marked as failed.
    void Store(const std::string& json) {
        Json::Value document;
        std::string error;
        ASSERT_TRUE(ProjectIO::ParseJson(json, document, error)) << error;
        ASSERT_TRUE(WriteJsonToDB(m_db, "default::meshReview", document));
    }

    // The order of the members matters: the directory must outlive the database inside it, the
    // database must outlive the manager it is injected into, and the two meshes must exist before
    // m_project collects them. The references at the end point into m_project and so come after
    // it.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    MeshReviewPointManager m_manager;
    MeshPtr m_a = std::make_shared<SurfaceMesh>("a");
    MeshPtr m_b = std::make_shared<SurfaceMesh>("b");
    ProjectMeshes m_project{m_a, m_b};
    MeshManager& m_meshes = m_project.manager;
    MeshSet& m_set = *m_project.set;
};

TEST_F(MeshReviewTest, DocumentRoundTripsWithGradesDirectionsAndNullLists) {
    m_a->SetReviewGrade(SurfaceMesh::Good);
    m_a->SetReviewTime(12.5f);
    m_manager.AddPoint({1, 2, 3}, {0, 0, 1}, 3, m_a);
    // The overload without a direction. Such a marker is written with no direction members at all
    // and reads back with a zero direction.
    m_manager.AddPoint({4, 5, 6}, 0, m_a);
    // There is nothing to remove, yet the call leaves mesh b listed in the document, where its
    // marker list is written as null.
    m_manager.RemovePoint({}, m_b);  // an entry without markers
    // The grade is set on the mesh and not through the manager. It still reaches the document,
    // because the record is put together later, in Update.
    m_b->SetReviewGrade(SurfaceMesh::Bad);
    GeometryRenderer renderer(0);
    m_manager.Update(&renderer, &m_set);
    // Update has written the record, and that clears the flag.
    EXPECT_FALSE(m_manager.GetIsDirty());

    std::string bytes;
    ASSERT_TRUE(m_db.Get("default::meshReview", bytes));
    // The JSON text starts after the first four bytes of the stored value.
    const std::string text = bytes.substr(4);
    // Members come out sorted by name. A marker that has a direction writes all three components,
    // the zeros included.
    const std::string a = "{\"grade\":\"Good\",\"label\":\"a\",\"pointMarkers\":[{\"color\":3,\"direction_x\":0.0,"
                          "\"direction_y\":0.0,\"direction_z\":1.0,\"x\":1.0,\"y\":2.0,\"z\":3.0},{\"color\":0,\"x\":4.0,"
                          "\"y\":5.0,\"z\":6.0}],\"reviewTime\":12.5}";
    const std::string b = "{\"grade\":\"Bad\",\"label\":\"b\",\"pointMarkers\":null,\"reviewTime\":0.0}";
    // Entries follow the order of the mesh objects' addresses.
    const std::string expected = m_a.get() < m_b.get() ? a + "," + b : b + "," + a;
    EXPECT_EQ(text, "{\"meshReview\":[" + expected + "]}\n");

    // Through the project store's export and import, then a fresh manager on fresh meshes.
    auto a2 = std::make_shared<SurfaceMesh>("a");
    auto b2 = std::make_shared<SurfaceMesh>("b");
    // Entries are matched to meshes by label, so new objects with the old names pick up the stored
    // grades, times and markers.
    ProjectMeshes fresh{a2, b2};
    MeshReviewPointManager loaded;
    loaded.InjectDB(m_db);
    ASSERT_TRUE(loaded.Load(&fresh.manager));
    EXPECT_EQ(a2->GetReviewGrade(), SurfaceMesh::Good);
    EXPECT_FLOAT_EQ(a2->GetReviewTime(), 12.5f);
    EXPECT_EQ(b2->GetReviewGrade(), SurfaceMesh::Bad);
    const std::vector<Marker> points = loaded.GetPoints(a2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].direction, glm::vec3(0, 0, 1));
    EXPECT_EQ(points[1].direction, glm::vec3(0));
    // Ids are handed out again on loading, counted from 0.
    EXPECT_EQ(points[1].id, 1);
    // The restored markers are pending and the record is written again; the grade-only mesh
    // keeps its grade in it.
    EXPECT_EQ(loaded.GetPendingGroup().size(), 2u);
    // The entry order depends on addresses and may differ for the new meshes, so each entry is
    // compared with both stored ones and the size is checked separately.
    const Json::Value again = loaded.ToJson()["meshReview"];
    const Json::Value first = Stored()["meshReview"];
    ASSERT_EQ(again.size(), 2u);
    for (const Json::Value& e : again)
        EXPECT_TRUE(e == first[0] || e == first[1]) << e.toStyledString();
}

TEST_F(MeshReviewTest, ProjectStoreExportsAndImportsTheManagersRecord) {
    QvTest::ScratchDir dir;
    {
        // The inner scope ends the project and the conversion before the project is opened again
        // below. LevelDB locks an open database, so a second opening would otherwise fail.
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "review"));
        ConversionDriver conversion(false);
        conversion.SetInput(DataProvider(std::make_shared<QvTest::SyntheticSource>(glm::ivec3(8), 1, ProjectIO::UINT8, true, 1)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        // The result of Start is dropped above, and the outcome decides whether there is a
        // converted project to go on with.
        ASSERT_FALSE(!conversion.GetOutcome().IsOk());
    }
    ProjectIO::Project project = QvTest::OpenProjectLogged((dir / "review" / "review.qvg").string());
    MeshReviewPointManager manager;
    manager.InjectDB(project.GetDBAccessor());
    m_a->SetReviewGrade(SurfaceMesh::Bad);
    manager.AddPoint({1, 1, 1}, {0.5f, 0, -0.5f}, 6, m_a);
    // Without a renderer Update draws nothing but still writes the record, which the export then
    // reads.
    manager.Update(nullptr, &m_set);
    const Json::Value written = manager.ToJson();
    const std::string file = (dir / "review.json").string();
    ASSERT_TRUE(project.ExportMeshReviewJSON("default", file));
    ASSERT_TRUE(project.GetDBAccessor().Delete("meshReview"));
    MeshReviewPointManager empty;
    empty.InjectDB(project.GetDBAccessor());
    // The failed load shows that the record is gone, so what the later load finds can only come
    // from the imported file.
    EXPECT_FALSE(empty.Load(&m_meshes));
    ASSERT_TRUE(project.ImportMeshReviewJSON("default", file));
    // The mesh still has the grade set before the export. Resetting it makes sure that the grade
    // checked below was loaded.
    m_a->SetReviewGrade(SurfaceMesh::Unreviewed);
    ASSERT_TRUE(empty.Load(&m_meshes));
    EXPECT_EQ(m_a->GetReviewGrade(), SurfaceMesh::Bad);
    EXPECT_EQ(empty.ToJson(), written);
}

TEST_F(MeshReviewTest, LoadingAgainRepeatsNothingAndBadMembersAreSkipped) {
    // For b two of five markers are usable: the others have a colour or an x that is text, or are
    // no object at all. The unknown label, the bare 5 and the label that is a list are passed over
    // without failing the load. A time that is not a number leaves 0.
    Store("{\"meshReview\":[{\"label\":\"a\",\"grade\":\"Good\",\"reviewTime\":3,\"pointMarkers\":null},"
          "{\"label\":\"missing\",\"grade\":\"Good\",\"pointMarkers\":[{\"color\":1,\"x\":1,\"y\":1,\"z\":1}]},"
          "{\"label\":\"b\",\"grade\":\"good\",\"reviewTime\":\"late\",\"pointMarkers\":["
          "{\"color\":2,\"x\":1,\"y\":2,\"z\":3},{\"color\":\"red\",\"x\":1},{\"color\":1,\"x\":\"one\"},7,"
          "{\"color\":4,\"x\":0,\"y\":0,\"z\":0}]},"
          "5, {\"label\":[1]}]}");
    // The second round shows that loading replaces the markers and the pending group. If it
    // appended, the counts would be 4.
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(m_manager.Load(&m_meshes));
        EXPECT_EQ(m_manager.GetPoints(m_b).size(), 2u) << "load " << load;
        // The second usable marker stands fifth in the list but has id 1, so skipped members use
        // up no id.
        EXPECT_EQ(m_manager.GetPoints(m_b)[1].id, 1);
        EXPECT_EQ(m_manager.GetPendingGroup().size(), 2u);
    }
    EXPECT_EQ(m_a->GetReviewGrade(), SurfaceMesh::Good);
    EXPECT_FLOAT_EQ(m_a->GetReviewTime(), 3.0f);
    EXPECT_EQ(m_b->GetReviewGrade(), SurfaceMesh::Unreviewed);  // the case differs
    EXPECT_FLOAT_EQ(m_b->GetReviewTime(), 0.0f);
    // Mesh "a" has no markers but keeps its grade and time in the next record.
    m_manager.Update(nullptr, &m_set);
    // The document is kept in a variable because list refers into it. A reference into the
    // temporary that Stored returns would dangle.
    const Json::Value document = Stored();
    const Json::Value& list = document["meshReview"];
    // The label without a mesh is not carried over into the new record.
    ASSERT_EQ(list.size(), 2u);
    for (const Json::Value& e : list) {
        if (e["label"].asString() != "a") continue;
        EXPECT_EQ(e["grade"].asString(), "Good");
        EXPECT_TRUE(e["pointMarkers"].isNull());
        EXPECT_EQ(e["reviewTime"].asFloat(), 3.0f);
    }

    Store("{\"other\":1}");
    // A document without the expected member makes Load fail before it touches anything, so the
    // markers loaded earlier remain.
    EXPECT_FALSE(m_manager.Load(&m_meshes));
    EXPECT_EQ(m_manager.GetPoints(m_b).size(), 2u);
}

TEST_F(MeshReviewTest, UndoGroupsPickingAndRemoval) {
    Marker none = m_manager.GetNearestPoint({0, 0, 0}, &m_set);
    // With no marker to find, the result is a placeholder with colour 9 and id -1. Handing it to
    // the removal changes nothing and leaves the record unmarked, and a null set gives the
    // placeholder too.
    EXPECT_EQ(none.color, 9);
    EXPECT_EQ(none.id, -1);
    m_manager.RemoveReviewMeshPoint(none, &m_set);
    EXPECT_FALSE(m_manager.GetIsDirty());
    EXPECT_EQ(m_manager.GetNearestPoint({0, 0, 0}, nullptr).id, -1);

    // Two markers 0.3 away: the first in list order wins.
    m_set.SetReviewMesh(m_b);
    // Both are equally far from the origin, so a later marker has to be strictly nearer to replace
    // an earlier one.
    m_manager.AddPoint({0.3f, 0, 0}, {0, 1, 0}, 2, m_b);
    m_manager.AddPoint({-0.3f, 0, 0}, 2, m_b);
    const Marker nearest = m_manager.GetNearestPoint({0, 0, 0}, &m_set);
    EXPECT_EQ(nearest.id, 0);
    // The marker was added with the direction (0, 1, 0), but the result of the search does not
    // carry it.
    EXPECT_EQ(nearest.direction, glm::vec3(0));
    // There is one pending group for all meshes. Closing it here keeps b's markers out of the
    // group that is built for a next.
    m_manager.CloseUndoGroup(m_b);
    m_set.SetReviewMesh(m_a);

    // Three markers closed as one group (under id 4), then two more.
    for (int i = 0; i < 3; ++i) m_manager.AddPoint({float(i), 0, 0}, 1, m_a);
    m_manager.CloseUndoGroup(m_a);
    EXPECT_TRUE(m_manager.GetPendingGroup().empty());
    m_manager.AddPoint({5, 0, 0}, 2, m_a);
    m_manager.AddPoint({6, 0, 0}, 2, m_a);
    // The last marker (id 6) has no group: undo only marks the record.
    m_manager.SetDirty(false);
    m_manager.UndoLastGroup(m_a, &m_set);
    EXPECT_TRUE(m_manager.GetIsDirty());
    EXPECT_EQ(m_manager.GetPoints(m_a).size(), 5u);
    // The positions given here are zeros and not those of the markers, so they play no part in
    // finding them. Once 6 and 5 are gone, 4 is the last marker again and its group can be undone.
    m_manager.RemoveReviewMeshPoint({{}, {}, 2, 6}, &m_set);
    m_manager.RemoveReviewMeshPoint({{}, {}, 2, 5}, &m_set);
    m_manager.UndoLastGroup(m_a, &m_set);  // the group under id 4 removes all three
    EXPECT_TRUE(m_manager.GetPoints(m_a).empty());
    // The group keeps its entry in the map and only its contents are removed.
    EXPECT_TRUE(m_manager.GetUndoGroups().at(4).empty());
    EXPECT_EQ(m_manager.GetPoints(m_b).size(), 2u);
    m_manager.SetDirty(false);
    m_manager.UndoLastGroup(m_a, &m_set);
    // With no marker left there is nothing to undo, and unlike the case of a marker without a
    // group, the record is not marked.
    EXPECT_FALSE(m_manager.GetIsDirty());
}

TEST_F(MeshReviewTest, UpdateDrawsVisibleColoursOnlyInReviewMode) {
    // Markers are stored in mesh space and drawn through the set's transform, so x = 1 appears at
    // x = 2.
    m_set.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    for (int color : {3, 7, 9, -1, 0}) m_manager.AddPoint({1, 0, 0}, color, m_a);
    m_manager.ToggleColorShown("green");
    m_manager.ToggleColorShown("eraser");
    m_manager.ToggleColorShown("purple");
    // Toggling green hides colour 3, whereas colour 7 is shown after the eraser has been toggled.
    EXPECT_FALSE(m_manager.GetColorShown(3));
    EXPECT_TRUE(m_manager.GetColorShown(7));

    GeometryRenderer renderer(0);
    m_set.SetReviewMode(false);
    m_manager.Update(&renderer, &m_set);
    EXPECT_TRUE(renderer.GetVertices().empty());
    // Outside review mode Update neither draws nor writes, so the change stays pending for the
    // next call.
    EXPECT_TRUE(m_manager.GetIsDirty());

    m_set.SetReviewMode(true);
    m_manager.Update(&renderer, &m_set);
    const auto& v = renderer.GetVertices();
    ASSERT_EQ(v.size(), 2u);  // the eraser and red; green hidden, 9 and -1 never
    EXPECT_EQ(v[0].position, glm::vec3(2, 0, 0));
    EXPECT_FLOAT_EQ(v[0].size, 0.01f);
    // Vertices follow the order in which the markers were added, so the first belongs to colour 7
    // and the second to colour 0.
    EXPECT_EQ(v[0].color[0], 250);
    EXPECT_EQ(v[1].color[0], 240);
    EXPECT_EQ(renderer.GetPointIndices().size(), 2u);
    EXPECT_FALSE(m_manager.GetIsDirty());
}

}  // namespace

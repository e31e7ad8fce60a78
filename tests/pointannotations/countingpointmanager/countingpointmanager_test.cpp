// Counting points: their 20-byte records through insertion, erasure and reloading, the next-id
// table, the write guards, temporary points, the world-state mirror and the drawn points.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "countingtestsupport.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/annotationrecords.h"

namespace {

using QvTest::Hex;
using QvTest::Int32Bytes;
using QvTest::PointBytes;

// The host is injected here but the database is not: each test first stores the records it needs
// and then calls InjectDB, which loads them.
class CountingPointManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        // Erasing a point resets the proofreader's stored session, so the proofreader needs the
        // same database as the manager.
        m_host.proofreader.InjectDB(m_store.Db());
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
        ConfigManager::SetBoolVariable("showAllProofPoints", false);
        ConfigManager::SetBoolVariable("showProofRegionOvelap", false);
        m_manager.InjectHost(&m_host);
    }
    // The helpers add the experiment name "default", which keeps the keys in the tests short.
    std::string Stored(const std::string& name) { return m_store.Stored("default::" + name); }
    bool Has(const std::string& name) { return m_store.Has("default::" + name); }
    // The assertion returns from this helper only; a failed write marks the test as failed but
    // does not stop it.
    void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(m_store.Db().Put("default::" + name, bytes)); }

    QvTest::CountingDatabase m_store;
    QvTest::ScriptedCountingHost m_host;
    CountingPointManager m_manager;
};

TEST_F(CountingPointManagerTest, InsertEraseAndReloadGiveExactRecords) {
    // Three different factors show a mixed-up axis: scene position (2, 4, 6) divided by (2, 4,
    // 0.5) is stored as (1, 1, 12), and (-2, 8, 1) as (-1, 2, 2).
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f, 4.0f, 0.5f)));
    m_manager.InjectDB(m_store.Db());
    // An empty project without a stored next id starts at -1.
    m_manager.InsertPoint({2, 4, 6}, 3);
    m_manager.InsertPoint({-2, 8, 1}, 5);
    EXPECT_EQ(Hex(Stored("countingPoints::-1")), Hex(PointBytes({1, 1, 12}, 3, -1)));
    EXPECT_EQ(Hex(Stored("countingPoints::0")), Hex(PointBytes({-1, 2, 2}, 5, 0)));
    // The two points took ids -1 and 0, so the stored next id is 1.
    EXPECT_EQ(Hex(Stored("countUniqueID")), Hex(Int32Bytes(1)));
    EXPECT_EQ(m_host.publishes, 2);

    m_manager.ErasePoint(m_manager.GetPoints()[0]);
    EXPECT_FALSE(Has("countingPoints::-1"));
    EXPECT_EQ(m_manager.GetTotalCount(), 1);

    // A second manager knows nothing but the database, so what it reports was really stored.
    // Positions come back in scene units, multiplied by the voxel size again.
    CountingPointManager reloaded;
    reloaded.InjectDB(m_store.Db());
    ASSERT_EQ(reloaded.GetTotalCount(), 1);
    EXPECT_EQ(reloaded.GetPoints()[0].position, glm::vec3(-2, 8, 1));
    EXPECT_EQ(reloaded.GetCountMap()[5], 1);
    EXPECT_EQ(reloaded.GetCountMap()[3], 0);
    EXPECT_EQ(reloaded.GetNextUniqueID(), 1);

    // Erasing all restarts the ids at 0; the stored next id is left for a reopening.
    reloaded.EraseAllPoints();
    EXPECT_FALSE(Has("countingPoints::0"));
    EXPECT_EQ(reloaded.GetNextUniqueID(), 0);
    EXPECT_EQ(Hex(Stored("countUniqueID")), Hex(Int32Bytes(1)));
    // The counter in memory went back to 0, but a new manager takes up the stored 1.
    CountingPointManager reopened;
    reopened.InjectDB(m_store.Db());
    EXPECT_EQ(reopened.GetNextUniqueID(), 1);
}

TEST_F(CountingPointManagerTest, LegacyPointsMigrateAndLoadInKeyOrder) {
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f)));
    // The old record holds scene units: (4, 6, 8) is divided by the voxel size 2 and moved to the
    // new key as (2, 3, 4). The loaded position is (4, 6, 8) again.
    Put("points::5", PointBytes({4, 6, 8}, 1, 5));
    Put("countingPoints::10", PointBytes({1, 1, 1}, 2, 10));
    Put("countingPoints::2", PointBytes({3, 3, 3}, 2, 2));
    Put("countingPointsX", PointBytes({9, 9, 9}, 2, 99));  // no "::": not a point
    m_manager.InjectDB(m_store.Db());
    EXPECT_FALSE(Has("points::5"));
    EXPECT_EQ(Hex(Stored("countingPoints::5")), Hex(PointBytes({2, 3, 4}, 1, 5)));
    const std::vector<CountingPointManager::ColorPoint> points = m_manager.GetPoints();
    ASSERT_EQ(points.size(), 3u);
    // Keys compare as text, so "10" comes before "2" and the migrated "5" is last. Code that uses
    // list positions must not expect ascending ids.
    EXPECT_EQ(points[0].uniqueID, 10);  // bytewise key order
    EXPECT_EQ(points[1].uniqueID, 2);
    EXPECT_EQ(points[2].uniqueID, 5);
    EXPECT_EQ(points[2].position, glm::vec3(4, 6, 8));
    EXPECT_EQ(m_manager.GetCountMap()[2], 2);
    // The largest loaded id, 10, plus one. Had the record with id 99 been taken for a point, this
    // would be 100.
    EXPECT_EQ(m_manager.GetNextUniqueID(), 11);
}

TEST_F(CountingPointManagerTest, TheNextIdFollowsTheStoredRecords) {
    struct Case {
        std::vector<int> ids;
        int storedNext;  // -2: no record
        int expected;
    };
    const Case cases[] = {
        {{3, 7}, -2, 8},  // no record: the largest loaded id plus one
        {{}, -2, -1},     // nothing at all
        {{}, 12, 12},
        {{1}, -1, 2},     // a stored -1 counts as no record
        {{5}, 2, 6},      // a stored id that would overwrite a loaded record is passed over
    };
    for (const Case& c : cases) {
        // A database of its own for each case keeps the records of one case from raising the next
        // id of another.
        QvTest::CountingDatabase store;
        for (int id : c.ids) ASSERT_TRUE(store.Db().Put("default::countingPoints::" + std::to_string(id), PointBytes({}, 0, id)));
        // -2 stands for "write no record", because -1 is itself a value under test.
        if (c.storedNext != -2) {
            ASSERT_TRUE(store.Db().Put("default::countUniqueID", Int32Bytes(c.storedNext)));
        }
        CountingPointManager manager;
        manager.InjectDB(store.Db());
        EXPECT_EQ(manager.GetNextUniqueID(), c.expected) << c.ids.size() << " points, stored " << c.storedNext;
    }
}

TEST_F(CountingPointManagerTest, WriteGuardsKeepTheDatabaseButNotTheList) {
    struct Case {
        bool demo, session, written;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}, Case{true, true, false}}) {
        QvTest::CountingDatabase store;
        QvTest::ScriptedCountingHost host;
        host.demoMode = c.demo;
        host.sessionActive = c.session;
        // With a stored next id of 0 the inserted point gets id 0 instead of the -1 of an empty
        // project.
        ASSERT_TRUE(store.Db().Put("default::countUniqueID", Int32Bytes(0)));
        CountingPointManager manager;
        manager.InjectHost(&host);
        manager.InjectDB(store.Db());
        host.proofreader.InjectDB(store.Db());
        manager.InsertPoint({1, 2, 3}, 0);
        // The guards cover the database alone: the list and the next id in memory move on in all
        // four cases, while the stored next id becomes 1 only where writing is allowed.
        EXPECT_EQ(manager.GetTotalCount(), 1);
        EXPECT_EQ(manager.GetNextUniqueID(), 1);
        EXPECT_EQ(host.publishes, 1) << "published whatever the guard says";
        EXPECT_EQ(store.Has("default::countingPoints::0"), c.written) << c.demo << c.session;
        EXPECT_EQ(Hex(store.Stored("default::countUniqueID")), Hex(Int32Bytes(c.written ? 1 : 0)));
        // The proofreader's session reset writes without a guard.
        ASSERT_TRUE(store.Db().Put("default::proofSession", "x"));
        // Even with both guards closed, erasing a point removes the stored proof session.
        manager.ErasePoint(manager.GetPoints()[0]);
        EXPECT_FALSE(store.Has("default::proofSession"));
    }
}

TEST_F(CountingPointManagerTest, IdsNeverReuseARecordLeftByAClosedGuard) {
    // Starts the ids at 0, so the first two points are stored under 0 and 1.
    Put("countUniqueID", Int32Bytes(0));
    m_manager.InjectDB(m_store.Db());
    m_manager.InsertPoint({1, 1, 1}, 0);
    m_manager.InsertPoint({2, 2, 2}, 0);
    m_host.demoMode = true;
    m_manager.EraseAllPoints();  // the records stay in the database
    EXPECT_TRUE(Has("countingPoints::0"));
    // Takes id 2 in memory and is not written. Restarting at 0 here would let the next point
    // overwrite the record of (1, 1, 1) once demo mode is off.
    m_manager.InsertPoint({3, 3, 3}, 1);
    m_host.demoMode = false;
    m_manager.InsertPoint({4, 4, 4}, 1);
    EXPECT_EQ(Hex(Stored("countingPoints::0")), Hex(PointBytes({1, 1, 1}, 0, 0)));
    EXPECT_EQ(Hex(Stored("countingPoints::1")), Hex(PointBytes({2, 2, 2}, 0, 1)));
    // Key 3 and not 2, since the unwritten point used up id 2.
    EXPECT_EQ(Hex(Stored("countingPoints::3")), Hex(PointBytes({4, 4, 4}, 1, 3)));

    // An import numbers its points from 0 and stores the next id, so later points follow them.
    const std::filesystem::path csv = m_store.Dir() / "in.csv";
    QvTest::WriteFileBytes(csv, "color,x,y,z\nRed,1,1,1\nBlue,2,2,2\n");
    ASSERT_TRUE(m_manager.IngestCSV(csv, ProjectIO::CoordinateFrame()));
    EXPECT_EQ(Hex(Stored("countUniqueID")), Hex(Int32Bytes(2)));
    // The manager loads the imported points 0 and 1 and the stored next id 2, so the new point
    // follows them and record 1 keeps its content.
    m_manager.InjectDB(m_store.Db());
    m_manager.InsertPoint({5, 5, 5}, 2);
    EXPECT_EQ(m_manager.GetPoints().back().uniqueID, 2);
    EXPECT_EQ(Hex(Stored("countingPoints::1")), Hex(PointBytes({2, 2, 2}, 5, 1)));
}

TEST_F(CountingPointManagerTest, ALargeCommitInASessionIsNotLost) {
    for (bool session : {false, true}) {
        QvTest::CountingDatabase store;
        QvTest::ScriptedCountingHost host;
        host.sessionActive = session;
        CountingPointManager manager;
        manager.InjectHost(&host);
        manager.InjectDB(store.Db());
        // The points lie inside the given bounds of -10 to 10, so clamping does not change them.
        // Committed from an empty project, their ids run from -1 to 2998, which is why the last
        // key is checked below.
        manager.InsertTempPoints(std::vector<glm::vec3>(3000, glm::vec3(1.0f)), {glm::vec3(-10), glm::vec3(10)});
        manager.ClearTempPoints(true);
        EXPECT_EQ(manager.GetTotalCount(), 3000);
        // Outside a session the database holds them; in one, the shared lists must.
        EXPECT_EQ(host.publishes, session ? 1 : 0);
        EXPECT_EQ(store.Has("default::countingPoints::2998"), !session);
        if (session) {
            EXPECT_EQ(host.publishedPoints, 3000u);
        }
    }
}

TEST_F(CountingPointManagerTest, TemporaryPointsCommitDropAndComeBack) {
    Put("countUniqueID", Int32Bytes(4));
    m_manager.InjectDB(m_store.Db());
    m_manager.SetAutoCountColor(2);
    // The second argument gives the bounds, and points outside are moved to the nearest face: (20,
    // 0, 0) becomes (5, 0, 0), and (1, -30, 2) becomes (1, -5, 2).
    m_manager.InsertTempPoints({{20, 0, 0}, {1, -30, 2}}, {glm::vec3(-5), glm::vec3(5)});
    EXPECT_EQ(m_manager.GetTempPoints()[0], glm::vec3(5, 0, 0));
    EXPECT_EQ(m_manager.GetTempPoints()[1], glm::vec3(1, -5, 2));

    // false drops the points but saves them under "lastTempPoints"; ChooseTempPointsList(false)
    // then brings them back and removes that record.
    m_manager.ClearTempPoints(false);
    EXPECT_EQ(m_manager.GetTempPointCount(), 0);
    EXPECT_EQ(ReadVec3ListFromDB(m_store.Db(), "default::lastTempPoints", {}).size(), 2u);
    m_manager.ChooseTempPointsList(false);
    EXPECT_EQ(m_manager.GetTempPointCount(), 2);
    EXPECT_FALSE(Has("lastTempPoints"));

    // true turns them into real points of the colour set above: they take ids 4 and 5, and 6 is
    // stored as the next id.
    m_manager.ClearTempPoints(true);
    EXPECT_EQ(m_manager.GetTotalCount(), 2);
    EXPECT_EQ(Hex(Stored("countingPoints::5")), Hex(PointBytes({1, -5, 2}, 2, 5)));
    EXPECT_EQ(Hex(Stored("countUniqueID")), Hex(Int32Bytes(6)));
    EXPECT_FALSE(m_manager.GetDrawTempPoints());

    // Erasing with the empty nearest point does nothing at all.
    const int publishes = m_host.publishes;
    // The nearest point to the origin is (5, 0, 0), at distance 5; the other is about 5.5 away. So
    // id 4 is erased and id 5 remains.
    m_manager.ErasePoint(m_manager.GetNearestPoint({0, 0, 0}) /* a real point */);
    EXPECT_EQ(m_manager.GetTotalCount(), 1);
    CountingPointManager empty;
    const CountingPointManager::ColorPoint none = empty.GetNearestPoint({1, 1, 1});
    // Colour 9 and id -1 mark "no point found". Since -1 can also be the id of a real first point,
    // the colour is what tells the two apart.
    EXPECT_EQ(none.color, 9);
    EXPECT_EQ(none.uniqueID, -1);
    m_manager.ErasePoint(none);
    // Id 5 belongs to a point that still exists, but the colour -1 is not valid, so this call must
    // not count as an erasure either. The one extra publish comes from the real point.
    m_manager.ErasePoint({glm::vec3(0), -1, 5});
    EXPECT_EQ(m_host.publishes, publishes + 1);
}

TEST_F(CountingPointManagerTest, ColoursAndVoiceWords) {
    EXPECT_EQ(CountingPointManager::GetColorNameByID(7), "Eraser");
    EXPECT_EQ(CountingPointManager::GetColorNameByID(8), "Error");
    EXPECT_EQ(CountingPointManager::GetColorByID(6), glm::ivec3(139, 0, 139));
    EXPECT_EQ(CountingPointManager::GetColorByID(8), glm::ivec3(0));
    EXPECT_TRUE(m_manager.GetColorShown(5));
    m_manager.ToggleColorShown("blue");
    EXPECT_FALSE(m_manager.GetColorShown(5));
    // The words are matched exactly, so the capitalised name changes nothing and blue stays hidden
    // until the next lower-case toggle.
    m_manager.ToggleColorShown("Blue");  // only the voice words
    EXPECT_FALSE(m_manager.GetColorShown(5));
    m_manager.ToggleColorShown("blue");
    EXPECT_TRUE(m_manager.GetColorShown(5));
}

// Colours of the points drawn in one frame, in order.
std::vector<glm::ivec4> DrawnColours(CountingPointManager& manager) {
    // A fresh renderer for each call holds only what this one Update draws.
    GeometryRenderer renderer(0);
    manager.Update(0.016f, &renderer);
    std::vector<glm::ivec4> colours;
    // Going through the index list counts a vertex only if it is drawn as a point.
    for (uint32_t index : renderer.GetPointIndices()) {
        const GeometryVertex& v = renderer.GetVertices()[index];
        colours.emplace_back(v.color[0], v.color[1], v.color[2], v.color[3]);
    }
    return colours;
}

TEST_F(CountingPointManagerTest, DrawsShownPointsInTheirColoursWithinTheRegion) {
    m_manager.InjectDB(m_store.Db());
    m_manager.InsertPoint({1, 1, 1}, 0);     // on the region's face
    m_manager.InsertPoint({1.01f, 0, 0}, 5);  // just outside
    EXPECT_EQ(DrawnColours(m_manager).size(), 2u);

    m_host.roiShown = true;
    // The corners are given with the larger one first, so the region must not depend on their
    // order. Its faces belong to it: (1, 1, 1) is drawn, and x = 1.01 is not.
    m_host.roi = {glm::vec3(1), glm::vec3(-1)};
    EXPECT_EQ(DrawnColours(m_manager), (std::vector<glm::ivec4>{{240, 0, 15, 255}}));
    m_manager.SetShowOutsideROI(true);
    EXPECT_EQ(DrawnColours(m_manager).size(), 2u);
    // Red is hidden by its voice word, which leaves only the blue point, although it lies outside
    // the region.
    m_manager.ToggleColorShown("red");
    EXPECT_EQ(DrawnColours(m_manager), (std::vector<glm::ivec4>{{0, 0, 255, 255}}));
    m_manager.SetShowCount(false);
    EXPECT_TRUE(DrawnColours(m_manager).empty());
}

TEST_F(CountingPointManagerTest, TheSharedListReplacesTheLocalOneWhenApplied) {
    // The local next id starts at 10, so the 42 read later can only come from the shared state.
    Put("countUniqueID", Int32Bytes(10));
    m_manager.InjectDB(m_store.Db());
    m_manager.InsertPoint({1, 1, 1}, 0);
    m_host.applied = true;
    m_host.shared.hasPoints = true;
    m_host.shared.points = {{{5, 5, 5}, 3, 40}, {{6, 6, 6}, 3, 41}};
    m_host.shared.hasColorMap = true;
    m_host.shared.colorMap = {{3, 2}};
    m_host.shared.uniqueID = 42;
    // Called for the Update inside it, which takes over the shared state; the colours are not
    // looked at.
    DrawnColours(m_manager);
    EXPECT_EQ(m_manager.GetTotalCount(), 2);
    EXPECT_EQ(m_manager.GetCountMap()[3], 2);
    // The shared map names colour 3 only, so the count of colour 0 stays at 1 although its point
    // has left the list.
    EXPECT_EQ(m_manager.GetCountMap()[0], 1) << "entries of other colours keep their values";
    EXPECT_EQ(m_manager.GetNextUniqueID(), 42);
    m_host.shared.uniqueID = 7;
    DrawnColours(m_manager);
    // A shared next id of 7 is below the manager's own 42, so the manager keeps 42 and publishes
    // it. Going back could hand out ids that are already in use.
    EXPECT_EQ(m_host.publishedUniqueID, 42);
    EXPECT_FALSE(Has("countingPoints::40")) << "the mirror never touches the database";
}

}  // namespace

namespace {

// Keys of more than 1,023 bytes are refused whole: nothing is stored under a cut or empty key.
TEST_F(CountingPointManagerTest, KeysTooLongForTheBufferAreRefused) {
    // With 1,010 letters, "::countUniqueID" makes a key of 1,025 bytes and "::countingPoints::-1"
    // one of 1,030. Both pass the limit of 1,023, while the experiment name alone still fits.
    const std::string experiment(1010, 'e');
    ASSERT_TRUE(m_store.Db().AddDirectory(experiment));
    ASSERT_TRUE(m_store.Db().SetCurrentExperiment(experiment));
    QvTest::LogRecorder log;
    m_manager.InjectDB(m_store.Db());
    m_manager.InsertPoint({1, 2, 3}, 0);
    // The refusal concerns storage only: the point is in the list for this session, and the log
    // says why it was not written.
    EXPECT_EQ(m_manager.GetTotalCount(), 1);
    EXPECT_TRUE(log.Contains("keys are limited to 1023 bytes"));
    int records = 0;
    // The empty prefix walks through the whole database and not only the current experiment.
    for (ProjectIO::DBAccessor::Iterator it(m_store.Db(), ""); it.Valid(); it.Next())
        if (it.GetKey().find("countingPoints") != std::string::npos || it.GetKey().find("countUniqueID") != std::string::npos ||
            it.GetKey().empty())
            ++records;
    EXPECT_EQ(records, 0);
    // A new manager finds nothing to load, which confirms that the point existed in memory alone.
    CountingPointManager reloaded;
    reloaded.InjectDB(m_store.Db());
    EXPECT_EQ(reloaded.GetTotalCount(), 0);
}

}  // namespace

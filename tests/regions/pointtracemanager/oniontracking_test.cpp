// Onion series: ids, edits and their records under the saving rule, earlier records, the
// published map and its digest (checked against sha256sum), and a second binding.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "support/expectassertion.h"
#include "tracetestsupport.h"

namespace {

using QvTest::Floats;
using QvTest::Int32;
using QvTest::SeriesBytes;

const glm::ivec3 k_red(240, 0, 15);
const glm::ivec3 k_blue(0, 0, 255);

// The digest `sha256sum` gives for these bytes.
std::string OutsideDigest(const std::filesystem::path& folder, const std::string& bytes) {
    const std::filesystem::path file = folder / "serialised.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before sha256sum opens it. A file carries the zero bytes of a serialised map, which a shell
    // argument could not.
    std::ofstream(file, std::ios::binary) << bytes;
    FILE* pipe = popen(("sha256sum '" + file.string() + "'").c_str(), "r");
    if (!pipe) return {};
    // sha256sum prints 64 hex digits and then the file name; reading stops after the digits. If
    // the command prints less, the returned text is shorter and the comparison with a digest
    // fails.
    char text[65] = {};
    const size_t got = fread(text, 1, 64, pipe);
    pclose(pipe);
    return std::string(text, got);
}

// Binds a manager to an empty store. The manager is given a pointer to the host, so the store and
// the host are declared before it and outlive it on destruction.
class OnionTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Ready());
        m_manager.InjectHost(&m_host);
        m_manager.InjectDB(m_store.Db());
    }
    // Looks the series up with at(), so a missing id throws instead of adding an empty series.
    // Tests keep the returned pointer to look at a handle after its series is gone.
    OnionHandlePtr HandleOf(int32_t id) { return m_manager.GetPointSeries().at(id).m_grabHandle; }

    QvTest::TraceDatabase m_store;
    QvTest::RecordingOnionHost m_host;
    OnionTrackingManager m_manager;
};

TEST_F(OnionTrackingTest, IdsFollowTheLargestIdAndADeletedLastIdComesBack) {
    EXPECT_EQ(m_manager.CreatePointSeries(0, glm::vec3(1), k_red), 1);
    EXPECT_EQ(m_manager.CreatePointSeries(0, glm::vec3(2), k_red), 2);
    EXPECT_EQ(m_manager.CreatePointSeries(0, glm::vec3(3), k_red), 3);
    // The next id is the largest present plus one. With 3 deleted the largest is 2, so 3 is given
    // out again; with 2 deleted, 1 and 3 remain, so the gap stays open and the next id is 4.
    m_manager.DeleteSeries(HandleOf(3));
    EXPECT_EQ(m_manager.CreatePointSeries(0, glm::vec3(3), k_red), 3);
    m_manager.DeleteSeries(HandleOf(2));
    EXPECT_EQ(m_manager.CreatePointSeries(0, glm::vec3(4), k_red), 4);
    // A new series' handle stands at its point, radius 0, and is not marked for placing.
    const auto& series = m_manager.GetPointSeries().at(4);
    EXPECT_EQ(series.m_grabHandle->GetPosition(), glm::vec3(4));
    EXPECT_EQ(series.m_grabHandle->GetRadius(), 0.0f);
    EXPECT_FALSE(series.m_isGrabHandleDirty);
}

TEST_F(OnionTrackingTest, EditsWriteRecordsInVoxelUnitsAndPublishTheMap) {
    // Positions are divided by the voxel size per axis: (10, 20, 30) / (2, 2, 5) = (5, 10, 6). The
    // differing third axis would expose a single common divisor.
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2, 2, 5)));
    m_manager.CreatePointSeries(3, glm::vec3(10, 20, 30), k_red);
    EXPECT_EQ(m_store.Stored("multiTracking::1"), SeriesBytes(k_red, {{3, {5, 10, 6}}}));
    ASSERT_EQ(m_host.published.size(), 1u);
    const std::string before = m_host.published.back().hash;

    m_manager.ChangeSeriesColor(k_blue, HandleOf(1));
    EXPECT_EQ(m_store.Stored("multiTracking::1"), SeriesBytes(k_blue, {{3, {5, 10, 6}}}));
    ASSERT_EQ(m_host.published.size(), 2u);
    EXPECT_NE(m_host.published.back().hash, before);
    EXPECT_EQ(m_host.published.back().series.at(1).color, k_blue);

    // A handle that belongs to no series changes nothing and publishes nothing.
    auto stranger = std::make_shared<QvTest::RecordingHandle>(0.0f);
    m_manager.ChangeSeriesColor(k_red, stranger);
    m_manager.RemovePointFromSeries(3, stranger);
    m_manager.DeleteSeries(stranger);
    // Still two: one publication from creating the series and one from the colour change.
    EXPECT_EQ(m_host.published.size(), 2u);
}

TEST_F(OnionTrackingTest, RemovingPointsWritesOnlyWhatChangedAndTheLastPointDeletesTheSeries) {
    m_manager.CreatePointSeries(1, glm::vec3(1), k_red);
    OnionHandlePtr handle = HandleOf(1);
    const size_t published = m_host.published.size();
    // A frame the series lacks: no record written, nothing published.
    m_store.Put("multiTracking::1", "marker");
    // The marker is no series record, so any write under this key, even of unchanged points, would
    // replace it.
    m_manager.RemovePointFromSeries(7, handle);
    EXPECT_EQ(m_store.Stored("multiTracking::1"), "marker");
    EXPECT_EQ(m_host.published.size(), published);

    // Frame 1 holds the only point, so the series and its record go too. Removing the point and
    // dropping the series together publish once, with an empty map.
    m_manager.RemovePointFromSeries(1, handle);
    EXPECT_TRUE(m_manager.GetPointSeries().empty());
    EXPECT_FALSE(m_store.Has("multiTracking::1"));
    EXPECT_FALSE(handle->GetEnabled());
    ASSERT_EQ(m_host.published.size(), published + 1);
    EXPECT_TRUE(m_host.published.back().series.empty());
    // The disabled handle stays in the scene.
    EXPECT_EQ(m_host.scene.size(), 1u);
}

TEST_F(OnionTrackingTest, DemoModeAndAnActiveSessionChangeMemoryAndSharedStateButNoRecord) {
    // Each pass sets exactly one of the two conditions, which shows that either alone holds back
    // the record. The series of the first pass stays in memory for the second, so ids and
    // publication counts are read afresh in each pass.
    for (int guard = 0; guard < 2; ++guard) {
        SCOPED_TRACE(guard == 0 ? "demo mode" : "session");
        m_host.demoMode = guard == 0;
        m_host.sessionActive = guard == 1;
        const size_t published = m_host.published.size();
        const int32_t id = m_manager.CreatePointSeries(0, glm::vec3(1), k_red);
        m_manager.ChangeSeriesColor(k_blue, HandleOf(id));
        EXPECT_FALSE(m_store.Has("multiTracking::" + std::to_string(id)));
        EXPECT_EQ(m_manager.GetPointSeries().at(id).m_color, k_blue);
        EXPECT_EQ(m_host.published.size(), published + 2);
    }
    // Deleting under the guard leaves a record that was written before.
    m_host.demoMode = m_host.sessionActive = false;
    // Both conditions are off here, so this series does get a record, which the deletion in demo
    // mode must then leave in place.
    const int32_t id = m_manager.CreatePointSeries(0, glm::vec3(1), k_red);
    m_host.demoMode = true;
    m_manager.DeleteSeries(HandleOf(id));
    EXPECT_TRUE(m_store.Has("multiTracking::" + std::to_string(id)));
}

TEST_F(OnionTrackingTest, EarlierRecordsMoveToTheirPresentKeysInVoxelUnits) {
    // The earlier record holds undivided positions, so moving it divides by the voxel size, (10,
    // 20, 30) to (5, 10, 6), and loading multiplies back to (10, 20, 30). SetUp bound the store
    // while it was empty; the second InjectDB finds the old keys.
    m_store.Db().WriteValue("voxelSize", glm::vec3(2, 2, 5));
    m_store.Put("onion_series::7", SeriesBytes(k_red, {{4, {10, 20, 30}}}));
    m_store.Put("onion_series::empty", "");
    m_manager.InjectDB(m_store.Db());
    EXPECT_EQ(m_store.Stored("multiTracking::7"), SeriesBytes(k_red, {{4, {5, 10, 6}}}));
    EXPECT_FALSE(m_store.Has("onion_series::7"));
    EXPECT_FALSE(m_store.Has("onion_series::empty"));
    ASSERT_EQ(m_manager.GetPointSeries().count(7), 1u);
    const auto& series = m_manager.GetPointSeries().at(7);
    EXPECT_EQ(series.m_framePositions.at(4), glm::vec3(10, 20, 30));
    // A loaded series has its handle marked for placing by a later update, unlike a newly created
    // one, whose handle already stands at its point.
    EXPECT_TRUE(series.m_isGrabHandleDirty);
    EXPECT_EQ(series.m_grabHandle->GetRadius(), 0.0f);
}

TEST_F(OnionTrackingTest, ASecondBindingLeavesNoHandleWithoutASeries) {
    m_manager.CreatePointSeries(0, glm::vec3(1), k_red);
    m_manager.CreatePointSeries(0, glm::vec3(2), k_red);
    EXPECT_EQ(m_host.scene.size(), 2u);
    // The series are read back from the records just written and get handles again. If the handles
    // of the first binding stayed in the scene, it would hold four instead of two.
    m_manager.InjectDB(m_store.Db());
    ASSERT_EQ(m_manager.GetPointSeries().size(), 2u);
    ASSERT_EQ(m_host.scene.size(), 2u);
    // Equal counts alone would also fit two stale handles, so each series' own handle is looked up
    // in the scene.
    for (const auto& [id, series] : m_manager.GetPointSeries())
        EXPECT_NE(std::find(m_host.scene.begin(), m_host.scene.end(), series.m_grabHandle), m_host.scene.end());
}

TEST_F(OnionTrackingTest, RecordsThatAreDamagedOrEmptyAreSkipped) {
    m_store.Put("multiTracking::2", SeriesBytes(k_red, {{1, {1, 2, 3}}}));
    m_store.Put("multiTracking::3", SeriesBytes(k_red, {}));
    // A record with one point takes 32 bytes, so the first 20 announce a point whose data is
    // incomplete.
    m_store.Put("multiTracking::4", SeriesBytes(k_red, {{1, {1, 2, 3}}}).substr(0, 20));
    // The record itself is whole; only the key is at fault, since x is no series id.
    m_store.Put("multiTracking::x", SeriesBytes(k_red, {{1, {1, 2, 3}}}));
    {
        // The inner scope limits the expected assertion to this one binding.
        QvTest::ExpectAssertion damaged;  // the record cut short
        m_manager.InjectDB(m_store.Db());
    }
    ASSERT_EQ(m_manager.GetPointSeries().size(), 1u);
    EXPECT_EQ(m_manager.GetPointSeries().count(2), 1u);
}

TEST_F(OnionTrackingTest, TheDigestIsSha256sumOfTheSerialisedMap) {
    // The empty map is the four bytes 00 00 00 00.
    EXPECT_EQ(OnionTrackingManager::SerialiseSeries({}), std::string(4, '\0'));
    // The digest of an empty map covers its four count bytes; it is not the digest of empty input.
    EXPECT_EQ(OnionTrackingManager::HashSeries({}), OutsideDigest(m_store.Folder(), std::string(4, '\0')));

    m_manager.CreatePointSeries(2, glm::vec3(1, 2, 3), k_red);
    m_manager.CreatePointSeries(5, glm::vec3(-4, 5.5f, 6), k_blue);
    const std::string bytes = OnionTrackingManager::SerialiseSeries(m_manager.GetSeries());
    // Count, then per series its id and the record layout: 4 + 2 * (20 + 16).
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(bytes.substr(0, 8), Int32(2) + Int32(1));
    // The first series takes 36 bytes after the 4-byte count: 4 for its id and 32 for its record
    // with one point. The second id therefore starts at 40 and its record at 44.
    EXPECT_EQ(bytes.substr(40, 4), Int32(2));
    EXPECT_EQ(bytes.substr(44), SeriesBytes(k_blue, {{5, {-4, 5.5f, 6}}}));
    EXPECT_EQ(m_host.published.back().hash, OutsideDigest(m_store.Folder(), bytes));
}

}  // namespace

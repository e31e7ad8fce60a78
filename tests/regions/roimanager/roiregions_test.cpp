// The region-of-interest manager without a GPU: stored regions (ids, list order, voxel-size
// scaling, demo mode, damaged records), data-size texts, the undo list, the box's geometry
// and editing, what Update draws, and the box kept in step with the shared state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "regions/roimanager/roirecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "roitestsupport.h"
#include "support/expectassertion.h"

namespace {

using QvTest::MetaBytes;
using QvTest::RecordingRoiHost;
using QvTest::RoiDatabase;

// Sets the global configuration flag for one scope. The destructor puts the earlier value back, so
// a test that leaves early through an ASSERT cannot pass demo mode on to later tests.
class DemoMode {
public:
    // The old value is read in the initializer list, before the body overwrites the flag. Reading
    // it in the body after the set would save the new value and restore nothing.
    explicit DemoMode(bool on) : m_before(ConfigManager::GetBoolVariable("demoMode")) {
        ConfigManager::SetBoolVariable("demoMode", on);
    }
    ~DemoMode() { ConfigManager::SetBoolVariable("demoMode", m_before); }

private:
    bool m_before;
};

std::vector<int> Ids(const ROIManager& roi) {
    std::vector<int> ids;
    for (const auto& meta : roi.GetRoiList()) ids.push_back(meta.id);
    return ids;
}

// Reads a stored vector back from its raw bytes. The result starts as NaN, which equals nothing,
// so a missing record or one that is not 12 bytes long fails the caller's EXPECT_EQ instead of
// passing as a zero vector.
glm::vec3 StoredVec3(RoiDatabase& db, const std::string& key) {
    const std::string bytes = db.Stored(key);
    glm::vec3 v(std::numeric_limits<float>::quiet_NaN());
    if (bytes.size() == 12) std::memcpy(&v, bytes.data(), 12);
    return v;
}

// Gives each test its own scratch database and host. A failed ASSERT in SetUp makes googletest
// skip the test body, so no test runs against a database that did not open.
class RegionRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_db.Ready()) << m_db.Error(); }
    RoiDatabase m_db;
    RecordingRoiHost m_host;
};

// Plain regions count upwards from 1 and bit-mask regions downwards from -1, each with its own
// counter. SaveRoiMeta's argument picks the counter, and the sign of an id therefore tells the two
// kinds apart.
TEST_F(RegionRecords, IdsCountFromTheStoredOnesAndTheListKeepsPositiveThenNegativeOrder) {
    {
        ROIManager roi(false, &m_host);
        roi.InjectDB(m_db.Db());
        EXPECT_EQ(roi.GetNextRoiID(), 1);
        EXPECT_EQ(roi.GetNextBitMaskRoiID(), -1);
        roi.SetRoiBB(glm::vec3(1.0f), glm::vec3(5.0f), true);
        roi.SaveRoiMeta(false);
        EXPECT_EQ(roi.GetSelectedRoiID(), 1);
        roi.SaveRoiMeta(true);
        EXPECT_EQ(roi.GetSelectedRoiID(), -1);
        roi.SaveRoiMeta(true);
        roi.SaveRoiMeta(false);
        // The saves ran in the order 1, -1, -2, 2, so the expected list shows that a new positive
        // id goes in before the negative ones rather than at the end.
        EXPECT_EQ(Ids(roi), (std::vector<int>{1, 2, -1, -2}));
        EXPECT_EQ(roi.GetROICount(), 4);
        // Each save publishes the box once, in save order: entry 0 is region 1, entry 1 is
        // bit-mask region -1.
        ASSERT_EQ(m_host.published.size(), 4u);
        EXPECT_TRUE(m_host.published[0].locked);
        EXPECT_FALSE(m_host.published[0].bitMask);
        EXPECT_TRUE(m_host.published[1].bitMask);
    }
    struct Case {
        std::vector<int> stored;
        std::vector<int> listed;
        int next, nextBit;
    };
    // The next id lies one beyond the outermost stored id of its sign, and gaps are not refilled:
    // with 3 and 7 stored the next is 8, although 1 is free. With just -6 stored the positive
    // counter still starts at 1, and the negative one goes on at -7.
    const Case cases[] = {
        {{3, 7, -2}, {3, 7, -2}, 8, -3},
        {{-1, 5, -3, 2}, {2, 5, -1, -3}, 6, -4},
        {{-6}, {-6}, 1, -7},
    };
    for (const Case& c : cases) {
        m_db.Db().DeletePrefix("roiMeta::");
        for (int id : c.stored) m_db.Put("roiMeta::" + std::to_string(id), MetaBytes(id, glm::vec3(0.0f), glm::vec3(1.0f)));
        ROIManager roi(false, &m_host);
        roi.InjectDB(m_db.Db());
        EXPECT_EQ(Ids(roi), c.listed);
        EXPECT_EQ(roi.GetNextRoiID(), c.next);
        EXPECT_EQ(roi.GetNextBitMaskRoiID(), c.nextBit);
        // Binding again lists each region once.
        roi.InjectDB(m_db.Db());
        EXPECT_EQ(Ids(roi), c.listed);
        EXPECT_EQ(roi.GetROICount(), int(c.listed.size()));
    }
}

// The roiMeta record holds the box divided by the voxel size, while roiMin and roiMax keep
// model-space coordinates. On x, -10 / 0.5 gives -20; on z, 5 / 2 gives 2.5. Powers of two keep
// these divisions exact, so the bytes can be compared directly.
TEST_F(RegionRecords, BoxesAreStoredInVoxelUnitsAndReadBackInModelSpace) {
    const glm::vec3 voxel(0.5f, 0.5f, 2.0f);
    // The voxel size has to be in the database before InjectDB, where the manager binds to the
    // project.
    m_db.Put("voxelSize", QvTest::Bytes(&voxel, 12));
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    roi.SetRoiBB(glm::vec3(-10.0f, 0.0f, 5.0f), glm::vec3(20.0f, 8.0f, 9.0f), true);
    roi.SaveRoiMeta();
    EXPECT_EQ(m_db.Stored("roiMeta::1"), MetaBytes(1, glm::vec3(-20.0f, 0.0f, 2.5f), glm::vec3(40.0f, 16.0f, 4.5f)));
    EXPECT_EQ(StoredVec3(m_db, "roiMin::1"), glm::vec3(-10.0f, 0.0f, 5.0f));
    EXPECT_EQ(StoredVec3(m_db, "roiMax::1"), glm::vec3(20.0f, 8.0f, 9.0f));
    // A second manager has none of the first one's state, so its list can come from the database
    // alone. It multiplies back: 2.5 * 2 gives 5 on z.
    ROIManager reopened(false, &m_host);
    reopened.InjectDB(m_db.Db());
    ASSERT_EQ(reopened.GetRoiList().size(), 1u);
    EXPECT_EQ(reopened.GetRoiList()[0].bb.min, glm::vec3(-10.0f, 0.0f, 5.0f));
    EXPECT_EQ(reopened.GetRoiList()[0].bb.max, glm::vec3(20.0f, 8.0f, 9.0f));
}

// Follows which of the records each operation touches. Saving writes roiMeta, roiMin and roiMax;
// demo mode holds back roiMeta on a save and holds back the deletions on an erase, while the list
// in memory changes either way.
TEST_F(RegionRecords, ZeroBoxesDemoModeAndErasingWriteWhatTheyShould) {
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(100.0f)};
    roi.SaveRoiMeta();  // the box is all zero
    EXPECT_TRUE(roi.GetRoiList().empty());
    EXPECT_TRUE(m_host.published.empty());
    EXPECT_EQ(roi.GetNextRoiID(), 1);

    roi.SetRoiBB(glm::vec3(1.0f), glm::vec3(4.0f), true);
    {
        // The inner scope limits demo mode to this one save. Region 1 is listed afterwards but has
        // no roiMeta record, which matters when the database is bound again below.
        DemoMode demo(true);
        roi.SaveRoiMeta();
    }
    EXPECT_EQ(Ids(roi), std::vector<int>{1});
    EXPECT_FALSE(m_db.Has("roiMeta::1"));
    EXPECT_TRUE(m_db.Has("roiMin::1"));
    EXPECT_TRUE(m_db.Has("roiMax::1"));

    // These two saves run outside demo mode and create regions 2 and 3 with full records.
    roi.SaveRoiMeta();
    roi.SaveRoiMeta();
    m_db.Put("roiMask::2", "mask");
    m_db.Put("roiMask::3", "mask");
    {
        DemoMode demo(true);
        roi.EraseROI(2, false);
    }
    EXPECT_EQ(Ids(roi), (std::vector<int>{1, 3}));
    EXPECT_TRUE(m_db.Has("roiMeta::2"));
    EXPECT_TRUE(m_db.Has("roiMask::2"));
    // With true as the second argument the region leaves the list and its mask is deleted, but its
    // roiMeta record stays.
    roi.EraseROI(3, true);
    EXPECT_TRUE(m_db.Has("roiMeta::3"));
    EXPECT_FALSE(m_db.Has("roiMask::3"));
    roi.EraseROI(42, false);  // not listed: nothing happens
    EXPECT_EQ(Ids(roi), std::vector<int>{1});
    // Binding again rebuilds the list from the roiMeta records. Region 1 disappears because demo
    // mode kept its record from being written; 2 and 3 return because their erasures left theirs
    // in place.
    roi.InjectDB(m_db.Db());
    EXPECT_EQ(Ids(roi), (std::vector<int>{2, 3}));
    // With false and no demo mode the roiMeta record goes, while roiMin stays behind.
    roi.EraseROI(3, false);
    EXPECT_FALSE(m_db.Has("roiMeta::3"));
    EXPECT_TRUE(m_db.Has("roiMin::3"));
}

// Each bad record fails in its own way: 2 is cut to 20 of 28 bytes, 3 holds NaN, 4 carries the id
// 0, 5 is empty and 6 repeats id 1. One of them must not stop the others from loading, and the
// first record of a repeated id wins, so region 1 keeps its maximum of 2 rather than 9.
TEST_F(RegionRecords, DamagedRecordsAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_db.Put("roiMeta::1", MetaBytes(1, glm::vec3(0.0f), glm::vec3(2.0f)));
    m_db.Put("roiMeta::2", MetaBytes(2, glm::vec3(0.0f), glm::vec3(2.0f)).substr(0, 20));
    m_db.Put("roiMeta::3", MetaBytes(3, glm::vec3(nan), glm::vec3(2.0f)));
    m_db.Put("roiMeta::4", MetaBytes(0, glm::vec3(0.0f), glm::vec3(2.0f)));
    m_db.Put("roiMeta::5", "");
    m_db.Put("roiMeta::6", MetaBytes(1, glm::vec3(5.0f), glm::vec3(9.0f)));  // region 1 again
    // Both corners fit in a float, whose largest value is about 3.4e38, so the region loads
    // unscaled. At a voxel size of 10 the corners would be 1e39 and 2e39, which overflow to
    // infinity.
    m_db.Put("roiMeta::7", MetaBytes(7, glm::vec3(1e38f), glm::vec3(2e38f)));
    const glm::vec3 zeroVoxel(0.0f, 1.0f, 1.0f);
    m_db.Put("voxelSize", QvTest::Bytes(&zeroVoxel, 12));
    ROIManager roi(false, &m_host);
    roi.InjectDB(m_db.Db());
    EXPECT_EQ(Ids(roi), (std::vector<int>{1, 7}));
    EXPECT_EQ(roi.GetROICount(), 2);
    // A voxel size of zero counts as absent rather than collapsing every box.
    EXPECT_EQ(roi.GetRoiList()[0].bb.max, glm::vec3(2.0f));
    // A voxel size that turns a stored box into infinities leaves that region out.
    const glm::vec3 big(10.0f);
    m_db.Put("voxelSize", QvTest::Bytes(&big, 12));
    roi.InjectDB(m_db.Db());
    EXPECT_EQ(Ids(roi), std::vector<int>{1});
    EXPECT_EQ(roi.GetROICount(), 1);
    // The usable region is scaled as normal: 2 * 10 gives 20.
    EXPECT_EQ(roi.GetRoiList()[0].bb.max, glm::vec3(20.0f));
}

// The text moves to the next unit when the value exceeds 1000, not when it reaches it: 1000 stays
// "1000.00  B", 1001 becomes 1.001 and prints as "1.00  KB", and 1000000000 stays in MB.
TEST(RegionTexts, DataSizesUseDecimalStepsAndTwoBlanksBeforeTheUnit) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0.00  B"},          {999, "999.00  B"},         {1000, "1000.00  B"},
        {1001, "1.00  KB"},      {2500000, "2.50  MB"},      {1000000000, "1000.00  MB"},
        {3000000000000, "3.00  TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ROIManager::ConvertROIDataSizeToString(bytes), text) << bytes;
    // A manager with neither host nor database has to answer with a size of zero.
    ROIManager roi;
    EXPECT_EQ(roi.GetROIDataSize(0, 0), 0u);
}

// A pair is dropped if it contains the id 0 as its first member, joins an id to itself, or equals
// the pair on top of the list. The second {3, 4} is dropped for that last reason, but the one
// after {5, 1} is kept, which gives three entries. Popping takes the newest first and yields (0,
// 0) once the list is empty.
TEST(RegionUndo, PairsThatUndoNothingAreIgnored) {
    ROIManager roi;
    EXPECT_EQ(roi.PopUndoIdPair(), std::make_pair(0, 0));
    roi.PushUndoIdPair({0, 4});
    roi.PushUndoIdPair({4, 4});
    EXPECT_EQ(roi.GetUndoIdPairCount(), 0u);
    roi.PushUndoIdPair({3, 4});
    roi.PushUndoIdPair({3, 4});
    roi.PushUndoIdPair({5, 1});
    roi.PushUndoIdPair({3, 4});
    EXPECT_EQ(roi.GetUndoIdPairCount(), 3u);
    EXPECT_EQ(roi.PopUndoIdPair(), std::make_pair(3, 4));
    EXPECT_EQ(roi.PopUndoIdPair(), std::make_pair(5, 1));
    roi.ClearUndoIdPairs();
    EXPECT_EQ(roi.PopUndoIdPair(), std::make_pair(0, 0));
}

// ---- the box --------------------------------------------------------------------------------

class RegionBox : public ::testing::Test {
protected:
    // Builds the handle lists as a frame does.
    void Frame() {
        // The renderer is thrown away; what counts is the handle lists that Update leaves in
        // m_roi. Drags work on the handles of the last frame, so the tests call this again after
        // the box has moved and before the next drag.
        GeometryRenderer renderer(0);
        m_roi.Update(&renderer);
    }
    // Declared before m_roi, which holds a pointer to it. Members are destroyed in reverse order,
    // so the host outlives the manager.
    RecordingRoiHost m_host;
    ROIManager m_roi{false, &m_host};
};

// The two corners are first sorted per axis and then clamped to the volume. In the second case z
// arrives as 40 and 10, becomes 10 to 40, and is cut to 10 to 30.
TEST_F(RegionBox, SettingOrdersClampsAndRefuses) {
    m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(10.0f, 20.0f, 30.0f)};
    struct Case {
        glm::vec3 a, b, min, max;
    };
    const Case cases[] = {
        {{5, 1, 9}, {2, 4, 3}, {2, 1, 3}, {5, 4, 9}},
        {{-5, 5, 40}, {4, 25, 10}, {0, 5, 10}, {4, 20, 30}},
        {{50, 50, 50}, {60, 70, 80}, {10, 20, 30}, {10, 20, 30}},  // outside: the far corner
        {{-3, 5, 5}, {-1, 6, 6}, {0, 5, 5}, {0, 6, 6}},            // outside on x: onto the face
    };
    for (const Case& c : cases) {
        m_roi.SetRoiBB(c.a, c.b, true);
        EXPECT_EQ(m_roi.GetMin(), c.min);
        EXPECT_EQ(m_roi.GetMax(), c.max);
        EXPECT_EQ(m_roi.GetROIDimensions(), c.max - c.min);
        EXPECT_TRUE(m_roi.GetShowRoi());
    }
    EXPECT_TRUE(m_host.roiOption);
    // No Update has run in this test, so SetRoiBB itself hands the box to the driver.
    EXPECT_EQ(m_host.driverRois.back().first, glm::vec3(0, 5, 5));
    const int invalidations = m_host.invalidations;
    // A box with an infinite corner is refused as a whole. The old box stays and the region counts
    // are not invalidated.
    m_roi.SetRoiBB(glm::vec3(std::numeric_limits<float>::infinity()), glm::vec3(1.0f), true);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(0, 5, 5));
    EXPECT_EQ(m_host.invalidations, invalidations);
    m_roi.SetRoiBB(glm::vec3(1.0f), glm::vec3(2.0f), false);
    EXPECT_FALSE(m_roi.GetShowRoi());
    EXPECT_FALSE(m_host.roiOption);  // no renderer, so no mask keeps it on
}

// The bits of a corner index say which faces meet there: 4 for the maximum on x, 2 on y and 1 on
// z. Corner 7 is the maximum corner and corner 0 the minimum.
TEST_F(RegionBox, CornerDragsMoveTheHighlightedFacesAndSwapThoseThatCross) {
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(10.0f), true);
    Frame();
    m_roi.HighlightCorner(7);
    m_roi.DragCorner(glm::vec3(-5.0f, 12.0f, 14.0f));  // below the minimum on x
    // Dragging x from 10 to -5 passes the minimum at 0, so the faces trade places and x now runs
    // from -5 to 0. The highlight loses its x bit, 7 - 4 = 3, and so stays on the corner under the
    // pointer.
    EXPECT_EQ(m_roi.GetHighlightedCornerIndex(), 3);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(-5.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(0.0f, 12.0f, 14.0f));
    EXPECT_EQ(m_roi.GetROIDimensions(), glm::vec3(5.0f, 12.0f, 14.0f));

    Frame();
    m_roi.HighlightCorner(0);
    m_roi.DragCorner(glm::vec3(-2.0f, 3.0f, 4.0f));  // between the faces
    EXPECT_EQ(m_roi.GetHighlightedCornerIndex(), 0);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(-2.0f, 3.0f, 4.0f));
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(0.0f, 12.0f, 14.0f));

    Frame();
    m_roi.HighlightCorner(0);
    m_roi.DragCorner(glm::vec3(-500.0f, 3.0f, 4.0f));  // clamped into the volume first
    EXPECT_EQ(m_roi.GetMin().x, -100.0f);

    // Indices the last frame did not build move nothing.
    const glm::vec3 min = m_roi.GetMin(), max = m_roi.GetMax();
    // A box has corners 0 to 7 and edges 0 to 11, so 8 here and 12 below are the first indices
    // past the end.
    for (int index : {8, 99, -1}) {
        m_roi.HighlightCorner(index);
        m_roi.DragCorner(glm::vec3(1.0f));
        EXPECT_EQ(m_roi.GetMin(), min) << index;
        EXPECT_EQ(m_roi.GetMax(), max) << index;
    }
    for (int index : {12, 40}) {
        m_roi.HighlightEdge(index);
        m_roi.DragEdge(glm::vec3(1.0f));
        EXPECT_EQ(m_roi.GetMin(), min) << index;
    }
}

// The dragged edge keeps the box's size. Across the edge, its line goes to the drag point; along
// the edge, its midpoint does. A move that would leave the volume is stopped at the face by
// shifting both sides, not by cutting the box.
TEST_F(RegionBox, EdgeDragsMoveTheWholeBoxAndStopAtTheVolume) {
    m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(100.0f)};
    m_roi.SetRoiBB(glm::vec3(10.0f, 20.0f, 30.0f), glm::vec3(30.0f, 40.0f, 50.0f), true);
    Frame();
    // Edge 2 joins corners 0 and 4: along x through the minimum corner.
    m_roi.HighlightEdge(2);
    m_roi.DragEdge(glm::vec3(95.0f, 25.0f, 35.0f));
    // On x the midpoint would go to 95, giving 85 to 105. The box is pushed back by 5 to 80 to
    // 100, while y and z start exactly at the drag point.
    EXPECT_EQ(m_roi.GetMax().x, 100.0f);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(80.0f, 25.0f, 35.0f));
    EXPECT_EQ(m_roi.GetMax() - m_roi.GetMin(), glm::vec3(20.0f));
    Frame();
    m_roi.HighlightEdge(2);
    m_roi.DragEdge(glm::vec3(-50.0f, -50.0f, 500.0f));
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(0.0f, 0.0f, 80.0f));
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(20.0f, 20.0f, 100.0f));
    // Edge 3 joins corners 7 and 6: along z through the maximum corner.
    Frame();
    m_roi.HighlightEdge(3);
    m_roi.DragEdge(glm::vec3(-50.0f, 50.0f, 50.0f));
    // On x the maximum would be -50, so the box stops at 0. On y the maximum goes to 50, hence a
    // minimum of 30. On z the midpoint goes to 50, which gives 40 to 60.
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(0.0f, 30.0f, 40.0f));
    EXPECT_EQ(m_roi.GetMax() - m_roi.GetMin(), glm::vec3(20.0f));
}

// The limit applies at the fixed level 2; the first case has level 0 and keeps its box although
// the limit is 12.
TEST_F(RegionBox, AFixedLevelShrinksTheBoxToWhatTheCacheHolds) {
    m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(64.0f)};
    m_host.level = 2;  // blocks of 16
    struct Case {
        int level;
        int64_t limit;
        glm::vec3 min, max;
    };
    // Counts (4, 4, 1): 50 blocks. A limit of 12 ends at 1 x 2 x 1 blocks round the centre;
    // a limit of 4 leaves only the block that holds the centre.
    const Case cases[] = {
        {0, 12, {0, 0, 0}, {64, 64, 16}},
        {2, 50, {0, 0, 0}, {64, 64, 16}},
        {2, 12, {24, 16, 0}, {40, 48, 16}},
        {2, 4, {32, 32, 0}, {48, 48, 16}},
    };
    // The block counts include one extra per axis, because a box off the block grid can touch one
    // more: (4+1) * (4+1) * (1+1) = 50, and 50 is still allowed at a limit of 50. The shrunken box
    // counts (1+1) * (2+1) * (1+1) = 12. Even a single block would count 8, so a limit of 4 falls
    // back to the grid block holding the centre (32, 32, 8).
    for (const Case& c : cases) {
        m_host.level = c.level;
        m_host.cacheLimit = c.limit;
        m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(64.0f, 64.0f, 16.0f), true);
        m_roi.LimitRoiForFixedResolutionLevel();
        EXPECT_EQ(m_roi.GetMin(), c.min) << c.limit;
        EXPECT_EQ(m_roi.GetMax(), c.max) << c.limit;
    }
    // A corner drag at a fixed level is limited as it goes.
    m_host.level = 2;
    m_host.cacheLimit = 12;
    // The small starting box is dragged out to 64 x 64 x 16, the same box as in the table, so the
    // drag must end at the same result as the limit of 12 did there.
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(16.0f), true);
    Frame();
    m_roi.HighlightCorner(7);
    m_roi.DragCorner(glm::vec3(64.0f, 64.0f, 16.0f));
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(24, 16, 0));
    EXPECT_EQ(m_roi.GetROIDimensions(), glm::vec3(16, 32, 16));
}

// A hidden box counts as valid and normalises to the whole volume. Showing the same thin box makes
// it invalid, yet it is still normalised by its own corners.
TEST_F(RegionBox, ValidityNormalisationAndReset) {
    m_host.box = aabbf{glm::vec3(-10.0f), glm::vec3(10.0f)};
    EXPECT_TRUE(m_roi.IsRoiValid());
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(1.5f, 5.0f, 5.0f), false);
    EXPECT_TRUE(m_roi.IsRoiValid());
    EXPECT_EQ(m_roi.GetNormalizedRoiForMarchingCubes().max, glm::vec3(1.0f));
    m_roi.SetShowRoi(true);
    EXPECT_FALSE(m_roi.IsRoiValid());
    const aabbf n = m_roi.GetNormalizedRoiForMarchingCubes();
    EXPECT_EQ(n.min, glm::vec3(0.5f));
    // The volume runs from -10 to 10, so x becomes (1.5 + 10) / 20 = 0.575 and y and z become 15 /
    // 20 = 0.75.
    EXPECT_EQ(n.max, glm::vec3(0.575f, 0.75f, 0.75f));
    // A volume of no extent normalises to the whole volume rather than to infinities.
    m_host.box = aabbf{glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 1.0f)};
    EXPECT_EQ(m_roi.GetNormalizedRoiForMarchingCubes().max, glm::vec3(1.0f));
    m_host.box = aabbf{glm::vec3(-10.0f), glm::vec3(10.0f)};

    m_host.published.clear();
    // The reset publishes a zero, unlocked box at once and also leaves the perform flag raised.
    m_roi.ResetROI();
    EXPECT_TRUE(m_roi.GetPerformRoi());
    EXPECT_FALSE(m_roi.GetShowRoi());
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(0.0f));
    ASSERT_EQ(m_host.published.size(), 1u);
    EXPECT_EQ(m_host.published[0].max, glm::vec3(0.0f));
    EXPECT_FALSE(m_host.published[0].locked);
    EXPECT_FALSE(m_host.published[0].bitMask);
}

// ---- drawing ------------------------------------------------------------------------------

std::vector<GeometryVertex> SpheresOf(const GeometryRenderer& r) {
    std::vector<GeometryVertex> out;
    for (uint32_t i : r.GetSphereIndices()) out.push_back(r.GetVertices()[i]);
    return out;
}

bool Coloured(const GeometryVertex& v, glm::ivec4 c) {
    return v.color[0] == c.r && v.color[1] == c.g && v.color[2] == c.b && v.color[3] == c.a;
}

TEST_F(RegionBox, AFrameDrawsEdgesHandlesAndLabelsAsTheBoxStands) {
    ConfigManager::SetBoolVariable("roiShowDimensions", true);
    {
        // For a hidden box Update draws nothing, empties the handle lists and drops the highlight,
        // so corner 3 reads back as -1.
        GeometryRenderer hidden(0);
        m_roi.HighlightCorner(3);
        m_roi.Update(&hidden);
        EXPECT_TRUE(hidden.GetVertices().empty());
        EXPECT_TRUE(m_roi.GetRoiCorners().empty());
        EXPECT_EQ(m_roi.GetHighlightedCornerIndex(), -1);
    }
    m_roi.SetRoiBB(glm::vec3(0.0f), glm::vec3(12.5f, 3.0f, 0.25f), true);
    m_roi.HighlightCorner(5);
    m_roi.HighlightEdge(11);
    GeometryRenderer open(0);
    m_roi.Update(&open);
    const std::vector<GeometryVertex> spheres = SpheresOf(open);
    // There are 8 corner handles followed by 12 edge handles, so edge 11 is sphere 8 + 11 = 19. A
    // corner and an edge can be highlighted in the same frame.
    ASSERT_EQ(spheres.size(), 20u);
    for (size_t i = 0; i < spheres.size(); ++i) {
        const bool hovered = i == 5 || i == 8 + 11;
        EXPECT_FLOAT_EQ(spheres[i].size, hovered ? 0.0075f : 0.005f) << i;
        EXPECT_TRUE(Coloured(spheres[i], hovered ? glm::ivec4(25, 235, 15, 255) : glm::ivec4(158, 43, 17, 255))) << i;
    }
    EXPECT_EQ(spheres[5].position, glm::vec3(12.5f, 0.0f, 0.25f));
    // Corners 2 and 6 differ on x alone, from 0 to 12.5, and the handle sits midway at 6.25.
    EXPECT_EQ(spheres[8 + 11].position, glm::vec3(6.25f, 3.0f, 0.0f));  // edge (2, 6)
    EXPECT_EQ(m_roi.GetRoiEdges()[2].second, glm::vec3(12.5f, 0.0f, 0.0f));
    // There is one label per axis, in x, y, z order: the extent with two decimals, then the host's
    // unit text.
    EXPECT_EQ(m_host.labels, (std::vector<std::string>{"12.50 um", "3.00 um", "0.25 um"}));
    EXPECT_EQ(open.GetBillboards().size(), 3u);
    bool boxEdge = false;
    for (uint32_t i : open.GetLineIndices()) boxEdge = boxEdge || Coloured(open.GetVertices()[i], {158, 43, 17, 255});
    EXPECT_TRUE(boxEdge);

    // Locking takes the handles away and turns the lines green, in an opaque and a translucent
    // shade.
    m_roi.SetLocked(true);
    GeometryRenderer locked(0);
    m_roi.Update(&locked);
    EXPECT_TRUE(locked.GetSphereIndices().empty());
    bool green = true;
    for (uint32_t i : locked.GetLineIndices()) {
        const GeometryVertex& v = locked.GetVertices()[i];
        green = green && (Coloured(v, {10, 160, 10, 255}) || Coloured(v, {10, 160, 10, 100}));
    }
    EXPECT_TRUE(green);

    // While key frames are captured nothing is drawn, but the box still reaches the driver.
    m_host.capturing = true;
    // Earlier calls have already sent boxes to the driver. Clearing the log lets the count of one
    // belong to the capture frame.
    m_host.driverRois.clear();
    GeometryRenderer capture(0);
    m_roi.Update(&capture);
    EXPECT_TRUE(capture.GetVertices().empty());
    ASSERT_EQ(m_host.driverRois.size(), 1u);
    EXPECT_EQ(m_host.driverRois[0].second, glm::vec3(12.5f, 3.0f, 0.25f));
}

// ---- sharing ------------------------------------------------------------------------------

TEST_F(RegionBox, ALocalChangeIsPublishedAndOtherwiseTheSharedBoxWins) {
    // With sharing on, each Update goes one way: a raised perform flag publishes the local box,
    // otherwise the shared box is read. The null renderer leaves out the drawing, not this
    // exchange.
    m_host.shared = true;
    m_host.sharedState.min = glm::vec3(7.0f);
    m_host.sharedState.max = glm::vec3(9.0f);
    m_roi.SetRoiBB(glm::vec3(1.0f), glm::vec3(2.0f), true);
    m_roi.SetPerformRoi(true);
    m_roi.Update(nullptr);
    ASSERT_EQ(m_host.published.size(), 1u);
    EXPECT_EQ(m_host.published[0].min, glm::vec3(1.0f));
    EXPECT_FALSE(m_host.published[0].locked);
    EXPECT_FALSE(m_roi.GetPerformRoi());
    // The shared state was not read in the frame that published, so the older shared box could not
    // overwrite the local change.
    EXPECT_EQ(m_host.sharedReads, 0);
    EXPECT_EQ(m_host.keyFrameStores, 1);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(1.0f));

    m_roi.Update(nullptr);  // the shared box replaces the local one
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(7.0f));
    EXPECT_TRUE(m_roi.GetShowRoi());
    EXPECT_TRUE(m_roi.GetIsRoiDrawn());

    m_host.sharedState.locked = true;
    // The count is taken before the update to show that an unchanged box does not clip the meshes
    // again.
    const int clips = m_host.clips;
    m_roi.Update(nullptr);  // equal boxes: only the lock follows
    EXPECT_TRUE(m_roi.GetLocked());
    EXPECT_EQ(m_host.clips, clips);

    // Unlocked elsewhere: the selection goes and the box is hidden.
    m_host.sharedState.locked = false;
    m_host.sharedState.max = glm::vec3(8.0f);
    m_roi.Update(nullptr);
    EXPECT_FALSE(m_roi.GetLocked());
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(8.0f));
    EXPECT_TRUE(m_roi.GetPerformRoi());  // the deselection's reset is published next
    // This update uses up the perform flag. Without it the next one would publish the reset
    // instead of reading the inverted box.
    m_roi.Update(nullptr);

    // An inverted box arrives as the box it spans; one that is not finite is ignored.
    m_host.sharedState.min = glm::vec3(5.0f);
    m_host.sharedState.max = glm::vec3(-5.0f);
    m_roi.Update(nullptr);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(-5.0f));
    EXPECT_EQ(m_roi.GetMax(), glm::vec3(5.0f));
    m_host.sharedState.min = glm::vec3(std::numeric_limits<float>::quiet_NaN());
    m_roi.Update(nullptr);
    EXPECT_EQ(m_roi.GetMin(), glm::vec3(-5.0f));

    // A box cleared elsewhere deselects the stored region.
    RoiDatabase db;
    m_roi.InjectDB(db.Db());
    // Saves the current box and selects it, so that there is a selection to lose; an id of 0 means
    // that nothing is selected.
    m_roi.SaveRoiMeta();
    EXPECT_NE(m_roi.GetSelectedRoiID(), 0);
    m_host.sharedState = SharedRoiState{};
    m_roi.Update(nullptr);
    EXPECT_EQ(m_roi.GetSelectedRoiID(), 0);
    EXPECT_FALSE(m_roi.GetShowRoi());
    EXPECT_FALSE(m_roi.GetIsRoiDrawn());
}

// A record is exactly 28 bytes: a 4-byte id and six floats. One byte less is refused just like an
// empty file, and the id then reads as 0 rather than part of a record.
TEST(RegionRecordFunctions, RecordsRoundTripAndShortOnesAreRefused) {
    ROIManager::RoiMeta meta{-3, aabbf{glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)}};
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    ASSERT_TRUE(WriteRoiMetaRecord(file, meta));
    EXPECT_EQ(file.GetSize(), uint64_t(ROIManager::RoiMeta::size));
    const std::string bytes(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
    EXPECT_EQ(bytes, MetaBytes(-3, glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)));
    for (size_t length : {size_t(28), size_t(27), size_t(0)}) {
        KZ::FileHandle in(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), length), {});
        ROIManager::RoiMeta read;
        QvTest::ExpectAssertion shortRead(length != 28);
        EXPECT_EQ(ReadRoiMetaRecord(in, read), length == 28) << length;
        EXPECT_EQ(read.id, length == 28 ? -3 : 0);
    }
}

}  // namespace

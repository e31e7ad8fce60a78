// The count proofreader: the grid of regions, the stride table, the walk, hand-computed
// statistics, the stored session byte for byte, and the sessions and strides it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "configsettings/configmanager.h"
#include "countingtestsupport.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::Hex;

std::vector<glm::vec3> Repeat(glm::vec3 p, int n) { return std::vector<glm::vec3>(size_t(n), p); }

std::vector<glm::vec3> Join(std::initializer_list<std::vector<glm::vec3>> lists) {
    std::vector<glm::vec3> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Counts 30, 20 and 10 in the first three octants of a box 0..10 and 41 in the last one.
std::vector<glm::vec3> OctantCloud() {
    // 101 points in all, one more than the 100 that still fit a single region in the first case
    // below, so this cloud forces a split into 2 x 2 x 2.
    return Join({Repeat({2.5f, 2.5f, 2.5f}, 30), Repeat({7.5f, 2.5f, 2.5f}, 20), Repeat({2.5f, 7.5f, 2.5f}, 10),
                 Repeat({7.5f, 7.5f, 7.5f}, 41)});
}

// SetupRegions gets the points but no box, so the bounds must be set before it; Reset comes first
// so that one proofreader can serve several cases in a test.
CountProofreader& Grid(CountProofreader& p, glm::vec3 min, glm::vec3 max, const std::vector<glm::vec3>& points) {
    p.Reset();
    p.SetBounds(min, max);
    p.SetupRegions(points);
    return p;
}

class CountProofreaderTest : public ::testing::Test {
protected:
    // The setting lives outside the fixture, so it is fixed before each test and no value set
    // elsewhere decides the result.
    void SetUp() override { ConfigManager::SetBoolVariable("showProofRegionOvelap", false); }
    CountProofreader m_proofreader;
};

TEST_F(CountProofreaderTest, GridsStridesAndSharedFaces) {
    Grid(m_proofreader, glm::vec3(0), glm::vec3(10), Repeat({1, 1, 1}, 100));
    EXPECT_EQ(m_proofreader.GetRegions(), std::vector<glm::vec3>{glm::vec3(0)});
    EXPECT_EQ(m_proofreader.GetRegionSize(), glm::vec3(10));
    EXPECT_EQ(m_proofreader.GetStridePercentages(), (std::map<int, float>{{1, 100.0f}}));
    EXPECT_EQ(m_proofreader.GetMaxStride(), 1);

    Grid(m_proofreader, glm::vec3(0), glm::vec3(10), OctantCloud());
    ASSERT_EQ(m_proofreader.GetRegionCount(), 8);
    // x runs fastest, then y, then z: with 2 regions a side the index is x + 2y + 4z, so region 7
    // is the far one, at (5, 5, 5).
    EXPECT_EQ(m_proofreader.GetRegions()[1], glm::vec3(5, 0, 0));
    EXPECT_EQ(m_proofreader.GetRegions()[2], glm::vec3(0, 5, 0));
    EXPECT_EQ(m_proofreader.GetRegions()[4], glm::vec3(0, 0, 5));
    EXPECT_EQ(m_proofreader.GetRegionCounts(),
              (std::map<int, int>{{0, 30}, {1, 20}, {2, 10}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 41}}));
    // Share of the 8 regions that a walk from region 0 meets: stride 3 stops at 0, 3 and 6, so 3 /
    // 8 is 37.5; stride 5 stops at 0 and 5, so 2 / 8 is 25.
    EXPECT_EQ(m_proofreader.GetStridePercentages(),
              (std::map<int, float>{{1, 100.0f}, {2, 50.0f}, {3, 37.5f}, {4, 25.0f}, {5, 25.0f}, {6, 25.0f}}));
    EXPECT_FLOAT_EQ(m_proofreader.GetStridePercentage(3), 37.5f);
    EXPECT_EQ(m_proofreader.GetStridePercentage(99), 0.0f) << "a stride outside the table";

    // A point on the shared corner of all eight regions counts in each.
    Grid(m_proofreader, glm::vec3(0), glm::vec3(10), Join({OctantCloud(), {glm::vec3(5)}}));
    // These add up to 109 for 102 points, so the sum of the region counts is no point total when
    // points lie on shared faces.
    EXPECT_EQ(m_proofreader.GetRegionCounts(),
              (std::map<int, int>{{0, 31}, {1, 21}, {2, 11}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 42}}));

    // A flat box is divided across its two wide axes only.
    Grid(m_proofreader, glm::vec3(0), glm::vec3(30, 30, 3),
          Join({Repeat({5, 5, 1}, 60), Repeat({25, 25, 1}, 41)}));
    ASSERT_EQ(m_proofreader.GetRegionCount(), 4);
    EXPECT_EQ(m_proofreader.GetRegionSize(), glm::vec3(15, 15, 3));
    EXPECT_EQ(m_proofreader.GetRegions()[1], glm::vec3(15, 0, 0));
}

TEST_F(CountProofreaderTest, PointsOnOneSpotEndTheSubdivision) {
    QvTest::LogRecorder log;
    // The points coincide, so no finer grid can spread them over more regions; the limit on the
    // grid's side is what ends the splitting. The recorder is created first so that it sees the
    // message.
    Grid(m_proofreader, glm::vec3(0), glm::vec3(1), Repeat({0.5f, 0.5f, 0.5f}, 150));
    EXPECT_EQ(m_proofreader.GetRegionCount(), CountProofreader::k_maxGridSide * CountProofreader::k_maxGridSide *
                                                   CountProofreader::k_maxGridSide);
    EXPECT_TRUE(log.Contains("stay crowded"));
    // All points in one place of an empty box: every region sits on the same spot.
    Grid(m_proofreader, glm::vec3(2), glm::vec3(2), Repeat({2, 2, 2}, 101));
    EXPECT_GT(m_proofreader.GetRegionCount(), 0);
}

TEST_F(CountProofreaderTest, StatisticsOfAWalkMatchTheFormulas) {
    QvTest::ScriptedCountingHost host;
    Grid(m_proofreader, glm::vec3(0), glm::vec3(10), OctantCloud());
    m_proofreader.StartSession();
    EXPECT_EQ(m_proofreader.GetCurrentRegion(), 0) << "a stride of 1 starts at region 0";
    // The region a session starts in counts as proofed at once: 1 of 8 is 12.5 percent.
    EXPECT_FLOAT_EQ(m_proofreader.GetPercentProofed(), 12.5f);
    m_proofreader.Update(1.0f, nullptr, host, true);
    ASSERT_TRUE(m_proofreader.NextRegion());
    // Counts towards the current region, 1, raising its 20 points to 21 in the statistics below.
    m_proofreader.RecordAddition(true);
    m_proofreader.Update(1.0f, nullptr, host, true);
    ASSERT_TRUE(m_proofreader.NextRegion());
    // This and the next call cancel out, so region 2 keeps its 10 points and the session ends with
    // 0 deletions.
    m_proofreader.RecordDeletion(true);
    m_proofreader.RecordDeletion(false);  // taken back
    m_proofreader.Update(1.0f, nullptr, host, true);
    ASSERT_EQ(host.crops.size(), 3u);
    EXPECT_EQ(host.crops.back().first, glm::vec3(0, 5, 0));

    // Regions 0, 1 and 2 with 30, 20 + 1 and 10 points; 3 of 8 proofed.
    const double values[] = {30, 21, 10};
    const double mean = (30 + 21 + 10) / 3.0;
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    // Divided by 3, not by 2: the deviation of the visited regions themselves, about 8.18 around a
    // mean of 20.33.
    const double deviation = std::sqrt(squares / 3.0);
    // The first root corrects for sampling without replacement from a finite set, (8 - 3) / (8 -
    // 1); it would reach 0 with all 8 regions proofed. Here the error is about 17.16.
    const double error = std::sqrt(5.0 / 7.0) * deviation / std::sqrt(3.0) * 4.3;
    const glm::vec3 stats = m_proofreader.ComputeStatistics();
    EXPECT_NEAR(stats.x, mean, 1e-5);
    EXPECT_NEAR(stats.y, deviation, 1e-5);
    EXPECT_NEAR(stats.z, error, 1e-4);

    // Stepping back to a region of the sample does not count it again.
    m_proofreader.PreviousRegion();
    EXPECT_EQ(m_proofreader.GetCurrentRegion(), 1);
    EXPECT_EQ(m_proofreader.GetRegionsProofed(), 3);
    m_proofreader.FinishSession();
    const ProofSession s = m_proofreader.GetSession();
    EXPECT_EQ(s.regionsProofed, 3);
    EXPECT_EQ(s.regionCount, 8);
    EXPECT_EQ(s.finalCount, 102);
    EXPECT_EQ(s.additions, 1);
    EXPECT_EQ(s.deletions, 0);
    EXPECT_NEAR(s.predictedTotal, 8 * mean, 1e-4);
    EXPECT_FLOAT_EQ(s.totalTime, 3.0f);
    EXPECT_FLOAT_EQ(s.percentProofed, 37.5f);
    // Finishing drops the grid from the proofreader, while the session's results could still be
    // read above.
    EXPECT_FALSE(m_proofreader.HasSubregions());
}

TEST_F(CountProofreaderTest, TheStoredSessionRoundTripsByteForByte) {
    QvTest::CountingDatabase store;
    ASSERT_TRUE(store.Opened());
    QvTest::ScriptedCountingHost host;
    Grid(m_proofreader, glm::vec3(0), glm::vec3(10), OctantCloud());
    m_proofreader.StartSession();
    m_proofreader.Update(2.5f, nullptr, host, false);
    m_proofreader.NextRegion();
    m_proofreader.Update(0.5f, nullptr, host, false);
    m_proofreader.FinishSession();
    ASSERT_TRUE(WriteProofSessionToDB(store.Db(), "default::proofSession", m_proofreader.GetSession()));
    const std::string bytes = store.Stored("default::proofSession");
    // 92 bytes of numbers, then 2 visited, 8 regions, 8 times and 8 counts.
    ASSERT_EQ(bytes.size(), 92u + 4 + 2 * 4 + 4 + 8 * 12 + 4 + 8 * 8 + 4 + 8 * 8);
    EXPECT_EQ(Hex(bytes.substr(0, 8)), "02 00 00 00 08 00 00 00");
    // The visited list starts right after the fixed part: its length 2, then the region indices 0
    // and 1.
    EXPECT_EQ(Hex(bytes.substr(92, 12)), "02 00 00 00 00 00 00 00 01 00 00 00");

    CountProofreader reader;
    reader.InjectDB(store.Db());
    // Written back under a second key before RestoreSession runs, so the comparison covers reading
    // and writing alone. A field lost in either one would change the bytes.
    ASSERT_TRUE(WriteProofSessionToDB(store.Db(), "default::again", reader.GetSession()));
    EXPECT_EQ(Hex(store.Stored("default::again")), Hex(bytes));
    ASSERT_TRUE(reader.RestoreSession());
    EXPECT_EQ(reader.GetCurrentRegion(), 1);
    EXPECT_EQ(reader.GetRegionCount(), 8);
    EXPECT_EQ(reader.GetMaxStride(), 2) << "no stride table after a resume";

    reader.DeleteSession();
    EXPECT_FALSE(store.Has("default::proofSession"));
}

TEST_F(CountProofreaderTest, BrokenSessionsAndStridesAreRefused) {
    QvTest::CountingDatabase store;
    CountProofreader reader;
    EXPECT_FALSE(reader.RestoreSession()) << "an empty session";

    ProofSession zeroStride;
    zeroStride.regions = {glm::vec3(0), glm::vec3(1)};
    zeroStride.regionCount = 2;
    // This sample and the next each build on the one before and mend its fault, so each is refused
    // for a reason of its own. Here the stride is valid, but region 2 lies outside 0..1; badVisit
    // then has a valid current region and a visited index of -3.
    ProofSession outside = zeroStride;
    outside.stride = 1;
    outside.currentRegion = 2;
    ProofSession badVisit = outside;
    badVisit.currentRegion = 0;
    badVisit.visited = {0, -3};
    for (const ProofSession& s : {zeroStride, outside, badVisit}) {
        ASSERT_TRUE(WriteProofSessionToDB(store.Db(), "default::proofSession", s));
        reader.InjectDB(store.Db());
        EXPECT_FALSE(reader.RestoreSession());
        EXPECT_FALSE(reader.HasSubregions());
    }

    // A huge count in the stored bytes, and bytes cut short: the default session.
    std::string bytes(92, '\0');
    // Byte 0 belongs to regionsProofed, so a reader that kept the numbers it had parsed before
    // failing would show 7 instead of 0.
    bytes[0] = 7;
    const int32_t huge = 0x7fffffff;
    ASSERT_TRUE(store.Db().Put("default::proofSession", bytes + std::string(reinterpret_cast<const char*>(&huge), 4)));
    {
        QvTest::ExpectAssertion expected;
        reader.InjectDB(store.Db());
    }
    EXPECT_EQ(reader.GetSession().regionsProofed, 0);
    ASSERT_TRUE(store.Db().Put("default::proofSession", bytes.substr(0, 50)));
    {
        QvTest::ExpectAssertion expected;
        reader.InjectDB(store.Db());
    }
    EXPECT_EQ(reader.GetSession().regionsProofed, 0);

    reader.SetStride(3);
    // The last value is the smallest int, written as a difference because 2147483648 itself does
    // not fit an int; negating it would overflow. A refused stride leaves the earlier 3 in place.
    for (int bad : {0, -1, -2147483647 - 1}) reader.SetStride(bad);
    EXPECT_EQ(reader.GetStride(), 3);
    Grid(reader, glm::vec3(0), glm::vec3(10), OctantCloud());
    reader.StartSession();
    // With stride 3 the start is 0 or 1, and both walks have three stops: 0, 3, 6 or 1, 4, 7. A
    // start at 2 would have only 2 and 5.
    EXPECT_LT(reader.GetCurrentRegion(), 2) << "the start lies below the stride minus one";
    const int start = reader.GetCurrentRegion();
    reader.PreviousRegion();
    EXPECT_EQ(reader.GetCurrentRegion(), start);
    ASSERT_TRUE(reader.NextRegion());
    ASSERT_TRUE(reader.NextRegion());
    EXPECT_FALSE(reader.NextRegion()) << "past the last region";
    EXPECT_EQ(reader.GetCurrentRegion(), start + 6);
}

TEST_F(CountProofreaderTest, TheManagerRunsASessionOverTheRegionOfInterest) {
    QvTest::CountingDatabase store;
    QvTest::ScriptedCountingHost host;
    CountingPointManager manager;
    manager.InjectHost(&host);
    host.proofreader.InjectDB(store.Db());
    ConfigManager::SetBoolVariable("demoMode", false);
    ASSERT_TRUE(store.Db().Put("default::countUniqueID", QvTest::Int32Bytes(0)));
    manager.InjectDB(store.Db());
    for (const glm::vec3& p : OctantCloud()) manager.InsertPoint(p, 1);
    manager.InsertPoint({20, 20, 20}, 1);  // outside the region of interest
    host.roiDrawn = true;
    host.roi = {glm::vec3(0), glm::vec3(10)};
    manager.SetupProofreading();
    EXPECT_EQ(host.proofreader.GetOriginalCount(), 101);
    manager.StartProofreading();
    EXPECT_EQ(manager.GetState(), 1);
    manager.AddTempPoint({1, 1, 1});
    const CountingPointManager::ProofPoint nearest = manager.GetNearestProofPoint({1, 1, 1.1f});
    // A temporary point has a negative id, which tells it from an inserted one; the search point
    // is 0.1 off, so the match is by distance.
    EXPECT_EQ(nearest.id, -2);
    EXPECT_TRUE(manager.EraseProofPoint(nearest.position, nearest.id));
    // Erasing a temporary point takes its addition back and is not counted as a deletion, so the
    // real point erased next brings that number to 1.
    EXPECT_EQ(host.proofreader.GetAdditions(), 0);
    const CountingPointManager::ProofPoint real = manager.GetNearestProofPoint({2.5f, 2.5f, 2.5f});
    EXPECT_TRUE(manager.EraseProofPoint(real.position, real.id));
    EXPECT_EQ(host.proofreader.GetDeletions(), 1);
    manager.AddTempPoint({2, 2, 2});
    host.proofreader.Update(4.0f, nullptr, host, true);
    manager.StopProofreading();
    EXPECT_EQ(manager.GetState(), 0);
    // 102 inserted, one erased, one temporary point kept. The session's count below is 101 because
    // it leaves out the point at 20, 20, 20.
    EXPECT_EQ(manager.GetTotalCount(), 102);
    EXPECT_TRUE(host.roiShown) << "the region of interest is shown again";
    const ProofSession stored = ReadProofSessionFromDB(store.Db(), "default::proofSession", ProofSession());
    EXPECT_EQ(stored.finalCount, 101);
    EXPECT_FLOAT_EQ(stored.totalTime, 4.0f);

    // The results stay on the room display for 30 seconds.
    host.lines.clear();
    manager.Update(29.0f, nullptr);
    EXPECT_EQ(host.lines.front(), "<c#20a0d0ff>Proofread Session Results:</c>");
    // Crosses the limit, 29 + 2. This frame may still push lines, so they are cleared and the next
    // update is the one checked.
    manager.Update(2.0f, nullptr);
    host.lines.clear();
    manager.Update(1.0f, nullptr);
    EXPECT_TRUE(host.lines.empty());
}

}  // namespace

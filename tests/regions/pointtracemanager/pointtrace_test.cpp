// Point traces: the frame queries, the nearest point, colour names, edits under demo mode,
// earlier records, records without a trace slot, and the drawing with the frame marker.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "tracetestsupport.h"

namespace {

using QvTest::Drawn;
using QvTest::Floats;
using QvTest::Int32;
using Position = PointTraceManager::FramePosition;

// A trace record: name, count, then frame and position per point.
std::string TraceBytes(const std::string& name, const std::vector<std::pair<uint32_t, glm::vec3>>& points) {
    // The name is preceded by its length and has no terminator. Blue with one point gives 4 + 4 +
    // 4 + 16 = 28 bytes.
    std::string bytes = Int32(int32_t(name.size())) + name + Int32(int32_t(points.size()));
    for (const auto& [frame, p] : points) bytes += Int32(int32_t(frame)) + Floats(p.x, p.y, p.z);
    return bytes;
}

// Binds the manager without write guards, so edits reach the store until a test sets some. The
// demo mode flag takes effect only through a guard that reads it.
class PointTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Ready());
        m_manager.InjectDB(m_store.Db());
    }
    QvTest::TraceDatabase m_store;
    PointTraceManager m_manager;
    bool m_demoMode = false;
};

TEST_F(PointTraceTest, PositionsAtFramesInterpolateBetweenStoredPoints) {
    m_manager.InsertPoint(0, 10, glm::vec3(0, 0, 0));
    m_manager.InsertPoint(0, 20, glm::vec3(10, 0, 0));
    const glm::vec3 zero(0.0f), ten(10, 0, 0);
    struct Case {
        int id;
        uint32_t frame;
        Position at, lower, upper;
    };
    // The flag of the position at a frame is false for an interpolated point: frame 15 lies
    // halfway from 10 to 20, giving (5, 0, 0). Outside the stored range the end point is returned
    // with true. The bounds exclude the frame itself, so frame 10 has no lower and frame 20 no
    // upper bound. Before the first point the lower bound still gives that point, while after the
    // last the upper bound gives none. uint32_t(-1) is the largest frame and counts as past the
    // end.
    const Case cases[] = {
        {0, 5, {true, zero}, {true, zero}, {true, zero}},
        {0, 10, {true, zero}, {false, zero}, {true, ten}},
        {0, 15, {false, glm::vec3(5, 0, 0)}, {true, zero}, {true, ten}},
        {0, 20, {true, ten}, {true, zero}, {false, zero}},
        {0, 25, {true, ten}, {true, ten}, {false, zero}},
        {0, uint32_t(-1), {true, ten}, {true, ten}, {false, zero}},
        {7, 15, {false, zero}, {false, zero}, {false, zero}},
        {-1, 15, {false, zero}, {false, zero}, {false, zero}},
        {1, 15, {false, zero}, {false, zero}, {false, zero}},  // a trace without points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.frame));
        EXPECT_EQ(m_manager.GetPositionAtFrame(c.id, c.frame), c.at);
        EXPECT_EQ(m_manager.GetPositionLowerBoundAtFrame(c.id, c.frame), c.lower);
        EXPECT_EQ(m_manager.GetPositionUpperBoundAtFrame(c.id, c.frame), c.upper);
    }
}

TEST_F(PointTraceTest, TheNearestPointPrefersTheLowerTraceThenTheLowerFrame) {
    // Without any point the result carries the frame -1 cast to unsigned and id 7, one past the
    // last trace, so callers must check before using either.
    auto none = m_manager.GetNearestPoint(glm::vec3(0));
    EXPECT_EQ(int32_t(none.frame), -1);
    EXPECT_EQ(none.id, 7);
    EXPECT_EQ(none.position, glm::vec3(0));
    // Three points tie at distance 2: trace 5, and trace 2 at frames 9 and 3. They are inserted in
    // the reverse of the preferred order, so keeping the first one inserted would fail. The point
    // of trace 4 has the lowest frame but lies at distance 3.
    m_manager.InsertPoint(5, 1, glm::vec3(0, 2, 0));
    m_manager.InsertPoint(2, 9, glm::vec3(2, 0, 0));
    m_manager.InsertPoint(2, 3, glm::vec3(0, 0, 2));
    m_manager.InsertPoint(4, 0, glm::vec3(3, 0, 0));
    auto nearest = m_manager.GetNearestPoint(glm::vec3(0));
    EXPECT_EQ(nearest.id, 2);
    EXPECT_EQ(nearest.frame, 3u);
    EXPECT_EQ(nearest.position, glm::vec3(0, 0, 2));
}

TEST_F(PointTraceTest, ColourNamesAndIds) {
    // Names match exactly, including case, and anything unmatched gives -1. Eraser has an id
    // although no trace belongs to it.
    const std::pair<const char*, int> ids[] = {{"Red", 0}, {"Violet", 6}, {"Eraser", 7}, {"Unknown", -1},
                                               {"red", -1}, {"", -1}, {"Purple", -1}};
    for (const auto& [name, id] : ids) EXPECT_EQ(PointTraceManager::GetIDNameByColor(name), id) << name;
    EXPECT_EQ(PointTraceManager::GetColorNameByID(7), "Eraser");
    EXPECT_EQ(PointTraceManager::GetColorNameByID(8), "Error");
    EXPECT_EQ(PointTraceManager::GetColorNameByID(-1), "Error");
    EXPECT_EQ(PointTraceManager::GetColorByID(1), glm::ivec3(255, 127, 0));
    EXPECT_EQ(PointTraceManager::GetColorByID(7), glm::ivec3(0));
}

TEST_F(PointTraceTest, EditsWriteTheTraceInVoxelUnitsOutsideDemoMode) {
    // Each axis is divided by its own voxel size: (2, 4, 6) / (2, 4, 1) = (1, 1, 6).
    m_store.Db().WriteValue("voxelSize", glm::vec3(2, 4, 1));
    m_manager.InsertPoint(3, 6, glm::vec3(2, 4, 6));
    EXPECT_EQ(m_store.Stored("tracking::Green"), TraceBytes("Green", {{6, {1, 1, 6}}}));
    // Erasing a frame the trace lacks rewrites the record anyway.
    m_store.Put("tracking::Green", "marker");
    m_manager.ErasePoint(3, 9);
    EXPECT_EQ(m_store.Stored("tracking::Green"), TraceBytes("Green", {{6, {1, 1, 6}}}));
    // Ids outside 0..6 change nothing.
    m_manager.InsertPoint(7, 1, glm::vec3(1));
    m_manager.InsertPoint(-1, 1, glm::vec3(1));
    m_manager.ErasePoint(7, 6);
    EXPECT_FALSE(m_store.Has("tracking::Eraser"));
    // Demo mode keeps edits in memory; a session does not matter.
    m_manager.SetWriteGuards({[this] { return m_demoMode; }, [] { return true; }});
    m_demoMode = true;
    m_manager.ErasePoint(3, 6);
    EXPECT_EQ(m_store.Stored("tracking::Green"), TraceBytes("Green", {{6, {1, 1, 6}}}));
    // The point is gone from memory while the record still holds it.
    EXPECT_TRUE(m_manager.GetTraces()[3].points.empty());
    m_demoMode = false;
    // A write stores the whole trace from memory, so the erasure made in demo mode reaches the
    // record only now: frame 6 is gone and frame 2 stands alone.
    m_manager.InsertPoint(3, 2, glm::vec3(0));
    EXPECT_EQ(m_store.Stored("tracking::Green"), TraceBytes("Green", {{2, {0, 0, 0}}}));
    // Clearing empties the traces in memory but leaves their records in the store.
    m_manager.ClearAllTrace();
    EXPECT_TRUE(m_manager.GetTraces()[3].points.empty());
    EXPECT_TRUE(m_store.Has("tracking::Green"));
}

TEST_F(PointTraceTest, EarlierRecordsMoveAndRecordsWithoutASlotAreSkipped) {
    m_store.Db().WriteValue("voxelSize", glm::vec3(2, 2, 5));
    // The name inside the record, not the end of the old key, chooses the new key and the slot:
    // old becomes Blue, slot 5. The position is divided by the voxel size when moved and
    // multiplied back when loaded.
    m_store.Put("traces::old", TraceBytes("Blue", {{4, {10, 20, 30}}}));
    // Eraser is a known name with id 7, beyond the last slot, and Mauve is no known name; neither
    // may end up in a slot.
    m_store.Put("tracking::Eraser", TraceBytes("Eraser", {{1, {1, 1, 1}}}));
    m_store.Put("tracking::Mauve", TraceBytes("Mauve", {{1, {1, 1, 1}}}));
    m_manager.InsertPoint(0, 1, glm::vec3(7));  // a slot without a record keeps its points
    m_manager.InjectDB(m_store.Db());
    EXPECT_FALSE(m_store.Has("traces::old"));
    EXPECT_EQ(m_store.Stored("tracking::Blue"), TraceBytes("Blue", {{4, {5, 10, 6}}}));
    const auto& traces = m_manager.GetTraces();
    EXPECT_EQ(traces[5].points.at(4), glm::vec3(10, 20, 30));
    EXPECT_EQ(traces[0].points.at(1), glm::vec3(7));
    for (int i = 0; i < PointTraceManager::k_traceCount; ++i) EXPECT_EQ(traces[i].name, PointTraceManager::GetColorNameByID(i));
    // The sizes are unsigned, so a sum of zero means that both traces are empty.
    EXPECT_EQ(traces[1].points.size() + traces[6].points.size(), 0u);
}

TEST_F(PointTraceTest, TracesDrawAsStripsWithAMarkerAtTheCurrentFrame) {
    // The setting is shared by the whole process, so it is reset at the end to keep it from other
    // tests.
    ConfigManager::SetFloatVariable("radiusMultiplier", 2.0f);
    m_manager.InsertPoint(0, 10, glm::vec3(0, 0, 0));
    m_manager.InsertPoint(0, 20, glm::vec3(10, 0, 0));
    const float size = 2.0f * 0.001f;
    const glm::ivec4 red(240, 0, 15, 255);
    struct Case {
        int frame, count;
        std::vector<Drawn> points;
        size_t lines;
    };
    // The first two points of each case are the stored ones; a third is the marker. Between stored
    // frames it is interpolated, of normal size and with alpha 120; on a stored point it is three
    // times as large and opaque. With a frame count of 1 or less, both the marker and the segment
    // are left out.
    const std::vector<Case> cases = {
        {15, 10, {{{0, 0, 0}, size, red}, {{10, 0, 0}, size, red}, {{5, 0, 0}, size, {240, 0, 15, 120}}}, 1},
        {20, 10, {{{0, 0, 0}, size, red}, {{10, 0, 0}, size, red}, {{10, 0, 0}, 3 * size, red}}, 1},
        // Without a volume project the frame is the largest there is: the last point.
        {-1, 2, {{{0, 0, 0}, size, red}, {{10, 0, 0}, size, red}, {{10, 0, 0}, 3 * size, red}}, 1},
        {0, 1, {{{0, 0, 0}, size, red}, {{10, 0, 0}, size, red}}, 0},
        {-1, -1, {{{0, 0, 0}, size, red}, {{10, 0, 0}, size, red}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " of " + std::to_string(c.count));
        // A new renderer for each case keeps the vertices of earlier cases out of the comparison.
        GeometryRenderer renderer(0);
        m_manager.Update(&renderer, c.frame, c.count);
        EXPECT_EQ(QvTest::Points(renderer), c.points);
        EXPECT_EQ(QvTest::Lines(renderer).size(), c.lines);
    }
    // Sizes are room units: a project drawn at a quarter keeps them in the room.
    GeometryRenderer scaled(0);
    // The last argument scales the drawn sizes: 4 * 0.002 = 0.008 in project units.
    m_manager.Update(&scaled, 0, 1, 4.0f);
    EXPECT_FLOAT_EQ(QvTest::Points(scaled).at(0).size, 4 * size);
    m_manager.SetShowPoints(false);
    GeometryRenderer hidden(0);
    // The same frame and count drew three points in the first case, so an empty renderer here
    // comes from hiding alone.
    m_manager.Update(&hidden, 15, 10);
    EXPECT_EQ(hidden.GetVertexCount(), 0);
    ConfigManager::ResetVariable("radiusMultiplier");
}

}  // namespace

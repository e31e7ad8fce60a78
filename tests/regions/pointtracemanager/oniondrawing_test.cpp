// The onion series' frame: the drawing table of a series at frames 2, 5 and 8, trails,
// labels, the handles' places and drags, and following the shared state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "configsettings/configmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "tracetestsupport.h"

namespace {

using QvTest::Drawn;
using QvTest::Lines;
using QvTest::Points;

const glm::ivec3 k_green(0, 240, 15);
const glm::vec3 k_p2(2, 0, 0), k_p5(5, 1, 0), k_p8(8, 2, 1);
constexpr float k_m = 2.0f;  // radiusMultiplier
constexpr float k_radius = k_m * 0.003f;

class OnionDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Ready());
        ConfigManager::SetFloatVariable("radiusMultiplier", k_m);
        ConfigManager::SetBoolVariable("showOnionSeriesNumbers", false);
        ConfigManager::SetBoolVariable("showOnionTrails", false);
        m_manager.InjectHost(&m_host);
        m_manager.InjectDB(m_store.Db());
        m_store.Put("multiTracking::4", QvTest::SeriesBytes(k_green, {{2, k_p2}, {5, k_p5}, {8, k_p8}}));
        m_manager.InjectDB(m_store.Db());
        ASSERT_EQ(m_host.scene.size(), 1u);
    }
    void TearDown() override {
        ConfigManager::ResetVariable("radiusMultiplier");
        ConfigManager::ResetVariable("showOnionSeriesNumbers");
        ConfigManager::ResetVariable("showOnionTrails");
    }
    GeometryRenderer& Frame(int frame) {
        m_renderer = std::make_unique<GeometryRenderer>(0);
        m_host.frame = frame;
        m_manager.Update(m_renderer.get());
        return *m_renderer;
    }

    QvTest::TraceDatabase m_store;
    QvTest::RecordingOnionHost m_host;
    OnionTrackingManager m_manager;
    std::unique_ptr<GeometryRenderer> m_renderer;
};

TEST_F(OnionDrawingTest, EachFrameDrawsTheCurrentPointAndTheSegmentFromThePreviousOne) {
    const glm::ivec4 full(k_green, 255), dim(k_green / 5, 255);
    struct Case {
        int frame;
        const glm::vec3* previous;  // null: no segment
        glm::vec3 current;
        glm::ivec4 colour;
    };
    const Case cases[] = {
        {8, &k_p5, k_p8, full}, {6, &k_p5, k_p5, dim}, {5, &k_p2, k_p5, full},
        {1, nullptr, k_p2, dim}, {10, &k_p8, k_p8, dim}, {2, nullptr, k_p2, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const GeometryRenderer& r = Frame(c.frame);
        EXPECT_EQ(Points(r), std::vector<Drawn>({{c.current, k_radius, c.colour}}));
        const auto lines = Lines(r);
        if (!c.previous) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, (Drawn{*c.previous, k_m * 0.0006f, glm::ivec4(k_green, 0)}));
        EXPECT_EQ(lines[0].second, (Drawn{c.current, k_m * 0.0006f, glm::ivec4(k_green, 40)}));
        // The handle follows the frame to the current point.
        EXPECT_EQ(m_host.Handle(0)->position, c.current);
        EXPECT_TRUE(m_host.Handle(0)->enabled);
    }
}

TEST_F(OnionDrawingTest, TrailsHighlightAndNumbersAreDrawnWhenAsked) {
    ConfigManager::SetBoolVariable("showOnionTrails", true);
    ConfigManager::SetBoolVariable("showOnionSeriesNumbers", true);
    m_host.inverseModel[2] = glm::vec4(0, 0, 2, 0);
    m_manager.SetHighlightedPoint(m_manager.GetPointSeries().at(4).m_grabHandle);
    const GeometryRenderer& r = Frame(8);
    // The highlight under the point, then the point.
    EXPECT_EQ(Points(r), std::vector<Drawn>({{k_p8, k_radius * 1.15f, {255, 60, 0, 255}}, {k_p8, k_radius, {k_green, 255}}}));
    // The fading segment, then the trail from 5 back to 2 (fixed size, not scaled).
    const auto lines = Lines(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].first, (Drawn{k_p5, 0.00025f, {k_green, 100}}));
    EXPECT_EQ(lines[1].second, (Drawn{k_p2, 0.00025f, {k_green, 100}}));
    // The number label: one billboard 0.015 along the project's third axis from the point.
    ASSERT_EQ(r.GetBillboards().size(), 1u);
    const Drawn label = QvTest::At(r, r.GetBillboards()[0].vertexIndex);
    EXPECT_EQ(label.position, k_p8 + glm::vec3(0, 0, 0.03f));
    EXPECT_FLOAT_EQ(label.size, 50 * 0.00025f);  // the longer side of the 50 x 35 pixel label
    EXPECT_EQ(r.GetBillboards()[0].imageSize, glm::ivec2(50, 35));
    EXPECT_EQ(r.GetBillboards()[0].anchor, glm::ivec2(25, 17));
    // The label of an id is made once.
    Frame(5);
    EXPECT_EQ(m_host.textures, std::vector<std::string>({"4"}));
}

TEST_F(OnionDrawingTest, SizesAreRoomUnitsWhateverTheProjectsScale) {
    ConfigManager::SetBoolVariable("showOnionTrails", true);
    m_host.roomToProject = 4.0f;
    const GeometryRenderer& r = Frame(8);
    EXPECT_EQ(Points(r), std::vector<Drawn>({{k_p8, 4 * k_radius, {k_green, 255}}}));
    const auto lines = Lines(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].first.size, 4 * k_m * 0.0006f);
    EXPECT_FLOAT_EQ(lines[1].first.size, 4 * 0.00025f);
}

TEST_F(OnionDrawingTest, HiddenPointsDisableTheHandlesAndDrawNothing) {
    m_manager.SetShowPoints(false);
    const GeometryRenderer& r = Frame(8);
    EXPECT_EQ(r.GetVertexCount(), 0);
    EXPECT_FALSE(m_host.Handle(0)->enabled);
    // Without a volume project nothing happens at all.
    m_manager.SetShowPoints(true);
    m_host.hasProject = false;
    EXPECT_EQ(Frame(8).GetVertexCount(), 0);
    EXPECT_FALSE(m_host.Handle(0)->enabled);
}

TEST_F(OnionDrawingTest, ADirtyHandleGoesToTheLowerBoundPointAndADraggedHandleMovesThePoint) {
    // The first update: placed at the lower bound (frame 5 for frame 3), then on the current
    // point since the frame changed.
    auto handle = m_host.Handle(0);
    Frame(3);
    EXPECT_EQ(handle->placements, 2);
    EXPECT_EQ(handle->position, k_p2);
    // The same frame again: the handle stays where a grab put it, and the drag is taken over.
    handle->position = glm::vec3(9, 9, 9);
    handle->moved = true;
    Frame(3);
    EXPECT_EQ(m_manager.GetPointSeries().at(4).m_framePositions.at(3), glm::vec3(9, 9, 9));
    EXPECT_EQ(m_store.Stored("multiTracking::4"),
              QvTest::SeriesBytes(k_green, {{2, k_p2}, {3, {9, 9, 9}}, {5, k_p5}, {8, k_p8}}));
    EXPECT_EQ(Points(*m_renderer), std::vector<Drawn>({{{9, 9, 9}, k_radius, {k_green, 255}}}));
}

TEST_F(OnionDrawingTest, AChangedSharedDigestReloadsTheSeriesUnlessAHandleIsDragged) {
    OnionTrackingManager::RecordMap shared;
    shared[9] = {glm::ivec3(1, 2, 3), {{1, glm::vec3(1)}, {6, glm::vec3(6)}}};
    m_host.sharedSeries = shared;
    m_host.sharedHash = OnionTrackingManager::HashSeries(shared);

    // The state arrives once, while a hand drags: the series stay until both hands let go.
    m_host.shared = true;
    m_manager.SetIsDragging(true, false);
    m_manager.SetIsDragging(true, true);
    Frame(4);
    m_manager.SetIsDragging(false, false);
    Frame(4);
    EXPECT_EQ(m_manager.GetPointSeries().count(4), 1u);
    EXPECT_EQ(m_host.seriesReads, 0);
    m_manager.SetIsDragging(false, true);
    Frame(4);
    ASSERT_EQ(m_manager.GetPointSeries().size(), 1u);
    const auto& series = m_manager.GetPointSeries().at(9);
    EXPECT_EQ(series.m_color, glm::ivec3(1, 2, 3));
    EXPECT_EQ(m_manager.GetLastAppliedHash(), m_host.sharedHash);
    // The old handle left the scene; the new one has the sphere's default radius and stands
    // on the current point.
    ASSERT_EQ(m_host.scene.size(), 1u);
    EXPECT_EQ(m_host.Handle(0), series.m_grabHandle);
    EXPECT_EQ(m_host.Handle(0)->radius, 0.1f);
    EXPECT_EQ(m_host.Handle(0)->position, glm::vec3(1));
    // States with the same digest read no section.
    m_host.shared = m_host.sharedStays = true;
    Frame(5);
    Frame(6);
    EXPECT_EQ(m_host.seriesReads, 1);
    // Our own publication is not loaded back.
    m_manager.ChangeSeriesColor(k_green, series.m_grabHandle);
    m_host.sharedHash = m_host.published.back().hash;
    Frame(5);
    EXPECT_EQ(m_host.seriesReads, 1);
}

TEST_F(OnionDrawingTest, DamagedSharedSeriesAreRefusedWhole) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        OnionTrackingManager::RecordMap series;
        bool parses;
    };
    const Case cases[] = {
        {"not a number", {{1, {glm::ivec3(1), {{0, glm::vec3(nan, 0, 0)}}}}}, true},
        {"infinite", {{1, {glm::ivec3(1), {{0, glm::vec3(1)}}}}, {2, {glm::ivec3(1), {{0, glm::vec3(0, 0, inf)}}}}}, true},
        {"no points", {{1, {glm::ivec3(1), {}}}}, true},
        {"colour out of range", {{1, {glm::ivec3(256, 0, 0), {{0, glm::vec3(1)}}}}}, true},
        {"cut short", {}, false},
    };
    int digest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.shared = true;
        m_host.sharedSeries = c.series;
        m_host.sharedParses = c.parses;
        m_host.sharedHash = "digest" + std::to_string(++digest);
        Frame(2);
        ASSERT_EQ(m_manager.GetPointSeries().size(), 1u);
        EXPECT_EQ(m_manager.GetPointSeries().count(4), 1u);
        EXPECT_EQ(m_host.scene.size(), 1u);
    }
}

}  // namespace

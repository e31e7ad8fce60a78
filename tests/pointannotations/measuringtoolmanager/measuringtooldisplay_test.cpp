// What a frame draws: the dashes, points and texts of the measurements, the label lines and
// the scale bar, read back from the renderer's lists and the texts the host was asked for.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzconstants.h"
#include "measuringtestsupport.h"

namespace {

struct Segment {
    glm::vec3 a, b;
    float size;
    glm::ivec4 colour;
};

std::vector<Segment> Lines(const GeometryRenderer& renderer) {
    std::vector<Segment> lines;
    const auto& v = renderer.GetVertices();
    const auto& indices = renderer.GetLineIndices();
    for (size_t i = 0; i + 1 < indices.size(); i += 2) {
        const GeometryVertex& a = v[indices[i]];
        const GeometryVertex& b = v[indices[i + 1]];
        lines.push_back({a.position, b.position, a.size, glm::ivec4(a.color[0], a.color[1], a.color[2], a.color[3])});
    }
    return lines;
}

class MeasuringDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        ConfigManager::SetBoolVariable("scaleBar", false);
        m_manager.InjectHost(&m_host);
        m_manager.InjectDB(m_store.Db());
    }
    QvTest::MeasuringDatabase m_store;
    QvTest::RecordingMeasuringHost m_host;
    MeasuringToolManager m_manager;
    GeometryRenderer m_renderer{0};
};

TEST_F(MeasuringDisplayTest, DashesAreDashLongWithEqualGaps) {
    // c = 2 x 0.012 room units; with the identity placement 0.024 project units.
    struct Case {
        float length;
        std::vector<std::pair<float, float>> dashes;
    };
    const Case cases[] = {{0.01f, {{0.0f, 0.01f}}}, {0.06f, {{0.0f, 0.024f}, {0.048f, 0.06f}}}};
    for (const Case& c : cases) {
        QvTest::MeasuringDatabase store;
        MeasuringToolManager manager;
        QvTest::RecordingMeasuringHost host;
        manager.InjectHost(&host);
        manager.InjectDB(store.Db());
        manager.AddLengthMeasurement({{0, 0, 0}, {c.length, 0, 0}}, {0, c.length});
        GeometryRenderer renderer(0);
        manager.Update(&renderer);
        const std::vector<Segment> lines = Lines(renderer);
        ASSERT_EQ(lines.size(), c.dashes.size()) << c.length;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[i].a.x, c.dashes[i].first, 1e-6f);
            EXPECT_NEAR(lines[i].b.x, c.dashes[i].second, 1e-6f);
            EXPECT_EQ(lines[i].size, 0.001f);
            EXPECT_EQ(lines[i].colour, glm::ivec4(GetIndexedColorRGBA(0)));
        }
    }
}

TEST_F(MeasuringDisplayTest, TextsCarryTheAngleAndTheLengthWithTheUnit) {
    struct Case {
        std::string unit, length;
    };
    for (const Case& c : {Case{"um", "5.00 um"}, Case{"", "5.00 "}}) {
        MeasuringToolManager manager;
        QvTest::RecordingMeasuringHost host;
        host.unit = c.unit;
        QvTest::MeasuringDatabase store;
        manager.InjectHost(&host);
        manager.InjectDB(store.Db());
        manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
        manager.AddAngleMeasurement({1, 1, 1}, {1, 1, 1}, {0, 1, 0});  // coincident: 0, not NaN
        manager.AddLengthMeasurement({{0, 0, 0}, {3, 4, 0}}, {0, 5});
        GeometryRenderer renderer(0);
        manager.Update(&renderer);
        ASSERT_EQ(host.texts.size(), 3u);
        EXPECT_EQ(host.texts[0].text, "90.00\xC2\xB0");
        EXPECT_EQ(host.texts[0].size, glm::ivec2(49, 15));
        EXPECT_FALSE(host.texts[0].flag);
        EXPECT_EQ(host.texts[1].text, "0.00\xC2\xB0");
        EXPECT_EQ(host.texts[2].text, c.length);
        EXPECT_EQ(host.texts[2].size, glm::ivec2(75, 15));
        // Billboards: 24 x 7 and 37 x 7 halves; the length text sits by the last anchor.
        const auto& billboards = renderer.GetBillboards();
        ASSERT_EQ(billboards.size(), 3u);
        EXPECT_EQ(billboards[0].anchor, glm::ivec2(24, 7));
        EXPECT_EQ(billboards[2].anchor, glm::ivec2(37, 7));
        EXPECT_EQ(renderer.GetVertices()[size_t(billboards[2].vertexIndex)].position, glm::vec3(3, 4, -0.012f));
        for (const GeometryVertex& v : renderer.GetVertices())
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

TEST_F(MeasuringDisplayTest, LabelHandlesJoinTheirMeasurementAndFollowAMovedProject) {
    m_manager.AddLengthMeasurement({{0, 0, 0}, {0.01f, 0, 0}}, {0, 0.01f});
    m_manager.AddLabelPosition({0.01f, 0, 0});
    m_manager.Update(&m_renderer);
    const std::vector<Segment> lines = Lines(m_renderer);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].colour, glm::ivec4(25, 25, 25, 255));
    EXPECT_EQ(lines[1].b, glm::vec3(0.01f, 0, -0.012f));
    EXPECT_EQ(m_host.scene[0]->placements, 0);  // the project has not moved
    // The project moves: the handle follows at the next frame, once.
    m_host.model = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    m_renderer.Clear(false);
    m_manager.Update(&m_renderer);
    m_manager.Update(&m_renderer);
    EXPECT_EQ(m_host.scene[0]->placements, 1);
    EXPECT_EQ(m_host.scene[0]->world, glm::vec3(1.01f, 2, 3 - 0.012f));
    // A hovered anchor is highlighted, unless it is exactly the origin.
    m_renderer.Clear(false);
    m_manager.GetHoveredMeasurement({1.01f, 2, 3}, false);
    m_manager.Update(&m_renderer);
    size_t highlights = 0;
    for (const GeometryVertex& v : m_renderer.GetVertices()) highlights += v.size == 0.006f;
    EXPECT_EQ(highlights, 1u);
    m_renderer.Clear(false);
    m_manager.GetHoveredMeasurement({1, 2, 3}, false);
    m_manager.Update(&m_renderer);
    highlights = 0;
    for (const GeometryVertex& v : m_renderer.GetVertices()) highlights += v.size == 0.006f;
    EXPECT_EQ(highlights, 0u);
}

TEST_F(MeasuringDisplayTest, ScaleBarPlacementAndText) {
    // In front of the box's left edge, the upright axis ending 2 above its top.
    m_manager.InitScaleBar({10, 40, 20});
    EXPECT_EQ(m_manager.GetScaleBarPosition(), glm::vec3(-12, -42, 14));
    EXPECT_EQ(m_manager.GetScaleBarLength(), 8.0f);
    // Hidden measurements leave the scale bar alone; the setting removes it.
    m_manager.SetShowMeasurements(false);
    ConfigManager::SetBoolVariable("scaleBar", true);
    m_host.unit = "";
    m_manager.Update(&m_renderer);
    ASSERT_EQ(m_host.texts.size(), 1u);
    EXPECT_EQ(m_host.texts[0].text, "8 units");  // a project without a unit
    EXPECT_EQ(m_host.texts[0].size, glm::ivec2(75, 15));
    EXPECT_TRUE(m_host.texts[0].flag);
    const auto& v = m_renderer.GetVertices();
    const auto& billboards = m_renderer.GetBillboards();
    ASSERT_EQ(billboards.size(), 1u);
    // Under the x axis from the corner on (half of 75 pixels of 0.0012 at this scale), a
    // text's height (15 pixels) below it.
    const glm::vec3 text = v[size_t(billboards[0].vertexIndex)].position;
    EXPECT_NEAR(text.x, -12.0f + 37.5f * 0.0012f, 1e-5f);
    EXPECT_EQ(text.y, -42.0f);
    EXPECT_NEAR(text.z, 14.0f - 15.0f * 0.0012f, 1e-5f);
    EXPECT_EQ(billboards[0].anchor, glm::ivec2(37, 7));
    // Three axes of 8 as cylinders, red, green, blue.
    const auto& cylinders = m_renderer.GetCylinderIndices();
    ASSERT_EQ(cylinders.size(), 6u);
    EXPECT_EQ(v[cylinders[1]].position, glm::vec3(-4, -42, 14));
    EXPECT_EQ(v[cylinders[5]].position, glm::vec3(-12, -42, 22));
    EXPECT_EQ(v[cylinders[3]].color[1], 255);
    ConfigManager::SetBoolVariable("scaleBar", false);
    m_renderer.Clear(false);
    m_manager.Update(&m_renderer);
    EXPECT_TRUE(m_renderer.GetVertices().empty());
    // A unit the project stored, or none ("??" from a project without one).
    ConfigManager::SetBoolVariable("scaleBar", true);
    for (const auto& [unit, text] : {std::pair<const char*, const char*>{"??", "8 units"}, {"\xCE\xBCm", "8 \xCE\xBCm"}}) {
        m_host.unit = unit;
        m_host.texts.clear();
        m_manager.Update(&m_renderer);
        ASSERT_EQ(m_host.texts.size(), 1u);
        EXPECT_EQ(m_host.texts[0].text, text);
    }
    // A text engine's measure sizes the box: the text with a margin of 8 and 3 pixels around
    // it, hung as far under the x axis.
    m_host.measured = glm::ivec2(101, 28);
    m_host.texts.clear();
    m_renderer.Clear(false);
    m_manager.Update(&m_renderer);
    ASSERT_EQ(m_host.texts.size(), 1u);
    EXPECT_EQ(m_host.texts[0].size, glm::ivec2(117, 34));
    ASSERT_EQ(m_renderer.GetBillboards().size(), 1u);
    EXPECT_EQ(m_renderer.GetBillboards()[0].anchor, glm::ivec2(58, 17));
    const glm::vec3 measured = m_renderer.GetVertices()[size_t(m_renderer.GetBillboards()[0].vertexIndex)].position;
    EXPECT_NEAR(measured.x, -12.0f + 58.5f * 0.0012f, 1e-5f);
    EXPECT_NEAR(measured.z, 14.0f - 34.0f * 0.0012f, 1e-5f);
    ConfigManager::SetBoolVariable("scaleBar", false);
    m_manager.InitScaleBar({1, 1, 1});
    EXPECT_EQ(m_manager.GetScaleBarLength(), 0.0f);
}

}  // namespace

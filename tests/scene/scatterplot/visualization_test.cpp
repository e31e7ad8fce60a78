// The scatter plot through a recording canvas: points from the mapped columns, the colour
// ramp, the sizes, the grid, axes, colour bar and labels, hover and selection, and the box
// placement and mapping shared through the offline world state.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "scene/scatterplot/plotcanvas.h"
#include "scene/scatterplot/visualization.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/dbaccessor.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"

namespace {

using MVD::PlotPoint;
using MVD::Visualization;

// Every call as it came: vertices are grouped into the runs their End call closed.
class RecordingCanvas : public MVD::PlotCanvas {
public:
    // The arguments of one AddVertex call, kept unchanged, so tests can compare positions, sizes
    // and colours with exact values.
    struct Vertex {
        glm::vec3 position;
        float size;
        glm::ivec4 colour;
    };
    // What one End call closed; the flag holds which of the two End calls it was.
    struct Run {
        bool spheres;
        std::vector<Vertex> vertices;
    };
    // Vertices wait in m_pending because their kind is not known until EndSpheres or
    // EndCylinderStrip arrives.
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) override {
        m_pending.push_back({position, size, colour});
    }
    void EndCylinderStrip() override { Close(false); }
    void EndSpheres() override { Close(true); }
    // A fixed measure, 10 per byte of text and 30 high whatever the font, so that label placement
    // can be worked out by hand; HoverAndSelection relies on the 30.
    glm::ivec2 MeasureLabel(const std::string& text, const std::string&) override {
        return glm::ivec2(int(text.size()) * 10, 30);
    }
    void DrawLabel(const MVD::PlotLabel& label) override { labels.push_back(label); }

    // Finds strips by the size of their first vertex, compared exactly: at box scale 1 the grid
    // uses 0.001 and the axes and colour bar share 0.005. The runs are returned as copies, so they
    // outlast the next Clear.
    std::vector<Run> Strips(float size) const {
        std::vector<Run> found;
        for (const Run& run : runs)
            if (!run.spheres && !run.vertices.empty() && run.vertices[0].size == size) found.push_back(run);
        return found;
    }
    // The first sphere run, or null if none was closed. The pointer leads into runs, so it is
    // valid only until the next Clear or added run.
    const Run* Spheres() const {
        for (const Run& run : runs)
            if (run.spheres) return &run;
        return nullptr;
    }
    // Returns the first label with this text in drawing order, or null. When the same text is
    // drawn twice, the later one has to be looked up in labels directly.
    const MVD::PlotLabel* Label(const std::string& text) const {
        for (const MVD::PlotLabel& label : labels)
            if (label.text == text) return &label;
        return nullptr;
    }
    // Leaves m_pending alone: vertices that no End call closed would turn up in the first run of
    // the next frame.
    void Clear() {
        runs.clear();
        labels.clear();
    }

    std::vector<Run> runs;
    std::vector<MVD::PlotLabel> labels;

private:
    // An End call without vertices still records an empty run, which is why Strips checks for
    // emptiness before it reads the first vertex.
    void Close(bool spheres) {
        runs.push_back({spheres, m_pending});
        m_pending.clear();
    }
    std::vector<Vertex> m_pending;
};

// Row keys are the value's index as text, so the values at one index in several columns form one
// row. In these tests type 0 holds decimals, 1 integers and 2 text categories.
std::shared_ptr<MVD::Column> Column(const std::string& name, int type, const std::vector<std::string>& values) {
    auto column = MVD::MakeColumn(type);
    column->SetName(name);
    for (size_t i = 0; i < values.size(); ++i) column->AddValue(std::to_string(i), values[i]);
    return column;
}

// m_world is declared before m_client, which takes its address, so it is constructed first and
// destroyed last.
class VisualizationTest : public ::testing::Test {
protected:
    VisualizationTest() : m_client(&m_world) { m_world.Reset(); }
    // Hands out the addresses of the fixture's own members, so a plot must not outlive the test
    // that made it.
    MVD::PlotServices Services() { return {&m_canvas, &m_scene, &m_client, &m_world}; }
    // Reload builds the points straight away, so tests can look at them without drawing a frame.
    std::unique_ptr<Visualization> Plot(std::vector<std::shared_ptr<MVD::Column>> columns) {
        auto plot = std::make_unique<Visualization>(Services(), MVD::DataSet("t", std::move(columns)));
        plot->Reload();
        return plot;
    }
    // Clearing first means that the canvas holds the calls of this one update and nothing older.
    void Frame(Visualization& plot) {
        m_canvas.Clear();
        plot.Update();
    }

    RecordingCanvas m_canvas;
    ObjectScene m_scene;
    StateSync::WorldState m_world;
    MultiplayerClient m_client;
};

TEST_F(VisualizationTest, TheColourRampRunsRedBlueGreen) {
    auto plot = Plot({Column("a", 0, {"0", "5", "10"}), Column("b", 0, {"1", "2", "3"}), Column("c", 0, {"1", "2", "3"}),
                      Column("colour", 0, {"0", "5", "10"})});
    ASSERT_EQ(plot->GetPoints().size(), 3u);
    EXPECT_EQ(plot->GetPoints()[0].colour, glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(plot->GetPoints()[1].colour, glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(plot->GetPoints()[2].colour, glm::ivec4(0, 255, 0, 255));
    // Each axis is scaled by the range of its own column: 5 in 0 to 10 and 2 in 1 to 3 both land
    // at 0.5.
    EXPECT_EQ(plot->GetPoints()[1].position, glm::vec3(0.5f));
    // Equal values, or one category, colour red; a missing value turns black.
    EXPECT_EQ(Visualization::RampColour(4.0f, 4.0f, 4.0f), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(Visualization::RampColour(MVD::k_lowestFloat, 0.0f, 10.0f), glm::ivec4(0, 0, 0, 255));
    auto text = Plot({Column("a", 0, {"1", "2"}), Column("b", 0, {"1", "2"}), Column("c", 0, {"1", "2"}),
                      Column("one", 2, {"x", "x"})});
    EXPECT_EQ(text->GetPoints()[1].colour, glm::ivec4(255, 0, 0, 255));
}

TEST_F(VisualizationTest, TwoColumnsLieInThePlaneWithoutAColourBar) {
    auto plot = Plot({Column("a", 0, {"0", "1", "2"}), Column("b", 2, {"q", "p", "q"})});
    // -1 marks an axis without a column; here these are z and colour.
    EXPECT_EQ(plot->GetAxisIndex(), glm::ivec4(0, 1, -1, -1));
    ASSERT_EQ(plot->GetPoints().size(), 3u);
    for (const PlotPoint& point : plot->GetPoints()) {
        EXPECT_EQ(point.position.z, 0.0f);
        EXPECT_EQ(point.colour, glm::ivec4(255, 30, 10, 255));
    }
    EXPECT_EQ(plot->GetPoints()[1].position, glm::vec3(0.5f, 0.0f, 0.0f));  // "p" is category 0
    // Categories are numbered in sorted order, not in order of appearance: "q" comes first in the
    // column but is category 1 of 0 to 1, so it lies at the top.
    EXPECT_EQ(plot->GetPoints()[0].position.y, 1.0f);
    Frame(*plot);
    // Two axis lines meeting at the origin, and no colour bar.
    const auto axes = m_canvas.Strips(0.005f);
    // The colour bar would be a second strip of this same size, so a count of one also shows that
    // it is missing. The single strip draws both axes by returning to its starting point at vertex
    // 2.
    ASSERT_EQ(axes.size(), 1u);
    ASSERT_EQ(axes[0].vertices.size(), 4u);
    EXPECT_EQ(axes[0].vertices[0].position, axes[0].vertices[2].position);
    for (const auto& strip : m_canvas.Strips(0.005f))
        for (const auto& v : strip.vertices) EXPECT_EQ(v.colour, glm::ivec4(10, 10, 10, 255));
    EXPECT_EQ(m_canvas.Label("p")->position, glm::vec3(-0.01f, 0.0f, -0.01f));
    EXPECT_EQ(m_canvas.Label("q")->position, glm::vec3(-0.01f, 1.0f, -0.01f));
}

TEST_F(VisualizationTest, PointSizesFollowTheirNumber) {
    const struct {
        size_t n;
        // The base and highlight radii. The highlight is 1.1 times the base for 2 and 10 points,
        // but 4 times the base for 100.
        float r, R;
    } cases[] = {{2, 0.025f, 0.0275f}, {10, 0.01f, 0.011f}, {100, 0.002f, 0.008f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_FLOAT_EQ(Visualization::BaseRadius(c.n), c.r);
        EXPECT_FLOAT_EQ(Visualization::HighlightRadius(c.n), c.R);
    }
    std::vector<std::string> values;
    for (int i = 0; i < 10; ++i) values.push_back(std::to_string(i));
    auto plot = Plot({Column("a", 0, values), Column("b", 0, values), Column("c", 0, values)});
    Frame(*plot);
    ASSERT_NE(m_canvas.Spheres(), nullptr);
    ASSERT_EQ(m_canvas.Spheres()->vertices.size(), 10u);
    EXPECT_FLOAT_EQ(m_canvas.Spheres()->vertices[0].size, 0.01f);
    // The pickable sphere has the highlight radius, a little larger than the 0.01 that is drawn.
    EXPECT_FLOAT_EQ(plot->GetPoints()[3].pickObject->GetRadius(), 0.011f);
    // With nothing selected, vertex i belongs to point i; the hover checks below index the run in
    // the same way.
    EXPECT_EQ(plot->GetPoints()[3].pickObject->m_position, m_canvas.Spheres()->vertices[3].position);

    // Hovering one point greys and shrinks the others and enlarges it.
    plot->GetPoints()[3].pickObject->OnHoverBegin(true);
    Frame(*plot);
    // Taken after the frame, since Frame empties the runs that this reference leads into.
    const auto& drawn = m_canvas.Spheres()->vertices;
    EXPECT_FLOAT_EQ(drawn[3].size, 0.011f);
    // A quarter of the usual 0.01 for ten points.
    EXPECT_FLOAT_EQ(drawn[4].size, 0.0025f);
    EXPECT_EQ(drawn[4].colour, glm::ivec4(100, 100, 100, 100));
}

TEST_F(VisualizationTest, TheGridHasSeventyFiveLinesThroughTheCube) {
    auto plot = Plot({Column("a", 0, {"1", "2"}), Column("b", 0, {"1", "2"}), Column("c", 0, {"1", "2"})});
    // The scale applies before the translation, so the cube spans -2.5 to -0.5, 0 to 2 and 0.5 to
    // 2.5. These ends are exact in a float, which lets the direction test below compare with 1.0f
    // directly.
    plot->GetBox()->SetModelMatrix(glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-2.5f, 0.0f, 0.5f)), glm::vec3(2.0f)));
    Frame(*plot);
    const auto grid = m_canvas.Strips(0.001f);
    ASSERT_EQ(grid.size(), 75u);
    int along[3] = {0, 0, 0};
    for (const auto& line : grid) {
        ASSERT_EQ(line.vertices.size(), 2u);
        EXPECT_EQ(line.vertices[0].colour, glm::ivec4(35, 35, 35, 35));
        // Dividing by the box scale of 2 makes a line that crosses the whole cube have length 1
        // along its axis.
        const glm::vec3 d = (line.vertices[1].position - line.vertices[0].position) / 2.0f;
        for (int k = 0; k < 3; ++k)
            if (d[k] == 1.0f) ++along[k];
    }
    EXPECT_EQ(along[0], 25);
    EXPECT_EQ(along[1], 25);
    EXPECT_EQ(along[2], 25);
    // Scaling by 2 doubles the axis lines and labels, not the grid or the points.
    EXPECT_FLOAT_EQ(m_canvas.Strips(0.01f).size(), 1u);
    EXPECT_FLOAT_EQ(m_canvas.labels[0].size, 0.001f);
    EXPECT_FLOAT_EQ(m_canvas.Spheres()->vertices[0].size, 0.025f);
}

TEST_F(VisualizationTest, AxisAndColourBarLabels) {
    // The columns differ in length on purpose of the labels: the third category gives the text
    // axis a middle position, so "a", "b" and "c" fall at 0, 0.5 and 1.
    auto plot = Plot({Column("x", 0, {"0", "1"}), Column("n", 1, {"3", "9"}), Column("t", 2, {"b", "a", "c"}),
                      Column("d", 0, {"1.5", "4.25"})});
    Frame(*plot);
    const glm::vec3 o(-0.01f);
    ASSERT_NE(m_canvas.Label("x"), nullptr);
    // A column's name sits halfway along its axis, set off by 0.01 in the other two directions.
    EXPECT_EQ(m_canvas.Label("x")->position, glm::vec3(0.5f, o.y, o.z));
    // The maximum is written at the end of the axis, with three decimals for a type 0 column and,
    // below, none for a type 1 column.
    EXPECT_EQ(m_canvas.Label("1.000")->position, glm::vec3(1.0f, o.y, o.z));
    EXPECT_EQ(m_canvas.Label("9")->position, glm::vec3(o.x, 1.0f, o.z));
    EXPECT_EQ(m_canvas.Label("n")->position, glm::vec3(o.x, 0.5f, o.z));
    EXPECT_EQ(m_canvas.Label("a")->position, glm::vec3(o.x, o.y, 0.0f));
    EXPECT_EQ(m_canvas.Label("b")->position, glm::vec3(o.x, o.y, 0.5f));
    EXPECT_EQ(m_canvas.Label("c")->position, glm::vec3(o.x, o.y, 1.0f));
    // The bar stands on the vertical edge at x = y = 1, its labels 0.01 further out, with the
    // column's minimum at z = 0 and its maximum at z = 1.
    EXPECT_EQ(m_canvas.Label("4.250")->position, glm::vec3(1.01f, 1.01f, 1.0f));
    EXPECT_EQ(m_canvas.Label("1.500")->position, glm::vec3(1.01f, 1.01f, 0.0f));
    EXPECT_EQ(m_canvas.Label("d")->position, glm::vec3(1.01f, 1.01f, 0.5f));
    EXPECT_EQ(m_canvas.Label("d")->font, "Large");
    EXPECT_EQ(m_canvas.Label("d")->background, glm::vec4(0.0f));
    // The bar: green at the top, blue in the middle, red at the bottom.
    const auto bar = m_canvas.Strips(0.005f);
    // The axes and the bar have the same size, so they are told apart by drawing order: the axes
    // come first, the bar second.
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_EQ(bar[1].vertices.size(), 3u);
    EXPECT_EQ(bar[1].vertices[0].colour, glm::ivec4(0, 255, 0, 255));
    EXPECT_EQ(bar[1].vertices[2].position, glm::vec3(1.0f, 1.0f, 0.0f));

    // An integer colour column labels its bar without decimals.
    plot->SetAxisIndex(1, 3);
    plot->Reload();
    Frame(*plot);
    EXPECT_EQ(m_canvas.Label("3")->position, glm::vec3(1.01f, 1.01f, 0.0f));
    // Column "n" still lies on the y axis, whose end is labelled "9" as well, and Label would
    // return the first match. The bar's own label is therefore read from the end of the list.
    EXPECT_EQ(m_canvas.labels.end()[-2].text, "9");
}

TEST_F(VisualizationTest, HoverAndSelection) {
    std::vector<std::string> values;
    // 29 points still vibrate on hover and the 30 at the end of this test do not, so the two plots
    // lie on either side of that limit.
    for (int i = 0; i < 29; ++i) values.push_back(std::to_string(i));
    auto plot = Plot({Column("a", 0, values), Column("b", 0, values), Column("name", 2, values), Column("u", 0, values),
                      Column("v", 1, values)});
    EXPECT_TRUE(plot->GetPoints()[0].pickObject->m_vibrateOnHover);
    EXPECT_EQ(plot->GetPoints()[0].pickObject->m_priority, 1);
    std::vector<PlotPoint> hovers, selections;
    plot->SetHoverCallback([&](const PlotPoint& p) { hovers.push_back(p); });
    plot->SetSelectCallback([&](const PlotPoint& p) { selections.push_back(p); });
    auto sphere = [&](size_t i) { return plot->GetPoints()[i].pickObject; };
    // Row i holds the value i and has the key i, so the key also serves as the expected value in
    // the label text below.
    const std::string key2 = plot->GetPoints()[2].key;

    sphere(2)->OnHoverBegin(true);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].key, key2);
    // The four mapped columns get a yellow name with an asterisk, while the unmapped "v" stays
    // plain. Values appear as they were entered: "2", not "2.000".
    EXPECT_EQ(plot->GetHovered(true).label,
              "<c#FFFF00FF>*a: </c>" + key2 + "\n<c#FFFF00FF>*b: </c>" + key2 + "\n<c#FFFF00FF>*name: </c>" + key2 +
                  "\n<c#FFFF00FF>*u: </c>" + key2 + "\nv: " + key2 + "\n");
    sphere(2)->OnClick();
    EXPECT_TRUE(plot->GetSelected().IsSame(plot->GetPoints()[2]));
    // Selecting a point also ends the hover that led to it.
    EXPECT_FALSE(plot->GetHovered(true).valid);
    // While selected: hovering does nothing and only the selected point is drawn, labelled.
    sphere(5)->OnHoverBegin(false);
    EXPECT_FALSE(plot->GetHovered(false).valid);
    Frame(*plot);
    ASSERT_EQ(m_canvas.Spheres()->vertices.size(), 1u);
    const MVD::PlotLabel& label = m_canvas.labels.back();
    EXPECT_EQ(label.font, "ScaleBar");
    EXPECT_EQ(label.background, glm::vec4(0.0f, 0.0f, 0.0f, 255.0f));
    EXPECT_EQ(label.colour, glm::ivec4(200, 200, 0, 255));
    // The label's height above its point comes from the measured text height, 30 / 3000 = 0.01,
    // plus 0.1 / 29, about 0.0034, for the 29 points.
    EXPECT_NEAR(label.position.z - plot->GetPoints()[2].position.z, 30.0f / 3000.0f + 0.1f / 29.0f, 1e-5f);
    // Clicking another point clears the selection and keeps it as the previous one; clicking
    // that again before any hover ends selects it again.
    sphere(7)->OnClick();
    EXPECT_FALSE(plot->GetSelected().valid);
    EXPECT_EQ(plot->GetPreviousSelected().key, key2);
    sphere(2)->OnClick();
    EXPECT_EQ(plot->GetSelected().key, key2);
    sphere(2)->OnClickElsewhere();
    EXPECT_FALSE(plot->GetSelected().valid);
    // Clearing reports through the callback too: select 2, clear by clicking 7, select 2 again,
    // clear by clicking elsewhere.
    EXPECT_EQ(selections.size(), 4u);
    // The box's hover end ends the points' hovers of that hand.
    sphere(4)->m_hoveredPrimary = true;
    sphere(4)->OnHoverBegin(true);
    plot->GetBox()->OnHoverEnd(true);
    EXPECT_FALSE(sphere(4)->m_hoveredPrimary);
    EXPECT_FALSE(plot->GetHovered(true).valid);
    // One pickable object per point; the box is not counted in this group.
    EXPECT_EQ(m_scene.GetGroupSize("MVD"), 29u);

    values.push_back("29");
    auto big = Plot({Column("a", 0, values), Column("b", 0, values), Column("c", 0, values)});
    EXPECT_FALSE(big->GetPoints()[0].pickObject->m_vibrateOnHover);
}

TEST_F(VisualizationTest, MappingAndPlacementTravelThroughTheWorldState) {
    auto plot = Plot({Column("a", 0, {"0", "1"}), Column("b", 0, {"0", "1"}), Column("c", 0, {"0", "1"})});
    plot->SetAxisIndex(2, 0);
    // SetAxisIndex takes the column first and the axis second, and publishes at once, without a
    // frame. Column 2 may lie on two axes at the same time.
    EXPECT_EQ(m_world.Read<glm::ivec4>(StateSync::Global::k_mvdAxisIndex), glm::ivec4(2, 1, 2, -1));
    // A column past the table, an axis past colour, a negative axis: ignored, nothing published.
    plot->SetAxisIndex(3, 1);
    // Axes run from 0 to 3, so 4 is the first one past colour.
    plot->SetAxisIndex(0, 4);
    plot->SetAxisIndex(0, -1);
    plot->SetAxisIndex(-2, 1);
    EXPECT_EQ(m_world.Read<glm::ivec4>(StateSync::Global::k_mvdAxisIndex), glm::ivec4(2, 1, 2, -1));

    // A peer's mapping is followed; one naming a missing column or below -1 falls back to
    // the default for that axis, and the plot never reads past its table.
    const struct {
        // With three columns the defaults are 0, 1, 2 and -1. So 7 and -5 on x become 0, and 99 on
        // colour becomes -1, while the other axes keep what the peer sent.
        glm::ivec4 shared, applied;
    } mappings[] = {{{1, 0, -1, 2}, {1, 0, -1, 2}}, {{7, 0, 1, -1}, {0, 0, 1, -1}}, {{-5, 2, 1, 99}, {0, 2, 1, -1}}};
    for (const auto& m : mappings) {
        m_world.Write(StateSync::Global::k_mvdAxisIndex, m.shared);
        Frame(*plot);
        EXPECT_EQ(plot->GetAxisIndex(), m.applied);
        EXPECT_EQ(plot->GetPoints().size(), 2u);
    }

    // The box: a moved box publishes its matrix; a peer's matrix moves a box not held.
    const glm::mat4 mine = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    plot->GetBox()->SetModelMatrix(mine);
    // Set by hand, as no controller moves the box here. m_moved asks Update to publish the matrix,
    // and it stays set for as long as the box is held.
    plot->GetBox()->m_moved = true;
    plot->GetBox()->m_grabbed = true;
    Frame(*plot);
    EXPECT_EQ(m_world.Read<glm::mat4>(StateSync::Global::k_mvdTransformation), mine);
    EXPECT_TRUE(plot->GetBox()->m_moved);
    const glm::mat4 theirs = glm::translate(glm::mat4(1.0f), glm::vec3(-4.0f, 0.0f, 1.0f));
    m_world.Write(StateSync::Global::k_mvdTransformation, theirs);
    Frame(*plot);  // held: the incoming matrix is not applied, the local one published again
    EXPECT_EQ(plot->GetBox()->GetModelMatrix(), mine);
    plot->GetBox()->m_grabbed = false;
    Frame(*plot);  // released: published once more, so the box does not jump back
    EXPECT_FALSE(plot->GetBox()->m_moved);
    EXPECT_EQ(m_world.Read<glm::mat4>(StateSync::Global::k_mvdTransformation), mine);
    // With m_moved cleared, the same peer matrix that was overridden while the box was held is now
    // taken over.
    m_world.Write(StateSync::Global::k_mvdTransformation, theirs);
    Frame(*plot);
    EXPECT_EQ(plot->GetBox()->GetModelMatrix(), theirs);
    // Matrices that are not finite are ignored.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        glm::mat4 broken = mine;
        // A single bad element in an otherwise valid matrix. The rest comes from "mine", which
        // differs from the box's present place, so applying it would show.
        broken[1][2] = bad;
        m_world.Write(StateSync::Global::k_mvdTransformation, broken);
        Frame(*plot);
        EXPECT_EQ(plot->GetBox()->GetModelMatrix(), theirs);
    }
}

TEST_F(VisualizationTest, TheStoredMappingIsCheckedAgainstTheTable) {
    // Declared before the database, so the folder is removed only after the accessor has been
    // destroyed.
    QvTest::ScratchDir dir;
    ProjectIO::DBAccessor db;
    db.SetPath((dir / "db").wstring());
    ASSERT_TRUE(db.Open({true, true}) && db.AddDirectory("default"));
    const struct {
        glm::ivec4 stored;
        // Four zeros count as no stored mapping and leave the current one in place. Otherwise each
        // entry is checked alone: 5 and -3 fall back to the axis default 0, not to the current 2,
        // and -1 is accepted.
        glm::ivec4 loaded;
    } cases[] = {{{0, 0, 0, 0}, {2, 0, 1, -1}}, {{5, 1, 2, -1}, {0, 1, 2, -1}}, {{-3, -1, 1, 0}, {0, -1, 1, 0}}};
    for (const auto& c : cases) {
        auto plot = Plot({Column("a", 0, {"0"}), Column("b", 0, {"0"}), Column("c", 0, {"0"})});
        // These three calls give (2, 0, 1, -1), which differs from the default, so a kept mapping
        // can be told from a reset one.
        plot->SetAxisIndex(2, 0);
        plot->SetAxisIndex(0, 1);
        plot->SetAxisIndex(1, 2);
        ASSERT_TRUE(db.WriteRaw("default::mvdAxisIndex", c.stored));
        plot->LoadAxisIndex(db);
        EXPECT_EQ(plot->GetAxisIndex(), c.loaded);
    }
    // A record too short for four numbers counts as absent.
    auto plot = Plot({Column("a", 0, {"0"}), Column("b", 0, {"0"}), Column("c", 0, {"0"})});
    ASSERT_TRUE(db.Put("default::mvdAxisIndex", "abc"));
    plot->LoadAxisIndex(db);
    EXPECT_EQ(plot->GetAxisIndex(), glm::ivec4(0, 1, 2, -1));
}

TEST_F(VisualizationTest, NewRowsRebuildThePointsAndClearingEmptiesTheTable) {
    auto plot = Plot({});
    EXPECT_TRUE(plot->GetPoints().empty());
    EXPECT_EQ(m_scene.GetGroupSize("MVD"), 0u);
    // The test keeps its own shares of the columns, so it can see later that the plot emptied
    // these very objects.
    std::vector<std::shared_ptr<MVD::Column>> columns{MVD::MakeColumn(0), MVD::MakeColumn(0), MVD::MakeColumn(0)};
    plot->SetDataSource(MVD::DataSet("m", columns));
    plot->GetData().AddRow("1", {"1", "2", "3"});
    plot->GetData().AddRow("2", {"2", "3", "4"});
    Frame(*plot);
    EXPECT_EQ(plot->GetPoints().size(), 2u);
    // Adding rows marks the data as modified; the update rebuilds the points and takes the mark
    // away, so later frames need not rebuild.
    EXPECT_FALSE(plot->GetData().modified);
    plot->ClearValues();
    EXPECT_TRUE(plot->GetPoints().empty());
    EXPECT_EQ(columns[0]->Size(), 0u);
    plot->SetVisible(false);
    EXPECT_FALSE(plot->GetBox()->m_enabled);
    // A hidden plot draws nothing at all, neither grid nor axes.
    Frame(*plot);
    EXPECT_TRUE(m_canvas.runs.empty());

    // Reloaded from the region, the old rows go before the gathering refills them: only the
    // region's rows are plotted.
    plot->SetVisible(true);
    plot->GetData().AddRow("1", {"1", "2", "3"});
    plot->GetData().AddRow("2", {"2", "3", "4"});
    Frame(*plot);
    ASSERT_EQ(plot->GetPoints().size(), 2u);
    plot->ReloadFromROI();  // no gathering: the plot only empties
    EXPECT_TRUE(plot->GetPoints().empty());
    int gathered = 0;
    plot->SetRoiGathering([&] {
        ++gathered;
        // Runs inside ReloadFromROI, so it sees the table at the moment between emptying and
        // refilling.
        EXPECT_EQ(columns[0]->Size(), 0u);
        plot->GetData().AddRow("3", {"5", "6", "7"});
    });
    // A row that must vanish: if it survived the reload, two points would be plotted instead of
    // one.
    plot->GetData().AddRow("1", {"1", "2", "3"});
    plot->ReloadFromROI();
    Frame(*plot);
    // The frame after the reload plots the gathered row without gathering again.
    EXPECT_EQ(gathered, 1);
    EXPECT_EQ(plot->GetPoints().size(), 1u);
}

}  // namespace

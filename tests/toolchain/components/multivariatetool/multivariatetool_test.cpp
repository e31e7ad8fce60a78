// The multivariate data tool: a column checked on an axis leaves the axis it was on and takes
// the clicked one from whatever held it; unchecking clears the axis; the source steps through
// None, Annotation and Mask Statistics both ways; a shared source outside them changes
// nothing; and the tool is offered only while a source holds data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolchain/components/framedproject.h"
#include "toolchain/components/toolrig.h"
#include "projects/voxelproject/sharingsession.h"
#include "regions/multivariatedata/mvddatasource.h"
#include "scene/scatterplot/visualization.h"
#include "statesync/globalblock.h"
#include "toolchain/components/multivariatetool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"
#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"
#include "toolchain/components/multivariatetool/mvdaxes.h"

namespace {

// A table of `names`, one row.
MVD::DataSet Table(const std::vector<std::string>& names) {
    // The columns are made first and named through the shared pointer. A test refers to them by
    // position, so the first name is column 0, the second column 1 and so on.
    std::vector<std::shared_ptr<MVD::Column>> columns;
    for (const std::string& name : names) {
        columns.push_back(MVD::MakeColumn(0));
        columns.back()->SetName(name);
    }
    MVD::DataSet data("table", columns);
    // The row needs one cell for each column, so the count follows the names. One row is enough
    // for the source to count as holding data.
    data.AddRow("row", std::vector<std::string>(names.size(), "1.5"));
    return data;
}

// The vector holds a column index for X, Y, Z and colour in that order, with -1 for an empty axis.
// In the first row column 0 sits on X and is checked on Y: X becomes -1, Y takes 0, and column 1,
// which held Y, ends up on no axis.
TEST(MvdAxesTable, AColumnSitsOnOneAxisAndAnAxisHoldsOneColumn) {
    struct Row {
        const char* name;
        glm::ivec4 before;
        int column, axis;
        bool checked;
        glm::ivec4 after;
    } rows[] = {
        {"X's column checked on Y moves there", {0, 1, 2, -1}, 0, 1, true, {-1, 0, 2, -1}},
        {"a free column takes the axis", {0, 1, 2, -1}, 3, 3, true, {0, 1, 2, 3}},
        {"unchecking clears the axis whatever it held", {0, 1, 2, 3}, 2, 0, false, {-1, 1, 2, 3}},
        {"a column of no name changes nothing", {0, 1, 2, -1}, -1, 1, true, {0, 1, 2, -1}},
        {"an axis past colour changes nothing", {0, 1, 2, -1}, 1, 4, true, {0, 1, 2, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MvdAxes::Apply(row.before, row.column, row.axis, row.checked), row.after);
    }
    EXPECT_EQ(MvdAxes::AxisOfEvent("var_color"), 3);
    // Near misses of the event names must all give -1, since a prefix, a suffix or an unknown
    // letter does not make an axis event.
    for (const char* other : {"var", "var_", "var_w", "x_var", "var_x_y", "label_source"})
        EXPECT_EQ(MvdAxes::AxisOfEvent(other), -1) << other;
}

const char* const k_list = R"(<tools>
  <tool name="MultivariateTool" menu="MultivariateDataToolMenu.xml" radial="true">
    <component class="MultivariateDataToolLogic"/><component class="DefaultToolScene"/>
    <component class="DefaultToolDevices"/></tool>
</tools>)";

class MultivariateToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<ProjectToolServices>();
        // The project is looked up at each call through the fixture, so the tool keeps no pointer
        // of its own from here.
        services->project = [this] { return m_project.get(); };
        ASSERT_TRUE(m_rig.Build(k_list, "MultivariateTool", [&](ComponentRegistry& r) { RegisterMultivariateTool(r, services); }));
        // Both pointers are borrowed from the tool that the rig holds and are valid only as long
        // as it is.
        m_logic = m_rig.tool->GetComponent<MultivariateDataToolLogic>();
        m_menu = dynamic_cast<MultivariateDataToolMenuHandler*>(m_rig.tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_menu);
    }
    // Hands the event straight to the menu handler, as a click on the menu would, without a loaded
    // menu.
    void Event(const std::string& name, const std::string& value = "", bool checked = false) {
        MenuEvent event;
        event.action = name;
        event.argument = value;
        event.checked = checked;
        m_menu->EventReceiver_OnEvent(event);
    }
    int Source() const { return m_project->GetCurrentMultivariateDataSource(); }
    MVD::Visualization& Annotations() {
        // The map of plots is empty until a source has been switched to, so the first call selects
        // source 0 to fill it. Later calls skip this, otherwise they would reset the source under
        // test.
        if (m_project->GetMultivariateDataMap().empty()) m_project->SwitchMultivariateDataSource(0);
        MVD::Visualization& plot = *m_project->GetMultivariateDataMap().at(MVD::k_sourceAnnotations);
        return plot;
    }

    // The session comes before the project that points to it, and the project before the rig whose
    // tool asks for it. Members are destroyed in reverse, so each outlives its user.
    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    QvTest::ToolRig m_rig;
    MultivariateDataToolLogic* m_logic = nullptr;
    MultivariateDataToolMenuHandler* m_menu = nullptr;
};

TEST_F(MultivariateToolTest, SourcesStepBothWaysAndTheToolNeedsData) {
    EXPECT_TRUE(m_logic->IsDisabled()) << "no source holds data";
    Annotations().SetDataSource(Table({"area", "volume"}));
    EXPECT_FALSE(m_logic->IsDisabled());
    struct Step {
        const char* event;
        int source;
    } steps[] = {{"previous_source", 2}, {"next_source", 0}, {"next_source", 1}, {"next_source", 2},
                 {"previous_source", 1}, {"previous_source", 0}};
    // Starting from 0, a step back wraps to 2 and the next step forward wraps to 0 again; the rest
    // walks 1, 2, 1, 0.
    for (const Step& step : steps) {
        Event(step.event);
        EXPECT_EQ(Source(), step.source) << step.event;
    }
    // Read after the walk has returned to source 0, so the count volume has to stay on once source
    // 2 has been visited.
    EXPECT_TRUE(m_project->GetOctree().GetCountVolume()) << "mask statistics turn the count volume on";
}

TEST_F(MultivariateToolTest, CheckBoxesMoveColumnsAndNamesFindOnlyColumns) {
    MVD::Visualization& plot = Annotations();
    // A column named like a menu element or an event is just a column.
    plot.SetDataSource(Table({"area", "label_source", "next_source", "volume"}));
    Event("next_source");
    ASSERT_EQ(Source(), 1);
    EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(0, 1, 2, 3));
    // "area" is column 0 and leaves X for Y, which pushes column 1 off the axes.
    Event("var_y", "area", true);
    EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(-1, 0, 2, 3));
    // Column 1 has no axis at this point and takes the empty X; its name must not be taken for a
    // menu element.
    Event("var_x", "label_source", true);
    EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(1, 0, 2, 3));
    Event("var_z", "no such column", true);
    EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(1, 0, 2, 3));
    // Unchecking ignores the name, so an argument that matches no column still clears colour.
    Event("var_color", "anything", false);
    EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(1, 0, 2, -1));
    EXPECT_EQ(plot.GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(MultivariateToolTest, ASharedSourceOutsideTheThreeIsIgnored) {
    MVD::Visualization& plot = Annotations();
    plot.SetDataSource(Table({"area", "volume"}));
    const glm::ivec4 before = plot.GetAxisIndex();
    // Writing to the shared state directly goes round the project's own switch, which is how a
    // value outside the three can arrive.
    m_session.m_world.Write(StateSync::Global::k_mvdSource, uint8_t(7));
    ASSERT_EQ(Source(), 7);
    EXPECT_EQ(MultivariateDataToolLogic::CurrentPlot(m_project.get()), nullptr);
    Event("var_y", "area", true);
    // Both the event and the frame update have to cope with having no current plot.
    m_menu->Update(0.016f);
    EXPECT_EQ(plot.GetAxisIndex(), before);
    // Counting does not insert a key, so the check cannot create the entry it looks for.
    EXPECT_EQ(m_project->GetMultivariateDataMap().count(7), 0u) << "no plot is made for it";
    // Stepping from it starts from none.
    Event("next_source");
    EXPECT_EQ(Source(), 1);
}

}  // namespace

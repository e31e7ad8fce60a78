// A menu's action table runs the handler an action names (a member or a plain function), runs
// nothing for a name it does not know, and lists its names; a loaded layout's actions are
// checked against it, each unknown one logged once with its layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/actiontable.h"
#include "menustates/layoutactions.h"
#include "menustates/menuevent.h"
#include "menustates/menustate.h"
#include "support/testsupport.h"

namespace {

struct Recorder {
    std::vector<std::string> calls;
    void Open(const MenuEvent& e) { calls.push_back("open " + e.argument); }
    static const ActionTable<Recorder, MenuEvent>& Actions() {
        static const ActionTable<Recorder, MenuEvent> s_table{
            {"open", &Recorder::Open},
            {"close", [](Recorder& r, const MenuEvent& e) { r.calls.push_back("close " + e.argument); }},
            {"apply", [](Recorder& r, const MenuEvent&) { r.calls.push_back("apply"); }},
        };
        return s_table;
    }
};

MenuEvent Event(const std::string& action, const std::string& argument = "") {
    MenuEvent e;
    e.action = action;
    e.argument = argument;
    return e;
}

TEST(ActionTable, RunsTheNamedHandlerAndNothingForAnUnknownName) {
    Recorder recorder;
    const auto& table = Recorder::Actions();
    EXPECT_TRUE(table.Dispatch(recorder, Event("open", "a")));
    EXPECT_TRUE(table.Dispatch(recorder, Event("close", "b")));
    EXPECT_TRUE(table.Dispatch(recorder, Event("apply")));
    // Names are matched whole and by case.
    for (const char* name : {"Open", "ope", "opened", "", "apply "}) EXPECT_FALSE(table.Dispatch(recorder, Event(name))) << name;
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open a", "close b", "apply"}));
    EXPECT_EQ(table.Names(), (std::vector<std::string>{"apply", "close", "open"}));
    EXPECT_TRUE(table.Knows("close"));
    EXPECT_FALSE(table.Knows("clos"));
}

// A panel naming "open", "colse" (a misspelling, on two elements) and "apply"; one button names
// no action.
std::unique_ptr<KZ::GUIElement> LoadFixture() {
    const std::string layout = R"(<layout><body>
  <element name="panel" class="Static">
    <element name="a" class="Button" action="open"><position left.pt="0" top.pt="0" width.pt="10" height.pt="10"/></element>
    <element name="b" class="Button" action="colse"><position left.pt="0" top.pt="10" width.pt="10" height.pt="10"/></element>
    <element name="c" class="CheckBox" action="colse"><position left.pt="0" top.pt="20" width.pt="10" height.pt="10"/></element>
    <element name="d" class="Button"><position left.pt="0" top.pt="30" width.pt="10" height.pt="10"/></element>
    <element name="e" class="Button" action="apply"><position left.pt="0" top.pt="40" width.pt="10" height.pt="10"/></element>
  </element>
</body></layout>)";
    KZ::GUIGraphics::SetEnabled(false);
    auto root = KZ::GUILoader::GetInstance().LoadDOCFromText(layout.data(), layout.size(), "Fixture.xml");
    KZ::GUIGraphics::SetEnabled(true);
    return root;
}

// A small layout with one misspelt action among known ones, an input without an action and
// the misspelt action twice: the misspelling is logged once, naming the layout.
TEST(ActionTable, ALayoutsUnknownActionIsLoggedOnceAtTheCheck) {
    auto root = LoadFixture();
    ASSERT_TRUE(root);
    EXPECT_EQ(LayoutActions(*root), (std::vector<std::string>{"open", "colse", "apply"}));
    QvTest::LogRecorder log;
    EXPECT_EQ(CheckLayoutActions(root.get(), "Fixture.xml", Recorder::Actions()), std::vector<std::string>{"colse"});
    const std::string line = "Layout Fixture.xml names the action 'colse', which its menu does not handle";
    EXPECT_TRUE(log.Contains(line)) << log.Text();
    EXPECT_EQ(log.Text().find(line), log.Text().rfind(line)) << "logged once";
    // No tree (its load failed and said so) checks nothing.
    EXPECT_TRUE(CheckLayoutActions(nullptr, "Missing.xml", Recorder::Actions()).empty());
}

// A menu with per-instance events checks a layout against them and against the actions it
// names as taken elsewhere.
TEST(ActionTable, AMenuEventStateChecksALayoutAgainstItsEventsAndTheActionsTakenElsewhere) {
    auto root = LoadFixture();
    ASSERT_TRUE(root);
    MenuEventState menu(nullptr, 1);
    menu.AddEvent("open", [](const MenuEvent&) {});
    QvTest::LogRecorder log;
    EXPECT_EQ(menu.CheckActions(root.get(), "Fixture.xml", {"apply"}), std::vector<std::string>{"colse"});
    const std::string line = "Layout Fixture.xml names the action 'colse', which its menu does not handle";
    EXPECT_EQ(log.Text().find(line), log.Text().rfind(line)) << "logged once";
    EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
    EXPECT_EQ(menu.CheckActions(root.get(), "Fixture.xml"), (std::vector<std::string>{"colse", "apply"}));
}

}  // namespace

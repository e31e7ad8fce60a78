// The mesh review list, headless: the shipped layouts, a fake project whose review records
// live in the test, a recording display. Checked: what the list shows (progress, rows, order,
// highlight, headers), what reaches the project (the record under review, review mode) and how
// the menu button leaves the list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakevolumeproject.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/meshreviewmenustate.h"
#include "menustates/volumemenuproject.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace meshreviewmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeProject;
using MenuTest::FakeSession;
using MenuTest::Journal;
using Entries = std::map<std::string, std::shared_ptr<MeshTag>>;

Entries MakeEntries(const std::vector<std::pair<std::string, int>>& records) {
    Entries entries;
    for (const auto& [name, state] : records) entries[name] = std::make_shared<MeshTag>(MeshTag{name, state, 0.0f});
    return entries;
}

// A project under review whose records and record under review are the test's.
class ReviewProject : public FakeProject {
public:
    explicit ReviewProject(Entries entries) : FakeProject("meshes", 1, 0), m_entries(std::move(entries)) { m_review = true; }
    void SetMeshReviewMode(bool on) override { m_review = on; }
    Entries GetMeshReviewEntries() const override { return m_entries; }
    std::shared_ptr<MeshTag> GetReviewEntry() const override { return m_current; }
    void SetReviewEntry(std::shared_ptr<MeshTag> entry) override { m_current = std::move(entry); }
    Entries m_entries;
    std::shared_ptr<MeshTag> m_current;
};

std::string Text(KZ::GUIElement* element) {
    auto* label = dynamic_cast<KZ::GUILabel*>(element);
    return label ? label->m_text : "<none>";
}

class MeshReviewMenuTest : public ::testing::Test {
protected:
    MeshReviewMenuTest() {
        MenuTest::UseShippedMenus();
        ConfigManager::SetBoolVariable("demoMode", false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        VolumeMenuServices s;
        s.currentProject = [this]() -> VolumeMenuProject* { return m_project.get(); };
        s.firstProject = s.currentProject;
        m_machine->Services().Hand(std::move(s));
        m_machine->PushState<StartupMenuState>(1);
    }
    ~MeshReviewMenuTest() override {
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // The project opens on its idle state; the menu key opens the volume menu, which puts the
    // review list on top while the project is in review mode.
    MeshReviewMenuState* Open(Entries entries) {
        m_project = std::make_unique<ReviewProject>(std::move(entries));
        m_machine->PushState<IdleMenuState>();
        m_machine->OnMenuButton();
        auto* review = dynamic_cast<MeshReviewMenuState*>(m_machine->GetCurrentState());
        m_machine->Update(0.016f);
        return review;
    }
    void Send(const std::string& action, const std::string& argument = "") {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        m_events.SendEvent(event, MenuMask::k_state);
        m_machine->Update(0.016f);
    }
    KZ::GUIElement* Find(const std::string& name) {
        MenuState* top = m_machine->GetCurrentState();
        return top && top->GetRoot() ? top->GetRoot()->FindElement(name) : nullptr;
    }
    // The rows as the scroll list holds them: (argument of the button, name text, status text).
    std::vector<std::string> ShownRows() {
        std::vector<std::string> rows;
        KZ::GUIElement* list = Find("ScrollList");
        for (size_t i = 0; list && i < list->GetChildCount(); ++i) {
            KZ::GUIElement* row = list->GetChild(i);
            auto* button = dynamic_cast<KZ::GUIInputElement*>(row->FindElement("Button"));
            rows.push_back((button ? button->GetArgument() : "?") + "|" + Text(row->FindElement("ButtonLabel")) + "|" +
                           Text(row->FindElement("ButtonStatusLabel")));
        }
        return rows;
    }

    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<ReviewProject> m_project;
};

TEST_F(MeshReviewMenuTest, ShowsProgressAndSortedRowsAndFollowsTheSortHeaders) {
    ASSERT_NE(Open(MakeEntries({{"Beta", 1}, {"alpha", 0}, {"cell", 2}})), nullptr);
    EXPECT_EQ(Text(Find("ProgressLabel")), "Progress Reviewed: 2 / 3");
    // The start is defined: by name, ascending, upper-cased (byte order would put Beta first).
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"alpha|alpha|Unreviewed", "Beta|Beta|Good", "cell|cell|Bad"}));
    EXPECT_EQ(Text(Find("TextName")), "<b>Name</b> \xE2\x96\xB2");
    EXPECT_EQ(Text(Find("TextType")), "<b>Status</b> ");

    struct Step {
        const char* event;
        std::vector<std::string> order;
        const char* name;
        const char* type;
    };
    const char* up = "\xE2\x96\xB2";
    const char* down = "\xE2\x96\xBC";
    const std::string n = "<b>Name</b> ", t = "<b>Status</b> ";
    for (const Step& step : {Step{"sort_type", {"cell", "Beta", "alpha"}, "", up},  // Bad < Good < Unreviewed
                             Step{"sort_type", {"alpha", "Beta", "cell"}, "", down},
                             Step{"sort_name", {"alpha", "Beta", "cell"}, up, ""},
                             Step{"sort_name", {"cell", "Beta", "alpha"}, down, ""},
                             Step{"sort_type", {"cell", "Beta", "alpha"}, "", up}}) {
        Send(step.event);
        std::vector<std::string> names;
        for (const std::string& row : ShownRows()) names.push_back(row.substr(0, row.find('|')));
        EXPECT_EQ(names, step.order) << step.event;
        EXPECT_EQ(Text(Find("TextName")), n + step.name) << step.event;
        EXPECT_EQ(Text(Find("TextType")), t + step.type) << step.event;
        // The sort key's header is lit, the other one dimmed.
        auto* lit = dynamic_cast<KZ::GUILabel*>(Find(*step.name ? "TextName" : "TextType"));
        auto* dim = dynamic_cast<KZ::GUILabel*>(Find(*step.name ? "TextType" : "TextName"));
        ASSERT_TRUE(lit && dim);
        EXPECT_EQ(lit->m_color, (std::array<int32_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(dim->m_color, (std::array<int32_t, 4>{150, 150, 150, 200}));
    }
}

TEST_F(MeshReviewMenuTest, ARowPutsItsRecordUnderReviewAndTheHighlightFollows) {
    ASSERT_NE(Open(MakeEntries({{"a", 0}, {"b", 0}})), nullptr);
    auto colourOf = [this](size_t row) {
        return Find("ScrollList")->GetChild(row)->FindElement("Button")->m_renderProxy.GetColor();
    };
    const glm::vec4 plain = colourOf(0);
    Send("mesh_action", "b");
    ASSERT_NE(m_project->m_current, nullptr);
    EXPECT_EQ(m_project->m_current, m_project->m_entries["b"]);  // the shared record itself
    const glm::vec4 lit = colourOf(1);
    EXPECT_NE(lit, plain);
    EXPECT_EQ(colourOf(0), plain);
    Send("mesh_action", "a");
    EXPECT_EQ(colourOf(0), lit);
    EXPECT_EQ(colourOf(1), plain);
    // A name that is no record changes nothing.
    Send("mesh_action", "nope");
    EXPECT_EQ(m_project->m_current, m_project->m_entries["a"]);

    // A grade given elsewhere shows at the next rebuild; a record added later does not.
    m_project->m_entries["b"]->reviewState = 1;
    m_project->m_entries["c"] = std::make_shared<MeshTag>(MeshTag{"c", 0, 0.0f});
    Send("meshReview_update");
    EXPECT_EQ(Text(Find("ProgressLabel")), "Progress Reviewed: 1 / 2");
    EXPECT_EQ(ShownRows().size(), 2u);
}

TEST_F(MeshReviewMenuTest, LeavingTheList) {
    // The menu button over the volume menu closes both; the project's own state stays.
    ASSERT_NE(Open(MakeEntries({{"a", 0}})), nullptr);
    ASSERT_EQ(m_machine->GetStateCount(), 4u);  // start-up, idle, volume menu, list
    m_machine->OnMenuButton();
    EXPECT_EQ(m_machine->GetStateCount(), 2u);
    EXPECT_NE(dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState()), nullptr);
    EXPECT_TRUE(m_project->m_review);  // review mode stays on

    // Pushed straight over the project's idle state (as the review tool does), only the list
    // goes: the idle state holds the project open.
    m_machine->PushState<MeshReviewMenuState>();
    m_machine->OnMenuButton();
    EXPECT_EQ(m_machine->GetStateCount(), 2u);
    EXPECT_NE(dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState()), nullptr);

    // "meshReview_return" ends review mode and goes back to the volume menu.
    m_machine->OnMenuButton();
    ASSERT_NE(dynamic_cast<MeshReviewMenuState*>(m_machine->GetCurrentState()), nullptr);
    Send("meshReview_return");
    EXPECT_FALSE(m_project->m_review);
    EXPECT_NE(dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState()), nullptr);
}

TEST_F(MeshReviewMenuTest, WithoutAProjectTheEmptyLayoutHandlesNothing) {
    auto* review = m_machine->PushState<MeshReviewMenuState>();
    ASSERT_NE(review->GetRoot(), nullptr);
    Send("sort_type");
    Send("mesh_action", "a");
    EXPECT_EQ(review->GetSortKey(), MeshReviewMenuState::k_sortByName);
    EXPECT_EQ(Find("ScrollList")->GetChildCount(), 0u);
}

TEST(MeshReviewFitTest, NamesAreCutWholeCharactersAtATime) {
    // Ten units per character, whatever its byte length.
    const auto measure = [](const std::string& s) {
        float width = 0.0f;
        for (unsigned char c : s) width += (c & 0xC0u) != 0x80u ? 10.0f : 0.0f;
        return width;
    };
    const std::string e = "\xE2\x80\xA6";
    const std::string umlaut = "\xC3\xA4";  // ä, two bytes
    const std::string han = "\xE6\xBC\xA2";  // three bytes
    struct Case {
        std::string name;
        std::string shown;
    };
    std::string fiftyFour(54, 'x'), fiftyFive(55, 'x');
    std::string han55;
    for (int i = 0; i < 55; ++i) han55 += han;
    std::string han50;
    for (int i = 0; i < 50; ++i) han50 += han;
    for (const Case& c : {Case{fiftyFour, fiftyFour},                          // 540 units: whole
                          Case{fiftyFive, std::string(50, 'x') + e},          // cut below 510
                          Case{std::string(49, 'x') + umlaut + "yyyyy", std::string(49, 'x') + umlaut + e},
                          Case{han55, han50 + e},
                          Case{"", ""}}) {
        const std::string shown = MeshReviewMenuState::FitLabelText(c.name, measure);
        EXPECT_EQ(shown, c.shown) << c.name.size();
        // Never a broken character.
        size_t continuation = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(shown[i]);
            if ((b & 0xC0u) == 0x80u) {
                ASSERT_GT(continuation, 0u) << "stray continuation byte at " << i;
                --continuation;
            } else {
                ASSERT_EQ(continuation, 0u) << "character cut at " << i;
                continuation = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            }
        }
        EXPECT_EQ(continuation, 0u);
    }
}

// A misspelt action in the review list's layouts is logged when they load (and fails here).
TEST_F(MeshReviewMenuTest, ItsShippedLayoutsNameOnlyActionsItHandles) {
    QvTest::LogRecorder log;
    ASSERT_NE(Open(MakeEntries({{"Beta", 1}, {"alpha", 0}})), nullptr);
    EXPECT_FALSE(log.Contains("names the action")) << log.Text();
}

}  // namespace meshreviewmenutest

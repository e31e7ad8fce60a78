// The tablet's screen with the shipped layout and no window: the selected tab's look, which
// page shows, and presses of the tablet's pointer going through the event manager to the
// layout's controls and back to the tablet as its own menu events.
#include <gtest/gtest.h>

#include "kzframework/kzeventmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "panels/tablet.h"

namespace {

// Loads the real layout with its GPU parts switched off, so the tests can walk the element tree
// and press controls by name. The tablet's events and a CPU board make the results of a press
// observable.
class TabletScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No window: the tree is built without its GPU parts.
        KZ::GUIGraphics::SetEnabled(false);
        // The layout and colours are read from the source tree, so the path and the colour
        // variables must be set before Init builds the screen.
        KZ::FileSystem::AddResourcesSearchPath(std::string(QV_SOURCE_DIR) + "/resources");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        Tablet::Services s;
        s.events = &m_events;
        s.channelCount = [this] { return m_channels; };
        // Reversed from the natural order (0, 1), so a choice that merely fell back to a default
        // would not pass for the project's.
        s.colocChannels = [] { return glm::ivec2(1, 0); };
        s.setColocChannel = [this](int index, int channel) { m_coloc.push_back({index, channel}); };
        s.resetRoomDisplay = [] {};
        m_tablet = std::make_unique<Tablet>(s);
        auto canvas = std::make_unique<CpuWhiteboardCanvas>(glm::ivec2(Tablet::k_boardWidth, Tablet::k_boardHeight));
        m_canvas = canvas.get();
        m_tablet->SetCanvas(std::move(canvas));
        m_tablet->Init();
        // Runs one frame so that the tests start from an updated screen, not a freshly loaded one.
        m_tablet->Update(0.016f);
    }
    // The switch is global to the process, so it is put back for tests that run later.
    void TearDown() override { KZ::GUIGraphics::SetEnabled(true); }
    KZ::GUIElement* Find(const std::string& name) { return m_tablet->GetScreen().Find(name); }
    // Presses and releases the right pointer at a point of the element (fractions of its
    // rectangle from the left top), as the tools' pointer does on the screen.
    void Click(KZ::GUIElement& element, float fx = 0.5f, float fy = 0.5f) {
        const KZ::GUIRect r = element.GetRect();
        // GUI x runs to plus or minus the aspect ratio while a hit's x runs to plus or minus 1.
        // Dividing by the aspect below undoes that: the right edge, x = aspect, becomes 1. The y
        // needs no change.
        const float aspect = float(Tablet::k_screenWidth) / float(Tablet::k_screenHeight);
        const glm::vec2 gui(r.left + fx * (r.right - r.left), r.top + fy * (r.bottom - r.top));
        const TabletHit hit{0.5f, {gui.x / aspect, gui.y}, Tablet::k_view, 0};
        // Moves the pointer there first, as happens with a real one. Since nothing is pressed yet
        // the move paints nothing, so a click on the whiteboard page never leaves a stroke that
        // would upset the pixel counts.
        m_tablet->DrawWhiteboardStroke(hit);
        m_tablet->CursorDown(hit);
        m_tablet->CursorUp(hit);
        m_tablet->Update(0.016f);
    }
    int PaintedPixels() const {
        int n = 0;
        for (size_t i = 3; i < m_canvas->GetPixels().size(); i += 4) n += m_canvas->GetPixels()[i] != 0;
        return n;
    }

    // Declared before m_tablet, which holds its address, and so destroyed after it.
    KZ::EventManager m_events;
    int m_channels = 2;
    std::vector<std::pair<int, int>> m_coloc;
    std::unique_ptr<Tablet> m_tablet;
    CpuWhiteboardCanvas* m_canvas = nullptr;
};

// Clicks through the tabs and checks look, page and caption of all three after each click, then
// uses the board's clear button to show that visibility decides who takes a press.
TEST_F(TabletScreenTest, ThePointerSwitchesTabsAndOnlyTheShownPageTakesPresses) {
    ASSERT_NE(m_tablet->GetScreen().GetRoot(), nullptr) << "TabletMenu.xml did not load";
    // As a proxy keeps them (linear).
    KZ::RenderProxy proxy;
    // The colours are sent through a proxy and read back, so they undergo the same conversion as
    // the elements' own and can be compared exactly.
    proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("DarkBackground"));
    const glm::vec4 dark = proxy.GetColor();
    proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("FaintBackground"));
    const glm::vec4 faint = proxy.GetColor();
    const char* const tabs[] = {"Histogram", "Colocalization", "Whiteboard"};
    // The tablet opens on the histogram, so in this order each click is a real switch and none
    // passes by default.
    for (const char* selected : {"Whiteboard", "Colocalization", "Histogram"}) {
        SCOPED_TRACE(selected);
        // The layout ties a tab's parts together by name: the tab's own name followed by Tab,
        // Content or TabLabel. Renaming one in the layout breaks these lookups.
        KZ::GUIElement* tab = Find(std::string(selected) + "Tab");
        ASSERT_NE(tab, nullptr);
        Click(*tab);
        EXPECT_EQ(m_tablet->GetCurrentTab(), selected);
        for (const char* name : tabs) {
            const bool on = std::string(name) == selected;
            KZ::GUIElement* background = Find(std::string(name) + "Tab");
            EXPECT_EQ(background->m_renderProxy.GetColor(), on ? dark : faint) << name;
            // Despite its name the line is shown on the tabs that are not selected.
            EXPECT_EQ(background->FindElement("ActiveLine")->m_visible, !on) << name;
            EXPECT_EQ(Find(std::string(name) + "Content")->m_visible, on) << name;
            EXPECT_EQ(m_tablet->GetScreen().GetRoot()->Find<KZ::GUILabel>(std::string(name) + "TabLabel")->m_text,
                      on ? "<b><c#e89c38ff>" + std::string(name) + "</c></b>" : std::string(name));
        }
    }

    // The board's clear button lies under the histogram page: hidden, it takes no press.
    KZ::GUIElement* clear = Find("ClearWhiteboardButton");
    ASSERT_NE(clear, nullptr);
    Click(*Find("WhiteboardTab"));
    // Leaves a dot in the middle of the board, so there is something for the clear button to
    // remove.
    m_tablet->CursorDown({0.5f, {0.0f, 0.0f}, Tablet::k_view, 0});
    m_tablet->DrawWhiteboardStroke({0.5f, {0.0f, 0.0f}, Tablet::k_view, 0});
    m_tablet->CursorUp({0.5f, {0.0f, 0.0f}, Tablet::k_view, 0});
    const int painted = PaintedPixels();
    ASSERT_GT(painted, 0);
    Click(*Find("HistogramTab"));
    // A hidden button still reports its rectangle, so the press lands exactly where it would if
    // the button were shown.
    Click(*clear);
    EXPECT_EQ(PaintedPixels(), painted) << "a hidden page's button cleared the board";
    Click(*Find("WhiteboardTab"));
    // The same press with the page shown does clear the board, which proves the earlier one failed
    // for being hidden and not for missing the button.
    Click(*clear);
    EXPECT_EQ(PaintedPixels(), 0);
}

// The layout has four options per choice, and those beyond the project's channel count are hidden.
// Opening the page must check the current channels without reporting them as picks.
TEST_F(TabletScreenTest, TheChannelChoiceOffersTheProjectsChannelsAndReportsAPick) {
    Click(*Find("ColocalizationTab"));
    for (const char* name : {"coloc_1_radio_button", "coloc_2_radio_button"}) {
        SCOPED_TRACE(name);
        auto* choice = m_tablet->GetScreen().GetRoot()->Find<KZ::GUIRadioButton>(name);
        ASSERT_NE(choice, nullptr);
        ASSERT_EQ(choice->GetChildCount(), 4u);
        // With two channels options 0 and 1 show, and 2 and 3 stay hidden.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(choice->GetChild(i)->m_visible, i < 2) << "option " << i;
        // The project's chosen channels are checked: (1, 0).
        EXPECT_EQ(choice->GetSelected(), name[6] == '1' ? 1 : 0);
    }
    auto* second = m_tablet->GetScreen().GetRoot()->Find<KZ::GUIRadioButton>("coloc_2_radio_button");
    // Option 1 of the second choice is expected as {1, 1}: choice index 1, channel 1. As that is
    // the sole entry, checking the initial options reported nothing.
    Click(*second->GetChild(1)->FindElement("CheckBox"));
    EXPECT_EQ(m_coloc, (std::vector<std::pair<int, int>>{{1, 1}}));
    // A hidden option takes no press.
    Click(*second->GetChild(3)->FindElement("CheckBox"));
    EXPECT_EQ(m_coloc.size(), 1u);
}

// Follows the statistics from the tablet's update calls to the labels. A label's style flag has to
// change with its text: false for one with the UTF-8 square, true for an empty one.
TEST_F(TabletScreenTest, StatisticsTextsCarryTheirEncoding) {
    glm::mat4 colours(0.0f);
    colours[0] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    // One average per channel; -1 marks a channel without a value, whose label becomes empty.
    m_tablet->UpdateFromProject(glm::vec4(12.345678f, -1.0f, -1.0f, -1.0f), colours);
    m_tablet->UpdatePorosity(0.1234f);
    auto* root = m_tablet->GetScreen().GetRoot();
    const KZ::GUILabel* first = root->Find<KZ::GUILabel>("AverageIntenText_0");
    const KZ::GUILabel* second = root->Find<KZ::GUILabel>("AverageIntenText_1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_text, "<c#ff0000ff>\xE2\x96\xA0</c>12.345");
    EXPECT_FALSE(first->m_styleFlag) << "the square is UTF-8";
    EXPECT_EQ(second->m_text, "");
    EXPECT_TRUE(second->m_styleFlag);
    EXPECT_EQ(root->Find<KZ::GUILabel>("PorosityText")->m_text, "<b><c#3C3C3C46>POROSITY </c></b> 12.34%");
    const std::vector<glm::vec4> bins(256, glm::vec4(0.5f));
    m_tablet->UpdateHistogram(bins, colours);
    // The histogram page is itself the histogram element, and it must hold the bins unchanged.
    EXPECT_EQ(root->Find<KZ::GUIHistogram>("HistogramContent")->GetHistogram(), bins);
}

}  // namespace

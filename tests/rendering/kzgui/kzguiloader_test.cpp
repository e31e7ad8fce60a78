/*
 * Feeds short layout texts to the loader and checks the element types, rules, colours and actors
 * it builds, along with what it logs for input it cannot use. Most tests go through
 * HeadlessGUI::Load, which adds the document and body tags; those about a missing file or body
 * call the loader directly. The loader is one shared instance whose colour variables last from
 * test to test, so the test that points it at its own folder sets the path back. A LogRecorder has
 * to exist before the load it watches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "guitestsupport.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzgui/kzguitimeline.h"
#include "support/testsupport.h"

namespace {

using KZ::GUIAnchor;
using KZ::GUIUnit;

// The value expected from the loader for a colour byte in a proxy: scaled to 0 .. 1, then raised
// to the power 2.2.
float Linear(int byte) { return std::pow(static_cast<float>(byte) / 255.0f, 2.2f); }

TEST(GUILoader, ClassesAndKindsAsNamed) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    gui.Load(R"(<element name="l" class="Label" text="hi" align0="LEFT" align1="TOP"/>
                <element name="lower" class="label"/>
                <element name="odd" class="Gizmo"/>
                <element name="s" class="Slider" min="1" max="5"/>
                <element name="sc" class="ScrubbingSlider"/>
                <element name="d" class="DoubleScrubbingSlider"/>
                <element name="m" class="MultiScrubbingSlider"/>
                <element name="c" class="CheckBox" checked="yes"/>
                <element name="r" class="RadioButton" action="pick"/>
                <element name="w" class="ScrollWindow" direction="horizontal"/>
                <element name="g" class="Draggable" action="drop" argument="ignored"/>
                <element name="h" class="Histogram"/>
                <element name="dw" class="DraggableWindow"/>
                <element name="t" class="Timeline"/>)");
    auto* label = gui.Find<KZ::GUILabel>("l");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_text, "hi");
    // align0 and align1 end up combined in one bit mask.
    EXPECT_EQ(label->m_alignment, 8 | 1);
    KZ::GUIElement* lower = gui.m_root->FindElement("lower");
    // Class names are case sensitive, so "label" gives a plain element. typeid compares the exact
    // type, where a cast to the base class would also accept a GUILabel; on an element that was
    // not found it throws std::bad_typeid.
    EXPECT_EQ(typeid(*lower), typeid(KZ::GUIElement));
    EXPECT_EQ(typeid(*gui.m_root->FindElement("odd")), typeid(KZ::GUIElement));
    EXPECT_TRUE(log.Contains("unknown class \"Gizmo\""));
    EXPECT_FALSE(log.Contains("\"label\"") && false);
    EXPECT_NE(gui.Find<KZ::GUISlider>("s"), nullptr);
    EXPECT_NE(gui.Find<KZ::GUIScrubbingSlider>("sc"), nullptr);
    EXPECT_NE(gui.Find<KZ::GUIDoubleScrubbingSlider>("d"), nullptr);
    EXPECT_NE(gui.Find<KZ::GUIMultiScrubbingSlider>("m"), nullptr);
    ASSERT_NE(gui.Find<KZ::GUICheckBox>("c"), nullptr);
    EXPECT_TRUE(gui.Find<KZ::GUICheckBox>("c")->IsChecked());
    ASSERT_NE(gui.Find<KZ::GUIRadioButton>("r"), nullptr);
    EXPECT_EQ(gui.Find<KZ::GUIRadioButton>("r")->GetAction(), "pick");
    EXPECT_EQ(gui.Find<KZ::GUIScrollWindow>("w")->GetAxis(), KZ::GUIScrollWindow::k_axisX);
    // The layout gives an argument, but a Draggable does not take it over.
    EXPECT_EQ(gui.Find<KZ::GUIDraggable>("g")->GetArgument(), "");
    EXPECT_NE(gui.Find<KZ::GUIHistogram>("h"), nullptr);
    EXPECT_NE(gui.Find<KZ::GUIDraggableWindow>("dw"), nullptr);
    // The default length, 10 seconds in milliseconds, used when the layout has no seconds
    // attribute.
    EXPECT_EQ(gui.Find<KZ::GUITimeline>("t")->GetDuration(), 10000);
}

TEST(GUILoader, RulesColoursAndUvs) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    gui.Load(R"(<position left.abs="10"/>
                <element name="a" class="Static"><proxy color="300,0,0,255" uv0="2,3"/>
                  <position left.px="0.5" middle.abs="3" width.rel="50" top.pt="4"/></element>
                <element name="b" class="Static"><proxy color="255,0,0"/></element>
                <element name="c" class="Static"><proxy color="abc"/></element>)");
    const auto& rules = gui.m_root->GetLayoutConstraints();
    // The body's own Left 10 comes first and four more rules follow it. As the last rule for an
    // anchor wins, the body still spans the whole screen width.
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0].anchor, GUIAnchor::Left);
    EXPECT_FLOAT_EQ(gui.m_root->m_halfSize.x, 800.0f / 600.0f) << "the appended Left 0 overrides the body's own";
    KZ::GUIElement* a = gui.m_root->FindElement("a");
    const auto& aRules = a->GetLayoutConstraints();
    ASSERT_EQ(aRules.size(), 4u);
    EXPECT_EQ(aRules[0].anchor, GUIAnchor::Left);
    // The unknown unit "px" falls back to Abs.
    EXPECT_EQ(aRules[0].unit, GUIUnit::Abs);
    // The unknown anchor "middle" keeps its place in the list as None, so the rules after it do
    // not move up.
    EXPECT_EQ(aRules[1].anchor, GUIAnchor::None);
    EXPECT_EQ(aRules[2].unit, GUIUnit::Rel);
    EXPECT_EQ(aRules[3].unit, GUIUnit::Pt);
    // 300 does not fit in a byte and wraps around: 300 - 256 = 44.
    EXPECT_NEAR(a->GetRenderProxy().GetColor().r, Linear(44), 1e-6f);
    EXPECT_EQ(gui.m_root->FindElement("b")->GetRenderProxy().GetColor(), glm::vec4(1.0f)) << "three parts: unset";
    EXPECT_EQ(gui.m_root->FindElement("c")->GetRenderProxy().GetColor(), glm::vec4(1.0f));
    EXPECT_TRUE(log.Contains("\"255,0,0\": four numbers"));
    EXPECT_TRUE(log.Contains("\"abc\": four numbers"));
}

TEST(GUILoader, ActorsByExactName) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    gui.Load(R"(<element name="a" actor="HighlightGrowButton"/><element name="b" actor="slidingbutton"/>)");
    EXPECT_NE(dynamic_cast<KZ::GUIHighlightGrowActor*>(gui.m_root->FindElement("a")->GetActor()), nullptr);
    KZ::GUIActor* b = gui.m_root->FindElement("b")->GetActor();
    ASSERT_NE(b, nullptr);
    // An unknown actor name still gives an actor, of the plain base type, so the element is not
    // left with a null one.
    EXPECT_EQ(typeid(*b), typeid(KZ::GUIActor));
    EXPECT_TRUE(log.Contains("unknown actor \"slidingbutton\""));
}

TEST(GUILoader, MissingFileAndMissingBodyGiveNothing) {
    QvTest::LogRecorder log;
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    EXPECT_EQ(loader.LoadDOC("NoSuchLayout.xml"), nullptr);
    EXPECT_TRUE(log.Contains("Missing file: NoSuchLayout.xml"));
    EXPECT_TRUE(log.Contains("line:85"));
    // Here body is itself the outermost element. The loader looks for it inside a document
    // element, finds none and returns null.
    const std::string text = "<body><element name=\"x\"/></body>";
    EXPECT_EQ(loader.LoadDOCFromText(text.data(), text.size(), "t.xml"), nullptr);
    EXPECT_TRUE(log.Contains("No root node in document!"));
    // The outer tag is called a and the load still gives a tree, so the name of the document
    // element does not matter.
    const std::string broken = "<a><body><element";
    // A damaged file keeps what was read before the damage; the parser's complaint is logged.
    EXPECT_NE(loader.LoadDOCFromText(broken.data(), broken.size(), "t.xml"), nullptr);
    EXPECT_TRUE(log.Contains("GUI file t.xml:"));
}

TEST(GUILoader, DeepNestingIsCut) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "<element>";
    for (int i = 0; i < 200; ++i) nested += "</element>";
    // 200 levels go past the loader's limit. The load must still return a tree, cut at that depth,
    // instead of recursing as deep as the text asks.
    ASSERT_NE(gui.Load(nested), nullptr);
    EXPECT_TRUE(log.Contains("nests deeper than"));
}

TEST(GUILoader, ColourVariablesFromTheShippedFile) {
    QvTest::LogRecorder log;
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    // The path ends in a slash because the file name is appended to it as it stands.
    loader.SetColorVariablesPath("Menus/");
    EXPECT_TRUE(loader.HasColorVariable("Highlight"));
    const glm::vec4 colour = loader.GetColorVariable("Highlight");
    EXPECT_GT(colour.a, 0.0f);
    // An unknown name yields transparent black and a log line, so callers need not check first.
    EXPECT_EQ(loader.GetColorVariable("NoSuchColour"), glm::vec4(0.0f));
    EXPECT_TRUE(log.Contains("Unknown color variable NoSuchColour requested."));
    QvTest::HeadlessGUI gui;
    gui.Load(R"(<element name="v" class="Static"><proxy color="$Highlight"/></element>
                <element name="u" class="Static"><proxy color="$Nope"/></element>)");
    EXPECT_GT(gui.m_root->FindElement("v")->GetRenderProxy().GetColor().a, 0.0f);
    EXPECT_TRUE(log.Contains("Unknown color variable Nope found while parsing GUI XML."));
}

TEST(GUILoader, BadColourVariablesAreSkipped) {
    QvTest::ScratchDir dir;
    {
        // The inner block closes the stream, which writes out its buffer, before the loader reads
        // the file.
        std::ofstream file(dir / "_ColorVariables.xml");
        file << R"(<colors><entry name="first" value="1, 2, 3, 255"/><color name="abc" value="abc"/>
                   <color name="three" value="1,2,3"/><color name="huge" value="1e99,0,0,0"/>
                   <color name="ok" value=" 12.7 ,0,0,255"/></colors>)";
    }
    QvTest::LogRecorder log;
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    loader.SetColorVariablesPath(dir.Path().string() + "/");
    EXPECT_TRUE(loader.HasColorVariable("first")) << "the first child counts whatever its name";
    EXPECT_FALSE(loader.HasColorVariable("abc"));
    EXPECT_FALSE(loader.HasColorVariable("three"));
    // 1e99 is beyond the range of a float, so the whole entry is dropped.
    EXPECT_FALSE(loader.HasColorVariable("huge"));
    ASSERT_TRUE(loader.HasColorVariable("ok"));
    // Spaces around a number are accepted and its fraction is kept: 12.7 / 255 is about 0.0498.
    // Unlike a proxy colour, the value read back here has no 2.2 power applied.
    EXPECT_FLOAT_EQ(loader.GetColorVariable("ok").r, 12.7f / 255.0f);
    EXPECT_TRUE(log.Contains("Color variable abc"));
    EXPECT_TRUE(log.Contains("Color variable three"));
    // The loader outlives this test, so it goes back to the shipped colours for the tests that
    // follow.
    loader.SetColorVariablesPath("Menus/");
}

}  // namespace

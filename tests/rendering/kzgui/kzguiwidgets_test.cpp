/*
 * Drives the interactive widgets with pointer moves, presses and wheel steps, then compares their
 * values, their layout rules and the recorded events. Most layouts are centred on the origin, so
 * pointer coordinates read as offsets from the widget's middle. Moving the pointer decides what is
 * hovered, and presses and wheel steps then act on that. Values set from code take effect in the
 * rectangles at the next Update, which is why many tests call it before aiming at a handle.
 * Comparing the whole recorded text also catches events that should not have been sent.
 */
#include <gtest/gtest.h>

#include <cmath>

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

// The screen is x -4/3 .. 4/3, y -1 .. 1. A box of half size 0.25 centred at (0, 0):
const char* k_box = R"(<position cleft.rel="50" ctop.rel="50" width.abs="0.5" height.abs="0.5"/>)";

TEST(GUIButton, ClickNeedsPressAndReleaseInside) {
    QvTest::HeadlessGUI gui;
    gui.Load(std::string(R"(<element name="b" class="Button" action="go" argument="now">)") + k_box + "</element>");
    gui.Click(0.1f, 0.1f);
    gui.Move(0.1f, 0.1f);
    gui.Button(true);
    gui.Move(0.9f, 0.1f);
    gui.Button(false);
    // The press sends the command and a release inside sends the action. In the second round the
    // press sends its command again, but the pointer has left the box before the release, so no
    // second action follows. Moving to the same spot twice gives only one enter line.
    EXPECT_EQ(gui.m_recorder.Text(),
              "enter 'now'\ncommand go 'now'\ngo 'now' 0 0.000 0.000 1 0\ncommand go 'now'\nleave 'now'\n");
}

TEST(GUIButton, InactiveButtonLeavesAndStaysQuiet) {
    QvTest::HeadlessGUI gui;
    gui.Load(std::string(R"(<element name="b" class="Button" action="go" argument="x">)") + k_box + "</element>");
    auto* button = gui.Find<KZ::GUIButton>("b");
    gui.Move(0.0f, 0.0f);
    // Deactivating a hovered button has to produce the leave event, or listeners would keep a
    // hover that never ends. The move, press and release after it add nothing to the record.
    button->SetActive(false);
    button->m_visible = false;
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    gui.Button(false);
    EXPECT_EQ(gui.m_recorder.Text(), "enter 'x'\nleave 'x'\n");
    button->SetActive(true);
    gui.Click(0.0f, 0.0f);
    // Searching for the numbers singles out the action line, since command lines carry none. Input
    // depends on the active flag, not on m_visible, which is still false here.
    EXPECT_NE(gui.m_recorder.Text().find("x' 0 0.000 0.000 1 0"), std::string::npos) << "hidden but active still reacts";
}

TEST(GUICheckBox, LoadedCheckedFirstClickUnchecks) {
    QvTest::HeadlessGUI gui;
    gui.Load(std::string(R"(<element name="c" class="CheckBox" checked="true" action="toggle" argument="a">)") + k_box +
             "</element>");
    gui.Click(0.0f, 0.0f);
    gui.Click(0.0f, 0.0f);
    // Setting the state from code sends no action; the record holds just the two clicks, first to
    // unchecked, then back to checked.
    gui.Find<KZ::GUICheckBox>("c")->SetChecked(false);
    EXPECT_EQ(gui.m_recorder.Text(), "toggle 'a' 0 0.000 0.000 0 0\ntoggle 'a' 1 0.000 0.000 0 0\n");
}

// A track 2 wide and 0.2 high centred at the origin, a handle 0.2 wide.
std::string SliderLayout(const char* cls, const char* extra, int handles) {
    // The extra text goes in as attributes. Handles are children named h0, h1 and so on, with
    // their rules in the order left, top, height, aspect; the tests read rule 0 as the handle's
    // position and rule 3 as its aspect. Full height with aspect 1 makes each handle 0.2 square.
    std::string text = std::string("<element name=\"s\" class=\"") + cls + "\" action=\"v\" " + extra +
                       R"(><position cleft.rel="50" ctop.rel="50" width.abs="2" height.abs="0.2"/>)";
    for (int i = 0; i < handles; ++i)
        text += "<element name=\"h" + std::to_string(i) +
                R"("><position left.abs="0" top.abs="0" height.rel="100" constAspect.abs="1"/></element>)";
    return text + "</element>";
}

TEST(GUISlider, PointerPositionsMapToValues) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("Slider", R"(min="0" max="100")", 1));
    auto* slider = gui.Find<KZ::GUISlider>("s");
    KZ::GUIElement* handle = gui.m_root->FindElement("h0");
    gui.Update();
    ASSERT_NEAR(handle->m_halfSize.x, 0.1f, 1e-5f);
    struct Case {
        float x;
        float value;
        float rule;
    };
    // The handle's left edge can travel from 0 to 2 - 0.2 = 1.8. With the pointer at x 0 it lies
    // at 0.9, and 0.9 / 1.8 of the range 0 .. 100 is 50. At x -0.9999 the edge would fall below 0,
    // and x 5 is far past the end, so both are held at the limits.
    for (const Case& c : {Case{-0.9999f, 0.0f, 0.0f}, Case{0.0f, 50.0f, 0.9f}, Case{5.0f, 100.0f, 1.8f}}) {
        // Each drag starts inside the track, as the press has to hit the slider. The move to x 5
        // then shows that a drag goes on outside it.
        gui.Move(0.0f, 0.0f);
        gui.Button(true);
        gui.Move(c.x, 0.0f);
        EXPECT_NEAR(slider->GetValue(), c.value, 1e-3f) << c.x;
        EXPECT_NEAR(handle->GetLayoutConstraints()[0].value, c.rule, 1e-5f) << c.x;
        gui.Button(false);
    }
    EXPECT_FALSE(slider->IsDragging());
}

TEST(GUISlider, WheelStepsAndReleaseWithoutPress) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("Slider", R"(min="0" max="100")", 1));
    auto* slider = gui.Find<KZ::GUISlider>("s");
    slider->SetValue(99.5f);
    gui.Move(0.0f, 0.0f);
    gui.Scroll(1.0f);
    // One wheel step is 1 here, so 99.5 would become 100.5 and is held at the maximum.
    EXPECT_FLOAT_EQ(slider->GetValue(), 100.0f);
    gui.Scroll(-1.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 99.0f);
    gui.Button(false);
    // SetValue sends nothing. Each wheel step sends one action, and the release sends another with
    // the current value although no press came before it.
    EXPECT_EQ(gui.m_recorder.Text(), "v '' 0 100.000 0.000 0 0\nv '' 0 99.000 0.000 0 0\nv '' 0 99.000 0.000 0 0\n");
    gui.Move(0.0f, 0.9f);
    gui.Scroll(1.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 99.0f) << "a pointer scroll outside the slider is ignored";
}

TEST(GUISlider, EqualRangeEndsAreLoggedNotDividedBy) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    gui.Load(SliderLayout("Slider", R"(min="5" max="5")", 1));
    // The handle's place is the value's share of maximum minus minimum, which is 0 here. The rule
    // has to stay finite, and a drag must leave the value at 5.
    gui.Find<KZ::GUISlider>("s")->SetValue(5.0f);
    gui.Update();
    EXPECT_TRUE(std::isfinite(gui.m_root->FindElement("h0")->GetLayoutConstraints()[0].value));
    EXPECT_TRUE(log.Contains("minimum equals maximum"));
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    gui.Move(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(gui.Find<KZ::GUISlider>("s")->GetValue(), 5.0f);
}

TEST(GUIDoubleSlider, WheelStepsByRegion) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("DoubleSlider", R"(min="0" max="100" minIncrement="20")", 2));
    auto* slider = gui.Find<KZ::GUIDoubleSlider>("s");
    slider->SetLowerValue(40.0f);
    slider->SetUpperValue(50.0f);
    gui.Update();
    gui.Move(0.0f, 0.0f);  // the centre band: nothing moves, an action is still sent
    gui.Scroll(1.0f);
    EXPECT_FLOAT_EQ(slider->GetLowerValue(), 40.0f);
    EXPECT_FLOAT_EQ(slider->GetUpperValue(), 50.0f);
    // Left of the band the wheel moves the lower value: 40 + 20 would be 60, so it stops at 50.
    // The two values may meet but not cross.
    gui.Move(-0.5f, 0.0f);
    gui.Scroll(1.0f);
    EXPECT_FLOAT_EQ(slider->GetLowerValue(), 50.0f) << "limited by the upper value";
    gui.Move(0.5f, 0.0f);
    // Right of the band the upper value moves by the same 20, from 50 to 70.
    gui.Scroll(1.0f);
    EXPECT_FLOAT_EQ(slider->GetUpperValue(), 70.0f) << "the min increment is the fallback of both";
    // One action per wheel step, including the first, which changed no value.
    EXPECT_EQ(gui.m_recorder.m_actions.size(), 3u);
}

TEST(GUIDoubleSlider, DragMovesTheNearHandle) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("DoubleSlider", R"(min="0" max="100")", 2));
    auto* slider = gui.Find<KZ::GUIDoubleSlider>("s");
    slider->SetLowerValue(10.0f);
    slider->SetUpperValue(90.0f);
    gui.Update();
    // At 10 the lower handle sits near the left end of the track, so a press at -0.7 picks that
    // one and leaves the upper value alone.
    gui.Move(-0.7f, 0.0f);
    gui.Button(true);
    gui.Move(0.0f, 0.0f);
    gui.Button(false);
    // 50 is the value at the pointer's own position, the middle of the track, not 10 plus the
    // distance dragged.
    EXPECT_NEAR(slider->GetLowerValue(), 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(slider->GetUpperValue(), 90.0f);
}

TEST(GUIScrubbingSlider, FollowsSlowerAwayFromTheTrack) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("ScrubbingSlider", R"(min="0" max="100")", 1));
    KZ::GUIElement* handle = gui.m_root->FindElement("h0");
    gui.Update();
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    gui.Move(0.1f, 0.2f);  // 2H above the centre line, H = 0.1
    // Rule 3 is the handle's aspect, which the slider rewrites while it is dragged off the track.
    // At the release it goes to 0.6, not back to the 1 given in the layout.
    EXPECT_NEAR(handle->GetLayoutConstraints()[3].value, 0.58125f, 1e-6f);
    gui.Button(false);
    EXPECT_FLOAT_EQ(handle->GetLayoutConstraints()[3].value, 0.6f);
    // The last action has inProgress off, which tells a listener that the drag is over.
    EXPECT_FALSE(gui.m_recorder.m_actions.back().inProgress);
}

TEST(GUIMultiSlider, HandlesAddRemoveAndDrag) {
    QvTest::HeadlessGUI gui;
    gui.Load(SliderLayout("MultiSlider", R"(min="0" max="10")", 0));
    auto* slider = gui.Find<KZ::GUIMultiSlider>("s");
    for (int i = 0; i < 3; ++i) {
        auto handle = std::make_unique<KZ::GUIElement>();
        handle->Init(std::to_string(i));
        handle->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Abs, 0.0f);
        handle->AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Abs, 0.2f);
        // The slider takes ownership of the handle. The three start at the values 0, 4 and 8 and
        // are named "0", "1" and "2".
        slider->AddHandle(std::move(handle), static_cast<float>(i * 4));
    }
    slider->RemoveHandle(1);
    // Index 7 does not exist and is ignored. Removing index 1 took out the value 4, so 0 and 8
    // remain.
    slider->RemoveHandle(7);
    ASSERT_EQ(slider->GetHandleCount(), 2);
    EXPECT_EQ(slider->GetValues(), (std::vector<float>{0.0f, 8.0f}));
    gui.Update();
    // Handle 0 has the value 0 and lies at the left end, x -1 .. -0.8, so this presses its centre.
    // Dragging it to the middle of the track gives half of 0 .. 10.
    gui.Move(-0.9f, 0.0f);
    gui.Button(true);
    gui.Move(0.0f, 0.0f);
    gui.Button(false);
    EXPECT_NEAR(slider->GetValues()[0], 5.0f, 1e-4f);
    // value2 carries the value of the other handle, which did not move.
    EXPECT_FLOAT_EQ(gui.m_recorder.m_actions.back().value2, 8.0f);
    // Without an argument of its own the slider names the handle that moved, also at the release.
    EXPECT_EQ(gui.m_recorder.m_actions.back().argument, "0");
    EXPECT_FALSE(gui.m_recorder.m_actions.back().inProgress);
}

// A vertical window 1 unit high (E = 0.5) holding 1000 points of content (3.33 units).
std::string ScrollLayout(const char* extra) {
    // The window spans y 0.5 down to -0.5, and the button fills its top 0.3, from y 0.5 to 0.2. A
    // press at y 0.4 therefore hits the button and one at y 0 only the window.
    return std::string(R"(<element name="w" class="ScrollWindow" internalLengthPt="1000" )") + extra +
           R"(><position cleft.rel="50" ctop.rel="50" width.abs="1" height.abs="1"/>
              <element name="item" class="Button" action="tap"><position top.abs="0" height.abs="0.3" width.rel="100"/></element>
              </element>)";
}

TEST(GUIScrollWindow, SpringsBackFromBeforeTheStart) {
    QvTest::HeadlessGUI gui;
    gui.Load(ScrollLayout(""));
    auto* window = gui.Find<KZ::GUIScrollWindow>("w");
    window->SetScrollPosition(-0.1f);
    window->SetVelocity(0.0f);
    gui.Update(1.0f / 60.0f);
    // Starting 0.1 before the range, the first frame gives a velocity of 0.1 less one sixth, about
    // 0.083. It is positive, so it leads back towards the start.
    EXPECT_NEAR(window->GetVelocity(), 0.1f * (1.0f - 1.0f / 6.0f), 1e-6f);
    EXPECT_GT(window->GetScrollPosition(), -0.1f);
    // Ten seconds of frames, enough for the movement to die down.
    for (int i = 0; i < 600; ++i) gui.Update(1.0f / 60.0f);
    // Without an item length nothing snaps: back inside the range it glides to rest.
    EXPECT_GE(window->GetScrollPosition(), 0.0f);
    EXPECT_LT(window->GetScrollPosition(), 0.05f);
}

TEST(GUIScrollWindow, ShortContentDoesNotScrollAndItemsSnap) {
    QvTest::HeadlessGUI gui;
    gui.Load(ScrollLayout(R"(direction="vertical")"));
    auto* window = gui.Find<KZ::GUIScrollWindow>("w");
    // 90 points at 300 per unit are 0.3, so item boundaries lie at 0, 0.3, 0.6 and so on. From 0.4
    // the boundary at 0.3 is nearer than the one at 0.6. The window approaches it gradually, hence
    // the wider tolerance in the check.
    window->SetItemLength(90.0f);  // 0.3 units
    window->SetScrollPosition(0.4f);
    for (int i = 0; i < 600; ++i) gui.Update(1.0f / 60.0f);
    EXPECT_NEAR(window->GetScrollPosition(), 0.3f, 2e-3f) << "settles on the nearer item boundary";
    // 10 points are about 0.03 units, far less than the window's height of 1, so there is nothing
    // to scroll and the position returns to 0.
    window->SetInternalLength(10.0f);
    window->SetScrollPosition(0.5f);
    gui.Update();
    EXPECT_NEAR(window->GetScrollPosition(), 0.0f, 1e-6f);
}

TEST(GUIScrollWindow, DragFollowsThePointerAndATapReachesTheButton) {
    QvTest::HeadlessGUI gui;
    gui.Load(ScrollLayout(""));
    auto* window = gui.Find<KZ::GUIScrollWindow>("w");
    gui.Update();
    // A press and release on one spot does not scroll: the window leaves it to the button, which
    // sends its command and action as usual.
    gui.Click(0.0f, 0.4f);
    EXPECT_FLOAT_EQ(window->GetScrollPosition(), 0.0f);
    EXPECT_EQ(gui.m_recorder.Text(), "enter ''\ncommand tap ''\ntap '' 0 0.000 0.000 1 0\n");
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    gui.Update();
    gui.Move(0.0f, 0.2f);
    gui.Update();
    gui.Move(0.0f, 0.3f);
    // Moving the pointer up by 0.3 scrolls forward by the same 0.3. No Update follows the last
    // move, so the position is already changed when the event is handled.
    EXPECT_NEAR(window->GetScrollPosition(), 0.3f, 1e-5f);
    EXPECT_FALSE(gui.Find<KZ::GUIButton>("item")->IsActive()) << "children pause during a drag";
    gui.Button(false);
    // The button is expected to be active again once this Update has run after the release.
    gui.Update();
    EXPECT_TRUE(gui.Find<KZ::GUIButton>("item")->IsActive());
    window->SetFrozen(true);
    // Disconnecting a window also clears its frozen state, so it is not still frozen when it is
    // connected again.
    window->UnregisterEvents();
    EXPECT_FALSE(window->IsFrozen());
}

TEST(GUIScrollWindow, WheelAndZeroItemLength) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    gui.Load(ScrollLayout(""));
    auto* window = gui.Find<KZ::GUIScrollWindow>("w");
    // Snapping to items would divide by this length, so a length of 0 is logged and the position
    // has to stay finite through all the updates below.
    window->SetItemLength(0.0f);
    EXPECT_TRUE(log.Contains("item length 0"));
    gui.Move(0.0f, 0.0f);
    gui.Scroll(-1.0f);
    // A negative wheel step scrolls forward, by 0.15 units. The window then counts as held for a
    // while; the two seconds of updates below are enough for that to end.
    EXPECT_FLOAT_EQ(window->GetScrollPosition(), 0.15f);
    EXPECT_TRUE(window->IsHeld());
    for (int i = 0; i < 120; ++i) gui.Update(1.0f / 60.0f);
    EXPECT_FALSE(window->IsHeld());
    EXPECT_TRUE(std::isfinite(window->GetScrollPosition()));
}

// Relies on the tick marks being the timeline's direct children, in order of time. Each name ends
// in the tick's time in whole seconds.
std::vector<std::string> TickNames(KZ::GUITimeline& timeline) {
    std::vector<std::string> names;
    for (size_t i = 0; i < timeline.GetChildCount(); ++i) names.push_back(timeline.GetChild(i)->GetName());
    return names;
}

TEST(GUITimeline, TickSpacingFollowsDurationAndZoom) {
    QvTest::HeadlessGUI gui;
    gui.Load(R"(<element name="N" class="Timeline"><position width.abs="500"/></element>)");
    auto* timeline = gui.Find<KZ::GUITimeline>("N");
    // The default 10 seconds get a tick at each quarter, 2.5, 5 and 7.5. Halves are rounded to the
    // even number in the names, hence 2, 5 and 8. The middle tick's rule places it at 50 percent.
    EXPECT_EQ(TickNames(*timeline), (std::vector<std::string>{"N_tickMark_2", "N_tickMark_5", "N_tickMark_8"}));
    EXPECT_FLOAT_EQ(timeline->GetChild(1)->GetLayoutConstraints()[3].value, 50.0f);
    ASSERT_EQ(timeline->GetChild(0)->GetChildCount(), 1u);
    EXPECT_EQ(timeline->GetChild(0)->Find<KZ::GUILabel>("N_tickMark_2_label")->m_text, " 2 ");
    KZ::GUIElement* first = timeline->GetChild(0);
    // The flag is cleared by hand here, so that it can show whether the next change of zoom builds
    // new ticks.
    timeline->SetTicksRebuilt(false);
    timeline->SetZoom(1.01f);
    EXPECT_EQ(timeline->GetChild(0), first) << "same spacing keeps the ticks";
    EXPECT_FALSE(timeline->WereTicksRebuilt());
    // Zoom scales the width rule itself: 500 * 1.01 = 505.
    EXPECT_FLOAT_EQ(timeline->GetLayoutConstraints()[0].value, 505.0f);
    timeline->SetZoom(1.0f);
    timeline->SetDuration(100000);
    EXPECT_TRUE(timeline->WereTicksRebuilt());
    EXPECT_EQ(TickNames(*timeline), (std::vector<std::string>{"N_tickMark_25", "N_tickMark_50", "N_tickMark_75"}));
    timeline->SetDuration(500);
    EXPECT_TRUE(TickNames(*timeline).empty());
}

TEST(GUITimeline, ZeroAndHugeDurationsStayBounded) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    // The first timeline would lead to a spacing of 0. The second is 2,000,000 seconds, or
    // 2,000,000,000 milliseconds, just under the largest signed 32-bit number, on almost no width;
    // without a limit the number of ticks could run away.
    gui.Load(R"(<element name="T" class="Timeline" seconds="0"><position width.abs="500"/></element>
                <element name="L" class="Timeline" seconds="2000000"><position width.abs="0.001"/></element>)");
    EXPECT_EQ(gui.Find<KZ::GUITimeline>("T")->GetChildCount(), 0u);
    EXPECT_TRUE(log.Contains("duration of 0"));
    EXPECT_LE(gui.Find<KZ::GUITimeline>("L")->GetChildCount(), static_cast<size_t>(KZ::GUITimeline::k_maxTicks));
}

TEST(GUIDraggable, FirstTakesThePressAndReleaseReports) {
    QvTest::HeadlessGUI gui;
    gui.Load(R"(<element name="a" class="Draggable" action="dropA" argument="x"><position width.abs="0.4" height.abs="0.4"/></element>
                <element name="b" class="Draggable" action="dropB"><position width.abs="0.4" height.abs="0.4"/></element>
                <element name="w" class="DraggableWindow" action="paint" argument="p"><position width.abs="0.4" height.abs="0.4"/></element>)");
    auto* a = gui.Find<KZ::GUIDraggable>("a");
    auto* b = gui.Find<KZ::GUIDraggable>("b");
    // Both lie on the same spot, so the press hits both, and only the one that comes first in the
    // layout may take it.
    a->SetPosition({0.0f, 0.0f});
    b->SetPosition({0.0f, 0.0f});
    gui.Update();
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    EXPECT_TRUE(a->IsDragging());
    EXPECT_FALSE(b->IsDragging());
    gui.Move(0.1f, 0.05f);
    EXPECT_FLOAT_EQ(a->GetPosition().x, 0.1f);
    gui.Button(false);
    // Nothing is sent while the element moves; the release sends a single action. The argument "x"
    // from the layout does not appear in it.
    EXPECT_EQ(gui.m_recorder.Text(), "dropA '' 0 0.000 0.000 1 0\n");
}

TEST(GUIDraggable, FollowsItsPointerInLongStepsAndLetsGoWhereverItIs) {
    // A mouse moves farther between two events than the element is wide; the other pointer
    // passing by neither moves it nor lets it go.
    QvTest::HeadlessGUI gui;
    gui.Load(R"(<element name="a" class="Draggable" action="dropA"><position width.abs="0.06" height.abs="0.06"/></element>)");
    auto* a = gui.Find<KZ::GUIDraggable>("a");
    a->SetPosition({0.0f, 0.0f});
    gui.Update();
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    // Each step of 0.2 is more than the element's width of 0.06, so every move ends outside its
    // last rectangle. The drag may not depend on the pointer still being over the element.
    for (float x : {0.2f, 0.4f, 0.6f}) {
        gui.Move(x, -0.1f);
        EXPECT_FLOAT_EQ(a->GetPosition().x, x);
    }
    gui.Move(-0.5f, 0.5f, 1);
    gui.Button(false, 1);
    EXPECT_TRUE(a->IsDragging());
    EXPECT_FLOAT_EQ(a->GetPosition().x, 0.6f);
    gui.Button(false);
    EXPECT_FALSE(a->IsDragging());
    EXPECT_EQ(gui.m_recorder.Text(), "dropA '' 0 0.000 0.000 1 0\n");
    // After the release the same pointer no longer moves the element.
    gui.Move(0.9f, 0.0f);
    EXPECT_FLOAT_EQ(a->GetPosition().x, 0.6f);
}

TEST(GUIDraggableWindow, LeavingClosesTheDragOnce) {
    QvTest::HeadlessGUI gui;
    gui.Load(std::string(R"(<element name="w" class="DraggableWindow" action="paint" argument="p">)") + k_box + "</element>");
    gui.Move(0.0f, 0.0f);
    gui.Button(true);
    gui.Move(0.1f, 0.1f);
    gui.Move(0.9f, 0.9f);
    gui.Button(false);
    // Leaving the window ends the drag with an action that repeats the last position inside, 0.1
    // and 0.1, with inProgress off. The release outside must not end it a second time.
    EXPECT_EQ(gui.m_recorder.Text(), "paint 'p' 0 0.100 0.100 1 0\npaint 'p' 0 0.100 0.100 0 0\n");
}

TEST(GUIRadioButton, OptionsFillColumnsAndKeepOneSelected) {
    QvTest::HeadlessGUI gui;
    QvTest::LogRecorder log;
    KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    gui.Load(R"(<element name="r" class="RadioButton" action="pick"><position width.abs="2" height.abs="1" cleft.rel="50" ctop.rel="50"/></element>)");
    auto* radio = gui.Find<KZ::GUIRadioButton>("r");
    radio->SetOptions({3, 2}, 0, {"a", "b", "c", "d", "e"}, glm::vec4(1.0f));
    ASSERT_EQ(radio->GetChildCount(), 5u);
    // The grid is 3 rows by 2 columns, filled column by column, and the last two rules of an
    // option are its left and top in percent. Option 3 is at column 1, row 0, so left 50 and top
    // 0; option 4 is one row down, at 100 / 3.
    const auto& rules3 = radio->GetChild(3)->GetLayoutConstraints();
    EXPECT_FLOAT_EQ(rules3[rules3.size() - 2].value, 50.0f);
    EXPECT_FLOAT_EQ(rules3.back().value, 0.0f);
    EXPECT_NEAR(radio->GetChild(4)->GetLayoutConstraints().back().value, 100.0f / 3.0f, 1e-4f);
    EXPECT_EQ(radio->GetChild(1)->Find<KZ::GUILabel>("CheckBoxLabel")->m_text, "b");
    // Load registered the tree before SetOptions created these boxes, so they have to be connected
    // now. The Update after it gives them the centres used for the click.
    radio->RegisterEvents(gui.m_events, 0xFF);
    gui.Update();
    // Click option 1 (first column, second row).
    KZ::GUIElement* box = radio->GetChild(1)->FindElement("CheckBox");
    gui.Click(box->m_center.x, box->m_center.y);
    EXPECT_EQ(radio->GetSelected(), 1);
    EXPECT_FALSE(radio->GetChild(0)->Find<KZ::GUICheckBox>("CheckBox")->IsChecked());
    // The action's argument is the index of the chosen option, as text.
    EXPECT_EQ(gui.m_recorder.m_actions.back().argument, "1");
    // With five options as before, only the selection changes, to option 4; the new texts are not
    // used.
    radio->SetOptions({3, 2}, 4, {"v", "w", "x", "y", "z"}, glm::vec4(1.0f));
    EXPECT_EQ(radio->GetChild(1)->Find<KZ::GUILabel>("CheckBoxLabel")->m_text, "b") << "same count keeps texts";
    EXPECT_TRUE(radio->GetChild(4)->Find<KZ::GUICheckBox>("CheckBox")->IsChecked());
    // Hides options 3 and 4. Calling it with 0 shows them again, so the count is absolute and does
    // not add up.
    radio->HideLastOptions(2);
    EXPECT_FALSE(radio->GetChild(3)->m_visible);
    radio->HideLastOptions(0);
    EXPECT_TRUE(radio->GetChild(4)->m_visible);
    // Places are worked out by dividing by rows and columns, so a grid without any is logged, and
    // the one option is still created.
    radio->SetOptions({0, 0}, 0, {"only"}, glm::vec4(1.0f));
    EXPECT_TRUE(log.Contains("grid of 0 x 0"));
    EXPECT_EQ(radio->GetChildCount(), 1u);
}

}  // namespace

// A tool menu connects its rebuilt items on its hand's channel and disconnects the old ones:
// a disconnected tree hears nothing, a connected one only its own channel, children included.
TEST(GUIElement, ConnectEventsReachesChildrenOnTheGivenChannelOnly) {
    QvTest::HeadlessGUI gui;
    gui.Load(std::string(R"(<element name="panel" class="Static"><position cleft.rel="50" ctop.rel="50" width.abs="1" height.abs="1"/>)") +
             R"(<element name="b" class="Button" action="go" argument="item">)" + k_box + "</element></element>");
    KZ::GUIElement* panel = gui.m_root->GetElement("panel");
    ASSERT_NE(panel, nullptr);
    // Sends a full click at the origin on one channel. The recorder listens on all eight bits, so
    // an empty record means that the button itself did not react.
    auto click = [&gui](uint8_t channel) {
        gui.m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{0.0f, 0.0f, 0}, channel);
        KZ::BasicEvents::GUIPointerButtonEvent event;
        event.pointer = 0;
        for (bool pressed : {true, false}) {
            event.pressed = pressed;
            gui.m_events.SendEvent(event, channel);
        }
    };
    // Load connected the panel on 0xFF, which includes 0x08. That registration has to go first, or
    // the button would answer on every channel.
    panel->DisconnectEvents();
    click(0x08);
    EXPECT_EQ(gui.m_recorder.m_actions.size(), 0u);
    // 0x08 and 0x10 share no bit, so a click on 0x10 must pass the button by. Only the panel is
    // connected here, and the button answers because the call goes on to its children.
    panel->ConnectEvents(gui.m_events, 0x08);
    click(0x10);
    EXPECT_EQ(gui.m_recorder.m_actions.size(), 0u) << "the other hand's channel";
    click(0x08);
    ASSERT_EQ(gui.m_recorder.m_actions.size(), 1u);
    EXPECT_EQ(gui.m_recorder.m_actions.back().argument, "item");
}

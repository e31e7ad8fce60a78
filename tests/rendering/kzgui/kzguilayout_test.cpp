/*
 * Checks layout at three levels: ResolveLayout as a plain function over a table of rules, element
 * trees whose Update applies rules from the screen downwards, and hover actors that alter the
 * resolved rectangle. Rectangles are written left, top, right, bottom with y pointing up, so top
 * is the larger of the two. The trees are built in code rather than from layout text, and Update
 * has to run before a centre or half size is read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rendering/kzgui/kzguiactor.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguitypes.h"
#include "support/testsupport.h"

namespace {

using KZ::GUIAnchor;
using KZ::GUIUnit;

// One table row: rules in the order they are applied, and the resulting rectangle. The text is
// attached to each check, because all rows fail on the same source line and could not be told
// apart otherwise.
struct LayoutCase {
    const char* what;
    std::vector<KZ::GUILayoutConstraint> rules;
    KZ::GUIRect expected;
};

// Parent: x -2 .. 2, y -1 .. 1; one pixel 0.01 units, 2 points per pixel.
TEST(GUILayout, RulesResolveAsTabled) {
    const KZ::GUIRect parent{-2.0f, 1.0f, 2.0f, -1.0f};
    // Edge rules are insets from the parent's edge: left 0.5 gives -2 + 0.5 = -1.5. The aspect is
    // width over height, so a width of 2 with aspect 2 gives height 1, from top 1 down to 0.
    // CenterRight 1 puts the centre at 2 - 1 = 1, and a width of 1 then spans 0.5 to 1.5. For
    // points, 20 / 2 * 0.01 = 0.1 moves left to -1.9, and 40 points add 0.2 to reach -1.7.
    const std::vector<LayoutCase> cases = {
        {"no rules collapse to the centre", {}, {0, 0, 0, 0}},
        {"only left keeps right at 0", {{GUIAnchor::Left, GUIUnit::Abs, 0.5f}}, {-1.5f, 0, 0, 0}},
        {"only width starts at the parent's left", {{GUIAnchor::Width, GUIUnit::Abs, 1.0f}}, {-2.0f, 0, -1.0f, 0}},
        {"a later left wins",
         {{GUIAnchor::Left, GUIUnit::Abs, 0.5f}, {GUIAnchor::Left, GUIUnit::Abs, 1.0f}, {GUIAnchor::Width, GUIUnit::Abs, 1.0f}},
         {-1.0f, 0, 0.0f, 0}},
        {"width ignored between left and right",
         {{GUIAnchor::Left, GUIUnit::Abs, 1.0f}, {GUIAnchor::Right, GUIUnit::Abs, 1.0f}, {GUIAnchor::Width, GUIUnit::Abs, 3.0f}},
         {-1.0f, 0, 1.0f, 0}},
        {"height ignored between top and bottom",
         {{GUIAnchor::Top, GUIUnit::Abs, 0.5f}, {GUIAnchor::Bottom, GUIUnit::Abs, 0.5f}, {GUIAnchor::Height, GUIUnit::Abs, 1.5f}},
         {0, 0.5f, 0, -0.5f}},
        {"aspect from the width",
         {{GUIAnchor::Left, GUIUnit::Abs, 1.0f}, {GUIAnchor::Right, GUIUnit::Abs, 1.0f}, {GUIAnchor::Top, GUIUnit::Abs, 0.0f},
          {GUIAnchor::ConstAspect, GUIUnit::Abs, 2.0f}},
         {-1.0f, 1.0f, 1.0f, 0.0f}},
        {"aspect from the height, measured from x 0",
         {{GUIAnchor::Top, GUIUnit::Abs, 0.0f}, {GUIAnchor::Height, GUIUnit::Abs, 0.5f}, {GUIAnchor::ConstAspect, GUIUnit::Abs, 2.0f}},
         {0.0f, 1.0f, 1.0f, 0.5f}},
        {"aspect from the height with a right edge",
         {{GUIAnchor::Right, GUIUnit::Abs, 0.0f}, {GUIAnchor::Top, GUIUnit::Abs, 0.0f}, {GUIAnchor::Height, GUIUnit::Abs, 0.5f},
          {GUIAnchor::ConstAspect, GUIUnit::Abs, 2.0f}},
         {1.0f, 1.0f, 2.0f, 0.5f}},
        {"centre at half the parent",
         {{GUIAnchor::Width, GUIUnit::Abs, 1.0f}, {GUIAnchor::CenterLeft, GUIUnit::Rel, 50.0f}},
         {-0.5f, 0, 0.5f, 0}},
        {"centre from the top and right",
         {{GUIAnchor::Width, GUIUnit::Abs, 1.0f}, {GUIAnchor::Height, GUIUnit::Abs, 0.4f},
          {GUIAnchor::CenterRight, GUIUnit::Abs, 1.0f}, {GUIAnchor::CenterTop, GUIUnit::Abs, 0.5f}},
         {0.5f, 0.7f, 1.5f, 0.3f}},
        {"relative units follow the parent's axis",
         {{GUIAnchor::Width, GUIUnit::Rel, 100.0f}, {GUIAnchor::Height, GUIUnit::Rel, 50.0f}},
         {-2.0f, 1.0f, 2.0f, 0.0f}},
        {"points are divided by points per pixel",
         {{GUIAnchor::Left, GUIUnit::Pt, 20.0f}, {GUIAnchor::Width, GUIUnit::Pt, 40.0f}},
         {-1.9f, 0, -1.7f, 0}},
    };
    for (const LayoutCase& c : cases) {
        // Starts at 0 for each row, so a fault reported by one row cannot show up in the next.
        uint32_t faults = 0;
        const KZ::GUIRect r = KZ::ResolveLayout(c.rules, parent, {0.01f, 0.01f}, {2.0f, 2.0f}, &faults);
        EXPECT_NEAR(r.left, c.expected.left, 1e-5f) << c.what;
        EXPECT_NEAR(r.top, c.expected.top, 1e-5f) << c.what;
        EXPECT_NEAR(r.right, c.expected.right, 1e-5f) << c.what;
        EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-5f) << c.what;
        EXPECT_EQ(faults, 0u) << c.what;
    }
}

TEST(GUILayout, DivisionsByZeroAreFlaggedAndSkipped) {
    const KZ::GUIRect parent{-1.0f, 1.0f, 1.0f, -1.0f};
    uint32_t faults = 0;
    // The height would be the width 1 divided by the aspect 0. The fault must be flagged and the
    // bottom edge stay a finite number, since an infinite one would spread to everything laid out
    // inside.
    KZ::GUIRect r = KZ::ResolveLayout({{GUIAnchor::Top, GUIUnit::Abs, 0.0f}, {GUIAnchor::Width, GUIUnit::Abs, 1.0f},
                                       {GUIAnchor::ConstAspect, GUIUnit::Abs, 0.0f}},
                                      parent, {0.01f, 0.01f}, {1.0f, 1.0f}, &faults);
    EXPECT_EQ(faults, KZ::k_layoutFaultZeroAspect);
    EXPECT_TRUE(std::isfinite(r.bottom));
    faults = 0;
    // Here 5 points would be divided by 0 points per pixel on the x axis. The offset counts as 0,
    // which leaves the left edge on the parent's -1.
    r = KZ::ResolveLayout({{GUIAnchor::Left, GUIUnit::Pt, 5.0f}}, parent, {0.01f, 0.01f}, {0.0f, 1.0f}, &faults);
    EXPECT_EQ(faults, KZ::k_layoutFaultZeroPoints);
    EXPECT_FLOAT_EQ(r.left, -1.0f);
}

class Probe : public KZ::GUIElement {};

std::unique_ptr<KZ::GUIElement> Named(const std::string& name) {
    auto element = std::make_unique<KZ::GUIElement>();
    element->Init(name);
    return element;
}

TEST(GUIElement, RootFillsTheScreenAndChildrenFollow) {
    KZ::GUIElement root;
    root.Init("root");
    root.AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Rel, 100.0f);
    root.AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Rel, 100.0f);
    // AddChild takes ownership and hands back a plain pointer, valid for as long as the child
    // exists.
    KZ::GUIElement* child = root.AddChild(Named("child"));
    child->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Rel, 25.0f);
    child->AddLayoutConstraint(GUIAnchor::Right, GUIUnit::Rel, 25.0f);
    child->AddLayoutConstraint(GUIAnchor::Bottom, GUIUnit::Abs, 0.0f);
    child->AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Abs, 0.5f);
    // Half height 1 and aspect 2 make the screen x -2 .. 2, y -1 .. 1, and 4 units over 400 pixels
    // give a pixel size of 0.01. The child is inset by 25% of 4 = 1 on both sides, so it spans x
    // -1 .. 1; bottom 0 with height 0.5 spans y -1 .. -0.5, centre -0.75.
    const KZ::GUIScreen screen{1.0f, 2.0f, 400, 200, {1.0f, 1.0f}};
    root.Update(screen, 0.5f, true);
    EXPECT_FLOAT_EQ(root.m_halfSize.x, 2.0f);
    EXPECT_FLOAT_EQ(root.m_halfSize.y, 1.0f);
    EXPECT_FLOAT_EQ(root.m_pixelSize.x, 0.01f);
    EXPECT_FLOAT_EQ(child->m_center.x, 0.0f);
    EXPECT_FLOAT_EQ(child->m_halfSize.x, 1.0f);
    EXPECT_FLOAT_EQ(child->m_center.y, -0.75f);
    // Bottom-left corner from the screen's top-left: x 1, y 2 (the bottom edge).
    EXPECT_FLOAT_EQ(child->m_textCorner.x, 1.0f);
    EXPECT_FLOAT_EQ(child->m_textCorner.y, 2.0f);
    EXPECT_FLOAT_EQ(root.m_elapsed, 0.5f);
    EXPECT_FALSE(child->m_isRoot);
}

TEST(GUIElement, ZeroPixelScreenIsLoggedAndStaysFinite) {
    QvTest::LogRecorder log;
    KZ::GUIElement root;
    root.Init("minimised");
    root.AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Pt, 10.0f);
    // A screen of 0 pixels has no finite pixel size, and the width in points is converted through
    // just that number.
    root.Update({1.0f, 1.0f, 0, 0, {1.0f, 1.0f}}, 0.1f, true);
    EXPECT_TRUE(std::isfinite(root.m_halfSize.x));
    EXPECT_TRUE(log.Contains("0 x 0 pixels"));
    // Cleared so that the next check sees only what the second Update logs. A window that stays at
    // zero size would otherwise fill the log frame after frame.
    log.Clear();
    root.Update({1.0f, 1.0f, 0, 0, {1.0f, 1.0f}}, 0.1f, true);
    EXPECT_FALSE(log.Contains("pixels")) << "reported once per element";
}

TEST(GUIElement, TreeOperations) {
    KZ::GUIElement root;
    root.Init("root");
    KZ::GUIElement* a = root.AddChild(Named("a"));
    a->AddChild(Named("grandchild"));
    root.AddChild(Named("b"));
    EXPECT_EQ(root.FindElement("grandchild")->GetName(), "grandchild");
    EXPECT_EQ(root.FindElement("nothing"), nullptr);
    // The search goes below the direct children: the element is taken out of a, its real parent,
    // and ownership passes to the caller. A second call finds nothing and returns null.
    std::unique_ptr<KZ::GUIElement> taken = root.RemoveChildByName("grandchild");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(a->GetChildCount(), 0u);
    EXPECT_EQ(root.RemoveChildByName("grandchild"), nullptr);
    root.AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Abs, 1.0f);
    root.AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Abs, 2.0f);
    root.SetLayoutConstraint(GUIAnchor::Left, GUIUnit::Rel, 3.0f);
    root.SetLayoutConstraint(GUIAnchor::Top, GUIUnit::Rel, 3.0f);
    ASSERT_EQ(root.GetLayoutConstraints().size(), 2u);
    EXPECT_EQ(root.GetLayoutConstraints()[1].unit, GUIUnit::Rel);
    root.HideChildrenExcept("b", true, glm::vec4(1.0f));
    EXPECT_FALSE(a->m_visible);
    EXPECT_TRUE(root.FindElement("b")->m_visible);
    EXPECT_EQ(root.GetRenderProxy().GetColor(), glm::vec4(0.0f));
    int visited = 0;
    // The callback destroys the very child it was given, so the walk may not depend on the child
    // list staying unchanged. Two visits show that no child is skipped when the list shrinks.
    root.ForEachChild([&](KZ::GUIElement& child) {
        ++visited;
        root.RemoveChild(&child).reset();
    });
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(root.GetChildCount(), 0u);
}

TEST(GUIElement, CloneGivesFreshEnabledActorsAndIndependentChildren) {
    KZ::GUIElement root;
    root.Init("root", std::make_unique<KZ::GUISlidingButtonActor>());
    // Disabled on the source only, so the enabled actor of the copy shows that this state is not
    // carried over while the actor's type is.
    root.GetActor()->SetEnabled(false);
    root.AddChild(Named("child"));
    std::unique_ptr<KZ::GUIElement> copy = root.Clone();
    ASSERT_NE(copy->GetActor(), root.GetActor());
    EXPECT_NE(dynamic_cast<KZ::GUISlidingButtonActor*>(copy->GetActor()), nullptr);
    EXPECT_TRUE(copy->GetActor()->IsEnabled());
    ASSERT_EQ(copy->GetChildCount(), 1u);
    EXPECT_NE(copy->GetChild(0), root.GetChild(0));
    EXPECT_EQ(copy->GetChild(0)->GetName(), "child");
}

TEST(GUIActor, HoverMovesOrGrowsWithoutAccumulating) {
    KZ::GUIElement slide;
    slide.Init("slide", std::make_unique<KZ::GUISlidingButtonActor>());
    slide.AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Abs, 1.0f);
    slide.AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Abs, 1.0f);
    KZ::GUIElement* child = slide.AddChild(Named("inside"));
    child->AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Rel, 100.0f);
    const KZ::GUIScreen screen{1.0f, 1.0f, 100, 100, {1.0f, 1.0f}};
    // The hover flag is set by hand, so the actor is tested without events or an event manager.
    slide.m_hovered[0] = true;
    slide.Update(screen, 0.1f, true);
    slide.Update(screen, 0.1f, true);
    // Width 1 from the screen's left edge -1 puts the centre at -0.5. After two hovered updates
    // the shift is still a single 0.15, giving -0.35 rather than -0.2: each Update has to start
    // again from the rules, not from the last rectangle.
    EXPECT_FLOAT_EQ(slide.m_center.x, -0.5f + 0.15f);
    EXPECT_FLOAT_EQ(child->m_center.x, slide.m_center.x) << "children lay out in the moved rectangle";
    // The flag stays set, so the return to -0.5 comes from the disabled actor alone.
    slide.GetActor()->SetEnabled(false);
    slide.Update(screen, 0.1f, true);
    EXPECT_FLOAT_EQ(slide.m_center.x, -0.5f);

    KZ::GUIElement grow;
    grow.Init("grow", std::make_unique<KZ::GUIHighlightGrowActor>());
    grow.AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Abs, 1.0f);
    grow.m_hovered[1] = true;
    grow.Update(screen, 0.1f, true);
    grow.Update(screen, 0.1f, true);
    // Two updates must give 0.5 * 1.03 = 0.515; growing from the previous result would give about
    // 0.530. Hover flag 1 alone is enough to trigger it.
    EXPECT_FLOAT_EQ(grow.m_halfSize.x, 0.5f * 1.03f);
    grow.m_hovered[1] = false;
    grow.Update(screen, 0.1f, true);
    EXPECT_FLOAT_EQ(grow.m_halfSize.x, 0.5f);
}

}  // namespace

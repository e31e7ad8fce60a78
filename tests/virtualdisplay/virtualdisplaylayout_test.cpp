/*
 * Checks the display's geometry, modes and transitions by driving a layout directly and reading
 * back plain numbers, with nothing drawn. Time enters only through the argument of Update, so a
 * transition can be stopped at an exact fraction. The cases that need a layout each start from a
 * fresh MakeLayout, but inside a case the steps build on one another, so reordering them changes
 * the expected values. The mesh case needs no layout, since the grid depends on its column and row
 * counts alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

// Radius 1.175, half height 0.4 and half arc 0.5 radians, with 96 DPI for the desktop. The sizes
// and offsets expected below follow from these numbers, so a change here means working them out
// again.
VirtualDisplayLayout MakeLayout() {
    VirtualDisplayLayout layout;
    layout.Init({1.175f, 0.4f}, 0.5f, {96, 96});
    return layout;
}

TEST(VirtualDisplayLayout, TargetSizesOfTheDefaultDisplay) {
    VirtualDisplayLayout layout = MakeLayout();
    // The band is 1.175 * 2 * 0.5 = 1.175 long and 0.8 high, a ratio of 1.46875; at 1024 pixels of
    // height that makes 1504 of width.
    EXPECT_EQ(layout.GetTargetSize(0), glm::ivec2(1504, 1024));
    EXPECT_EQ(layout.GetTargetSize(2), glm::ivec2(1521, 1295));
    EXPECT_EQ(layout.GetTargetSize(3), glm::ivec2(175, 50));
    EXPECT_EQ(layout.GetTargetSize(4), glm::ivec2(400, 400));
    EXPECT_EQ(layout.GetTargetSize(6), glm::ivec2(0, 0)) << "sections only: no target";
    layout.ChangeWristMenuWidthHeight(2.0f);
    EXPECT_EQ(layout.GetTargetSize(3), glm::ivec2(350, 50));
    // The factor applies to the base width and not to the current one: after 2.0 gave 350, 1.0
    // goes back to 175, and the height stays at 50 throughout.
    layout.ChangeWristMenuWidthHeight(1.0f);
    EXPECT_EQ(layout.GetTargetSize(3), glm::ivec2(175, 50));
    const KZ::GUIScreen surface = layout.GetSurface(layout.GetTargetSize(0));
    EXPECT_FLOAT_EQ(surface.aspect, 1504.0f / 1024.0f);
    EXPECT_FLOAT_EQ(surface.pointsPerPixel.x, 72.0f / 96.0f) << "the desktop's DPI";
    EXPECT_FLOAT_EQ(VirtualDisplayLayout::GetProjectionMatrix({200, 100})[0][0], 0.5f);
}

TEST(VirtualDisplayLayout, TransitionsTurnBackAndStayInRange) {
    VirtualDisplayLayout layout = MakeLayout();
    layout.StartTransitionToDedicatedMode();
    // A full transition lasts half a second, so 0.1 s advances it by 0.2 and 0.05 s takes back
    // 0.1.
    EXPECT_TRUE(layout.Update(0.1f));
    EXPECT_NEAR(layout.GetTransition(), 0.2f, 1e-6f);
    layout.StartTransitionToNormalMode();  // turns back from where it is
    layout.Update(0.05f);
    EXPECT_NEAR(layout.GetTransition(), 0.1f, 1e-6f);
    // A step far longer than what is left must stop at exactly 0, because the resting state is
    // compared without a tolerance.
    layout.Update(1.0f);
    EXPECT_EQ(layout.GetTransition(), 0.0f);
    EXPECT_EQ(layout.GetTransitionState(), MenuDisplay::k_normal);
    EXPECT_FALSE(layout.Update(0.1f)) << "at rest nothing is resized";
    layout.StartTransitionToDedicatedMode();
    // A time step that is not a number must not stick in the transition, or the next update could
    // never bring it to 1.
    layout.Update(std::numeric_limits<float>::quiet_NaN());
    layout.Update(10.0f);
    EXPECT_EQ(layout.GetTransition(), 1.0f);
    EXPECT_EQ(layout.GetTransitionState(), MenuDisplay::k_dedicated);
    EXPECT_EQ(layout.GetTargetSize(2), glm::ivec2(2165, 1024)) << "the tool menu at t = 1";
}

TEST(VirtualDisplayLayout, VisibilityFollowsModeControllersAndTransition) {
    VirtualDisplayLayout layout = MakeLayout();
    for (int view = 0; view < 8; ++view) layout.SetViewVisible(view, true);
    struct Row {
        int mode;
        bool right, left;
        bool dedicated;
        const char* visible;  // one character per view
    };
    const Row rows[] = {
        {1, false, false, false, "10000000"},  // desktop: the menu only
        {1, false, false, true, "10000000"},   // and it stays in the dedicated arrangement
        {0, false, false, false, "11100000"},
        {0, false, false, true, "01100000"},
        {0, true, false, false, "11100101"},
        {0, true, true, false, "11111111"},
        {1, true, true, false, "10001111"},  // the radial views do not depend on the mode
    };
    // The rows share one layout, so each sets mode, controllers and arrangement anew. One second
    // is longer than a whole transition and leaves every row at rest at 0 or 1.
    for (const Row& row : rows) {
        layout.SetMode(row.mode);
        layout.SetControllersPresent(row.right, row.left);
        if (row.dedicated) {
            layout.StartTransitionToDedicatedMode();
            layout.Update(1.0f);
        } else {
            layout.StartTransitionToNormalMode();
            layout.Update(1.0f);
        }
        std::string visible;
        for (int view = 0; view < 8; ++view) visible += layout.IsViewVisible(view) ? '1' : '0';
        EXPECT_EQ(visible, row.visible) << row.mode << row.right << row.left << row.dedicated;
    }
    layout.SetControllersPresent(false, false);
    EXPECT_FALSE(layout.HasHandleMenu()) << "no controllers, no handle menu, whatever the flags";
}

TEST(VirtualDisplayLayout, ModeAndPlacement) {
    VirtualDisplayLayout layout = MakeLayout();
    EXPECT_FALSE(layout.SetMode(VirtualDisplayLayout::k_desktop)) << "unchanged: nothing happens";
    EXPECT_EQ(layout.GetDPI(), glm::ivec2(96, 96));
    EXPECT_TRUE(layout.SetMode(VirtualDisplayLayout::k_headset));
    EXPECT_EQ(layout.GetDPI(), glm::ivec2(72, 72));
    EXPECT_TRUE(layout.IsPlacementRequested());
    // Cleared first, so that a request seen after the locked reset could only come from that
    // reset.
    layout.ClearPlacementRequest();
    layout.SetIsLocationLocked(true);
    EXPECT_FALSE(layout.ResetPosition());
    EXPECT_FALSE(layout.IsPlacementRequested()) << "locked: the display stays";
    layout.SetIsLocationLocked(false);
    EXPECT_TRUE(layout.ResetPosition());
    const glm::vec4 handle = layout.GetHandleOffset() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(handle.y, -0.735f, 1e-5f);
    EXPECT_NEAR(handle.z, -0.705f, 1e-5f);
}

TEST(VirtualDisplayLayout, BandMeshOfThirtyByTwo) {
    std::vector<float> uv;
    std::vector<uint32_t> indices;
    VirtualDisplayLayout::BuildBandMesh(30, 2, uv, indices);
    // 30 * 2 vertices with two floats each make 120; 29 quads of two triangles make 29 * 6 = 174
    // indices.
    ASSERT_EQ(uv.size(), 120u);
    ASSERT_EQ(indices.size(), 174u);
    // Vertices run along a row first: float 58 is the u of vertex 29, the end of the first row,
    // and float 119 is the v of the last vertex.
    EXPECT_EQ(uv[58], 1.0f);
    EXPECT_EQ(uv[119], 1.0f);
    EXPECT_EQ((std::vector<uint32_t>(indices.begin(), indices.begin() + 6)), (std::vector<uint32_t>{0, 1, 30, 1, 31, 30}));
    for (uint32_t i : indices) EXPECT_LT(i, 60u);
    // The vectors still hold the larger mesh, so an empty result also shows that old indices are
    // dropped.
    VirtualDisplayLayout::BuildBandMesh(1, 2, uv, indices);
    EXPECT_TRUE(indices.empty()) << "a grid needs two columns";
}

}  // namespace

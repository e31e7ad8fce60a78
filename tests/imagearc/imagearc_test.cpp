/*
 * Checks how ImageArc spreads the panels of ImageRender's active layer over a circle and scrolls
 * them under a dragging hand. The fixture's arc works on the fixture's render, so panels added to
 * the render reach the arc without further wiring. Tests set grab flags and hand points, call
 * Update once per frame, then read angles, window start, visibility and positions. A swing turns
 * the slots in its own Update; the scroll, clamp or snap it causes comes with the next one, hence
 * the extra Update before many checks.
 */
#include "imagearc/imagearc.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/trigonometric.hpp>

#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"

namespace {

// With the identity orientation and the project preview's layout the arc turns about z
// around the base point (0, -0.6, 0.3).
const glm::vec3 k_base(0.0f, -0.6f, 0.3f);

// Angles run from +x towards +y in the plane through k_base, so 90 degrees at radius 0.6 gives (0,
// 0, 0.3). Serves for hand points as well as for expected panel positions.
glm::vec3 OnCircle(float degrees, float radius) {
    const float r = glm::radians(degrees);
    return k_base + radius * glm::vec3(std::cos(r), std::sin(r), 0.0f);
}

class ImageArcTest : public ::testing::Test {
protected:
    // The arc keeps working on m_render after construction, so m_render is declared first: it is
    // built before the arc and destroyed after it.
    ImageArcTest() : m_arc(&m_render) {}

    // `count` interactive panels in the layer, registered in order.
    std::vector<std::shared_ptr<ImagePanel>> AddPanels(int layer, int count) {
        std::vector<std::shared_ptr<ImagePanel>> panels;
        for (int i = 0; i < count; ++i) {
            auto panel = std::make_shared<ImagePanel>();
            panel->SetLayer(layer);
            panel->SetInteractive(true);
            // A size without a texture is enough here; no GL context is needed.
            panel->SetTexture(nullptr, glm::vec2(1.0f));
            m_render.AddImage(panel);
            panels.push_back(panel);
        }
        return panels;
    }

    // One frame in which `panel` is held and the hand swings by `degrees` around the base.
    void Swing(ImagePanel& panel, float degrees) {
        // The grab flag lets Update turn the slots; while no panel is held, Update only settles
        // the window.
        panel.GetInteractiveObject()->m_grabbed = true;
        m_arc.SetDragHand(true);
        // Starting the drag anew at 0 makes `degrees` the turn of this one frame. Without it a
        // second Swing to the same point would find the hand unmoved. The hand's radius of 0.5
        // differs from the arc's 0.6 because only its direction counts.
        m_arc.BeginDrag(OnCircle(0.0f, 0.5f));
        m_arc.SetPrimaryHandPoint(OnCircle(degrees, 0.5f));
        m_arc.Update();
        panel.GetInteractiveObject()->m_grabbed = false;
    }

    void ExpectAngles(const std::vector<float>& expected, float eps = 1e-3f) {
        const std::vector<float>& angles = m_arc.GetAngles();
        // The arc may hold more angles than are compared. A failed ASSERT leaves this helper only;
        // the calling test goes on.
        ASSERT_GE(angles.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(angles[k], expected[k], eps) << "slot " << k;
    }

    void ExpectAt(const ImagePanel& panel, float degrees) {
        const glm::vec3 expected = OnCircle(degrees, 0.6f);
        EXPECT_NEAR(panel.GetPosition().x, expected.x, 1e-4f) << degrees;
        EXPECT_NEAR(panel.GetPosition().y, expected.y, 1e-4f) << degrees;
        EXPECT_NEAR(panel.GetPosition().z, expected.z, 1e-4f) << degrees;
    }

    ImageRender m_render{nullptr};
    ImageArc m_arc;
};

TEST_F(ImageArcTest, ThreePanelsShrinkTheWindowForGood) {
    auto panels = AddPanels(0, 3);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // Three panels cannot fill the default five slots, so this Update lowers the stored count to
    // 3. They take the first default angles, 130, 110 and 90, in registration order.
    m_arc.Update();
    EXPECT_EQ(m_arc.GetVisibleCount(), 3);
    ExpectAt(*panels[0], 130);
    ExpectAt(*panels[1], 110);
    ExpectAt(*panels[2], 90);
    // Facing: the orientation turned by (angle - 90) degrees about z.
    const glm::mat4 t = panels[0]->GetTransform();
    // Slot 0 stands at 130, so its width axis, column 0, is turned by 130 - 90 = 40 degrees.
    EXPECT_NEAR(t[0].x, std::cos(glm::radians(40.0f)), 1e-5f);
    EXPECT_NEAR(t[0].y, std::sin(glm::radians(40.0f)), 1e-5f);
    AddPanels(0, 4);
    m_arc.Update();
    EXPECT_EQ(m_arc.GetVisibleCount(), 3);  // the stored count changed
}

TEST_F(ImageArcTest, SlidesLayoutSitsLowerAndFacesTheOtherWay) {
    auto panels = AddPanels(0, 1);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // A query that answers true selects the other layout: its base lies 0.1 along C2 instead of
    // 0.3, and the panel's third axis is reversed.
    m_arc.SetArcLayoutQuery([] { return true; });
    glm::mat4 orientation(1.0f);
    orientation[3] = glm::vec4(0, 0, 1, 1);
    m_arc.SetOrientation(orientation);
    m_arc.SetCenter(glm::vec3(1, 0, 0));
    m_arc.Update();
    // B = centre + C3 - 0.6 C1 + 0.1 C2.
    const glm::vec3 base(1.0f, -0.6f, 1.1f);
    const glm::vec3 expected = base + 0.6f * glm::vec3(std::cos(glm::radians(130.0f)), std::sin(glm::radians(130.0f)), 0);
    EXPECT_NEAR(glm::distance(panels[0]->GetPosition(), expected), 0.0f, 1e-5f);
    EXPECT_EQ(panels[0]->GetTransform()[2], glm::vec4(0, 0, -1, 0));
}

TEST_F(ImageArcTest, DraggingForwardScrollsByOneAndBackBringsThePreviousPanel) {
    auto panels = AddPanels(0, 7);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    m_arc.Update();
    EXPECT_TRUE(panels[5]->IsVisible());  // just after the window: left as it was
    EXPECT_FALSE(panels[6]->IsVisible());

    // Five frames of 4 degrees move every slot by 20, so the first goes from 130 to exactly 150.
    // That is still inside the limit, and the window stays.
    for (int frame = 0; frame < 5; ++frame) Swing(*panels[0], 4.0f);
    ExpectAngles({150, 130, 110, 90, 70});
    EXPECT_EQ(m_arc.GetFirstIndex(0), 0);
    Swing(*panels[0], 4.0f);  // the first slot passes 150: the step stops after it
    ExpectAngles({154, 130, 110, 90, 70});
    // The slot at 154 is dropped and the window starts one panel later. The remaining 130, 110, 90
    // and 70 move down one slot, and the new last slot gets 70 - 20 = 50 for panel 5.
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(0), 1);
    EXPECT_FALSE(panels[0]->IsVisible());
    EXPECT_TRUE(panels[5]->IsVisible());
    ExpectAngles({130, 110, 90, 70, 50});
    ExpectAt(*panels[5], 50);
    ExpectAt(*panels[1], 130);

    // At 129 the first slot has left room above it and a panel precedes the window, so the next
    // Update puts panel 0 in front at 150 and drops the last angle, 49.
    Swing(*panels[1], -1.0f);
    ExpectAngles({129, 109, 89, 69, 49});
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(0), 0);
    EXPECT_TRUE(panels[0]->IsVisible());
    ExpectAt(*panels[0], 150);
    ExpectAngles({150, 129, 109, 89, 69});
}

TEST_F(ImageArcTest, EndOfListClampsTheFirstAngle) {
    auto panels = AddPanels(0, 5);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // Five panels fill the five slots and none follows, so passing 150 cannot scroll. The first
    // slot reaches 130 + 25 = 155, the others stay, and the next Update pulls it back to 150.
    Swing(*panels[0], 25.0f);
    ExpectAngles({155, 110, 90, 70, 50});
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(0), 0);
    ExpectAngles({150, 110, 90, 70, 50});
}

TEST_F(ImageArcTest, LastSlotBelow30SnapsBack) {
    auto panels = AddPanels(0, 5);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // The last slot falls to 50 - 25 = 25. The next Update sets it to 30 and rebuilds the others
    // upwards in steps of 20, which gives 110 for the first.
    Swing(*panels[2], -25.0f);
    ExpectAngles({105, 85, 65, 45, 25});
    m_arc.Update();
    ExpectAngles({110, 90, 70, 50, 30});
}

TEST_F(ImageArcTest, TapFlagTable) {
    struct Case {
        float step;
        float rotation;
        bool tap;
    };
    const Case cases[] = {{0.9f, 4.5f, true}, {1.1f, 5.5f, false}, {-0.9f, -4.5f, true}, {-1.1f, -5.5f, false}};
    for (const Case& c : cases) {
        ImageRender render(nullptr);
        // A new render and arc for each row, so no rotation or tap flag carries over.
        ImageArc arc(&render);
        auto panel = std::make_shared<ImagePanel>();
        panel->SetInteractive(true);
        render.AddImage(panel);
        // With the grabbed panel these fill the five slots. They are not interactive and have no
        // handle, which Update has to cope with.
        for (int i = 0; i < 4; ++i) {
            auto other = std::make_shared<ImagePanel>();
            render.AddImage(other);
        }
        render.SetLayerActive(0, true);
        arc.SetEnabled(true);
        panel->GetInteractiveObject()->m_grabbed = true;
        arc.BeginDrag(OnCircle(90.0f, 0.4f));
        arc.SetPrimaryHandPoint(OnCircle(90.0f + c.step, 0.4f));
        arc.Update();
        // The drag rotation is five times the hand's turn: 0.9 gives 4.5 and the panel still
        // counts as tapped, 1.1 gives 5.5 and it does not. The sign makes no difference to the
        // flag.
        EXPECT_NEAR(arc.GetDragRotation(), c.rotation, 1e-3f) << c.step;
        EXPECT_EQ(panel->GetTapFlag(), c.tap) << c.step;
        // The handle sits on the panel while dragged.
        EXPECT_EQ(panel->GetInteractiveObject()->m_position, panel->GetPosition());
    }
}

TEST_F(ImageArcTest, SecondaryHandDrivesWhenTheDragHandIsFalse) {
    auto panels = AddPanels(0, 5);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    panels[0]->GetInteractiveObject()->m_grabbed = true;
    m_arc.SetDragHand(false);
    m_arc.BeginDrag(OnCircle(0.0f, 0.5f));
    m_arc.SetPrimaryHandPoint(OnCircle(10.0f, 0.5f));
    // Both hands move, by 10 and by 2 degrees; a first angle of 132 rather than 140 proves which
    // one was used.
    m_arc.SetSecondaryHandPoint(OnCircle(2.0f, 0.5f));
    m_arc.Update();
    ExpectAngles({132, 112, 92, 72, 52});
    // Straight above the base point the hand gives no direction: no turn, no NaN.
    m_arc.SetSecondaryHandPoint(k_base + glm::vec3(0, 0, 1));
    // Two frames: one goes from a valid direction to none, the other starts without one.
    m_arc.Update();
    m_arc.Update();
    ExpectAngles({132, 112, 92, 72, 52});
}

TEST_F(ImageArcTest, EachLayerKeepsItsWindow) {
    auto slides = AddPanels(0, 7);
    auto projects = AddPanels(1, 6);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // Six swings of 4 bring the first slot to 154; the Update after them scrolls layer 0 to panel
    // 1.
    for (int frame = 0; frame < 6; ++frame) Swing(*slides[0], 4.0f);
    m_arc.Update();
    ASSERT_EQ(m_arc.GetFirstIndex(0), 1);

    m_render.SetLayerActive(1, true);
    m_render.SetLayerActive(0, false);
    m_arc.ResetAngles();
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(1), 0);
    EXPECT_TRUE(projects[0]->IsVisible());
    ExpectAt(*projects[0], 130);

    m_render.SetLayerActive(0, true);
    m_render.SetLayerActive(1, false);
    // The angles are shared by the layers while the first index is stored per layer, so a switch
    // starts again at 130 but returns to the panel where that layer was left.
    m_arc.ResetAngles();
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(0), 1);
    ExpectAt(*slides[1], 130);
}

TEST_F(ImageArcTest, WindowIsClampedWhenPanelsGo) {
    auto panels = AddPanels(0, 8);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    for (int scroll = 1; scroll <= 3; ++scroll) {
        const int first = m_arc.GetFirstIndex(0);
        // Holds the panel at the window's start and swings until the index moves; the limit of 10
        // frames ends the loop if it never does.
        for (int frame = 0; frame < 10 && m_arc.GetFirstIndex(0) == first; ++frame) Swing(*panels[size_t(first)], 4.0f);
        ASSERT_EQ(m_arc.GetFirstIndex(0), scroll);
    }
    // The window covered panels 3 to 7. Only panels 6 and 7 remain, so both count and start must
    // shrink.
    for (int i = 0; i < 6; ++i) m_render.RemoveImage(panels[size_t(i)]);
    m_arc.Update();
    EXPECT_EQ(m_arc.GetVisibleCount(), 2);
    EXPECT_EQ(m_arc.GetFirstIndex(0), 0);
    ExpectAt(*panels[6], m_arc.GetAngles()[0]);
    ExpectAt(*panels[7], m_arc.GetAngles()[1]);

    // A layer whose window sat further along than the list now reaches.
    m_render.RemoveImage(panels[6]);
    m_arc.Update();
    EXPECT_EQ(m_arc.GetFirstIndex(0), 0);
    EXPECT_EQ(m_arc.GetVisibleCount(), 1);
}

TEST_F(ImageArcTest, DisabledOrEmptyHidesAllButTheDroneAndResetsAngles) {
    auto panels = AddPanels(0, 5);
    auto drone = AddPanels(2, 1);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    Swing(*panels[0], 5.0f);
    m_arc.SetEnabled(false);
    m_arc.Update();
    for (auto& p : panels) EXPECT_FALSE(p->IsVisible());
    EXPECT_TRUE(drone[0]->IsVisible());
    ExpectAngles({130, 110, 90, 70, 50});

    m_arc.SetEnabled(true);
    // Activating the layer again makes its panels visible, so the checks below prove that the arc
    // hid them and not the earlier disabled Update.
    m_render.SetLayerActive(0, true);
    m_arc.SetVisibleCount(0);
    m_arc.Update();
    for (auto& p : panels) EXPECT_FALSE(p->IsVisible());
    // A negative count is handled like zero.
    m_arc.SetVisibleCount(-3);
    m_render.SetLayerActive(0, true);
    m_arc.Update();
    EXPECT_FALSE(panels[0]->IsVisible());
}

TEST_F(ImageArcTest, MoreSlotsThanDefaultAnglesContinueTheSteps) {
    auto panels = AddPanels(0, 7);
    m_render.SetLayerActive(0, true);
    m_arc.SetEnabled(true);
    // Past the five defaults, steps of 20 give 30 and 10. Laid out again from 30 upwards, the
    // first slot gets 30 + 6 * 20 = 150.
    m_arc.SetVisibleCount(7);
    m_arc.Update();
    // Extended to 10 degrees, the last slot is below 30: the snap lays seven slots out.
    ExpectAngles({150, 130, 110, 90, 70, 50, 30});
    ExpectAt(*panels[6], 30);
}

}  // namespace

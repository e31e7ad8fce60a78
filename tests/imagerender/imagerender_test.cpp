/*
 * Checks ImagePanel's state and geometry and ImageRender's bookkeeping of panels, layers,
 * highlights and grab handles, all without drawing. The render is built with a null geometry
 * renderer, and panels get a size but no texture, so no GL context is needed. The render keeps
 * panels in registration order together with a layer; activating layers changes visibility flags
 * on the panels themselves, and Update then moves the handles of those that would be drawn. Many
 * cases are tables, and in the layer table each step builds on the one before.
 */
#include "imagerender/imagerender.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "imagerender/imagepanel.h"
#include "interactiveobject/interactiveobject.h"

namespace {

// The 1 x 1 size matters: a new panel has size (0, 0) and yields no quad.
std::shared_ptr<ImagePanel> Panel(int layer, const std::string& name = "") {
    auto panel = std::make_shared<ImagePanel>();
    panel->SetLayer(layer);
    panel->SetName(name);
    panel->SetTexture(nullptr, glm::vec2(1.0f));
    return panel;
}

// Compares each component by itself, so a failure names the axis.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(ImagePanelTest, Defaults) {
    ImagePanel panel;
    EXPECT_EQ(panel.GetPosition(), glm::vec3(0.0f));
    EXPECT_EQ(panel.GetTransform(), glm::mat4(1.0f));
    // With this size a new panel is visible by its flag but has nothing to draw until SetTexture
    // gives it a shape.
    EXPECT_EQ(panel.GetImageSize(), glm::vec2(0.0f));
    EXPECT_EQ(panel.GetTexture(), nullptr);
    EXPECT_EQ(panel.GetScale(), 1.0f);
    EXPECT_FALSE(panel.IsHighlighted());
    EXPECT_EQ(panel.GetInteractiveObject(), nullptr);
    EXPECT_EQ(panel.GetLayer(), 0);
    EXPECT_TRUE(panel.IsVisible());
    EXPECT_TRUE(panel.GetName().empty());
}

TEST(ImagePanelTest, InteractiveHandleFollowsVisibility) {
    ImagePanel panel;
    panel.SetVisible(false);  // no handle yet: only the flag
    EXPECT_FALSE(panel.IsVisible());
    panel.SetInteractive(true);
    // The handle exists only after SetInteractive(true); from then on SetVisible also switches its
    // m_enabled, so a hidden panel cannot be grabbed.
    auto first = panel.GetInteractiveObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_position, glm::vec3(0.0f));
    EXPECT_EQ(first->m_rotation, glm::mat4(1.0f));
    panel.SetVisible(false);
    EXPECT_FALSE(first->m_enabled);
    panel.SetVisible(true);
    EXPECT_TRUE(first->m_enabled);
    // Calling it again builds a new handle, so code that kept the earlier one has to fetch it
    // anew.
    panel.SetInteractive(true);
    EXPECT_NE(panel.GetInteractiveObject(), first);  // replaced
    panel.SetInteractive(false);
    EXPECT_EQ(panel.GetInteractiveObject(), nullptr);
}

// The longer side measures 0.1 * scale and the other follows the picture's proportions: 1440 x
// 2560 gives 0.1 * 1440 / 2560 = 0.05625 by 0.1. The lower edge lies at -0.1 * scale whatever the
// height, so a wide picture leaves its free space at the top.
TEST(ImagePanelTest, QuadTable) {
    struct Case {
        glm::vec2 size;
        float scale;
        float width;
        float height;
    };
    const Case cases[] = {
        {{1, 1}, 1.0f, 0.1f, 0.1f},
        {{256, 256}, 2.0f, 0.2f, 0.2f},
        {{2, 1}, 1.0f, 0.1f, 0.05f},
        {{1440, 2560}, 1.0f, 0.05625f, 0.1f},
    };
    for (const Case& c : cases) {
        ImagePanel panel;
        panel.SetTexture(nullptr, c.size);
        panel.SetScale(c.scale);
        ImagePanelQuad quad;
        ASSERT_TRUE(panel.GetQuad(quad));
        // Identity transform: width along x, height along z, lifted 0.1 along y.
        ExpectVec(quad.c0, glm::vec3(-c.width / 2, 0.1f, -0.1f * c.scale));
        // c0 is the origin corner, c1 lies along the width, c2 along the height, and c3 closes the
        // parallelogram opposite c0.
        ExpectVec(quad.c1 - quad.c0, glm::vec3(c.width, 0, 0));
        ExpectVec(quad.c2 - quad.c0, glm::vec3(0, 0, c.height));
        ExpectVec(quad.c3, quad.c0 + (quad.c1 - quad.c0) + (quad.c2 - quad.c0));
        // The height vector points from the upper edge to the lower one, against c2 - c0.
        ExpectVec(panel.GetHeightVector(), glm::vec3(0, 0, -c.height));
    }
}

TEST(ImagePanelTest, QuadFollowsPositionAndTransform) {
    ImagePanel panel;
    panel.SetTexture(nullptr, glm::vec2(2, 1));
    panel.SetScale(3.0f);
    // Position and the transform's translation add up: 1 + 10 = 11 in x, and the lift along C1 =
    // -x then takes off 0.1.
    panel.SetPosition(glm::vec3(1, 2, 3));
    // Axes turned: C0 = y, C1 = -x, C2 = z; base translation (10, 0, 0).
    glm::mat4 transform = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    transform[3] = glm::vec4(10, 0, 0, 1);
    panel.SetTransform(transform);
    ImagePanelQuad quad;
    ASSERT_TRUE(panel.GetQuad(quad));
    // c0 = P + C3 + 0.1 C1 - 0.1 s C2 - 0.05 s (w/m) C0; the 0.1 along C1 does not scale.
    ExpectVec(quad.c0, glm::vec3(1 + 10 - 0.1f, 2 - 0.15f, 3 - 0.3f), 1e-5f);
    // The 2:1 picture at scale 3 is 0.3 wide and 0.15 high. The tolerance is wider here because
    // these are differences of coordinates near 11, where neighbouring floats are about 1e-6
    // apart.
    ExpectVec(quad.c1 - quad.c0, glm::vec3(0, 0.3f, 0), 1e-5f);
    ExpectVec(quad.c2 - quad.c0, glm::vec3(0, 0, 0.15f), 1e-5f);
    ExpectVec(panel.GetHeightVector(), glm::vec3(0, 0, -0.15f), 1e-5f);
}

TEST(ImagePanelTest, PictureWithoutSizeIsNotDrawn) {
    // The drone camera's panel starts with size (0, 0): no quad and no NaN height.
    for (glm::vec2 size : {glm::vec2(0, 0), glm::vec2(-1, -2), glm::vec2(NAN, 1)}) {
        ImagePanel panel;
        panel.SetTexture(nullptr, size);
        ImagePanelQuad quad;
        // The sides are scaled by the larger one, so a size of zero must be refused before
        // dividing. NaN needs care as well: every ordered comparison with it is false, so a test
        // for "zero or less" alone would let it through.
        EXPECT_FALSE(panel.GetQuad(quad));
        EXPECT_EQ(panel.GetHeightVector(), glm::vec3(0.0f));
    }
}

TEST(ImageRenderTest, EntryKeepsTheLayerItWasAddedWith) {
    ImageRender render(nullptr);
    auto panel = Panel(0, "a");
    render.AddImage(panel);
    // AddImage stored layer 0 in the render's entry. Changing the panel's own layer afterwards
    // does not move that entry, so lookups still find it under 0.
    panel->SetLayer(1);
    render.SetLayerActive(0, true);
    ASSERT_EQ(render.GetImages(false).size(), 1u);
    EXPECT_EQ(render.GetImages(false)[0].first, 0);
    render.SetLayerActive(1, true);
    // Now layers 2 and 1 are active. The panel says 1 but its entry says 0, so it is not listed.
    render.SetLayerActive(0, false);
    EXPECT_TRUE(render.GetImages(false).empty());
    EXPECT_EQ(render.GetImagesOfLayer(0).size(), 1u);
    EXPECT_TRUE(render.GetImagesOfLayer(1).empty());
    EXPECT_EQ(render.GetFirstImageOfLayer(0), panel.get());
    EXPECT_EQ(render.GetFirstImageOfLayer(1), nullptr);
    auto second = Panel(0, "b");
    render.AddImage(second);
    EXPECT_EQ(render.GetFirstImageOfLayer(0), panel.get()) << "the first added";
}

TEST(ImageRenderTest, LayerActivationTable) {
    ImageRender render(nullptr);
    auto a0 = Panel(0, "a0"), a1 = Panel(0, "a1"), b0 = Panel(1, "b0"), drone = Panel(2, "drone");
    render.AddImage(a0);
    render.AddImage(drone);
    render.AddImage(b0);
    render.AddImage(a1);
    // Layer 2 is active in a new render, and it is also the active layer as long as no other is in
    // the list.
    EXPECT_EQ(render.GetActiveLayers(), std::vector<int>{2});
    EXPECT_EQ(render.GetActiveLayer(), 2);
    // Names cover every entry, also those of layers that are not active.
    EXPECT_EQ(render.GetImageNames(), (std::vector<std::string>{"a0", "drone", "b0", "a1"}));

    // The expected values are the state after the step, on the same render throughout. Activating
    // a layer shows its panels and hides the others except those of layer 2. The active layer is
    // the first in the list other than 2, then 2 itself, then k_noActiveLayer: {2, 1, 0} gives 1.
    struct Step {
        int layer;
        bool active;
        std::vector<int> list;
        int activeLayer;
        // visibility of a0, a1, b0, drone afterwards
        bool a0, a1, b0, drone;
    };
    const Step steps[] = {
        {1, true, {2, 1}, 1, false, false, true, true},
        {1, true, {2, 1}, 1, false, false, true, true},  // twice: one entry
        {0, true, {2, 1, 0}, 1, true, true, false, true},
        {3, true, {2, 1, 0}, 1, false, false, false, true},  // a command, not a layer
        {1, true, {2, 1, 0}, 1, false, false, true, true},   // already active: shown again
        {3, false, {2, 1, 0}, 1, false, false, false, true},
        {0, false, {2, 1}, 1, false, false, false, true},
        {5, false, {2, 1}, 1, false, false, false, true},  // not in the list: nothing
        {2, false, {1}, 1, false, false, false, false},
        {1, false, {}, ImageRender::k_noActiveLayer, false, false, false, false},
        {2, true, {2}, 2, false, false, false, true},
    };
    for (const Step& s : steps) {
        render.SetLayerActive(s.layer, s.active);
        // Names the step in every failure below, as all rows share the same checks.
        SCOPED_TRACE("SetLayerActive(" + std::to_string(s.layer) + ", " + std::to_string(s.active) + ")");
        EXPECT_EQ(render.GetActiveLayers(), s.list);
        EXPECT_EQ(render.GetActiveLayer(), s.activeLayer);
        EXPECT_EQ(a0->IsVisible(), s.a0);
        EXPECT_EQ(a1->IsVisible(), s.a1);
        EXPECT_EQ(b0->IsVisible(), s.b0);
        EXPECT_EQ(drone->IsVisible(), s.drone);
    }
}

TEST(ImageRenderTest, GetImagesListsActiveLayersInRegistrationOrder) {
    ImageRender render(nullptr);
    auto a = Panel(0), drone = Panel(2), b = Panel(1), c = Panel(0);
    for (auto& p : {a, drone, b, c}) render.AddImage(p);
    render.SetLayerActive(0, true);
    // The argument decides whether layer 2 is included. Panel b is missing in both lists because
    // layer 1 is not active.
    auto withDrone = render.GetImages(true);
    ASSERT_EQ(withDrone.size(), 3u);
    EXPECT_EQ(withDrone[0].second, a);
    EXPECT_EQ(withDrone[1].second, drone);
    EXPECT_EQ(withDrone[2].second, c);
    auto without = render.GetImages(false);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[1].second, c);
}

TEST(ImageRenderTest, RemoveImageErasesTheFirstEntryOnly) {
    ImageRender render(nullptr);
    auto a = Panel(0, "a"), b = Panel(0, "b");
    render.AddImage(a);
    render.AddImage(b);
    // The same panel may be registered twice, giving the entries a, b, a. Removing it once leaves
    // b, a.
    render.AddImage(a);
    // A null panel is ignored; otherwise the names below would have an extra entry or the call
    // would fail.
    render.AddImage(nullptr);
    render.RemoveImage(a);
    EXPECT_EQ(render.GetImageNames(), (std::vector<std::string>{"b", "a"}));
    // Removing a panel that was never added changes nothing.
    render.RemoveImage(Panel(0, "stranger"));
    EXPECT_EQ(render.GetImageNames().size(), 2u);
}

// The index names the current entry and the highlight goes to the one after it: -1 selects the
// first panel, 0 the second. With three panels, 2 leaves none to select and clears all. An index
// outside -1..2 leaves the highlights alone, and the largest int must be refused without adding 1,
// which would overflow.
TEST(ImageRenderTest, HighlightImageTable) {
    struct Case {
        int index;
        std::vector<bool> before;
        std::vector<bool> after;
    };
    const std::vector<bool> some{true, false, true};
    const Case cases[] = {
        {-1, some, {true, false, false}},
        {0, some, {false, true, false}},
        {1, some, {false, false, true}},
        {2, some, {false, false, false}},  // the last entry: all cleared
        {3, some, some},                   // beyond: nothing changes
        {-2, some, some},
        {2147483647, some, some},
    };
    // Each row starts from its own highlights on a new render.
    for (const Case& c : cases) {
        ImageRender render(nullptr);
        std::vector<std::shared_ptr<ImagePanel>> panels;
        for (bool on : c.before) {
            panels.push_back(Panel(0));
            panels.back()->SetHighlighted(on);
            render.AddImage(panels.back());
        }
        render.HighlightImage(c.index);
        for (size_t i = 0; i < panels.size(); ++i)
            EXPECT_EQ(panels[i]->IsHighlighted(), c.after[i]) << "index " << c.index << " panel " << i;
    }
    ImageRender render(nullptr);
    render.HighlightImage(-1);  // empty: nothing to do
    auto p = Panel(0);
    p->SetHighlighted(true);
    render.AddImage(p);
    render.ClearHighlights();
    EXPECT_FALSE(p->IsHighlighted());
}

// Four panels, of which three fail one condition each: hidden by its flag, in an inactive layer,
// or without a size. Only the first may have its handle moved.
TEST(ImageRenderTest, UpdateKeepsGrabHandlesOnVisiblePanelsOnlyInVR) {
    ImageRender render(nullptr);
    auto shown = Panel(0), hidden = Panel(0), otherLayer = Panel(1), empty = Panel(0);
    for (auto& p : {shown, hidden, otherLayer, empty}) {
        p->SetInteractive(true);
        render.AddImage(p);
    }
    empty->SetTexture(nullptr, glm::vec2(0.0f));
    // Activation rewrites the visibility flags, so the two SetVisible calls must come after it.
    // Making otherLayer visible again leaves its inactive layer as the only reason to skip it.
    render.SetLayerActive(0, true);
    hidden->SetVisible(false);
    otherLayer->SetVisible(true);
    glm::mat4 transform = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 0, 1));
    transform[3] = glm::vec4(1, 2, 3, 1);
    for (auto& p : {shown, hidden, otherLayer, empty}) p->SetTransform(transform);

    const glm::vec3 away(7.0f);
    // A place no panel computes, so a handle that is still there was not touched by Update.
    for (auto& p : {shown, hidden, otherLayer, empty}) p->GetInteractiveObject()->m_position = away;
    render.Update();  // no VR query: the desktop draws no panels
    EXPECT_EQ(shown->GetInteractiveObject()->m_position, away);

    bool vr = true;
    // The lambda holds a reference to `vr`, which is declared in this scope and has to last
    // through the Update below.
    render.SetVRActiveQuery([&] { return vr; });
    render.Update();
    ImagePanelQuad quad;
    ASSERT_TRUE(shown->GetQuad(quad));
    // The handle goes to the quad's corner c0 and not to the panel's position.
    EXPECT_EQ(shown->GetInteractiveObject()->m_position, quad.c0);
    // The handle takes the transform's axes only; its translation (1, 2, 3) is already part of c0.
    glm::mat4 rotation = transform;
    rotation[3] = glm::vec4(0, 0, 0, 1);
    EXPECT_EQ(shown->GetInteractiveObject()->m_rotation, rotation);
    EXPECT_EQ(hidden->GetInteractiveObject()->m_position, away);
    EXPECT_EQ(otherLayer->GetInteractiveObject()->m_position, away);
    EXPECT_EQ(empty->GetInteractiveObject()->m_position, away);
}

}  // namespace

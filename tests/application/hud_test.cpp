// The head-up display headless: a fake millisecond clock, the real geometry renderer as the
// recorder of what a frame queues, a page with the five named elements.
#include "application/frame/hud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Drives a HUD through services that read the fixture's own fields, so a test changes the time,
// the headset state or the mute state by setting a field. Show calls and SetProgress change the
// display's state, Draw turns it into planes of three vertices each, and PreDrawGUI brings the
// page's elements up to date. The tests then read back the queued vertices or the page's layout
// rules. Since a plane adds three vertices, the size of a frame tells which parts were drawn: 3 is
// the panel, 6 a message with it, 9 a warning with its icon.
const char k_page[] = R"(<?xml version="1.0"?>
<layout><body>
  <element name="MicOffIcon" class="Static"><position left.rel="46" top.rel="4" height.rel="10" width.rel="5"/></element>
  <element name="GrabToMove" class="Static"><position left.rel="40" top.rel="86" width.rel="20" height.rel="6"/></element>
  <element name="ProgressBar" class="Static"><position left.rel="20" top.rel="70" width.rel="60" height.rel="4"/></element>
  <element name="ProgressBarOverlay" class="Static"><position left.rel="20" top.rel="69" width.rel="60" height.rel="6"/>
    <element name="ProgressValue" class="Static"><position left.abs="0" top.rel="17" width.rel="0" height.rel="66"/></element>
  </element>
</body></layout>)";

// Gives the value of the first rule for the anchor. An element without such a rule gives -1, which
// keeps a missing rule apart from the width of 0 that several tests expect.
float Constraint(KZ::GUIElement* element, KZ::GUIAnchor anchor) {
    for (const KZ::GUILayoutConstraint& rule : element->GetLayoutConstraints())
        if (rule.anchor == anchor) return rule.value;
    return -1.0f;
}

class HUDTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);  // no OpenGL here
        ConfigManager::SetBoolVariable("grabMove", false);
        // The pivot is off the origin and differs on each axis, so a position that ignored it or
        // swapped axes would fail. The tests repeat it as p.
        m_world.SetPivot(glm::vec3(1.0f, 2.0f, 3.0f));
        HUD::Services services;
        services.clockMs = [this] { return m_now; };
        services.geometry = &m_geometry;
        services.world = [this] { return &m_world; };
        services.inVR = [this] { return m_inVR; };
        services.muted = [this] { return m_muted; };
        // Stands in for text rendering with a size that can be worked out by hand: 10 pixels a
        // character plus 20, always 40 high. "Disk full" has 9 characters and so gives 110 x 40.
        // The background is recorded because it is the one thing that tells a warning's label from
        // a notification's here.
        services.renderMessage = [this](const std::string& text, const glm::vec4& background) {
            m_backgrounds.push_back(background);
            HUD::MessageTexture message;
            message.size = glm::ivec2(static_cast<int>(text.size()) * 10 + 20, 40);
            return message;
        };
        m_hud = std::make_unique<HUD>(services);
        // The size leaves out the terminating zero of the literal, which is not part of the XML.
        m_hud->SetPage(KZ::GUILoader::GetInstance().LoadDOCFromText(k_page, sizeof(k_page) - 1, "HUDTemplate.xml"));
        ASSERT_NE(m_hud->GetPage(), nullptr);
    }

    // The vertices one Draw queues (positions), the frame's lists emptied first.
    std::vector<glm::vec3> DrawFrame() {
        m_geometry.Clear(false);
        m_hud->Draw();
        std::vector<glm::vec3> positions;
        for (const GeometryVertex& v : m_geometry.GetVertices()) positions.push_back(v.position);
        return positions;
    }

    int64_t m_now = 1000;
    bool m_inVR = false;
    bool m_muted = false;
    std::vector<glm::vec4> m_backgrounds;
    GeometryRenderer m_geometry{0};
    KZ::VRWorldTransform m_world;
    // Declared last and so destroyed first: the display holds pointers to the geometry renderer
    // and callbacks into the other fields.
    std::unique_ptr<HUD> m_hud;
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(HUDTest, NotificationStandsHalfAMetreAheadForItsDuration) {
    EXPECT_TRUE(DrawFrame().empty()) << "nothing is active at first";
    const std::string text = "Please adjust shader settings and try again.";
    m_hud->ShowNotification(text, 3000);
    // The label is rendered by the show call itself, as no frame has been drawn since.
    EXPECT_EQ(m_backgrounds.back(), HUD::k_notificationBackground);
    const glm::vec3 p(1.0f, 2.0f, 3.0f);
    // Half extents in metres at 0.0005 per pixel: the 44 characters give 460 x 40 pixels, so c is
    // 0.23 and d is 0.02.
    const float c = static_cast<float>(text.size() * 10 + 20) * 0.0005f, d = 40 * 0.0005f;
    const std::vector<glm::vec3> v = DrawFrame();
    ASSERT_EQ(v.size(), 6u) << "the message and the panel";
    // Message corners: left-top, right-top, left-bottom (the plane's first corner takes the label
    // texture's first row, the text's top), 0.5 along -F (the backward axis is +z).
    ExpectNear(v[0], p + glm::vec3(-c, d, -0.5f));
    ExpectNear(v[1], p + glm::vec3(c, d, -0.5f));
    ExpectNear(v[2], p + glm::vec3(-c, -d, -0.5f));
    // The desktop panel: 0.065 x 0.05 half extents at 0.1.
    ExpectNear(v[3], p + glm::vec3(-0.065f, -0.05f, -0.1f));
    ExpectNear(v[4], p + glm::vec3(0.065f, -0.05f, -0.1f));
    ExpectNear(v[5], p + glm::vec3(-0.065f, 0.05f, -0.1f));
    EXPECT_EQ(m_geometry.GetVertices()[0].color[3], 100);
    EXPECT_EQ(m_geometry.GetPlanes().front().imageSize, glm::ivec2(text.size() * 10 + 20, 40));
    // The anchor is the middle of the image in pixels, here (230, 20), which centres the label on
    // the view axis.
    EXPECT_EQ(m_geometry.GetPlanes().front().anchor, glm::ivec2((text.size() * 10 + 20) / 2, 20));

    // Shown at 1000 for 3000 ms, the message is still drawn at 3999 and gone at 4000: the end of
    // the duration is exclusive.
    m_now += 2999;
    EXPECT_EQ(DrawFrame().size(), 6u);
    m_now += 1;
    EXPECT_TRUE(DrawFrame().empty()) << "gone once its 3000 ms are over";
}

TEST_F(HUDTest, WarningIconStandsLeftOfTheTextAndANotificationHasNone) {
    m_hud->ShowWarning("Disk full", 2000);
    EXPECT_EQ(m_backgrounds.back(), HUD::k_warningBackground);
    const std::vector<glm::vec3> warning = DrawFrame();
    ASSERT_EQ(warning.size(), 9u) << "message, icon, panel";
    const float c = 110 * 0.0005f, d = 40 * 0.0005f;
    const glm::vec3 p(1.0f, 2.0f, 3.0f);
    // The icon is a square as high as the message, its right edge on the text's left edge. With c
    // = 0.055 and d = 0.02 it runs from -0.095 to -0.055.
    ExpectNear(warning[3], p + glm::vec3(-(c + 2 * d), d, -0.5f));
    ExpectNear(warning[4], p + glm::vec3(-c, d, -0.5f));
    ExpectNear(warning[5], p + glm::vec3(-(c + 2 * d), -d, -0.5f));

    // Moves past the warning's 2000 ms, so the next frame can hold only what the notification
    // queues.
    m_now += 5000;
    m_hud->ShowNotification("Disk full", 2000);
    EXPECT_EQ(DrawFrame().size(), 6u) << "no icon with a notification";
}

TEST_F(HUDTest, PersistentMessageShowsOnlyWhileATimedOneRuns) {
    // A persistent text does not open the display by itself. It waits until a frame is drawn for a
    // timed message, takes that message's place, and is no longer pending once drawn.
    m_hud->ShowPersistentNotification("Which color looks better?");
    EXPECT_TRUE(DrawFrame().empty());
    EXPECT_TRUE(m_hud->HasPersistentMessage()) << "not drawn, so still pending";
    m_hud->ShowNotification("Saved", 1000);
    m_hud->ShowPersistentNotification("Would you like to save these points?");
    EXPECT_EQ(DrawFrame().size(), 6u);
    EXPECT_EQ(m_hud->GetMessageText(), "Would you like to save these points?") << "the later text is the one shown";
    EXPECT_FALSE(m_hud->HasPersistentMessage());
}

TEST_F(HUDTest, ProgressValueFollowsOnlyAShownBar) {
    KZ::GUIElement* value = m_hud->GetPage()->FindElement("ProgressValue");
    KZ::GUIElement* bar = m_hud->GetPage()->FindElement("ProgressBar");
    ASSERT_TRUE(value && bar);
    EXPECT_FALSE(bar->m_visible);
    // Progress set while the bar is hidden is dropped, not kept for later: the width stays at the
    // page's 0.
    m_hud->SetProgress(0.5f);
    EXPECT_EQ(Constraint(value, KZ::GUIAnchor::Width), 0.0f);
    m_hud->ShowProgressBar();
    EXPECT_TRUE(bar->m_visible);
    m_hud->SetProgress(0.5f);
    // The fraction becomes a percentage of the overlay's width, so 0.5 gives 50.
    EXPECT_FLOAT_EQ(Constraint(value, KZ::GUIAnchor::Width), 50.0f);
    m_hud->SetProgress(std::nanf(""));
    EXPECT_FLOAT_EQ(Constraint(value, KZ::GUIAnchor::Width), 50.0f) << "NaN changes nothing";
    // A shown bar needs the panel even with no message active, as the page is what carries it.
    EXPECT_EQ(DrawFrame().size(), 3u) << "the panel alone";
    m_hud->HideProgressBar();
    EXPECT_FALSE(bar->m_visible);
    // Hiding also empties the bar, so the next showing does not begin at the old value.
    EXPECT_EQ(Constraint(value, KZ::GUIAnchor::Width), 0.0f);
    EXPECT_TRUE(DrawFrame().empty());
}

TEST_F(HUDTest, MutedMicrophoneGrowsThePanelOnlyInAHeadset) {
    m_muted = true;
    EXPECT_TRUE(DrawFrame().empty()) << "on the desktop the mute state never shows";
    m_hud->PreDrawGUI();
    EXPECT_FALSE(m_hud->GetPage()->FindElement("MicOffIcon")->m_visible);
    m_inVR = true;
    const std::vector<glm::vec3> v = DrawFrame();
    ASSERT_EQ(v.size(), 3u);
    const glm::vec3 p(1.0f, 2.0f, 3.0f);
    // The headset's panel has half extents of 0.325 x 0.25 at 0.7, five times the desktop's size
    // at seven times its distance.
    ExpectNear(v[0], p + glm::vec3(-0.325f, -0.25f, -0.7f));
    ExpectNear(v[2], p + glm::vec3(-0.325f, 0.25f, -0.7f));
    m_hud->PreDrawGUI();
    EXPECT_TRUE(m_hud->GetPage()->FindElement("MicOffIcon")->m_visible);
    // Both tops are 20 less than in the page, 70 to 50 and 69 to 49, so the overlay keeps its
    // place around the bar.
    EXPECT_FLOAT_EQ(Constraint(m_hud->GetPage()->FindElement("ProgressBar"), KZ::GUIAnchor::Top), 50.0f);
    EXPECT_FLOAT_EQ(Constraint(m_hud->GetPage()->FindElement("ProgressBarOverlay"), KZ::GUIAnchor::Top), 49.0f);
}

TEST_F(HUDTest, FadeOverlayFillsItsPixelFromTheOpacity) {
    // The opacity is clamped to 0..1 and the product with 255 is cut, not rounded: 0.5 gives 127.5
    // and so 127. NaN counts as 0, since it has no valid conversion to an integer.
    const struct {
        float opacity;
        int alpha;
    } cases[] = {{1.0f, 255}, {0.0f, 0}, {0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        m_geometry.Clear(false);
        m_hud->DrawFadeOverlay(c.opacity);
        EXPECT_EQ(m_hud->GetFadePixel()[3], c.alpha) << c.opacity;
        // The plane is queued at zero opacity too; only the alpha of its pixel changes.
        EXPECT_EQ(m_geometry.GetVertices().size(), 3u);
    }
}

TEST(HUDClockTest, MessagesExpireInWallTimeNotProcessorTime) {
    // With no clock given the display counts monotonic milliseconds: a sleeping process uses no
    // processor time, yet its 30 ms notification is over after 80 ms.
    GeometryRenderer geometry(0);
    // All other services stay empty, so showing a message and asking whether it is active must
    // work without a label renderer, a world or a headset.
    HUD::Services services;
    services.geometry = &geometry;
    HUD hud(services);
    hud.ShowNotification("Saved", 30);
    EXPECT_TRUE(hud.IsNotificationActive());
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(hud.IsNotificationActive());
}

}  // namespace

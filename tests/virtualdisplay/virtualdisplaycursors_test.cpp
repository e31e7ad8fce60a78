// The controllers' rays against the bands and the cursor state they leave: which view a ray
// hits and where, and the presses, releases and moves the GUI receivers of each mask get.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "virtualdisplay/virtualdisplaycursors.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

// A direction in the display's horizontal plane, `angle` from -Z towards +X.
glm::vec3 Ahead(float angle) { return {std::sin(angle), 0.0f, -std::cos(angle)}; }

// Records what arrives at one mask, as "m<mask> press|release <pointer>" and "m<mask> move x y".
struct Recorder : KZ::EventReceiver<KZ::BasicEvents::GUIPointerButtonEvent>,
                  KZ::EventReceiver<KZ::BasicEvents::GUIPointerMoveEvent> {
    Recorder(std::vector<std::string>& log, int mask) : m_log(log), m_mask(mask) {}
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIPointerButtonEvent& e) override {
        m_log.push_back("m" + std::to_string(m_mask) + (e.pressed ? " press " : " release ") + std::to_string(e.pointer));
    }
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIPointerMoveEvent& e) override {
        char text[64];
        snprintf(text, sizeof text, "m%d move %.3f %.3f", m_mask, e.x, e.y);
        m_log.push_back(text);
    }
    std::vector<std::string>& m_log;
    int m_mask;
};

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_layout.Init({1.175f, 0.4f}, 0.5f, {72, 72});
        m_cursors.SetEventManager(&m_events);
        for (int mask : {1, 2, 4, 32}) {
            m_recorders.push_back(std::make_unique<Recorder>(m_log, mask));
            m_events.AddReceiver<KZ::BasicEvents::GUIPointerButtonEvent>(m_recorders.back().get(), static_cast<uint8_t>(mask));
            m_events.AddReceiver<KZ::BasicEvents::GUIPointerMoveEvent>(m_recorders.back().get(), static_cast<uint8_t>(mask));
        }
    }
    MenuViewIntersection Cast(const glm::vec3& direction, int id = 0, const glm::vec3& origin = glm::vec3(0.0f)) {
        return m_cursors.GetIntersection(m_layout, glm::mat4(1.0f), m_wrist, origin, direction, id);
    }
    std::string Take() {
        std::string text;
        for (const std::string& line : m_log) text += line + ";";
        m_log.clear();
        return text;
    }

    VirtualDisplayLayout m_layout;
    VirtualDisplayCursors m_cursors;
    KZ::EventManager m_events;
    std::vector<std::unique_ptr<Recorder>> m_recorders;
    std::vector<std::string> m_log;
    // Far away unless a case needs the wrist band.
    glm::mat4 m_wrist = glm::translate(glm::mat4(1.0f), glm::vec3(100.0f));
};

TEST_F(CursorTest, RaysAgainstTheBands) {
    struct Case {
        const char* what;
        glm::vec3 origin;
        glm::vec3 direction;
        int view;          // of a hit; -1 for a miss
        float distance;    // of a hit
        glm::vec2 position;
    };
    const float r = 1.175f;
    const Case cases[] = {
        {"straight ahead from the centre", {0, 0, 0}, Ahead(0.0f), 0, r, {0.0f, 0.0f}},
        {"a quarter turn towards +X is half the arc", {0, 0, 0}, Ahead(0.25f), 0, r, {0.5f, 0.0f}},
        {"up to half the height", {0, 0.2f, 0}, Ahead(0.0f), 0, r, {0.0f, 0.5f}},
        {"from behind the axis the far wall counts", {0, 0, 0.5f}, Ahead(0.0f), 0, r + 0.5f, {0.0f, 0.0f}},
        {"parallel to the axis", {0, 0, -0.5f}, {0, 1, 0}, -1, 0, {}},
        {"within the height, outside the arc", {0, 0, 0}, Ahead(-0.6f), -1, 0, {}},
        {"above the band", {0, 0.45f, 0}, Ahead(0.0f), -1, 0, {}},
        {"outside the cylinder, pointing away", {0, 0, -3.0f}, Ahead(0.0f), -1, 0, {}},
        {"towards +X the tool menu is turned", {0, 0, 0}, Ahead(0.93f), 2, r, {0.0f, 0.0f}},
        {"a direction that is not a number", {0, 0, 0}, {NAN, 0, -1}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuViewIntersection hit = Cast(c.direction, 0, c.origin);
        if (c.view < 0) {
            EXPECT_LT(hit.distance, 0.0f);
            continue;
        }
        EXPECT_EQ(hit.view, c.view);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.normalizedPosition.x, c.position.x, 1e-4f);
        EXPECT_NEAR(hit.normalizedPosition.y, c.position.y, 1e-4f);
        EXPECT_FALSE(m_cursors.IsCursorHidden(c.view, 0));
    }
    glm::vec2 position;
    EXPECT_EQ(VirtualDisplayCursors::IntersectCylinder(0.5f, 1.0f, 1.0f, glm::mat4(1.0f), {}, {0, 1, 0}, position), -FLT_MAX)
        << "no hit is the most negative float";
}

TEST_F(CursorTest, MainViewLeavesTheTestHalfWayIntoTheDedicatedArrangement) {
    const glm::vec3 direction = Ahead(-0.2f);
    m_layout.StartTransitionToDedicatedMode();
    m_layout.Update(0.245f);  // t = 0.49
    EXPECT_EQ(Cast(direction).view, 0);
    EXPECT_GT(Cast(direction).distance, 0.0f);
    m_layout.Update(0.005f);  // t = 0.5
    EXPECT_LT(Cast(direction).distance, 0.0f) << "view 0 is still drawn, but no longer hit";
}

TEST_F(CursorTest, TheWristBandWinsWhenNearerAndHidesTheLeftHandsOtherCursors) {
    // The wrist band's axis runs along world Z after its view transform; put it 0.3 in front.
    m_wrist = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -0.3f));
    const glm::vec3 centre = glm::vec3(m_wrist * m_layout.GetViewTransform(3) * glm::vec4(0, 0, 0, 1));
    Cast(Ahead(0.0f), 1);
    ASSERT_FALSE(m_cursors.IsCursorHidden(0, 1));
    // From the band's axis outwards along its -Z (the arc's middle).
    const glm::vec3 out = glm::vec3(m_wrist * m_layout.GetViewTransform(3) * glm::vec4(0, 0, -1, 0));
    const MenuViewIntersection hit = Cast(out, 0, centre);
    EXPECT_EQ(hit.view, 3);
    EXPECT_NEAR(hit.distance, 0.08f, 1e-4f);
    for (int view : {0, 1, 2, 4, 5}) EXPECT_TRUE(m_cursors.IsCursorHidden(view, 1)) << view << ": whatever hand hit";
    const MenuViewIntersection wristOnly = m_cursors.GetWristIntersection(m_layout, m_wrist, centre, out, 1);
    EXPECT_EQ(wristOnly.view, 3);
    EXPECT_FALSE(m_cursors.IsCursorHidden(3, 1));
}

TEST_F(CursorTest, PressesFollowTheCursorBetweenViews) {
    // Press on the main view, move onto the tool menu: the press ends on the main view (its
    // mask) before the move reaches the tool menu's.
    MenuViewIntersection hit = Cast(Ahead(0.25f));
    m_cursors.CursorMove(hit, m_layout);
    m_cursors.CursorDown(hit);
    EXPECT_EQ(Take(), "m1 move 0.734 0.000;m1 press 0;") << "x is the view's aspect times the band's x";
    hit = Cast(Ahead(0.93f));
    m_cursors.CursorMove(hit, m_layout);
    EXPECT_EQ(Take(), "m1 release 0;m4 move 0.000 0.000;");
    EXPECT_EQ(m_cursors.GetPrevIntersection(0), 2);

    // A miss releases everything held but keeps the previous view; a later hit elsewhere
    // sends no second release.
    m_cursors.CursorDown(hit);
    Take();
    MenuViewIntersection miss = Cast(Ahead(-0.6f));
    m_cursors.CursorMove(miss, m_layout);
    EXPECT_EQ(Take(), "m4 release 0;");
    EXPECT_EQ(m_cursors.GetPrevIntersection(0), 2);
    m_cursors.CursorMove(Cast(Ahead(0.0f)), m_layout);
    EXPECT_EQ(Take(), "m1 move 0.000 0.000;");

    // Releasing the controller forgets its view; the other hand is untouched.
    m_cursors.CursorDown(Cast(Ahead(0.0f), 1));
    m_cursors.CursorDown(Cast(Ahead(0.0f), 0));
    Take();
    m_cursors.ReleaseCursor(0);
    EXPECT_EQ(Take(), "m1 release 0;");
    EXPECT_EQ(m_cursors.GetPrevIntersection(0), -1);
    EXPECT_TRUE(m_cursors.IsCursorPressed(0, 1));
}

TEST_F(CursorTest, HiddenCursorsAndTheRadialViewsMaskAndUnknownControllers) {
    Cast(Ahead(0.0f));
    m_cursors.HideCursor(0);
    for (int view = 0; view < 8; ++view) EXPECT_TRUE(m_cursors.IsCursorHidden(view, 0));
    Cast(Ahead(0.0f));
    EXPECT_FALSE(m_cursors.IsCursorHidden(0, 0)) << "shown again by the next hit";

    // Views 4 to 7 have mask 0: nobody hears them.
    for (int view = 4; view < 8; ++view) {
        MenuViewIntersection radial{1.0f, {0.0f, 0.0f}, view, 0};
        m_cursors.CursorDown(radial);
        m_cursors.CursorMove(radial, m_layout);
        m_cursors.CursorUp(radial);
    }
    EXPECT_EQ(Take(), "");

    // An unknown controller (-1) misses and changes no cursor, press or previous view.
    m_cursors.CursorMove(Cast(Ahead(0.0f)), m_layout);
    m_cursors.CursorDown(Cast(Ahead(0.0f)));
    Take();
    const MenuViewIntersection unknown = Cast(Ahead(0.0f), -1);
    EXPECT_LT(unknown.distance, 0.0f);
    m_cursors.CursorMove(unknown, m_layout);
    m_cursors.CursorDown(unknown);
    m_cursors.CursorUp(unknown);
    m_cursors.ReleaseCursor(-1);
    m_cursors.HideCursor(-1);
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(m_cursors.IsCursorPressed(0, 0));
    EXPECT_FALSE(m_cursors.IsCursorHidden(0, 0));
    EXPECT_EQ(m_cursors.GetPrevIntersection(0), 0);
    EXPECT_EQ(m_cursors.GetPrevIntersection(-1), -1);
}

}  // namespace

// The tablet's screen drawn into its target in a real OpenGL context, against a CPU model of
// its layout: the selected tab dark and the others faint, each page's background, the
// histogram's bars in the channel's colour, and the whiteboard's strokes where the pointer
// was (top of the board at the top of the screen); the pointer dot only in a frame in which
// the pointer moved.
#include <gtest/gtest.h>

#include <cmath>

#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "panels/glwhiteboardcanvas.h"
#include "panels/tablet.h"
#include "support/gltestsupport.h"

namespace {

constexpr int k_w = Tablet::k_screenWidth;
constexpr int k_h = Tablet::k_screenHeight;

// What a GUI colour (0..1, as the layout gives it) becomes in the target: the proxy keeps it
// linear (power 2.2) and the GUI programs write it back with power 1 / 2.2.
glm::ivec3 Written(const glm::vec4& colour) {
    glm::ivec3 out;
    for (int i = 0; i < 3; ++i) out[i] = int(std::lround(255.0 * std::pow(std::pow(double(colour[i]), 2.2), 1.0 / 2.2)));
    return out;
}

class TabletScreenGLTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        Tablet::Services s;
        s.events = &m_events;
        s.channelCount = [] { return 2; };
        s.accentColour = [] { return glm::ivec4(200, 30, 60, 255); };
        m_tablet = std::make_unique<Tablet>(s);
        m_tablet->SetCanvas(std::make_unique<GlWhiteboardCanvas>(glm::ivec2(Tablet::k_boardWidth, Tablet::k_boardHeight)));
        m_tablet->Init();
        m_tablet->SetShown(true);
    }
    void TearDown() override {
        m_tablet.reset();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        KZ::TextureManager::GetInstance().SetSearchPath("");
        GLTest::TearDown();
    }
    void Frame() {
        m_tablet->Update(0.016f);
        m_tablet->PreDrawGUI();
        ASSERT_TRUE(m_tablet->GetScreen().ReadPixels(m_pixels)) << "no target";
    }
    glm::ivec3 At(int x, int y) const {
        const uint8_t* p = &m_pixels[(size_t(y) * k_w + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    void ExpectNear(int x, int y, const glm::ivec3& want, int tolerance, const char* what) const {
        const glm::ivec3 got = At(x, y);
        EXPECT_LE(glm::abs(got - want).x, tolerance) << what << " at " << x << ", " << y << ": " << got.x << " " << got.y << " " << got.z;
        EXPECT_LE(glm::abs(got - want).y, tolerance) << what << " at " << x << ", " << y;
        EXPECT_LE(glm::abs(got - want).z, tolerance) << what << " at " << x << ", " << y;
    }
    static glm::vec4 Variable(const char* name) { return KZ::GUILoader::GetInstance().GetColorVariable(name); }

    KZ::EventManager m_events;
    std::unique_ptr<Tablet> m_tablet;
    std::vector<uint8_t> m_pixels;
};

TEST_F(TabletScreenGLTest, EachTabShowsItsLookAndPage) {
    const char* const tabs[] = {"Histogram", "Colocalization", "Whiteboard"};
    const glm::ivec3 dark = Written(Variable("DarkBackground")), faint = Written(Variable("FaintBackground"));
    // The pages' backgrounds at a point no text or control covers (the page's right edge).
    const glm::ivec3 surface = Written(Variable("Surface"));
    const glm::ivec3 board = Written(glm::vec4(240.0f, 240.0f, 236.0f, 255.0f) / 255.0f);
    for (int selected = 0; selected < 3; ++selected) {
        SCOPED_TRACE(tabs[selected]);
        m_tablet->SelectTab(tabs[selected]);
        Frame();
        // Each tab a third of the width and the top 75 rows; sampled clear of its caption and line.
        for (int t = 0; t < 3; ++t)
            ExpectNear(t * k_w / 3 + 10, 10, t == selected ? dark : faint, 2, tabs[t]);
        const int x = int(0.04 * k_w + 0.97 * 0.92 * k_w), y = int(0.19 * k_h + 0.5 * 0.77 * k_h);
        if (selected == 1) ExpectNear(x, y, surface, 2, "colocalisation page");
        if (selected == 2) ExpectNear(x, y, board, 2, "blank board");
    }
}

TEST_F(TabletScreenGLTest, HistogramBarsRiseInTheChannelsColour) {
    glm::mat4 colours(0.0f);
    colours[0] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    m_tablet->UpdateHistogram(std::vector<glm::vec4>(256, glm::vec4(0.5f, 0.0f, 0.0f, 0.0f)), colours);
    Frame();
    // The page spans 4 .. 96 % of the width and 19 .. 96 % of the height; bars fill its lower half.
    const int x = int(0.04 * k_w + 0.3 * 0.92 * k_w);
    const auto row = [](double fromTop) { return int(0.19 * k_h + fromTop * 0.77 * k_h); };
    ExpectNear(x, row(0.75), glm::ivec3(255, 0, 0), 1, "a bar");
    // Above the bars the page's colour, dimmed.
    const glm::vec4 surface = Variable("Surface");
    glm::ivec3 dim;
    for (int i = 0; i < 3; ++i) dim[i] = int(std::lround(255.0 * 0.3 * std::pow(std::pow(double(surface[i]), 2.2), 1.0 / 2.2)));
    ExpectNear(x, row(0.25), dim, 2, "above the bars");
}

TEST_F(TabletScreenGLTest, StrokesShowWhereThePointerDrewAndTheDotOnlyWhileItMoves) {
    m_tablet->SelectTab("Whiteboard");
    // A dot high on the board (normalised y 0.6) and one at the middle.
    const TabletHit high{0.5f, {-0.5f, 0.6f}, Tablet::k_view, 0};
    const TabletHit middle{0.5f, {0.0f, 0.0f}, Tablet::k_view, 0};
    for (const TabletHit& hit : {high, middle}) {
        m_tablet->CursorDown(hit);
        m_tablet->DrawWhiteboardStroke(hit);
        m_tablet->CursorUp(hit);
    }
    // The board spans 2.75 .. 97.25 % of the width and the rows under the 75-row band.
    const glm::ivec2 boardSize(Tablet::k_boardWidth, Tablet::k_boardHeight);
    const auto onScreen = [&](const TabletHit& hit) {
        const glm::ivec2 p = Tablet::BoardPoint(hit.normalizedPosition, boardSize);
        return glm::ivec2(int(0.0275 * k_w + (p.x + 0.5) * 0.945 * k_w / boardSize.x),
                          int(75.0 + (p.y + 0.5) * (k_h - 75.0) / boardSize.y));
    };
    const glm::ivec3 pen(200, 30, 60);
    Frame();
    const glm::ivec2 h = onScreen(high), m = onScreen(middle);
    ASSERT_LT(h.y, 75 + 40) << "the high dot belongs near the board's top";
    ExpectNear(h.x, h.y, pen, 12, "the high dot");
    // The pointer's dot covers the middle one in the frame the pointer moved ...
    const glm::ivec3 covered = At(m.x, m.y);
    EXPECT_GT(glm::abs(covered - pen).x + glm::abs(covered - pen).y + glm::abs(covered - pen).z, 30);
    // ... and is gone in the next.
    Frame();
    ExpectNear(m.x, m.y, pen, 12, "the middle dot");
    // Mirrored in y the board would show the high dot near the bottom instead.
    const glm::ivec3 below = At(h.x, k_h - (h.y - 75));
    EXPECT_GT(glm::abs(below - pen).x + glm::abs(below - pen).y + glm::abs(below - pen).z, 100);
}

}  // namespace

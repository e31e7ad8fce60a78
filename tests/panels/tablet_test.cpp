// The tablet without a window: where pointer rays hit its screen, its statistics texts, its
// tabs and colocalisation choice, and the whiteboard alone and in a room.
#include "panels/tablet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactiveobject.h"
#include "panels/tablettexts.h"

namespace {

// Stands for a statistic that has no value; the text tests pass it where a number is expected.
const float k_nan = std::numeric_limits<float>::quiet_NaN();

// Runs the tablet on stub services that either answer from a member or record the call in one. The
// lambdas read the members through `this`, so a test can change the channel count, room state or
// shared section after construction and the next call sees it.
class TabletTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tablet::Services s;
        s.channelCount = [this] { return m_channels; };
        s.setColocChannel = [this](int index, int channel) { m_coloc.push_back({index, channel}); };
        s.calculateColoc = [this] { ++m_colocRuns; };
        // The tests use 1 for a tablet on its own and 2 for one in a room.
        s.multiplayerState = [this] { return m_state; };
        s.sendStroke = [this](const Whiteboard::Stroke& stroke) { m_sent.push_back(stroke); };
        s.sendClear = [this](bool clear) { m_clears.push_back(clear); };
        s.sharedClearRequested = [this] { return m_sharedClear; };
        // Lends the tablet a pointer into m_section without copying, so a test may replace the
        // section only between calls to Update. An empty section is reported as no strokes at all.
        s.sharedStrokes = [this](const uint8_t*& data, size_t& size) {
            if (m_section.empty()) return false;
            data = m_section.data();
            size = m_section.size();
            return true;
        };
        s.supplementalImageShown = [] { return false; };
        s.resetRoomDisplay = [this] { ++m_roomResets; };
        s.showOnRoomDisplay = [this](const std::vector<uint8_t>&, const glm::ivec2&) { ++m_roomShows; };
        // Red 232 is what the drawing test later looks for in a painted pixel, which shows that
        // strokes made alone take this colour.
        s.accentColour = [] { return glm::ivec4(232, 156, 56, 255); };
        // The lower three bytes are red 0x10, green 0x20 and blue 0x30. The top byte is
        // deliberately not 255, so code that took it for alpha would fail the room test.
        s.avatarColour = [] { return 0x7f102030; };
        m_tablet = std::make_unique<Tablet>(s);
        auto canvas = std::make_unique<CpuWhiteboardCanvas>(glm::ivec2(Tablet::k_boardWidth, Tablet::k_boardHeight));
        // The raw pointer has to be taken before the move, which leaves `canvas` null. The tablet
        // owns the board from then on, so m_canvas is valid only as long as m_tablet keeps it.
        m_canvas = canvas.get();
        m_tablet->SetCanvas(std::move(canvas));
    }
    // A hit at a screen position (each in [-1, 1]) for controller `id`.
    static TabletHit At(float x, float y, int id = 0) { return {0.5f, {x, y}, Tablet::k_view, id}; }
    // Counts the pixels whose alpha byte, the fourth of four, is not zero. A cleared board counts
    // 0, and a pixel painted twice still counts once.
    int PaintedPixels() const {
        int n = 0;
        for (size_t i = 3; i < m_canvas->GetPixels().size(); i += 4) n += m_canvas->GetPixels()[i] != 0;
        return n;
    }

    int m_channels = 2;
    int m_state = 1;
    bool m_sharedClear = false;
    int m_colocRuns = 0, m_roomResets = 0, m_roomShows = 0;
    std::vector<std::pair<int, int>> m_coloc;
    std::vector<Whiteboard::Stroke> m_sent;
    // Holds the values given to sendClear in order: true asks the room for a clear, false takes
    // the room's flag down again.
    std::vector<bool> m_clears;
    std::vector<uint8_t> m_section;
    // Declared after the members its services use, so it is destroyed before them and no callback
    // can reach a dead vector.
    std::unique_ptr<Tablet> m_tablet;
    CpuWhiteboardCanvas* m_canvas = nullptr;
};

// Checks hits against positions worked out by hand. The screen's middle is x = (0.0225 + 0.4375) /
// 2 = 0.23 and z = (0.01 + 0.31) / 2 = 0.16, and it maps to (0, 0).
TEST_F(TabletTest, PointerRaysHitTheScreenOnly) {
    // At scale 1 and no turn the screen spans x in [0.0225, 0.4375], z in [0.01, 0.31] on
    // the y = 0 face; rays enter it along +y.
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* what;
        float scale;
        glm::vec3 origin, direction;
        float distance;  // 0: no hit
        glm::vec2 position;
    };
    // The slanted ray meets y = 0 at half its direction, whose length is sqrt(2), so the expected
    // distance sqrt(0.5) is a length and not the ray parameter. In the left margin u = -0.011 /
    // 0.415 = -0.0265, which gives x = 2u - 1 = -1.053: a hit there lies outside [-1, 1]. At scale
    // 2 the same 0.011 is divided by 0.83 and gives -1.0265.
    const Case cases[] = {
        {"the middle", 1.0f, {0.23f, -1.0f, 0.16f}, up, 1.0f, {0.0f, 0.0f}},
        {"a slanted ray", 1.0f, {0.23f - 0.5f, -0.5f, 0.16f}, {1.0f, 1.0f, 0.0f}, std::sqrt(0.5f), {0.0f, 0.0f}},
        {"parallel to the screen", 1.0f, {0.23f, -1.0f, 0.16f}, {1.0f, 0.0f, 0.0f}, 0.0f, {}},
        {"from the back side", 1.0f, {0.23f, 1.0f, 0.16f}, -up, 0.0f, {}},
        {"the screen behind the origin", 1.0f, {0.23f, 1.0f, 0.16f}, up, 0.0f, {}},
        {"on the lower edge (v = 0)", 1.0f, {0.23f, -1.0f, 0.01f}, up, 0.0f, {}},
        {"just above the lower edge", 1.0f, {0.23f, -1.0f, 0.0101f}, up, 1.0f, {0.0f, -0.99933f}},
        {"in the left margin", 1.0f, {0.0225f - 0.011f, -1.0f, 0.16f}, up, 1.0f, {-1.053f, 0.0f}},
        {"past the left margin", 1.0f, {0.0225f - 0.0115f, -1.0f, 0.16f}, up, 0.0f, {}},
        {"the margin is not scaled", 2.0f, {0.045f - 0.011f, -1.0f, 0.32f}, up, 1.0f, {-1.0265f, 0.0f}},
        {"past it at scale 2", 2.0f, {0.045f - 0.0115f, -1.0f, 0.32f}, up, 0.0f, {}},
        {"beyond the top edge", 1.0f, {0.23f, -1.0f, 0.311f}, up, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scales about the origin, so the left edge moves from 0.0225 to 0.045 at scale 2; the
        // origins in the table allow for that.
        m_tablet->SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(c.scale)));
        const TabletHit hit = m_tablet->GetIntersection(c.origin, c.direction, 1);
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        // A miss is recognised by distance 0 together with view 0. Its position is not checked, so
        // callers should not rely on it.
        if (c.distance == 0.0f) {
            EXPECT_EQ(hit.view, 0);
            continue;
        }
        EXPECT_EQ(hit.view, Tablet::k_view);
        EXPECT_EQ(hit.id, 1);
        EXPECT_NEAR(hit.normalizedPosition.x, c.position.x, 1e-3f);
        EXPECT_NEAR(hit.normalizedPosition.y, c.position.y, 1e-3f);
    }
}

// Pins the exact strings, markup included. A channel value of 0.5 gives 127.5 and is cut to 7f,
// and 12.345678 is cut to six characters as 12.345, where rounding would give 12.346. A negative
// or NaN average gives an empty text, while a NaN porosity keeps its caption and drops only the
// number.
TEST(TabletTexts, StatisticsAsTheLabelsShowThem) {
    glm::mat4 colours(0.0f);
    colours[1] = glm::vec4(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(TabletTexts::Average(12.345678f, colours, 1), "<c#ff7f00ff>\xE2\x96\xA0</c>12.345");
    EXPECT_EQ(TabletTexts::Average(0.0f, colours, 1), "<c#ff7f00ff>\xE2\x96\xA0</c>0.0000");
    EXPECT_EQ(TabletTexts::Average(-1.0f, colours, 1), "");
    EXPECT_EQ(TabletTexts::Average(k_nan, colours, 1), "");
    EXPECT_EQ(TabletTexts::Porosity(0.1234f), "<b><c#3C3C3C46>POROSITY </c></b> 12.34%");
    EXPECT_EQ(TabletTexts::Porosity(k_nan), "<b><c#3C3C3C46>POROSITY </c></b> ");
    EXPECT_EQ(TabletTexts::Colocalization(0.5f, true), "<b><c#e89c38ff>50.00%</c></b> of the 1st channel's volume");
    EXPECT_EQ(TabletTexts::Colocalization(0.125f, false), "<b><c#e89c38ff>12.50%</c></b> of the 2nd channel's volume");
}

// Drives the tablet through its menu events alone. The colocalisation tab needs two channels, and
// opening it starts a calculation straight away.
TEST_F(TabletTest, TabsAndTheColocalisationChoice) {
    EXPECT_EQ(m_tablet->GetTabIndex(), Tablet::k_histogramTab);
    m_channels = 1;
    m_tablet->OnMenuEvent("colocalizationTab", "");
    EXPECT_EQ(m_tablet->GetTabIndex(), Tablet::k_histogramTab) << "one channel: no colocalisation";
    EXPECT_EQ(m_roomResets, 1) << "the room's screen goes back all the same";

    m_channels = 2;
    m_tablet->OnMenuEvent("colocalizationTab", "");
    EXPECT_EQ(m_tablet->GetTabIndex(), Tablet::k_colocalizationTab);
    EXPECT_EQ(m_tablet->GetOfferedChannels(), 2);
    EXPECT_EQ(m_colocRuns, 1);
    EXPECT_EQ(m_tablet->GetText("ColocalizationTabLabel"), "<b><c#e89c38ff>Colocalization</c></b>");

    struct Choice {
        const char* event;
        const char* value;
        bool taken;
    };
    // With two channels only 0 and 1 are valid. The refused values cover one past the end, a
    // negative number, trailing text, an empty string and a number too large for an int.
    const Choice choices[] = {{"select_coloc_1", "1", true},  {"select_coloc_2", "0", true},
                              {"select_coloc_1", "2", false}, {"select_coloc_2", "-1", false},
                              {"select_coloc_1", "1x", false}, {"select_coloc_1", "", false},
                              {"select_coloc_2", "99999999999999999999", false}};
    std::vector<std::pair<int, int>> expected;
    for (const Choice& c : choices) {
        SCOPED_TRACE(std::string(c.event) + " " + c.value);
        const int runs = m_colocRuns;
        m_tablet->OnMenuEvent(c.event, c.value);
        // Character 13 of "select_coloc_1" is its closing digit. The event counts from 1 and the
        // service from 0, so select_coloc_2 with "0" is expected as {1, 0}.
        if (c.taken) expected.push_back({c.event[13] == '1' ? 0 : 1, std::atoi(c.value)});
        // Comparing the whole list also catches a refused choice that was reported anyway.
        EXPECT_EQ(m_coloc, expected);
        EXPECT_EQ(m_colocRuns, runs + (c.taken ? 1 : 0));
    }

    m_tablet->OnMenuEvent("whiteboardTab", "");
    // The whiteboard has no index of its own here; its name, checked below, tells which tab is
    // open.
    EXPECT_EQ(m_tablet->GetTabIndex(), Tablet::k_otherTab);
    m_channels = 0;  // no project: the buttons do nothing
    m_tablet->OnMenuEvent("histogramTab", "");
    EXPECT_EQ(m_tablet->GetCurrentTab(), "Whiteboard");
}

// Follows a single board through press, moves, misses and clear, counting painted pixels and
// readbacks after the steps. An update reads the board back only if something changed since the
// last one.
TEST_F(TabletTest, DrawingAloneStartsWithADotAndReadsBackOnlyAfterAChange) {
    m_tablet->OnMenuEvent("whiteboardTab", "");
    m_tablet->Update(0.0f);
    EXPECT_EQ(m_tablet->GetBoardReadbacks(), 1) << "the room's screen gets the board once";
    m_tablet->Update(0.0f);
    EXPECT_EQ(m_tablet->GetBoardReadbacks(), 1) << "an unchanged board is not read again";

    m_tablet->DrawWhiteboardStroke(At(0.0f, 0.0f));
    EXPECT_EQ(PaintedPixels(), 0) << "no press, no stroke";
    m_tablet->CursorDown(At(0.0f, 0.0f));
    m_tablet->DrawWhiteboardStroke(At(0.0f, 0.0f));
    // A pen of radius 1 covers the centre pixel and its four direct neighbours, hence 5.
    EXPECT_EQ(PaintedPixels(), 5) << "the first move paints a dot";
    const glm::ivec2 dot = Tablet::BoardPoint({0.0f, 0.0f}, m_canvas->GetSize());
    EXPECT_EQ(m_canvas->Pixel(dot.x, dot.y)[0], 232);
    // The press came from controller 0, so a move by controller 1 must neither paint nor shift the
    // point the next segment starts from.
    m_tablet->DrawWhiteboardStroke(At(0.1f, 0.0f, 1));
    EXPECT_EQ(PaintedPixels(), 5) << "the other controller does not draw";
    m_tablet->DrawWhiteboardStroke(At(0.1f, 0.0f));
    const int segment = PaintedPixels();
    EXPECT_GT(segment, 5 + 60) << "a segment from the dot";
    // The same values that GetIntersection returns for a miss: distance 0 and view 0.
    m_tablet->DrawWhiteboardStroke({0.0f, {0.5f, 0.0f}, 0, 0});
    EXPECT_EQ(PaintedPixels(), segment) << "a move that missed draws nothing";
    m_tablet->DrawWhiteboardStroke(At(0.1f, 0.99f));
    EXPECT_EQ(PaintedPixels(), segment) << "the band above the board draws nothing";
    m_tablet->Update(0.0f);
    // Several moves since the last update cost one readback together, and the room's screen is
    // given the board once for it.
    EXPECT_EQ(m_tablet->GetBoardReadbacks(), 2);
    EXPECT_EQ(m_roomShows, 2);

    m_tablet->CursorUp(At(0.0f, 0.0f));
    m_tablet->DrawWhiteboardStroke(At(-0.5f, -0.5f));
    m_tablet->OnMenuEvent("clearWhiteboard", "");
    EXPECT_EQ(PaintedPixels(), 0);
    EXPECT_TRUE(m_clears.empty()) << "alone the board is cleared here";
}

// In a room the tablet only sends a stroke; it paints when the stroke comes back in the shared
// section. The test plays the room by packing what was sent into m_section.
TEST_F(TabletTest, InARoomStrokesTravelAndSharedOnesArePaintedOnce) {
    m_state = 2;
    m_tablet->OnMenuEvent("whiteboardTab", "");
    m_tablet->CursorDown(At(0.0f, 0.0f));
    m_tablet->DrawWhiteboardStroke(At(0.0f, 0.0f));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(PaintedPixels(), 0) << "the room paints it";
    // The avatar's colour; its top byte is not alpha.
    EXPECT_EQ(glm::ivec4(m_sent[0].red, m_sent[0].green, m_sent[0].blue, m_sent[0].alpha), glm::ivec4(0x10, 0x20, 0x30, 255));

    m_section = Whiteboard::MakeSection(m_sent);
    m_tablet->Update(0.0f);
    EXPECT_EQ(PaintedPixels(), 5);
    const int readbacks = m_tablet->GetBoardReadbacks();
    m_tablet->Update(0.0f);
    EXPECT_EQ(m_tablet->GetBoardReadbacks(), readbacks) << "the same section paints and reads nothing again";

    // A peer's stroke off the board is left out: nothing painted, nothing read back.
    Whiteboard::Stroke off = m_sent[0];
    // Changing the end point makes the section differ from the last one, so it is really examined
    // and the stroke is dropped for its position, not as a repeat.
    off.endY = -3;
    m_section = Whiteboard::MakeSection({off});
    m_tablet->Update(0.0f);
    EXPECT_EQ(m_tablet->GetBoardReadbacks(), readbacks);

    m_sharedClear = true;
    m_tablet->Update(0.0f);
    EXPECT_EQ(PaintedPixels(), 0);
    EXPECT_EQ(m_clears, std::vector<bool>{false}) << "the flag is reset after the clear";
    m_tablet->OnMenuEvent("clearWhiteboard", "");
    EXPECT_EQ(m_clears, (std::vector<bool>{false, true})) << "in a room the clear goes through the room";
}

// The room's clear flag stays up until the room hears it was done, a frame or more later:
// strokes drawn after the clear that arrive while it is still up stay on the board, and the
// board is cleared once per request.
TEST_F(TabletTest, AClearFromTheRoomKeepsTheStrokesThatFollowIt) {
    m_state = 2;
    m_tablet->OnMenuEvent("whiteboardTab", "");
    // Zeroes the fields not set below. Equal start and end points make the stroke a dot of 5
    // pixels.
    Whiteboard::Stroke stroke{};
    stroke.startX = stroke.endX = 100;
    stroke.startY = stroke.endY = 100;
    stroke.red = stroke.alpha = 255;
    stroke.radius = 1.0f;
    m_section = Whiteboard::MakeSection({stroke});
    m_tablet->Update(0.0f);
    ASSERT_EQ(PaintedPixels(), 5);

    m_sharedClear = true;
    m_tablet->Update(0.0f);
    // The section still holds the old dot during this update, so 0 also shows that a clear does
    // not paint it again.
    EXPECT_EQ(PaintedPixels(), 0);
    // The flag is still up when the next strokes arrive.
    for (int x : {200, 300}) {
        stroke.startX = stroke.endX = x;
        m_section = Whiteboard::MakeSection({stroke});
        m_tablet->Update(0.0f);
    }
    // Two separate dots of 5 pixels. Clearing on every update while the flag is up would leave
    // only the last one or none.
    EXPECT_EQ(PaintedPixels(), 10);
    EXPECT_EQ(m_clears, std::vector<bool>{false});
    // Down, then up again: a new request clears again.
    m_sharedClear = false;
    // The tablet has to see the flag down once; without this update the second request would look
    // like the first one still standing.
    m_tablet->Update(0.0f);
    m_sharedClear = true;
    m_tablet->Update(0.0f);
    EXPECT_EQ(PaintedPixels(), 0);
    EXPECT_EQ(m_clears, (std::vector<bool>{false, false}));
}

}  // namespace

// The room without a window: chair layouts, the brightness fade on a fake clock, the seats
// of mirror mode, the text log and the progress reports.
#include "roommanager/roommanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/fixedtransformation.h"

namespace {

constexpr float k_tolerance = 1e-5f;

glm::vec3 Position(const glm::mat4& m) { return glm::vec3(m[3]); }
glm::vec3 XAxis(const glm::mat4& m) { return glm::vec3(m[0]); }

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, k_tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, k_tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, k_tolerance) << what;
}

// A room on a fake session: the test says whether a project is open and what is shared.
struct FakeSession {
    bool projectOpen = false;
    bool shared = false;
    SharedRoomState state;

    RoomManager::Services Services() {
        RoomManager::Services services;
        services.isProjectOpen = [this] { return projectOpen; };
        services.sharedState = [this](SharedRoomState& out) {
            if (shared) out = state;
            return shared;
        };
        return services;
    }
};

class RoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
        ConfigManager::SetFloatVariable("roomBrightness", 1.0f);
        ConfigManager::SetIntVariable("skyboxID", 0);
        // Without a window: the room is never given its model, only the session.
        m_room.SetServices(m_session.Services());
    }

    FakeSession m_session;
    RoomManager m_room;
};

TEST_F(RoomTest, ChairLayoutsPlaceEveryChairFacingAwayFromTheTable) {
    struct Case {
        int mode;
        int count;
        std::vector<glm::vec3> positions;
    };
    std::vector<glm::vec3> circle;
    for (int i = 0; i < 12; ++i) {
        const float angle = static_cast<float>(i) * 0.5235988f;
        circle.push_back({1.3f * std::sin(angle), -1.3f * std::cos(angle), 0.0f});
    }
    const Case cases[] = {
        {RoomManager::k_conferenceTable, 5, {{-2, -1, 0}, {-1, -1, 0}, {0, -1, 0}, {-2, 1, 0}, {-1, 1, 0}}},
        {RoomManager::k_conferenceTable, 1, {{-2, -1, 0}}},
        {RoomManager::k_conferenceTable, 0, {}},
        {RoomManager::k_roundTable, 12, circle},
        // Two chairs whatever the count.
        {RoomManager::k_twoChairs, 7, {{0, -1, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + ", " + std::to_string(c.count) + " chairs";
        m_room.SetTableSeating(c.mode);
        m_room.SetChairCount(c.count);
        m_room.Update(0.016f);
        const std::vector<glm::mat4> chairs = m_room.GetChairTransforms();
        ASSERT_EQ(chairs.size(), c.positions.size()) << what;
        for (size_t i = 0; i < chairs.size(); ++i) {
            ExpectNear(Position(chairs[i]), c.positions[i], what + ", chair " + std::to_string(i));
            // The chair's x axis points away from the table: along its own offset from the
            // table's centre (round table) or centre line (conference table, two chairs).
            glm::vec3 away = c.mode == RoomManager::k_roundTable ? Position(chairs[i])
                                                                 : glm::vec3(0.0f, Position(chairs[i]).y, 0.0f);
            ExpectNear(XAxis(chairs[i]), glm::normalize(away), what + ", facing of chair " + std::to_string(i));
        }
    }
}

TEST_F(RoomTest, NoFurnitureKeepsTheLastLayout) {
    m_room.SetTableSeating(RoomManager::k_conferenceTable);
    m_room.SetChairCount(3);
    m_room.Update(0.016f);
    m_room.SetTableSeating(RoomManager::k_noFurniture);
    m_room.SetChairCount(9);
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetChairTransforms().size(), 3u);
}

TEST_F(RoomTest, ChairCountsFromPeersStayWithinThePreparedChairs) {
    m_session.shared = true;
    m_session.state.furnitureSettingID = RoomManager::k_conferenceTable;
    for (const int count : {1000, RoomManager::k_maxChairs + 1, std::numeric_limits<int>::max()}) {
        m_session.state.chairCount = count;
        m_room.Update(0.016f);
        EXPECT_EQ(m_room.GetChairTransforms().size(), static_cast<size_t>(RoomManager::k_maxChairs)) << count;
    }
    for (const int count : {-1, std::numeric_limits<int>::min()}) {
        m_session.state.chairCount = count;
        m_room.Update(0.016f);
        EXPECT_TRUE(m_room.GetChairTransforms().empty()) << count;
    }
    m_session.state.furnitureSettingID = RoomManager::k_roundTable;
    m_session.state.chairCount = 500;
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetChairTransforms().size(), static_cast<size_t>(RoomManager::k_maxChairs));
    // The shared values replace the local ones while the state is shared.
    EXPECT_EQ(m_room.GetTableMode(), RoomManager::k_roundTable);
    EXPECT_EQ(m_room.GetChairCount(), 500);
    // A mode no byte holds is not wrapped into another mode (257 would read as 1).
    m_session.state.furnitureSettingID = 257;
    m_session.state.chairCount = 3;
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetTableMode(), RoomManager::k_noFurniture);
    EXPECT_EQ(m_room.GetChairTransforms().size(), static_cast<size_t>(RoomManager::k_maxChairs));
}

// Steps the room by `seconds` on a fake clock of `step` seconds a frame.
void RunFor(RoomManager& room, float seconds, float step = 0.05f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += step) room.Update(step);
}

TEST_F(RoomTest, OpeningAProjectDimsFromFullToFortyPercentInThreeSeconds) {
    RunFor(m_room, 1.0f);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 1.0f);
    m_session.projectOpen = true;
    m_room.Update(0.0f);  // the frame that sees the project starts the fade
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_dimming);
    RunFor(m_room, 1.5f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.7f, 1e-4f);
    RunFor(m_room, 1.5f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.4f, 1e-4f);
    m_room.Update(0.05f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_dim);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.4f);

    // Closing brightens back over three seconds.
    m_session.projectOpen = false;
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_brightening);
    RunFor(m_room, 3.0f);
    m_room.Update(0.05f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_bright);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 1.0f);
}

TEST_F(RoomTest, ClosingHalfwayThroughTheDimBrightensFromTheMirroredPoint) {
    m_session.projectOpen = true;
    m_room.Update(0.0f);
    RunFor(m_room, 1.5f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.7f, 1e-4f);
    m_session.projectOpen = false;
    m_room.Update(0.0f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_brightening);
    EXPECT_NEAR(m_room.GetBrightness(), 0.7f, 1e-4f);
    m_room.Update(0.3f);
    EXPECT_NEAR(m_room.GetBrightness(), 0.76f, 1e-4f);
}

TEST_F(RoomTest, ManualBrightnessFollowsTheSettingOrThePeerAndIgnoresNaN) {
    ConfigManager::SetBoolVariable("useAutoRoomBrightness", false);
    ConfigManager::SetFloatVariable("roomBrightness", 0.25f);
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_manual);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.25f);

    m_session.shared = true;
    m_session.state.useAutoBrightness = false;
    m_session.state.roomBrightness = 0.6f;
    m_room.Update(0.016f);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.6f);
    m_session.state.roomBrightness = std::numeric_limits<float>::quiet_NaN();
    m_room.Update(0.016f);
    EXPECT_FLOAT_EQ(m_room.GetBrightness(), 0.6f);

    // Back to automatic with a project open: the dim starts over.
    m_session.state.useAutoBrightness = true;
    m_session.projectOpen = true;
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetBrightnessState(), RoomManager::k_dimming);
}

TEST_F(RoomTest, SeatsUseTheTenChairTableOnly) {
    m_room.SetTableSeating(RoomManager::k_conferenceTable);
    m_room.SetChairCount(8);
    m_room.Update(0.016f);
    for (int seat = 0; seat < 10; ++seat) ExpectNear(GetSeatPosition(seat, m_room), glm::vec3(0.0f), "8 chairs");

    // Ten chairs counted but not laid out yet: no seat is read past the transforms.
    m_room.SetChairCount(10);
    EXPECT_EQ(m_room.GetChairTransforms().size(), 8u);
    ExpectNear(GetSeatPosition(3, m_room), glm::vec3(0.0f), "before the layout");

    m_room.Update(0.016f);
    // Seat 0 takes chair 2 (side A, x = 0), seat 1 chair 8 (side B, x = 1); other seats
    // fall back to chair 2.
    ExpectNear(GetSeatPosition(0, m_room), {0.0f, -1.0f, 1.1f}, "seat 0");
    ExpectNear(GetSeatPosition(1, m_room), {1.0f, 1.0f, 1.1f}, "seat 1");
    ExpectNear(GetSeatPosition(7, m_room), {-2.0f, -1.0f, 1.1f}, "seat 7");
    ExpectNear(GetSeatPosition(42, m_room), {0.0f, -1.0f, 1.1f}, "seat 42");
    ExpectNear(GetSeatPosition(-1, m_room), {0.0f, -1.0f, 1.1f}, "seat -1");

    // The local user (slot 0) takes no seat: slot 2 sits at seat 1.
    glm::mat4 pose(1.0f);
    pose[3] = glm::vec4(0.1f, 0.2f, 0.3f, 1.0f);
    glm::mat4 seated = pose;
    GetSeatTransform(seated, 2, 0, &m_room);
    ExpectNear(Position(seated), {1.0f, 1.0f, 1.1f}, "slot 2 seated");
    glm::mat4 tool = pose;
    GetSeatTransformForTool(tool, 2, 0, &m_room);
    // The tool keeps its own offset, turned with the seat.
    const glm::vec3 offset = Position(tool) - glm::vec3(1.0f, 1.0f, 1.1f);
    EXPECT_NEAR(glm::length(offset), glm::length(glm::vec3(0.1f, 0.2f, 0.3f)), k_tolerance);
    ExpectNear(glm::vec3(seated[0]), glm::vec3(tool[0]), "same turn");

    // Without a room every seat is at the origin, never a NaN.
    glm::mat4 lone(1.0f);
    GetSeatTransform(lone, 1, 0, nullptr);
    EXPECT_FALSE(std::isnan(lone[0][0]));
    ExpectNear(Position(lone), glm::vec3(0.0f), "no room");
}

TEST_F(RoomTest, TextLinesAreAppendedAfterABreakAndHostTextIsNeverAFormat) {
    m_room.PushTextline("A");
    m_room.PushTextline("%s=%d", "B", 2);
    EXPECT_EQ(m_room.GetTextLog(), "\nA\nB=2");
    // Conversions in host text stay as they are written.
    m_room.PushTextlineVerbatim("100%s %n %x");
    EXPECT_EQ(m_room.GetTextLog(), "\nA\nB=2\n100%s %n %x");
    // A line is cut at 1,023 bytes either way.
    const std::string longLine(5000, 'x');
    m_room.PushTextlineVerbatim(longLine);
    m_room.PushTextline("%s", longLine.c_str());
    const std::string log = m_room.GetTextLog();
    EXPECT_EQ(log.size(), std::string("\nA\nB=2\n100%s %n %x").size() + 2 * (1 + 1023));
    // The update shows the lines of this frame only.
    m_room.Update(0.016f);
    EXPECT_TRUE(m_room.GetTextLog().empty());
}

TEST_F(RoomTest, ProgressIsReportedOnlyBelowOneAndOnlyWithTheHostCallback) {
    std::vector<float> host;
    std::vector<float> hud;
    RoomManager::Services services = m_session.Services();
    services.setProgress = [&](float p) { hud.push_back(p); };
    bool hudShown = false;
    services.showProgressBar = [&] { hudShown = true; };
    services.hideProgressBar = [&] { hudShown = false; };
    RoomManager room;
    room.SetServices(services);

    // No host callbacks: nothing happens.
    room.OpenProgressBar("Saving");
    room.UpdateProgressBar(0.5f);
    EXPECT_FALSE(room.HasProgressBar());
    EXPECT_TRUE(hud.empty());

    std::string title;
    room.SetProgressBarCallback([&](const std::string& t) { title = t; });
    room.SetUpdateProgressBarCallback([&](float p) { host.push_back(p); });
    room.SetCloseProgressBarCallback([&] { title = "closed"; });
    room.OpenProgressBar("Saving");
    EXPECT_EQ(title, "Saving");
    EXPECT_TRUE(room.HasProgressBar());
    EXPECT_TRUE(hudShown);
    for (float p : {0.25f, 1.0f, 1.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        room.UpdateProgressBar(p);
    ASSERT_EQ(host.size(), 1u);
    EXPECT_FLOAT_EQ(host[0], 25.0f);
    ASSERT_EQ(hud.size(), 1u);
    EXPECT_FLOAT_EQ(hud[0], 0.25f);
    room.CloseProgressBar();
    EXPECT_EQ(title, "closed");
    EXPECT_FALSE(room.HasProgressBar());
    EXPECT_FALSE(hudShown);
}

TEST_F(RoomTest, WithoutTheModelEveryCallIsHarmless) {
    EXPECT_EQ(m_room.GetNode(), nullptr);
    m_room.SetRoomVisibleState(false);
    m_room.KeepFloorAndTV(true);
    m_room.HideWindows(true);
    m_room.SetBrightness(0.5f);
    m_room.SetHighlightedChair(true, glm::mat4(1.0f));
    m_room.SetSelectedChairTransform(glm::mat4(2.0f));
    EXPECT_TRUE(m_room.IsChairSelected());
    m_room.SetDisplayState(0);
    m_room.DisplaySlideRaster();
    m_room.Update(0.016f);
    EXPECT_EQ(m_room.GetChair(), nullptr);
}

}  // namespace

// A project's transformation that keeps what the room hands it.
struct SeatedTransformation : FixedTransformation {
    SeatedTransformation() : FixedTransformation(aabbf(), glm::mat4(1.0f), 1.0f) {}
    void SetChairTransform(const glm::mat4& chair) override {
        this->chair = chair;
        ++chairCalls;
    }
    void SetOffset(const glm::vec3& value) override { offset = value; }
    void SetBaseTransform(const glm::mat4& value) override { base = value; }
    glm::vec3 GetOffset() const override { return offset; }
    glm::mat4 GetBaseTransform() const override { return base; }
    glm::mat4 chair{0.0f};
    int chairCalls = 0;
    glm::vec3 offset{0.5f, 0.0f, 0.25f};
    glm::mat4 base{1.0f};
};

TEST_F(RoomTest, AProjectIsSeatedInFrontOfTheSelectedChairOnly) {
    SeatedTransformation t;
    m_room.MoveTransformToFrontOfChair(t);
    EXPECT_EQ(t.chairCalls, 0) << "no chair selected";
    EXPECT_EQ(t.base, glm::mat4(1.0f));

    glm::mat4 chair(1.0f);
    chair[3] = glm::vec4(1.0f, 2.0f, 0.0f, 1.0f);
    m_room.SetSelectedChairTransform(chair);
    m_room.MoveTransformToFrontOfChair(t);
    EXPECT_EQ(t.chairCalls, 1);
    EXPECT_EQ(t.chair, chair);
    // Identity base: one unit along -x of the base's inverse, then a quarter turn about z.
    ExpectNear(t.offset, glm::vec3(-0.5f, 0.0f, 0.25f), "offset");
    ExpectNear(XAxis(t.base), glm::vec3(0.0f, 1.0f, 0.0f), "turned x axis");

    // A second seating steps along the turned frame: the inverse's first row is now (0, 1, 0).
    m_room.MoveTransformToFrontOfChair(t);
    ExpectNear(t.offset, glm::vec3(-0.5f, -1.0f, 0.25f), "second offset");
    ExpectNear(XAxis(t.base), glm::vec3(-1.0f, 0.0f, 0.0f), "half turn");

    // A singular base gives no direction: the offset stays and nothing becomes NaN.
    t.base = glm::mat4(0.0f);
    const glm::vec3 before = t.offset;
    m_room.MoveTransformToFrontOfChair(t);
    ExpectNear(t.offset, before, "offset kept");
}

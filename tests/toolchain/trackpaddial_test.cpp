// The touch-pad knob: detents with and without wrap, the sine kept inside asin's domain, a
// frame of no time adding no speed, inertia and its braking, and the channel switch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "toolchain/trackpaddial.h"

namespace {

constexpr float k_pi = 3.1415927f;

class Pad : public KZ::VR::IHandController {
public:
    Pad() : IHandController("pad", 1) { m_axes.push_back(glm::vec2(0.0f)); }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int axis) override {
        ++pulses;
        lastStrength = strength;
        lastAxis = axis;
    }
    void Put(float angle, float radius = 0.9f) { m_axes.front() = radius * glm::vec2(std::cos(angle), std::sin(angle)); }
    int pulses = 0;
    float lastStrength = 0.0f;
    int lastAxis = -1;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// A touched one-channel dial with `steps` detents whose finger rests at angle 0.
TrackpadDial1 Touched(int steps, bool wrap) {
    TrackpadDial1 dial;
    dial.steps[0] = steps;
    dial.wrap = wrap;
    dial.touched = true;
    dial.lastDirection = glm::vec2(1.0f, 0.0f);
    return dial;
}

// Turns the finger from the last angle by `turn` radians in `frames` equal moves.
void Turn(TrackpadDial1& dial, Pad& pad, const KZ::VR::IControllerPtr& controller, float& angle, float turn,
          int frames, float dt = 0.01f) {
    for (int i = 0; i < frames; ++i) {
        angle += turn / float(frames);
        pad.Put(angle);
        TrackpadDial1::Update(dial, controller, dt);
    }
}

TEST(TrackpadDialTest, DetentsWrapOrStopAtTheEnds) {
    const float stepAngle = 2.0f * k_pi / 25.0f;
    struct Case {
        bool wrap;
        float turn;  // in detents, counter-clockwise positive
        int expectStep;
    } cases[] = {
        {true, 24.5f, 24},   // the last detent of a turn
        {true, 25.5f, 0},    // on past 24 comes 0
        {true, -0.5f, 24},   // backwards from 0 wraps to 24
        {false, 40.0f, 24},  // without wrap the knob stops at N - 1
        {false, -3.0f, 0},   // and at 0
    };
    for (const Case& c : cases) {
        auto pad = std::make_shared<Pad>();
        TrackpadDial1 dial = Touched(25, c.wrap);
        float angle = 0.0f;
        // Small moves: asin only answers within a quarter turn per update.
        Turn(dial, *pad, pad, angle, c.turn * stepAngle, int(std::fabs(c.turn) * 4.0f) + 1);
        EXPECT_EQ(dial.step[0], c.expectStep) << "wrap " << c.wrap << " turn " << c.turn;
        EXPECT_GE(dial.value[0], 0.0f);
        EXPECT_LT(dial.value[0], 2.0f * k_pi);
    }
}

// A knob pushed very far (a long spin, or a value from elsewhere) still lands on one of its
// detents, within one turn: the wrap keeps the exact remainder, and a value whose count of
// detents is no number rests at the start.
TEST(TrackpadDialTest, FarTurnedValuesWrapOntoADetent) {
    struct Case {
        float value;
        int expectStep;
    } cases[] = {
        {1e30f, -1}, {-1e30f, -1}, {2.5e27f, -1}, {-3.0e9f, -1},
        {3e38f, 0}, {-3e38f, 0},  // finite radians, but past any number of detents: back to the start
        {2.0f * k_pi * 1000.0f + 0.3f * 2.0f * k_pi / 25.0f, 0},  // a thousand turns and a bit
    };
    for (const Case& c : cases) {
        TrackpadDial1 dial;
        dial.steps[0] = 25;
        dial.wrap = true;
        dial.value[0] = c.value;
        auto pad = std::make_shared<Pad>();
        TrackpadDial1::Update(dial, pad, 0.0f);
        EXPECT_GE(dial.step[0], 0) << c.value;
        EXPECT_LT(dial.step[0], 25) << c.value;
        EXPECT_GE(dial.value[0], 0.0f) << c.value;
        EXPECT_LT(dial.value[0], 2.0f * k_pi) << c.value;
        if (c.expectStep >= 0) {
            EXPECT_EQ(dial.step[0], c.expectStep) << c.value;
        }
    }
}

TEST(TrackpadDialTest, AJumpOfSeveralDetentsChangesTheStepOnceWithOneClick) {
    auto pad = std::make_shared<Pad>();
    TrackpadDial1 dial = Touched(25, true);
    int calls = 0;
    dial.listener = [&calls] { ++calls; };
    float angle = 0.0f;
    Turn(dial, *pad, pad, angle, 3.5f * 2.0f * k_pi / 25.0f, 1);
    EXPECT_EQ(dial.step[0], 3);
    EXPECT_EQ(pad->pulses, 1);
    EXPECT_FLOAT_EQ(pad->lastStrength, 0.5f);
    EXPECT_EQ(pad->lastAxis, 0);
    EXPECT_EQ(calls, 1);
}

TEST(TrackpadDialTest, TheSineStaysWithinAsinsDomainAndNoTimeAddsNoSpeed) {
    auto pad = std::make_shared<Pad>();
    // A last direction longer than one (the owner keeps short ones unnormalised) puts the
    // sine at 2; the turn is then the quarter turn asin allows, never a non-number.
    TrackpadDial1 dial = Touched(25, true);
    dial.lastDirection = glm::vec2(2.0f, 0.0f);
    pad->Put(k_pi / 2.0f);
    TrackpadDial1::Update(dial, pad, 0.01f);
    EXPECT_FLOAT_EQ(dial.delta, k_pi / 2.0f);
    EXPECT_TRUE(std::isfinite(dial.value[0]));

    // Two events in one frame: a turn with dt = 0 keeps the speed it had.
    dial.speed[0] = 1.5f;
    pad->Put(k_pi / 2.0f + 0.2f);
    TrackpadDial1::Update(dial, pad, 0.0f);
    EXPECT_TRUE(dial.turned);
    EXPECT_FLOAT_EQ(dial.speed[0], 1.5f);
    EXPECT_TRUE(std::isfinite(dial.value[0]));
}

TEST(TrackpadDialTest, FingerNearTheCentreBrakesButNeverTurns) {
    auto pad = std::make_shared<Pad>();
    struct Case {
        float radius;
        float expectSpeed;
    } cases[] = {{0.2f, 0.9f}, {0.3f, 0.9f}, {0.005f, 1.0f}};
    for (const Case& c : cases) {
        TrackpadDial1 dial = Touched(25, true);
        dial.speed[0] = 1.0f;
        pad->Put(1.0f, c.radius);
        TrackpadDial1::Update(dial, pad, 0.01f);
        EXPECT_FALSE(dial.turned) << c.radius;
        EXPECT_FLOAT_EQ(dial.delta, 0.0f);
        EXPECT_FLOAT_EQ(dial.speed[0], c.expectSpeed) << c.radius;
    }
}

TEST(TrackpadDialTest, InertiaKeepsTurningAfterTheFingerLeaves) {
    for (bool inertia : {true, false}) {
        auto pad = std::make_shared<Pad>();
        TrackpadDial1 dial = Touched(25, true);
        dial.inertia[0] = inertia;
        float angle = 0.0f;
        Turn(dial, *pad, pad, angle, 0.5f, 10);  // 0.05 rad per 10 ms: 5 rad/s
        const int stepAtRelease = dial.step[0];
        EXPECT_GT(dial.speed[0], 1.0f);
        dial.touched = false;
        for (int i = 0; i < 50; ++i) TrackpadDial1::Update(dial, pad, 0.01f);
        if (inertia)
            EXPECT_GT(dial.step[0], stepAtRelease + 2);
        else
            EXPECT_EQ(dial.step[0], stepAtRelease);
    }
}

TEST(TrackpadDialTest, WithoutAControllerValuesMoveButNoStepIsTaken) {
    TrackpadDial1 dial;
    dial.steps[0] = 25;
    dial.wrap = true;
    dial.inertia[0] = true;
    dial.speed[0] = 10.0f;
    for (int i = 0; i < 10; ++i) TrackpadDial1::Update(dial, nullptr, 0.01f);
    EXPECT_GT(dial.value[0], 0.5f);
    EXPECT_EQ(dial.step[0], 0);
}

TEST(TrackpadDialTest, TheSelectedChannelTakesOverWhenTheFlipPassesHalfway) {
    TrackpadDial2 dial;
    dial.steps = {25, 10};
    dial.selectedChannel = 1;
    for (int i = 1; i <= 16; ++i) {
        TrackpadDial2::Update(dial, nullptr, 0.01f);
        EXPECT_EQ(dial.activeChannel, i < 16 ? 0 : 1) << "update " << i;
    }
    // Back to channel 0 after the flip returns through the half-way point; an odd negative
    // channel counts as even, and a channel the dial does not have is never made active.
    dial.selectedChannel = -1;
    for (int i = 0; i < 40; ++i) TrackpadDial2::Update(dial, nullptr, 0.01f);
    EXPECT_FLOAT_EQ(dial.flipAngle, 0.0f);
    EXPECT_EQ(dial.activeChannel, 1);
    dial.selectedChannel = 3;
    for (int i = 0; i < 40; ++i) TrackpadDial2::Update(dial, nullptr, 0.01f);
    EXPECT_EQ(dial.activeChannel, 1);
}

TEST(TrackpadDialTest, AReleasedKnobSettlesTowardsTheMiddleOfItsDetent) {
    TrackpadDial1 dial;
    dial.steps[0] = 4;  // a quarter turn per detent
    const float a = 2.0f * k_pi / 4.0f;
    dial.value[0] = 0.1f * a;
    for (int i = 0; i < 400; ++i) TrackpadDial1::Update(dial, nullptr, 0.001f);
    const float frac = dial.value[0] / a;
    EXPECT_NEAR(frac, 0.5f, 0.02f);
}

}  // namespace

// Controller scripts: what each kind of line becomes, and the first bad line with its number,
// the steps before it kept; the replay puts poses and buttons into the scripted runtime.
#include <gtest/gtest.h>

#include <string>

#include "platform/controllerscript.h"
#include "platform/openvrscripted.h"

namespace {

using OpenVR::ControllerStep;

TEST(ControllerScript, LinesBecomeSteps) {
    // Nine lines give six steps, as the comment, the empty line and the line of mere white space
    // give none. Two steps may share a time, and a time may be written with an exponent.
    const OpenVR::ControllerScript script = OpenVR::ParseControllerScript(
        "# comment only\n"
        "0 head 0 1.6 0\n"
        "\n"
        " \v\f\t\r\n"
        "0.5 right pose 1 2 3 0 0 -2   # trailing comment\r\n"
        "0.5 left press grip\n"
        "1e0 left release menu\n"
        "2 right press trigger\n"
        "2 left release pad\n");
    EXPECT_EQ(script.badLine, 0) << script.reason;
    ASSERT_EQ(script.steps.size(), 6u);
    EXPECT_EQ(script.steps[0].kind, ControllerStep::Head);
    EXPECT_EQ(script.steps[1].kind, ControllerStep::Pose);
    EXPECT_EQ(script.steps[1].line, 5);
    // Hand 0 is the right and hand 1 the left.
    EXPECT_EQ(script.steps[1].hand, 0);
    EXPECT_FLOAT_EQ(script.steps[1].position[2], 3.0f);
    // The direction is stored as written, with its length of 2, and not normalised by the parser.
    EXPECT_FLOAT_EQ(script.steps[1].direction[2], -2.0f);
    EXPECT_EQ(script.steps[2].hand, 1);
    EXPECT_EQ(script.steps[2].button, OpenVR::ButtonGrip);
    EXPECT_EQ(script.steps[3].kind, ControllerStep::Release);
    EXPECT_EQ(script.steps[3].button, OpenVR::ButtonApplicationMenu);
    // The trigger is axis button 1 and the pad axis button 0.
    EXPECT_EQ(script.steps[4].button, OpenVR::ButtonAxis1);
    EXPECT_EQ(script.steps[5].button, OpenVR::ButtonAxis0) << "the touch pad";
}

TEST(ControllerScript, TheFirstBadLineStopsWithItsNumber) {
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each reason is a fragment of the expected message. For 1e-7 on all three axes the length is
    // sqrt(3) x 1e-7 = 1.73205e-07, below the 1e-06 limit, so a direction may be refused without
    // being exactly zero.
    const Case cases[] = {
        {"x right press trigger", "is no time"},
        {"-1 right press trigger", "is no time"},
        {"nan right press trigger", "is no time"},
        {"1e9 right press trigger", "is no time"},
        {"0.5 right press trigger", "the time goes back"},
        {"2", "a time without a step"},
        {"2 middle press trigger", "neither head, menu, right nor left"},
        {"2 menu", "menu takes one ACTION"},
        {"2 menu vr_tutorial now", "menu takes one ACTION"},
        {"2 right wave", "none of pose, press, release, touch, untouch or axis"},
        {"2 right touch thumb", "takes trigger, grip, menu or pad"},
        {"2 right aim", "aim takes one control name"},
        {"2 right aim tool:CountingTool now", "aim takes one control name"},
        {"2 right axis 0.5", "axis takes X Y"},
        {"2 right axis 0.5 1.5", "axis takes X Y"},
        {"2 right axis nan 0", "axis takes X Y"},
        {"2 right press thumb", "takes trigger, grip, menu or pad"},
        {"2 right press trigger now", "takes trigger, grip, menu or pad"},
        {"2 right pose 0 0 0 0 0", "pose takes X Y Z DX DY DZ"},
        {"2 right pose 0 0 0 0 0 0", "points nowhere (its direction has length 0, less than 1e-06)"},
        {"2 right pose 0 0 0 1e-7 1e-7 1e-7", "points nowhere (its direction has length 1.73205e-07,"},
        {"2 right pose 0 0 1e4 0 0 -1", "within +-1000"},
        {"2 right pose 0 0 inf 0 0 -1", "within +-1000"},
        {"2 head 0 1", "head takes X Y Z"},
        {"2 head 0 1 0 1 0", "head takes X Y Z"},
        {"2 head 0 1 0 0 0 0", "looks nowhere (its direction has length 0,"},
        {"2 head 0 1 0 0 -5e-7 0", "looks nowhere (its direction has length 5e-07,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "0 head 0 1.6 0\n1 right press trigger\n" + std::string(c.line) + "\n3 right release trigger\n";
        const OpenVR::ControllerScript script = OpenVR::ParseControllerScript(text);
        EXPECT_EQ(script.badLine, 3);
        EXPECT_NE(script.reason.find(c.reason), std::string::npos) << script.reason;
        EXPECT_EQ(script.steps.size(), 2u) << "the steps before it stay";
    }
    // A line of spaces would normally be skipped, so this one can only be refused for its length.
    const OpenVR::ControllerScript longLine = OpenVR::ParseControllerScript("0 head 0 1 0\n" + std::string(2000, ' ') + "\n");
    EXPECT_EQ(longLine.badLine, 2);
}

TEST(ControllerScript, ReplayMovesTheDevicesAndStopsAtTheBadLine) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::ControllerScriptPlayer player(
        runtime, OpenVR::ParseControllerScript("0 right pose 1 2 3 1 0 0\n0 head 0 1.5 0 1 0 0\n0.5 right press trigger\n"
                                               "0.6 head 0 1.6 0\n1 left press grip\n1.5 bad\n"));
    player.Begin();
    // Both steps at time 0 are due in this single call.
    EXPECT_TRUE(player.Advance(0.0));
    // A reference into the runtime, not a copy, so later steps show through it. The same goes for
    // the head below.
    const OpenVR::Matrix34& pose = runtime.m_devices[OpenVR::ControllerScriptPlayer::k_rightHand].pose;
    // Column 3 holds the position, with x, y and z in rows 0, 1 and 2.
    EXPECT_FLOAT_EQ(pose.m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(pose.m[2][3], 3.0f);
    // Pointing along +X: the device's -Z axis (column 2 negated) is +X.
    EXPECT_NEAR(-pose.m[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(pose.m[1][1], 1.0f, 1e-6f) << "up stays up";
    // The head looks along +X as asked; without a direction it looks along -Z again.
    const OpenVR::Matrix34& head = runtime.m_devices[OpenVR::ControllerScriptPlayer::k_head].pose;
    EXPECT_FLOAT_EQ(head.m[1][3], 1.5f);
    EXPECT_NEAR(-head.m[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(head.m[1][1], 1.0f, 1e-6f);
    EXPECT_TRUE(player.Advance(0.6));
    EXPECT_NE(runtime.m_devices[OpenVR::ControllerScriptPlayer::k_rightHand].state.pressed & OpenVR::ButtonMask(OpenVR::ButtonAxis1), 0u);
    // The head step at 0.6 gives no direction, so the turn towards +X from the earlier step must
    // be gone and the rotation back to identity.
    EXPECT_NEAR(head.m[2][2], 1.0f, 1e-6f);
    EXPECT_NEAR(head.m[0][0], 1.0f, 1e-6f);
    // This call still plays the press at time 1 and only then meets the bad line.
    EXPECT_FALSE(player.Advance(5.0)) << "the bad line ends the replay";
    EXPECT_TRUE(player.IsStopped());
    // Two steps at 0, those at 0.5 and 0.6, and the press at 1.
    EXPECT_EQ(player.GetStepsPlayed(), 5u);
    EXPECT_NE(runtime.m_devices[OpenVR::ControllerScriptPlayer::k_leftHand].state.pressed & OpenVR::ButtonMask(OpenVR::ButtonGrip), 0u);
}

// A touch-pad swipe: touched, slid and let go, as the swipe gestures read it.
TEST(ControllerScript, TouchesAndThePadAxisReachTheRuntime) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::ControllerScriptPlayer player(
        runtime, OpenVR::ParseControllerScript(
                     "0 right touch pad\n0 right axis -0.25 0\n0.1 right axis 0.25 -1\n0.2 right untouch pad\n"));
    player.Begin();
    const auto& device = runtime.m_devices[OpenVR::ControllerScriptPlayer::k_rightHand];
    // Plays the touch and the first axis step together, as both are at time 0.
    player.Advance(0.0);
    EXPECT_NE(device.state.touched & OpenVR::ButtonMask(OpenVR::ButtonAxis0), 0u);
    EXPECT_FLOAT_EQ(device.state.axes[0].x, -0.25f);
    player.Advance(0.1);
    EXPECT_FLOAT_EQ(device.state.axes[0].x, 0.25f);
    EXPECT_FLOAT_EQ(device.state.axes[0].y, -1.0f);
    player.Advance(0.2);
    EXPECT_EQ(device.state.touched & OpenVR::ButtonMask(OpenVR::ButtonAxis0), 0u);
}

// An aim step asks the player's resolver where the hand must be and point when it is
// replayed; a control it cannot find stops the replay there, naming the line.
TEST(ControllerScript, AimStepsPointTheHandWhereTheResolverSays) {
    OpenVR::ScriptedRuntime runtime;
    OpenVR::ControllerScriptPlayer player(
        runtime, OpenVR::ParseControllerScript("0.1 left aim tool:CountingTool\n0.2 left press trigger\n"
                                               "0.3 right aim Nowhere\n0.4 right press trigger\n"));
    std::vector<std::string> asked;
    // The resolver works on the caller's arrays: they arrive holding the hand's place, and
    // whatever it leaves unwritten stays as it was.
    player.SetAimResolver([&asked](bool rightHand, const std::string& control, float position[3], float direction[3],
                                   std::string& why) {
        // Recorded before the name is checked, so the refused control appears in the list too.
        asked.push_back((rightHand ? "right " : "left ") + control);
        if (control != "tool:CountingTool") {
            // This text ends up after the colon in the message that the player prints to stderr.
            why = "no menu shown holds a control of that name";
            return false;
        }
        // Only x is written; the check on the height further down depends on y being left alone.
        position[0] = 0.5f;  // onto the band's axis
        direction[0] = 0.0f;
        direction[1] = -1.0f;
        direction[2] = 0.0f;
        return true;
    });
    player.Begin();
    EXPECT_TRUE(player.Advance(0.0));
    EXPECT_TRUE(asked.empty()) << "asked when replayed, not when read";
    EXPECT_TRUE(player.Advance(0.25));
    const OpenVR::Matrix34& left = runtime.m_devices[OpenVR::ControllerScriptPlayer::k_leftHand].pose;
    EXPECT_FLOAT_EQ(left.m[0][3], 0.5f) << "moved where the resolver said";
    // No script line places this hand, so 1.2 is the height it had before the aim step.
    EXPECT_FLOAT_EQ(left.m[1][3], 1.2f) << "the rest of the place kept";
    // The pointing axis is column 2 negated, and row 1 is its y part: -1 is straight down.
    EXPECT_NEAR(-left.m[1][2], -1.0f, 1e-6f) << "pointing down";
    // Capturing has to start before the call that stops, because the message is printed during it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(player.Advance(1.0));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Controller script line 3: cannot aim at \"Nowhere\": no menu shown holds a control of that name"),
              std::string::npos)
        << said;
    // The left aim and the press; the aim that failed is not counted.
    EXPECT_EQ(player.GetStepsPlayed(), 2u);
    // The right press was due at 0.4, well before the time reached here, so only the stop can have
    // held it back.
    EXPECT_EQ(runtime.m_devices[OpenVR::ControllerScriptPlayer::k_rightHand].state.pressed, 0u)
        << "the steps after it are not replayed";
    EXPECT_EQ(asked, (std::vector<std::string>{"left tool:CountingTool", "right Nowhere"})) << "each with its hand";
}

TEST(ControllerScript, MenuActionsWaitForTheCaller) {
    OpenVR::ScriptedRuntime runtime;
    // Two actions share a time, to show that neither replaces the other, and the third lies beyond
    // the 0.2 that the test advances to.
    OpenVR::ControllerScriptPlayer player(runtime, OpenVR::ParseControllerScript("0.1 menu vr_tutorial\n0.1 menu vr_vive\n0.5 menu x\n"));
    player.Begin();
    player.Advance(0.0);
    EXPECT_TRUE(player.TakeMenuActions().empty());
    player.Advance(0.2);
    // The player only collects menu actions, in script order; carrying them out is up to whoever
    // takes them.
    EXPECT_EQ(player.TakeMenuActions(), (std::vector<std::string>{"vr_tutorial", "vr_vive"}));
    // Taking the list also empties it, so an action cannot be run twice by a caller that asks
    // every frame.
    EXPECT_TRUE(player.TakeMenuActions().empty()) << "taken once";
}

}  // namespace

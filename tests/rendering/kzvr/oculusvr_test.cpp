// The Oculus back end replaying scripted sessions of our Oculus runtime: the controller set,
// button changes frame to frame, haptics and submission pacing against the runtime's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "configsettings/configmanager.h"
#include "rendering/kzvr/kzvrstart.h"
#include "rendering/kzvr/nullvr.h"
#include "rendering/kzvr/oculusvr/oculuscontroller.h"
#include "rendering/kzvr/oculusvr/oculusvr.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "platform/openvrlayer.h"
#include "platform/ovrscripted.h"
#include "support/testsupport.h"
#include "vrtestsupport.h"

// Inside Ovr, not with a using-directive: that would reach the files compiled after this one in
// the same unit.
namespace Ovr {
namespace {
using Calls = std::vector<std::string>;

// Runs the Oculus back end against a scripted runtime whose hands, buttons and clock the tests set
// directly. SetUp installs that runtime before Init can ask for one, and TearDown puts the
// previous one back. A test changes the runtime's fields, calls Frame, and compares the lines the
// listener recorded or the calls the runtime counted. The last test leaves the fixture aside and
// follows the fallback to the desktop back end.
class OculusSession : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
        m_previous = SetRuntime(&m_runtime);
    }
    void TearDown() override { SetRuntime(m_previous); }

    // Updates before polling, so what a script has just changed reaches the listener in the same
    // call. Take empties the listener, which keeps the events of one frame out of the next result.
    Calls Frame(float dt = 1.0f / 90.0f) {
        m_vr.Update(dt);
        m_vr.PollEvents(m_listener);
        return m_listener.Take();
    }

    // Declared before the back end and therefore destroyed after it: the object the back end was
    // started on outlives it.
    ScriptedRuntime m_runtime;
    Runtime* m_previous = nullptr;
    KZ::VR::OculusVR m_vr;
    VRTest::RecordingListener m_listener;
};

// The steps build on each other: a button stays down and a hand stays tracked until a later step
// changes it. Moving or removing a step changes what the following ones must expect.
TEST_F(OculusSession, ReplayedSessionReachesTheListenerAsExpected) {
    QvTest::LogRecorder log;
    ASSERT_TRUE(m_vr.Init(0, 0));
    ASSERT_TRUE(m_vr.IsReady());
    EXPECT_TRUE(log.Contains("VR Product name: Scripted Rift"));
    EXPECT_TRUE(log.Contains("VR Manufacturer: Scripted"));
    using Script = std::function<void(ScriptedRuntime&)>;
    // References into the runtime, not copies: the scripts capture them, and assigning a whole
    // InputState through them resets the hand's input in place.
    InputState& left = m_runtime.m_input[0];
    InputState& right = m_runtime.m_input[1];
    struct Step {
        const char* what;
        Script script;
        // The complete output of the frame, in order. An empty list demands silence, so an extra
        // event fails the step as well.
        Calls expected;
    };
    const Step steps[] = {
        {"nothing tracked", [](ScriptedRuntime&) {}, {}},
        {"the right hand appears", [](ScriptedRuntime& r) { r.SetHandTracked(1, true); },
         {"Changed([right_controller] - right_controller)"}},
        {"then the left", [](ScriptedRuntime& r) { r.SetHandTracked(0, true); },
         {"Changed([right_controller left_controller] left_controller right_controller)"}},
        {"A touched and pressed in one frame: a press only",
         [&](ScriptedRuntime&) {
             // Index 2 gets no Touch here and no Untouch in the release step below, unlike indices
             // 0, 3 and 4.
             right.buttons |= ButtonA;
             right.touches |= ButtonA;
         },
         {"Press(right_controller left_controller 2)"}},
        {"trigger touched and pulled past 0.1",
         [&](ScriptedRuntime&) {
             // Touch and press have separate sources: the touch bit, and the analog value compared
             // with 0.1. The next step can therefore end the press at 0.05 while the touch goes
             // on.
             right.touches |= TouchRIndexTrigger;
             right.indexTrigger[1] = 0.5f;
         },
         {"Touch(right_controller left_controller 4)", "Press(right_controller left_controller 4)"}},
        {"trigger eased to 0.05: unpressed, still touched",
         [&](ScriptedRuntime&) { right.indexTrigger[1] = 0.05f; },
         {"Unpress(right_controller left_controller 4)"}},
        {"left Y and stick touched and pressed",
         [&](ScriptedRuntime&) {
             left.buttons |= ButtonY | ButtonLThumb;
             left.touches |= ButtonY | ButtonLThumb;
         },
         {"Touch(left_controller right_controller 0)", "Press(left_controller right_controller 0)",
          "Touch(left_controller right_controller 3)", "Press(left_controller right_controller 3)"}},
        {"the right hand's bits do not reach the left hand",
         [&](ScriptedRuntime&) { left.buttons |= ButtonA | ButtonB; }, {}},
        {"everything released",
         [&](ScriptedRuntime&) {
             // This also clears the A and B bits the previous step put into the left state. The
             // trigger at index 4 was already unpressed at 0.05, so its Untouch is all that is
             // left to report. The left hand's events come first, although the right controller is
             // first in the device list.
             left = InputState{};
             right = InputState{};
         },
         {"Untouch(left_controller right_controller 0)", "Unpress(left_controller right_controller 0)",
          "Untouch(left_controller right_controller 3)", "Unpress(left_controller right_controller 3)",
          "Unpress(right_controller left_controller 2)", "Untouch(right_controller left_controller 4)"}},
        {"right tracking lost", [](ScriptedRuntime& r) { r.SetHandTracked(1, false); },
         {"Changed([left_controller] left_controller -)"}},
        {"no events of the lost hand", [&](ScriptedRuntime&) { right.buttons |= ButtonB; }, {}},
        {"right tracked again: a new controller",
         [&](ScriptedRuntime& r) {
             // ButtonB is still set from the step before. Without this reset the next step would
             // change nothing and its press could not be told from a held button.
             right = InputState{};
             r.SetHandTracked(1, true);
         },
         {"Changed([left_controller right_controller] left_controller right_controller)"}},
        {"its press", [&](ScriptedRuntime&) { right.buttons |= ButtonB; },
         {"Press(right_controller left_controller 0)"}},
    };
    // Keeps the first right controller alive to the end, so the new one cannot be given its
    // address and the final comparison means something.
    KZ::VR::IControllerPtr firstRight;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.script(m_runtime);
        EXPECT_EQ(Frame(), step.expected);
        // The first frame has no right hand; the pointer is taken in the second step and then
        // kept.
        if (!firstRight) firstRight = m_vr.GetRightHand();
    }
    EXPECT_NE(m_vr.GetRightHand(), firstRight);
}

TEST_F(OculusSession, AxesAndPosesOfEachHand) {
    ASSERT_TRUE(m_vr.Init(0, 0));
    m_runtime.SetHandTracked(0, true);
    m_runtime.SetHandTracked(1, true);
    m_runtime.SetHandPosition(1, 0.1f, 1.5f, -0.3f);
    // Slot 1 of these arrays belongs to the right hand, as in the scripts above.
    m_runtime.m_input[1].thumbstick[1] = Vector2f{0.25f, -0.5f};
    m_runtime.m_input[1].indexTrigger[1] = 0.75f;
    m_runtime.m_input[1].handTrigger[1] = 0.5f;
    m_runtime.m_tracking.headPose.position = Vector3f{0.0f, 1.7f, 0.0f};
    Frame();
    auto* right = dynamic_cast<KZ::VR::OculusController*>(m_vr.GetRightHand().get());
    ASSERT_NE(right, nullptr);
    // Tracking (0.1, 1.5, -0.3) becomes (0.1, 0.3, 1.5): the height moves to z, and z moves to y
    // with its sign turned.
    EXPECT_EQ(right->GetPosition(), glm::vec3(0.1f, 0.3f, 1.5f));
    // The triggers are one-dimensional and fill x, with y left at 0.
    EXPECT_EQ(right->GetAxes(), (std::list<glm::vec2>{{0.25f, -0.5f}, {0.75f, 0.0f}, {0.5f, 0.0f}}));
    // The last entry is the trigger at index 4: 0.75 is past the 0.1 threshold and shows as 2.
    EXPECT_EQ(right->GetButtonStates(), (std::list<int>{0, 0, 0, 0, 2}));
    // The head sits between the eyes, each 32 mm to its side.
    const glm::vec3 head = m_vr.GetHeadPosition();
    EXPECT_NEAR(head.x, 0.0f, 1e-6);
    EXPECT_NEAR(head.z, 1.7f, 1e-6);
    EXPECT_EQ(m_vr.GetTrackingSpace(), KZ::VR::TrackingSeated);
    EXPECT_EQ(m_vr.GetHeadsetKind(), KZ::VR::HeadsetOculus);
    EXPECT_TRUE(m_vr.IsHeadsetWorn());
    // Asked for directly at the next call, with no frame in between.
    m_runtime.m_mounted = false;
    EXPECT_FALSE(m_vr.IsHeadsetWorn());
}

TEST_F(OculusSession, HapticsVibrateWhileAxisZeroHasTime) {
    ASSERT_TRUE(m_vr.Init(0, 0));
    m_runtime.SetHandTracked(1, true);
    Frame();
    auto* right = dynamic_cast<KZ::VR::OculusController*>(m_vr.GetRightHand().get());
    ASSERT_NE(right, nullptr);
    right->TriggerHapticPulse(20.0f, 0);
    EXPECT_EQ(right->GetHapticTimeLeft(0), 20000);
    // Drops what the frame above may already have sent, so the list starts with the pulse.
    m_runtime.m_vibrations.clear();
    for (int frame = 0; frame < 5; ++frame) Frame(0.05f);  // 5000 microseconds per frame
    std::vector<float> amplitudes;
    for (const auto& v : m_runtime.m_vibrations) {
        EXPECT_EQ(v.type, ControllerRTouch);
        EXPECT_EQ(v.frequency, 0.0f);
        amplitudes.push_back(v.amplitude);
    }
    // The 20000 stored lasts for four frames of 5000. The fifth finds nothing left and sends
    // amplitude 0, which ends the vibration.
    EXPECT_EQ(amplitudes, (std::vector<float>{255.0f, 255.0f, 255.0f, 255.0f, 0.0f}));

    // Other axes store their time but never vibrate; axes outside 0-4 are refused.
    QvTest::LogRecorder log;
    right->TriggerHapticPulse(20.0f, 3);
    right->TriggerHapticPulse(20.0f, 7);
    right->TriggerHapticPulse(20.0f, -2);
    EXPECT_TRUE(log.Contains("Haptic pulse on axis 7 refused"));
    m_runtime.m_vibrations.clear();
    Frame(0.05f);
    // With no time on axis 0 the frame still sends its one vibration call, at amplitude 0.
    ASSERT_EQ(m_runtime.m_vibrations.size(), 1u);
    EXPECT_EQ(m_runtime.m_vibrations[0].amplitude, 0.0f);
    // The frame took nothing off axis 3: the countdown does not touch it.
    EXPECT_EQ(right->GetHapticTimeLeft(3), 20000);
}

TEST_F(OculusSession, SubmissionsArePacedToTheRefreshRate) {
    ASSERT_TRUE(m_vr.Init(0, 0));
    const KZ::ScreenBufferSizes noWindow;
    m_vr.EndFrame(noWindow);
    // The runtime clock moves as it is read, so the number of reads measures how long EndFrame
    // waited.
    const int readsFirst = m_runtime.m_clockReads;
    EXPECT_EQ(readsFirst, 1);  // nothing submitted before: no wait
    m_vr.EndFrame(noWindow);   // at once: waits one refresh interval on the runtime clock
    ASSERT_EQ(m_runtime.m_submitTimes.size(), 2u);
    const double interval = 1.0 / 90.0;
    EXPECT_GE(m_runtime.m_submitTimes[1] - m_runtime.m_submitTimes[0], interval);
    // The clock moves in steps of 1 ms and the wait can end up to a step late; the margin leaves
    // room for two.
    EXPECT_LT(m_runtime.m_submitTimes[1] - m_runtime.m_submitTimes[0], interval + 0.0021);
    // The interval is 11.11 ms. The twelfth read stands 12 ms after the first submission and is
    // the first one past it.
    EXPECT_EQ(m_runtime.m_clockReads - readsFirst, 12);  // 11 ms at 1 ms per read, and the first read
    // A frame that took longer than the interval does not wait.
    m_runtime.m_now += 0.5;
    // Half a second has passed since the last submission, so a single read is enough to see that
    // no wait is due.
    const int before = m_runtime.m_clockReads;
    m_vr.EndFrame(noWindow);
    EXPECT_EQ(m_runtime.m_clockReads - before, 1);
    // The layer carries the view scale and both eyes.
    EXPECT_EQ(m_runtime.m_lastViewScale.hmdSpaceToWorldScaleInMeters, 500.0f);
    EXPECT_EQ(m_runtime.m_lastLayer.header.flags, 3u);
    EXPECT_EQ(m_runtime.m_lastLayer.header.type, LayerEyeFovType);
}

TEST_F(OculusSession, AStuckRuntimeClockDoesNotHangTheFrame) {
    ASSERT_TRUE(m_vr.Init(0, 0));
    const KZ::ScreenBufferSizes noWindow;
    m_vr.EndFrame(noWindow);
    // From here on the runtime clock stands still, and a wait that trusted it alone would never
    // end.
    m_runtime.m_clockStep = 0.0;
    // Measured with the host's clock, because the scripted one no longer moves.
    const auto start = std::chrono::steady_clock::now();
    m_vr.EndFrame(noWindow);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 5.0);
    // Giving up the wait does not drop the frame: it is submitted as well.
    EXPECT_EQ(m_runtime.m_submits, 2);
}

TEST_F(OculusSession, NoRuntimeOrNoHeadset) {
    m_runtime.m_runtimePresent = false;
    EXPECT_FALSE(m_vr.Init(0, 0));
    // A start that fails still makes one shutdown call.
    EXPECT_EQ(m_runtime.m_shutdownCalls, 1);
    m_runtime.m_runtimePresent = true;
    m_runtime.m_headsetPresent = false;
    // A new back end, so nothing left from the first failed start can decide this one.
    KZ::VR::OculusVR second;
    EXPECT_FALSE(second.Init(0, 0));
    EXPECT_FALSE(second.IsReady());
    second.Update(0.1f);  // without a session nothing is asked
    second.EndFrame(KZ::ScreenBufferSizes{});
    EXPECT_EQ(m_runtime.m_submits, 0);
}

// No scripted runtime is installed here, so both Init calls fail. StartBackend then passes the
// given text to the callback once and returns a NullVR in place of the back end it was handed.
TEST(VRStart, HeadsetsThatCannotStartFallBackToTheDesktop) {
    // Nothing installed: the stand-in runtimes of this platform.
    std::vector<std::string> shown;
    const auto notify = [&](const std::string& text) { shown.push_back(text); };
    auto vive = KZ::VR::StartBackend(std::make_shared<KZ::VR::ViveVR>(), false, "No HMD detected", notify);
    auto oculus = KZ::VR::StartBackend(std::make_shared<KZ::VR::OculusVR>(), false, "No oculus detected", notify);
    EXPECT_EQ(shown, (std::vector<std::string>{"No HMD detected", "No oculus detected"}));
    for (const auto& backend : {vive, oculus}) {
        ASSERT_NE(dynamic_cast<KZ::VR::NullVR*>(backend.get()), nullptr);
        EXPECT_EQ(backend->GetViewCount(), 1);
        VRTest::RecordingListener listener;
        backend->PollEvents(listener);
        // The replacement announces its empty controller set like a NullVR after Init, so the
        // listener learns that there are no hands.
        EXPECT_EQ(listener.Take(), Calls{"Changed([] - -)"});
    }
}

}  // namespace
}  // namespace Ovr

// The OpenVR back end replaying scripted sessions of our OpenVR runtime: devices, hands,
// button events, role swaps, disconnects, debouncing and haptics.
#include <gtest/gtest.h>

#include <functional>

#include "configsettings/configmanager.h"
#include "rendering/kzvr/vivevr/vivecontroller.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "platform/openvrscripted.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "vrtestsupport.h"

// Inside OpenVR, not with a using-directive: that would reach the files compiled after this one in
// the same unit.
namespace OpenVR {
namespace {
using Calls = std::vector<std::string>;

// Runs the OpenVR back end against a scripted runtime in which devices connect, take hand roles
// and queue events. Most tests connect a headset and controllers, start the back end, and then
// alternate between a change in the runtime and a frame whose recorded calls they compare. Which
// button index an event carries depends on the make of the hardware, so the helper takes maker and
// model. SetUp has to install the runtime before Init, and TearDown puts the previous one back.
class ViveSession : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
        m_previous = SetRuntime(&m_runtime);
    }
    void TearDown() override { SetRuntime(m_previous); }

    // The headset and two controllers holding the hand roles, reported once settled.
    void StartWithTwoControllers(const std::string& maker = "HTC", const std::string& model = "Vive. Controller MV") {
        // The order of connection fixes the device indices the tests use later: 0 is the headset,
        // 1 is ctrlA and 2 is ctrlB.
        m_runtime.Connect(0, ClassHeadset, "hmd", "Vive", maker);
        m_runtime.Connect(1, ClassController, "ctrlA", model);
        m_runtime.Connect(2, ClassController, "ctrlB", model);
        m_runtime.Connect(3, ClassTrackingReference, "base");
        // Roles are given before Init, so the first frame already finds both hands.
        m_runtime.SetRole(RoleLeftHand, 1);
        m_runtime.SetRole(RoleRightHand, 2);
        // A fatal assertion leaves this helper alone, not the test that called it; the test goes
        // on and fails in its later checks.
        ASSERT_TRUE(m_vr.Init(0, 0));
        // The result is dropped on purpose: the announcements of the start would otherwise appear
        // in the test's first comparison.
        Frame();
    }

    // Also advances the release timer by dt. Tests that count time call Update and PollEvents
    // themselves.
    Calls Frame(float dt = 1.0f / 90.0f) {
        m_vr.Update(dt);
        m_vr.PollEvents(m_listener);
        return m_listener.Take();
    }

    ScriptedRuntime m_runtime;
    Runtime* m_previous = nullptr;
    KZ::VR::ViveVR m_vr;
    VRTest::RecordingListener m_listener;
};

// The steps share one session and depend on their order. The number at the end of a line is the
// engine's button index: 4 for the trigger, 3 for the pad, 2 for the grip, 0 for the menu button,
// and 5 for a button without a mapping.
TEST_F(ViveSession, ReplayedSessionReachesTheListenerAsExpected) {
    StartWithTwoControllers();
    // The same text as before the swap: a role change is announced, but ctrlA stays the left hand
    // and ctrlB the right.
    const std::string both = "Changed([hmd ctrlA ctrlB base] ctrlA ctrlB)";
    struct Step {
        const char* what;
        std::function<void(ScriptedRuntime&)> script;
        Calls expected;
    };
    const Step steps[] = {
        {"trigger press", [](ScriptedRuntime& r) { r.Press(1, ButtonAxis1); }, {"Press(ctrlA ctrlB 4)"}},
        {"pad touch on the right", [](ScriptedRuntime& r) { r.Touch(2, ButtonAxis0); }, {"Touch(ctrlB ctrlA 3)"}},
        {"menu press and release",
         [](ScriptedRuntime& r) {
             // Both events of one frame arrive in order. Comparing the button state from frame to
             // frame would miss the pair, as the button ends where it began.
             r.Press(2, ButtonApplicationMenu);
             r.Unpress(2, ButtonApplicationMenu);
         },
         {"Press(ctrlB ctrlA 0)", "Unpress(ctrlB ctrlA 0)"}},
        {"grip press and release on an HTC headset",
         [](ScriptedRuntime& r) {
             // With this headset maker a release right after the press gets through; the release
             // timer tested further down does not hold it back.
             r.Press(1, ButtonGrip);
             r.Unpress(1, ButtonGrip);
         },
         {"Press(ctrlA ctrlB 2)", "Unpress(ctrlA ctrlB 2)"}},
        {"unmapped button", [](ScriptedRuntime& r) { r.Press(1, ButtonA); }, {"Press(ctrlA ctrlB 5)"}},
        {"pad untouch", [](ScriptedRuntime& r) { r.Untouch(2, ButtonAxis0); }, {"Untouch(ctrlB ctrlA 3)"}},
        {"device updated", [](ScriptedRuntime& r) { r.QueueEvent(EventDeviceUpdated, 1); }, {}},
        {"roles swapped: the hands keep their controllers", [](ScriptedRuntime& r) { r.SwapRoles(); }, {both}},
        {"after the swap", [](ScriptedRuntime& r) { r.Press(1, ButtonAxis1); }, {"Press(ctrlA ctrlB 4)"}},
        {"right controller disconnects", [](ScriptedRuntime& r) { r.Disconnect(2); },
         {"Changed([hmd ctrlA base] ctrlA -)"}},
        {"an event of the vanished device is dropped", [](ScriptedRuntime& r) { r.QueueEvent(EventButtonPress, 2, 33); },
         {}},
        {"an index the runtime cannot have is dropped",
         [](ScriptedRuntime& r) {
             // OpenVR device indices run from 0 to 63, so 64 is the first one outside. Either
             // value would reach past a table of devices if it were used unchecked.
             r.QueueEvent(EventButtonPress, 64, 33);
             r.QueueEvent(EventButtonPress, k_noDevice, 33);
         },
         {}},
        {"a new controller takes the free hand",
         [](ScriptedRuntime& r) {
             // ctrlC reuses the index of the lost ctrlB and asks for the left role, which ctrlA's
             // hand still occupies, so it ends up in the free right hand. Connecting and taking
             // the role are announced separately, and both lines already show the final hands. In
             // the device list it comes last, after the base, not at the place of its index.
             r.Connect(2, ClassController, "ctrlC", "Vive. Controller MV");
             r.SetRole(RoleLeftHand, 2);
         },
         {"Changed([hmd ctrlA base ctrlC] ctrlA ctrlC)", "Changed([hmd ctrlA base ctrlC] ctrlA ctrlC)"}},
        {"its press", [](ScriptedRuntime& r) { r.Press(2, ButtonAxis1); }, {"Press(ctrlC ctrlA 4)"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.script(m_runtime);
        EXPECT_EQ(Frame(), step.expected);
    }
}

// Nothing is connected by the helper here, since the log has to be recording before the first
// device is found.
TEST_F(ViveSession, FirstEventDiscoversDevicesAndLogsThem) {
    QvTest::LogRecorder log;
    m_runtime.Connect(0, ClassHeadset, "hmd", "Vive", "HTC");
    m_runtime.Connect(1, ClassController, "ctrlA", "Vive. Controller MV");
    m_runtime.Connect(5, ClassGeneric, "gadget");  // other classes make no device
    m_runtime.SetRole(RoleLeftHand, 1);
    ASSERT_TRUE(m_vr.Init(0, 0));
    const Calls calls = Frame();
    // Has to be fatal: calling front on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    // Just the first line is compared, because connecting and role changes can announce the same
    // set more than once.
    EXPECT_EQ(calls.front(), "Changed([hmd ctrlA] ctrlA -)");
    EXPECT_TRUE(log.Contains("Added OpenVR device: hmd"));
    EXPECT_TRUE(log.Contains("Added OpenVR device: ctrlA"));
    EXPECT_TRUE(log.Contains("VREvent: Tracked device activated"));
    // The headset and ctrlA. The generic device at index 5 is connected but gets no entry.
    EXPECT_EQ(m_vr.GetDevices().size(), 2u);
    EXPECT_EQ(m_vr.GetDevices().front()->GetDeviceType(), KZ::VR::DeviceHeadset);
    EXPECT_EQ(m_vr.GetFirstHand()->GetDeviceType(), KZ::VR::DeviceHandController);

    m_runtime.Disconnect(1);
    Frame();
    EXPECT_TRUE(log.Contains("Removed OpenVR device: ctrlA"));
    EXPECT_EQ(m_vr.GetDevices().size(), 1u);
}

TEST_F(ViveSession, PosesEnterEngineSpace) {
    StartWithTwoControllers();
    m_runtime.SetPosition(0, 1.0f, 2.0f, 3.0f);
    m_runtime.SetPosition(1, 0.5f, 1.0f, -2.0f);
    Frame();
    // Tracking (1, 2, 3) becomes (1, -3, 2), the same turn for the headset as for the hands. These
    // numbers are exact in floating point, so plain equality holds.
    EXPECT_EQ(m_vr.GetHeadPosition(), glm::vec3(1.0f, -3.0f, 2.0f));
    EXPECT_EQ(m_vr.GetFirstHand()->GetPosition(), glm::vec3(0.5f, 2.0f, 1.0f));
}

TEST_F(ViveSession, WindowsMixedRealityLayout) {
    const std::string model = "WindowsMR: 0x045E/0x066A/0/1";
    StartWithTwoControllers("WindowsMR", model);
    // The cast proves which layout was chosen; the pointer is used below to read the controller's
    // own lists.
    auto* hand = dynamic_cast<KZ::VR::WindowsMRController*>(m_vr.GetFirstHand().get());
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(m_vr.GetHeadsetKind(), KZ::VR::HeadsetWindowsMR);

    m_runtime.Press(1, ButtonA);
    // Button A is index 0 in this layout, while the Vive controller above reports it as 5. It is
    // not released here and stays down until near the end of the test.
    EXPECT_EQ(Frame(), Calls{"Press(ctrlA ctrlB 0)"});
    // A pad click with the thumb off the pad is not a grip.
    m_runtime.Press(1, ButtonAxis0);
    // The pad axis is still at (0, 0), which counts as the thumb being off the pad, so the click
    // keeps the unmapped index 5.
    m_runtime.Unpress(1, ButtonAxis0);
    EXPECT_EQ(Frame(), (Calls{"Press(ctrlA ctrlB 5)", "Unpress(ctrlA ctrlB 5)"}));
    // On the pad it is, and so is its release after the thumb has left.
    m_runtime.SetAxis(1, 0, 0.3f, -0.4f);
    m_runtime.Press(1, ButtonAxis0);
    EXPECT_EQ(Frame(), Calls{"Press(ctrlA ctrlB 2)"});
    // The axis is back at zero before the release. Judged by the axis alone, the release would be
    // index 5 and the listener would keep a grip that never ends, so it has to follow the press
    // before it.
    m_runtime.SetAxis(1, 0, 0.0f, 0.0f);
    m_runtime.Unpress(1, ButtonAxis0);
    EXPECT_EQ(Frame(), Calls{"Unpress(ctrlA ctrlB 2)"});

    // Buttons and axes of the layout: A pressed hides the pad click.
    m_runtime.SetAxis(1, 1, 0.9f, 0.0f);
    m_runtime.SetAxis(1, 2, 0.1f, 0.2f);
    m_runtime.SetAxis(1, 3, 0.3f, 0.4f);
    m_runtime.Press(1, ButtonAxis0);
    m_runtime.Press(1, ButtonAxis2);
    Frame();
    // A fills the first entry, and while it is down the pad click in the third entry reads 0. The
    // fourth entry is the click of axis 2.
    EXPECT_EQ(hand->GetButtonStates(), (std::list<int>{2, 0, 0, 2, 0}));
    m_runtime.Unpress(1, ButtonA);
    // No frame lies between the release and this call: the list is read from the runtime when
    // asked for. With A up, the pad click appears as 2.
    EXPECT_EQ(hand->GetButtonStates(), (std::list<int>{0, 0, 2, 2, 0}));
    // The order is that of the layout, not of the runtime: axis 2 first, then axis 1, then axis 3.
    EXPECT_EQ(hand->GetAxes(),
              (std::list<glm::vec2>{glm::vec2(0.1f, 0.2f), glm::vec2(0.9f, 0.0f), glm::vec2(0.3f, 0.4f)}));
}

TEST_F(ViveSession, ReleasesAreDebouncedOnOculusGripsAndMixedRealitySticks) {
    StartWithTwoControllers("Oculus");
    m_vr.Update(0.25f);  // the timer runs from the start
    m_runtime.Unpress(1, ButtonGrip);
    // Polls without Frame, whose own Update would add 1/90 s to the timer.
    m_vr.PollEvents(m_listener);
    EXPECT_EQ(m_listener.Take(), Calls{"Unpress(ctrlA ctrlB 2)"});  // accepted: the timer restarts
    m_vr.Update(0.1f);
    m_runtime.Unpress(1, ButtonGrip);
    m_vr.PollEvents(m_listener);
    // The dropped release produces no event at all, so for the listener the grip is still held.
    EXPECT_TRUE(m_listener.Take().empty());  // 0.1 s after the last accepted one
    m_runtime.Press(1, ButtonGrip);          // presses are never dropped
    m_vr.PollEvents(m_listener);
    EXPECT_EQ(m_listener.Take(), Calls{"Press(ctrlA ctrlB 2)"});
    m_vr.Update(0.15f);
    m_runtime.Unpress(1, ButtonGrip);
    m_vr.PollEvents(m_listener);
    // This release comes 0.1 + 0.15 = 0.25 s after the last accepted one. The dropped one in
    // between must not block it.
    EXPECT_EQ(m_listener.Take(), Calls{"Unpress(ctrlA ctrlB 2)"});
    EXPECT_EQ(m_vr.GetHeadsetKind(), KZ::VR::HeadsetOculus);
}

TEST_F(ViveSession, HapticsAreSentInChunksPerFrame) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    StartWithTwoControllers();
    auto* hand = dynamic_cast<KZ::VR::ViveController*>(m_vr.GetFirstHand().get());
    ASSERT_NE(hand, nullptr);
    // Durations are in milliseconds: 10 is stored as 10000 microseconds and 3.5 as 3500.
    hand->TriggerHapticPulse(10.0f, 0);
    hand->TriggerHapticPulse(3.5f, 4);
    // Clears what the start may have sent, so the list holds these two pulses alone.
    m_runtime.m_pulses.clear();
    for (int frame = 0; frame < 4; ++frame) Frame();
    std::vector<std::tuple<uint32_t, uint32_t, int>> pulses;
    for (const auto& p : m_runtime.m_pulses) pulses.emplace_back(p.device, p.axis, p.microseconds);
    // A frame sends at most 3999 per axis, so 10000 goes out as 3999 + 3999 + 2002 over three
    // frames. The 3500 fits into the first frame, after axis 0. The fourth frame has nothing left
    // and sends nothing.
    EXPECT_EQ(pulses, (std::vector<std::tuple<uint32_t, uint32_t, int>>{
                          {1, 0, 3999}, {1, 4, 3500}, {1, 0, 3999}, {1, 0, 2002}}));

    QvTest::DialogScript dialogs;  // the assertion report answers "Continue"
    // Five axes make 4 the highest index; 5 and -1 lie just outside at either end.
    hand->TriggerHapticPulse(10.0f, 5);
    hand->TriggerHapticPulse(10.0f, -1);
    ASSERT_EQ(dialogs.Requests().size(), 2u);  // each refused call is reported
    EXPECT_NE(dialogs.Requests()[0].text.find("axis < vr::k_unControllerStateAxisCount"), std::string::npos);
    // Both real pulses are used up and the refused ones stored nothing, so no axis has time left.
    for (int axis = 0; axis < 5; ++axis) EXPECT_EQ(hand->GetHapticTimeLeft(axis), 0);
}

TEST_F(ViveSession, QueriesOfTheHeadsetAndHands) {
    // These two calls come before Init on purpose: without hands or a runtime the queries must
    // still answer.
    EXPECT_EQ(m_vr.GetControllerModel(true), "");  // no hand yet: no device is asked
    EXPECT_EQ(m_vr.GetTrackingSpace(), KZ::VR::TrackingSeated);  // no runtime yet
    StartWithTwoControllers();
    EXPECT_EQ(m_vr.GetControllerModel(true), "Vive. Controller MV");
    EXPECT_EQ(m_vr.GetDeviceModel(0), "Vive");
    // An index past either end gives an empty name.
    EXPECT_EQ(m_vr.GetDeviceModel(64), "");
    EXPECT_EQ(m_vr.GetDeviceModel(-1), "");
    EXPECT_NEAR(m_vr.GetInterpupillaryDistance(), 0.064f, 1e-6);
    // The engine's codes do not follow the order of this list, so each universe is paired with its
    // code.
    const std::pair<TrackingUniverse, int> spaces[] = {
        {UniverseSeated, 1}, {UniverseStanding, 0}, {UniverseRaw, 2}};
    for (const auto& [universe, code] : spaces) {
        // Changed while the session runs: the answer must come from the runtime at each call, not
        // from a value kept at Init.
        m_runtime.m_universe = universe;
        EXPECT_EQ(m_vr.GetTrackingSpace(), code);
    }
    EXPECT_FALSE(m_vr.IsHeadsetWorn());
    // Wearing the headset shows as a button on device 0, and it is seen without a frame in
    // between.
    m_runtime.Press(0, ButtonProximitySensor);
    EXPECT_TRUE(m_vr.IsHeadsetWorn());
    // The name must match exactly, case included: "htc" and an empty name both end up as the other
    // kind, 3.
    const std::pair<const char*, int> makers[] = {{"HTC", 0}, {"Oculus", 1}, {"WindowsMR", 2}, {"htc", 3}, {"", 3}};
    for (const auto& [maker, kind] : makers) {
        m_runtime.m_devices[0].manufacturer = maker;
        EXPECT_EQ(m_vr.GetHeadsetKind(), kind) << maker;
    }
}

TEST_F(ViveSession, StartFailuresAreReported) {
    QvTest::LogRecorder log;
    m_runtime.m_initError = InitNoHeadset;
    EXPECT_FALSE(m_vr.Init(0, 0));
    EXPECT_FALSE(m_vr.IsReady());
    // The log line joins the back end's prefix with the text the runtime gives for its error.
    EXPECT_TRUE(log.Contains("Unable to init VR runtime: Scripted runtime: no headset"));

    // The first failure is taken back, so that the missing compositor alone makes the second start
    // fail.
    m_runtime.m_initError = InitNone;
    m_runtime.m_compositorMissing = true;
    KZ::VR::ViveVR second;
    EXPECT_FALSE(second.Init(0, 0));
    EXPECT_TRUE(log.Contains("Compositor initialization failed. See log file for details"));
    second.Update(0.1f);  // without a compositor nothing is asked of it
    // Waiting for poses is a compositor call, so Update must leave it out when the start failed.
    EXPECT_EQ(m_runtime.m_waitGetPosesCalls, 0);
    EXPECT_EQ(second.GetTrackingSpace(), KZ::VR::TrackingSeated);
}

TEST_F(ViveSession, ControllersHeldAfterTheBackEndStayUsable) {
    // Declared outside the block, so the controller outlives the back end that made it.
    KZ::VR::IControllerPtr hand;
    {
        // A local back end, since the fixture's own cannot be destroyed in the middle of a test.
        // The fixture's is never started here, so the one shutdown counted below belongs to this
        // one.
        KZ::VR::ViveVR vr;
        m_runtime.Connect(1, ClassController, "ctrlA", "Vive. Controller MV");
        m_runtime.SetRole(RoleLeftHand, 1);
        ASSERT_TRUE(vr.Init(0, 0));
        vr.Update(0.01f);
        vr.PollEvents(m_listener);
        hand = vr.GetFirstHand();
        ASSERT_NE(hand, nullptr);
        // Set after the last frame and not asked for before the block ends, so the controller has
        // not read these values.
        m_runtime.SetAxis(1, 0, 0.5f, 0.25f);
        m_runtime.Press(1, ButtonAxis1);
    }
    EXPECT_EQ(m_runtime.m_shutdownCalls, 1);
    auto* controller = dynamic_cast<KZ::VR::ViveController*>(hand.get());
    ASSERT_NE(controller, nullptr);
    // Destroying the back end detaches the controllers it made; from then on they answer from what
    // they last read.
    EXPECT_TRUE(controller->IsDetached());
    // A detached controller must not pick this up, although the runtime object itself is still
    // there.
    m_runtime.SetAxis(1, 0, 0.9f, 0.9f);
    // Nothing was read before detaching, so the lists stay empty / released.
    EXPECT_TRUE(controller->GetAxes().empty());
    // The trigger was pressed before the back end went away but never read, so it shows as
    // released.
    EXPECT_EQ(controller->GetButtonStates(), (std::list<int>{0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace OpenVR

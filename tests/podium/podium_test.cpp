// The podium in a scripted VR session: which buttons exist per mode, narration state and
// settings, where the podium stands and turns, how its handles drive the teleprompter and
// the studio camera, what each button reaches, and who owns the previews.
#include <cmath>
#include <functional>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "rendering/kzgui/kzguiloader.h"
#include "podiumfixture.h"

namespace {

using namespace PodiumTest;
using Keys = std::set<std::string>;

// These four keys are expected in both modes. With the nine recorder keys and the three viewer
// keys they make sixteen; the other four of the twenty buttons (recordAccept, recordDecline,
// resetTeleprompterPosition and resetPosition) depend on state or settings, so rows add them by
// hand.
const Keys k_always = {"toggleFixedPosition", "showPreview", "stateSwitch", "minimize"};
const Keys k_recorder = {"record", "autoScroll", "fullScript", "toggleTeleprompter", "toggleDroneCamera",
                         "prevScript", "nextScript", "prevSlide", "nextSlide"};
const Keys k_viewer = {"togglePlay", "toggleFastForward", "stop"};

// The result is a set, so neither the order of the arguments nor a key named twice affects a
// comparison.
Keys Join(std::initializer_list<Keys> sets) {
    Keys all;
    for (const Keys& set : sets) all.insert(set.begin(), set.end());
    return all;
}

// The three button colours, told apart by their red component.
void LoadButtonColours() {
    static const char k_text[] =
        "<colors><color name=\"Malibu\" value=\"10, 0, 0, 255\"/><color name=\"Cerise\" value=\"20, 0, 0, 255\"/>"
        "<color name=\"YellowSea\" value=\"30, 0, 0, 255\"/></colors>";
    // The array's size counts the terminating null, which must not reach the parser as text.
    KZ::GUILoader::GetInstance().LoadColorVariablesFromText(k_text, sizeof(k_text) - 1);
}

// The colour variable a button shows.
std::string ColourName(const PodiumButton& button) {
    // The channel is a float, so 10/255 scaled back may land just below 10. Rounding keeps it at
    // 10 where a plain cast could give 9 and turn "Malibu" into "other".
    const int red = static_cast<int>(std::lround(button.m_color.r * 255.0f));
    return red == 10 ? "Malibu" : red == 20 ? "Cerise" : red == 30 ? "YellowSea" : "other";
}

// False for NaN as well as infinity, so it catches the result of normalising a zero-length vector.
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Checks the state straight after construction, then after one frame, then after destruction. The
// spheres begin enabled even though the podium is hidden, so the checks before the frame and those
// after it differ on purpose.
TEST_F(PodiumSession, NewPodiumIsHiddenRecorderWithTwentyButtonsAndLeavesTheRegistryClean) {
    Podium& podium = Make();
    EXPECT_FALSE(podium.GetIsShown());
    EXPECT_EQ(podium.GetMode(), PodiumMode::Recorder);
    ASSERT_EQ(podium.GetButtons().size(), 20u);
    for (const auto& [key, button] : podium.GetButtons()) {
        // The four arrow buttons are the only ones expected to have no label.
        const bool arrow = key == "prevSlide" || key == "nextSlide" || key == "prevScript" || key == "nextScript";
        EXPECT_EQ(button->m_labelled, !arrow) << key;
        EXPECT_TRUE(button->GetSphere()->m_enabled) << key;
    }
    EXPECT_TRUE(podium.GetButton("resetPosition")->m_absolute);
    EXPECT_FALSE(podium.GetButton("resetPosition")->m_hasModel);
    // Twenty buttons, three handles and the resume button.
    EXPECT_EQ(m_objects.GetGroupSize(Podium::k_objectGroup), 24u);
    // A new podium starts in the recorder mode, so the session's slides are current; its own
    // project preview must exist already, though nothing shows it yet.
    EXPECT_EQ(podium.GetPreview(), m_slides.get());
    ASSERT_NE(podium.GetProjectPreview(), nullptr);

    // The hidden state reaches the buttons and handles only when a frame runs.
    Frame();
    EXPECT_TRUE(VisibleKeys().empty());
    EXPECT_FALSE(podium.GetPodiumHandle()->m_enabled);

    // Gone with the podium: nothing left that a hand could press into a freed podium.
    m_podium.reset();
    EXPECT_EQ(m_objects.GetGroupSize(Podium::k_objectGroup), 0u);
}

// Each row builds a new podium, runs a single frame and compares the exact set of visible buttons,
// then labels and colours. Labels and colours are checked on hidden buttons too: "record" must
// read "Start Recording" even in the viewer rows, so the podium has to update them whatever the
// mode.
TEST_F(PodiumSession, ButtonSetsFollowModeStateAndSettings) {
    struct Row {
        const char* name;
        int mode;
        // The narration state as the fake reports it: 0 idle, 1 recording, 2 playing, 3 paused, 4
        // waiting for save.
        int state;
        bool teleprompterShown;
        bool fixedLocation;
        Keys expected;
        // The mode after the frame. It differs from the requested mode only in the playing row,
        // where state 2 turns Recorder into Viewer.
        int modeAfter;
        // Last and defaulted, so that rows that don't care about it can leave it out.
        bool autoScroll = false;
    };
    LoadButtonColours();
    const Row rows[] = {
        {"recorder idle", PodiumMode::Recorder, 0, false, false, Join({k_always, k_recorder}), PodiumMode::Recorder},
        {"viewer idle", PodiumMode::Viewer, 0, false, false, Join({k_always, k_viewer}), PodiumMode::Viewer},
        {"recording", PodiumMode::Recorder, 1, false, false, Join({k_always, k_recorder}), PodiumMode::Recorder},
        {"waiting for save, recorder", PodiumMode::Recorder, 4, false, false,
         Join({k_always, k_recorder, {"recordAccept", "recordDecline"}}), PodiumMode::Recorder},
        {"waiting for save, viewer", PodiumMode::Viewer, 4, false, false,
         Join({k_always, k_viewer, {"recordAccept", "recordDecline"}}), PodiumMode::Viewer},
        {"playing switches to viewer", PodiumMode::Recorder, 2, false, false, Join({k_always, k_viewer}),
         PodiumMode::Viewer},
        {"paused viewer", PodiumMode::Viewer, 3, false, false, Join({k_always, k_viewer}), PodiumMode::Viewer},
        {"teleprompter shown", PodiumMode::Recorder, 0, true, false,
         Join({k_always, k_recorder, {"resetTeleprompterPosition"}}), PodiumMode::Recorder},
        {"fixed location", PodiumMode::Viewer, 0, false, true, Join({k_always, k_viewer, {"resetPosition"}}),
         PodiumMode::Viewer},
        {"auto scroll on", PodiumMode::Recorder, 0, false, false, Join({k_always, k_recorder}), PodiumMode::Recorder,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every input is written for every row, because the settings and the fakes outlive the
        // podium of the previous row.
        ConfigManager::SetBoolVariable("toggleFixedLocation", row.fixedLocation);
        m_teleprompter->m_shown = row.teleprompterShown;
        m_teleprompter->m_autoScroll = row.autoScroll;
        m_narration->m_state = row.state;
        Podium& podium = MakeShown();
        podium.SetMode(row.mode);
        Frame();
        EXPECT_EQ(VisibleKeys(), row.expected);
        EXPECT_EQ(podium.GetMode(), row.modeAfter);
        // Taken from the mode after the frame, not the requested one; otherwise the playing row
        // would expect recorder handles and labels on a podium that has switched to the viewer.
        const bool recorder = row.modeAfter == PodiumMode::Recorder;
        EXPECT_TRUE(podium.GetPodiumHandle()->m_enabled);
        EXPECT_EQ(podium.GetTeleprompterHandle()->m_enabled, recorder);
        EXPECT_EQ(podium.GetStudioCameraHandle()->m_enabled, recorder);
        EXPECT_EQ(podium.GetButton("stateSwitch")->GetLabelText(),
                  recorder ? "Current Mode: Recorder" : "Current Mode: Viewer");
        EXPECT_EQ(podium.GetButton("showPreview")->GetLabelText(), recorder ? "Show Slides" : "Show Scenes");
        EXPECT_EQ(podium.GetButton("record")->GetLabelText(), row.state == 1 ? "Stop Recording" : "Start Recording");
        EXPECT_EQ(podium.GetButton("togglePlay")->GetLabelText(), row.state == 2 ? "Playing" : "Paused");
        // On the toggles "Malibu" marks the active state and "Cerise" the inactive one, so these
        // follow the row. The lists further down hold colours that stay the same in every row.
        EXPECT_EQ(ColourName(*podium.GetButton("record")), row.state == 1 ? "Malibu" : "Cerise");
        EXPECT_EQ(ColourName(*podium.GetButton("togglePlay")), row.state == 2 ? "Malibu" : "Cerise");
        EXPECT_EQ(ColourName(*podium.GetButton("autoScroll")), row.autoScroll ? "Malibu" : "Cerise");
        EXPECT_EQ(ColourName(*podium.GetButton("toggleFastForward")), "Cerise");
        for (const char* key : {"nextSlide", "nextScript", "recordAccept"})
            EXPECT_EQ(ColourName(*podium.GetButton(key)), "Malibu") << key;
        for (const char* key : {"showPreview", "stop", "prevSlide", "prevScript", "recordDecline"})
            EXPECT_EQ(ColourName(*podium.GetButton(key)), "Cerise") << key;
        for (const char* key : {"toggleFixedPosition", "minimize", "stateSwitch", "resetPosition", "toggleDroneCamera"})
            EXPECT_EQ(ColourName(*podium.GetButton(key)), "YellowSea") << key;
        // Every visible button sits where a hand can press it, on its arc in front of the user.
        for (const std::string& key : row.expected) {
            // The reset button floats beside the hand instead of standing on the podium, so its
            // distance to the podium says nothing.
            if (key != "resetPosition") {
                EXPECT_LT(glm::distance(podium.GetButton(key)->GetSphere()->m_position, podium.GetPosition()), 0.75f)
                    << key;
            }
        }
        // Ends this row's podium before the next row changes the settings and fakes it reads. The
        // reference taken above dangles from here on.
        m_podium.reset();
    }
}

// Outside VR the frame still decides which buttons are enabled, but it doesn't place spheres,
// enable the podium handle or queue geometry. The expected set also holds resetPosition, which the
// VR rows show only with a fixed location.
TEST_F(PodiumSession, OnTheDesktopTheFlagsAreSetButNothingIsPlacedOrQueued) {
    m_vrSelected = false;
    Podium& podium = MakeShown();
    Frame();
    EXPECT_EQ(VisibleKeys(), Join({k_always, k_recorder, {"resetPosition"}}));
    EXPECT_FALSE(podium.GetPodiumHandle()->m_enabled);
    EXPECT_EQ(m_geometry.GetVertexCount(), 0);
    EXPECT_EQ(m_geometry.GetBillboards().size(), 0u);
    // Exactly zero, with no tolerance: the sphere has never been given a position.
    EXPECT_EQ(podium.GetButton("record")->GetSphere()->m_position, glm::vec3(0.0f));
    EXPECT_EQ(m_log.back(), "slides.SetIsVisible(0)");
}

// Two separate causes must give the same empty podium: the podium's own shown flag, and the
// narration asking for the interfaces to be hidden. Only the first also switches off the arc and
// the preview.
TEST_F(PodiumSession, HiddenOrSilencedPodiumHidesAllButTheResumeButtonWhilePaused) {
    struct Row {
        const char* name;
        bool shown;
        bool interfacesHide;
    };
    for (const Row& row : {Row{"hidden", false, false}, Row{"narration hides the interfaces", true, true}}) {
        SCOPED_TRACE(row.name);
        // The resume button needs a paused narration; the return to state 0 below makes it go
        // away.
        m_narration->m_state = 3;
        m_narration->m_hide = row.interfacesHide;
        Podium& podium = Make();
        podium.SetIsShown(row.shown);
        // The arc starts at the opposite of the expected value, so the check passes only if the
        // frame really sets it.
        m_arc.SetEnabled(!row.shown);
        Frame();
        EXPECT_TRUE(VisibleKeys().empty());
        EXPECT_FALSE(podium.GetPodiumHandle()->m_enabled);
        EXPECT_FALSE(podium.GetTeleprompterHandle()->m_enabled);
        EXPECT_FALSE(podium.GetStudioCameraHandle()->m_enabled);
        // The arc and the preview follow the shown flag.
        EXPECT_EQ(m_arc.IsEnabled(), row.shown);
        EXPECT_EQ(m_slides->GetIsVisible(), row.shown);
        // The resume button floats beside the left hand and resumes the narration.
        const auto& resume = podium.GetResumeButton();
        EXPECT_TRUE(resume->m_enabled);
        const glm::vec3 hand = m_vr.GetFirstHand()->GetPosition();
        EXPECT_LT(glm::distance(resume->m_position, hand), 0.2f);
        // The frame writes its own lines to the log, such as the preview's visibility, so the log
        // is emptied to leave only what the grab causes.
        m_log.clear();
        resume->OnGrab();
        EXPECT_EQ(m_log, Log{"narration.ResumePlaying"});
        m_narration->m_state = 0;
        Frame();
        EXPECT_FALSE(resume->m_enabled);
        m_podium.reset();
    }
}

// A first, ordinary frame records the buttons and a position to compare with. The second runs
// while capturing and must change nothing but the preview.
TEST_F(PodiumSession, KeyFrameCaptureOnlyHidesThePreview) {
    Podium& podium = MakeShown();
    Frame();
    const Keys before = VisibleKeys();
    const glm::vec3 recordAt = podium.GetButton("record")->GetSphere()->m_position;
    m_capturing = true;
    // Waiting for save would normally add recordAccept and recordDecline. Their absence after the
    // next frame shows that the button update was skipped, not merely that it gave the same
    // result.
    m_narration->m_state = 4;
    m_log.clear();
    Frame();
    EXPECT_EQ(VisibleKeys(), before);
    EXPECT_EQ(podium.GetButton("record")->GetSphere()->m_position, recordAt);
    EXPECT_EQ(m_log, Log{"slides.SetIsVisible(0)"});
    EXPECT_EQ(m_geometry.GetVertexCount(), 0);
}

// The first frame takes the gaze direction at once. Later the facing stays put until the gaze is
// more than sixty degrees away, and then turns gradually instead of jumping.
TEST_F(PodiumSession, FacingSnapsToTheGazeThenTurnsOnlyPastSixtyDegrees) {
    m_world.SetCenter(glm::vec3(0.0f, 0.0f, 1.6f));
    Podium& podium = MakeShown();
    Frame();
    EXPECT_NEAR(glm::distance(podium.GetForward(), glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
    // The podium stands the offset in front of the user's centre, at the offset's height.
    EXPECT_NEAR(glm::distance(podium.GetPosition(), glm::vec3(0.0f, 0.6f, 1.3f)), 0.0f, 1e-5f);

    // The angle is measured from +Y towards +X. The downward tilt of 0.2 leaves the horizontal
    // angle as it is, so a facing that ignores height sees exactly the given degrees.
    auto gazeAt = [this](float degrees) {
        const float a = glm::radians(degrees);
        Look(glm::vec3(std::sin(a), std::cos(a), -0.2f));
    };
    gazeAt(59.0f);
    Frame(0.5f);
    EXPECT_NEAR(glm::distance(podium.GetForward(), glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-6f);
    gazeAt(61.0f);
    // Half a second is enough to begin the turn but not to finish it, hence the open range between
    // 1 and 61 degrees below.
    Frame(0.5f);
    // The facing is level, so its y component is the cosine of the angle from +Y. Rounding can
    // push it slightly above 1, where acos would return NaN; the clamp prevents that.
    const float turned = glm::degrees(std::acos(glm::clamp(podium.GetForward().y, -1.0f, 1.0f)));
    EXPECT_GT(turned, 1.0f);
    EXPECT_LT(turned, 61.0f);
    // acos drops the sign of the angle, so the side of the turn needs its own check: the gaze went
    // towards +X and the facing must follow it there.
    EXPECT_GT(podium.GetForward().x, 0.0f);
}

// A vertical gaze has no horizontal part, and normalising that zero vector would give NaN, which
// would then spread to the position of the podium and of every button.
TEST_F(PodiumSession, GazeStraightUpOrDownKeepsAFiniteFacing) {
    for (const glm::vec3 gaze : {glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f)}) {
        Podium& podium = MakeShown();
        // An up vector along Z would be parallel to this gaze and leave the camera's sideways axis
        // undefined, so up is moved to Y before looking.
        m_camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
        Look(gaze);
        // Guards the premise: if the camera had altered the gaze, the checks below would pass
        // without testing the vertical case.
        ASSERT_EQ(m_camera.GetDirection(), gaze);
        Frame();
        EXPECT_TRUE(Finite(podium.GetForward()));
        EXPECT_TRUE(Finite(podium.GetPosition()));
        // A zero vector is finite too, so the length has to be checked as well.
        EXPECT_NEAR(glm::length(podium.GetForward()), 1.0f, 1e-5f);
        for (const auto& [key, button] : podium.GetButtons())
            EXPECT_TRUE(Finite(button->GetSphere()->m_position)) << key;
        m_podium.reset();
    }
}

// The offset holds the distance ahead of the user in x and the height relative to the user's
// centre in y. While the handle is held, each frame derives both from its position.
TEST_F(PodiumSession, DraggingThePodiumHandleSetsDistanceAndHeightAndPersists) {
    m_world.SetCenter(glm::vec3(0.0f, 0.0f, 1.6f));
    Podium& podium = MakeShown();
    Frame();
    auto handle = podium.GetPodiumHandle();
    handle->m_grabbed = true;
    // Behind the user: no negative distance.
    handle->m_position = glm::vec3(0.0f, -1.0f, 1.0f);
    // The handle is 1 m behind, which would be a distance of -1 but is held at 0. The height is
    // 1.0 - 1.6 = -0.6.
    Frame();
    EXPECT_NEAR(podium.GetOffset().x, 0.0f, 1e-6f);
    EXPECT_NEAR(podium.GetOffset().y, -0.6f, 1e-5f);
    // Only the part along the facing counts: y = 0.9 gives a distance of 0.9, while the 0.2
    // sideways is dropped. A plain horizontal distance would give about 0.92. The height is 1.5 -
    // 1.6 = -0.1.
    handle->m_position = glm::vec3(0.2f, 0.9f, 1.5f);
    Frame();
    EXPECT_NEAR(podium.GetOffset().x, 0.9f, 1e-5f);
    EXPECT_NEAR(podium.GetOffset().y, -0.1f, 1e-5f);
    // The offset must be in the settings once the podium is gone, even though the handle was never
    // released.
    m_podium.reset();
    const glm::vec2 saved = ConfigManager::GetVec2Variable("podiumOffset");
    EXPECT_NEAR(saved.x, 0.9f, 1e-5f);
    EXPECT_NEAR(saved.y, -0.1f, 1e-5f);
}

// Fast forward is driven by the held sphere on each frame, not by a press. Three held frames must
// send the same calls three times, and the first frame after release must send none.
TEST_F(PodiumSession, FastForwardLastsExactlyAsLongAsTheButtonIsHeld) {
    // Set before the first frame, which then switches the podium to the viewer mode, where the
    // fast-forward button lives.
    m_narration->m_state = 2;
    Podium& podium = MakeShown();
    Frame();
    auto sphere = podium.GetButton("toggleFastForward")->GetSphere();
    sphere->m_grabbed = true;
    m_log.clear();
    for (int frame = 0; frame < 3; ++frame) Frame();
    const Log held = {"slides.SetIsVisible(1)", "narration.SetNextTimeMultiplier(3)",
                      "narration.SetFastForwardPressed(1)"};
    // Becomes nine lines, three for each frame. The loop below then renames the preview: the first
    // six characters, "slides", are replaced, so "slides.SetIsVisible(1)" becomes
    // "projects.SetIsVisible(1)".
    Log expected;
    for (int frame = 0; frame < 3; ++frame) expected.insert(expected.end(), held.begin(), held.end());
    // The project preview is current in the viewer mode.
    for (std::string& line : expected)
        if (line.rfind("slides.", 0) == 0) line.replace(0, 6, "projects");
    EXPECT_EQ(m_log, expected);
    sphere->m_grabbed = false;
    m_log.clear();
    Frame();
    // Nothing is sent to undo the speed; the calls simply stop and only the usual preview line
    // remains.
    EXPECT_EQ(m_log, Log{"projects.SetIsVisible(1)"});
}

// With a fixed location the podium takes its position from the handle instead of the user. A
// handle that nobody has moved would otherwise drag the podium to the origin, so it is first
// placed where the podium would stand: 0.6 m ahead and 0.3 m below the centre at 1.6.
TEST_F(PodiumSession, FixedLocationFollowsItsHandleAndPutsAnUnmovedHandleAtThePodium) {
    m_world.SetCenter(glm::vec3(0.0f, 0.0f, 1.6f));
    ConfigManager::SetBoolVariable("toggleFixedLocation", true);
    Podium& podium = MakeShown();
    Frame();
    EXPECT_NEAR(glm::distance(podium.GetPodiumHandle()->m_position, glm::vec3(0.0f, 0.6f, 1.3f)), 0.0f, 1e-5f);
    // Moved without being grabbed: in this mode the podium reads the handle's position on every
    // frame, held or not.
    podium.GetPodiumHandle()->SetTransform(glm::vec3(1.0f, 2.0f, 1.0f), glm::mat4(1.0f));
    Frame();
    EXPECT_EQ(podium.GetPosition(), glm::vec3(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(podium.GetPodiumHandle()->m_position, glm::vec3(1.0f, 2.0f, 1.0f));
    // The reset button floats beside the left controller.
    const glm::vec3 hand = m_vr.GetFirstHand()->GetPosition();
    EXPECT_LT(glm::distance(podium.GetButton("resetPosition")->GetSphere()->m_position, hand), 0.2f);
}

// A handle's displacement from its resting place sets a speed, not a position. It stays where the
// hand holds it and returns to rest when released.
TEST_F(PodiumSession, HandlesMoveTheTeleprompterAndStudioCameraLikeJoysticks) {
    m_teleprompter->m_shown = true;
    m_drone->m_enabled = true;
    Podium& podium = MakeShown();
    // Places the handles, so that their resting positions can be read in the loop.
    Frame();
    struct Row {
        const char* name;
        std::shared_ptr<InteractiveSphere> handle;
        // A function and not a value, because the target's position is read both before and after
        // the frame.
        std::function<glm::vec3()> target;
    };
    const Row rows[] = {
        {"teleprompter", podium.GetTeleprompterHandle(), [this] { return m_teleprompter->m_position; }},
        {"studio camera", podium.GetStudioCameraHandle(), [this] { return m_drone->m_position; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const glm::vec3 anchor = row.handle->m_position;
        EXPECT_LT(glm::distance(anchor, podium.GetPosition()), 0.75f);
        const glm::vec3 before = row.target();
        row.handle->m_grabbed = true;
        row.handle->m_position = anchor + glm::vec3(0.1f, 0.0f, 0.0f);
        // The handle is 0.1 m off its anchor for half a second, so the target moves 0.1 * 0.5 =
        // 0.05 m the same way.
        Frame(0.5f);
        EXPECT_NEAR(glm::distance(row.target(), before + glm::vec3(0.05f, 0.0f, 0.0f)), 0.0f, 1e-5f);
        EXPECT_EQ(row.handle->m_position, anchor + glm::vec3(0.1f, 0.0f, 0.0f));
        row.handle->m_grabbed = false;
        Frame(0.5f);
        EXPECT_NEAR(glm::distance(row.handle->m_position, anchor), 0.0f, 1e-5f);
    }
    // In the viewer mode the studio camera is not driven.
    podium.SetMode(PodiumMode::Viewer);
    podium.GetStudioCameraHandle()->m_grabbed = true;
    // A large push, so that any driving at all in the next frame would show. The position is then
    // compared exactly.
    podium.GetStudioCameraHandle()->m_position += glm::vec3(1.0f);
    const glm::vec3 drone = m_drone->m_position;
    Frame(0.5f);
    EXPECT_EQ(m_drone->m_position, drone);
}

// Each row prepares the fakes, builds a podium, presses one button and compares the whole log. An
// empty expected log means that the press must reach no service at all, as for recording while
// connected or playing from an empty library.
TEST_F(PodiumSession, EachButtonCallsTheRightService) {
    struct Row {
        const char* name;
        const char* key;
        int mode;
        // Runs after the shared state has been cleared and before the podium is built, so the
        // first frame already sees it.
        std::function<void()> setup;
        Log expected;
    };
    // The name of a recording is chosen in order: the current script if the teleprompter is shown
    // and has scripts, then the project name, then a time stamp. With "Outro" current and the
    // project "Cells", the recording is called "Outro".
    const Row rows[] = {
        {"record starts with the project name", "record", PodiumMode::Recorder, [this] { m_projectName = "Cells"; },
         {"narration.RecordWithCountdown(Cells)"}},
        {"record stops a recording", "record", PodiumMode::Recorder, [this] { m_narration->m_state = 1; },
         {"narration.StopRecording"}},
        {"record while waiting for save", "record", PodiumMode::Recorder, [this] { m_narration->m_state = 4; },
         {"hud.ShowNotification(Select \"Save\" or \"Delete\",2000)"}},
        {"record while connected", "record", PodiumMode::Recorder, [this] { m_multiplayerState = 2; }, {}},
        {"record while paused online", "record", PodiumMode::Recorder, [this] { m_multiplayerState = 4; }, {}},
        {"record names the shown script", "record", PodiumMode::Recorder,
         [this] {
             m_teleprompter->m_shown = true;
             m_teleprompter->m_scripts = {"Intro", "Outro"};
             m_teleprompter->m_current = "Outro";
             m_projectName = "Cells";
         },
         {"narration.RecordWithCountdown(Outro)"}},
        {"record with a shown teleprompter without scripts", "record", PodiumMode::Recorder,
         [this] {
             m_teleprompter->m_shown = true;
             m_projectName = "Cells";
         },
         {"narration.RecordWithCountdown(Cells)"}},
        {"record without a project", "record", PodiumMode::Recorder, [] {},
         {"narration.RecordWithCountdown(2026-01-02_03-04-05)"}},
        {"save", "recordAccept", PodiumMode::Recorder, [this] { m_narration->m_state = 4; },
         {"narration.SaveRecording", "narration.SetHidePrompt(1,1)"}},
        {"delete", "recordDecline", PodiumMode::Recorder, [this] { m_narration->m_state = 4; },
         {"narration.DiscardRecording", "narration.SetHidePrompt(1,1)"}},
        {"auto scroll", "autoScroll", PodiumMode::Recorder, [] {}, {"teleprompter.ToggleAutoScroll"}},
        {"minimize", "minimize", PodiumMode::Recorder, [] {},
         {"slides.SetIsVisible(0)", "flipMenu.SetActionState(Podium,0)"}},
        {"minimize in demo mode", "minimize", PodiumMode::Recorder,
         [] { ConfigManager::SetBoolVariable("demoMode", true); }, {}},
        {"full script", "fullScript", PodiumMode::Recorder, [] {}, {"teleprompter.SetSingleScript(1)"}},
        {"teleprompter", "toggleTeleprompter", PodiumMode::Recorder, [] {}, {"teleprompter.SetShown(1)"}},
        {"previous slide", "prevSlide", PodiumMode::Recorder, [] {}, {"slides.Previous"}},
        {"next slide", "nextSlide", PodiumMode::Recorder, [] {}, {"slides.Next"}},
        {"studio camera", "toggleDroneCamera", PodiumMode::Recorder, [] {}, {"drone.SetDroneEnabled(1)"}},
        {"show slides", "showPreview", PodiumMode::Recorder, [] {}, {"slides.SetIsVisible(1)"}},
        {"show scenes", "showPreview", PodiumMode::Viewer, [] {}, {"projects.SetIsVisible(1)"}},
        {"play the last narration", "togglePlay", PodiumMode::Viewer,
         [this] { m_narrations = {"first", "second", "last"}; }, {"narration.Play(last)"}},
        {"play with an empty library", "togglePlay", PodiumMode::Viewer, [] {}, {}},
        {"pause", "togglePlay", PodiumMode::Viewer, [this] { m_narration->m_state = 2; }, {"narration.PausePlaying"}},
        {"resume", "togglePlay", PodiumMode::Viewer, [this] { m_narration->m_state = 3; }, {"narration.ResumePlaying"}},
        {"play while waiting for save", "togglePlay", PodiumMode::Viewer, [this] { m_narration->m_state = 4; }, {}},
        {"stop", "stop", PodiumMode::Viewer, [this] { m_narration->m_state = 2; }, {"narration.StopPlaying"}},
        {"stop a presentation too", "stop", PodiumMode::Viewer,
         [this] {
             m_narration->m_state = 2;
             m_presentationState = 1;
         },
         {"narration.StopPlaying", "presentations.StopPlaying"}},
        {"fast forward has no press action", "toggleFastForward", PodiumMode::Viewer, [] {}, {}},
        {"reset the teleprompter", "resetTeleprompterPosition", PodiumMode::Recorder,
         [this] { m_teleprompter->m_shown = true; }, {"teleprompter.SetPosition"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Back to a neutral state, since an earlier row may have left a narration state, a project
        // name or the demo mode behind. This has to come before the row's own setup, or it would
        // wipe it out.
        m_narration->m_state = 0;
        m_multiplayerState = 0;
        m_presentationState = 0;
        m_projectName.clear();
        m_narrations.clear();
        m_teleprompter->Reset();
        m_drone->m_enabled = false;
        ConfigManager::SetBoolVariable("demoMode", false);
        row.setup();
        Podium& podium = MakeShown();
        podium.SetMode(row.mode);
        Frame();
        // Drops the lines written by the frame, so that the log holds only the effects of the
        // press.
        m_log.clear();
        Press(row.key);
        EXPECT_EQ(m_log, row.expected);
        m_podium.reset();
    }
}

// One podium goes through a whole sequence of presses, so each step starts from the state left by
// the one before. The frames in between let the podium pick up changed settings and states before
// the next press.
TEST_F(PodiumSession, ModeFixedPositionAndPositionButtons) {
    m_world.SetCenter(glm::vec3(0.0f, 0.0f, 1.6f));
    Podium& podium = MakeShown();
    Frame();
    // stateSwitch: to the viewer the project preview becomes current and its layer active.
    Press("stateSwitch");
    EXPECT_EQ(podium.GetMode(), PodiumMode::Viewer);
    EXPECT_EQ(m_currentPreview, podium.GetProjectPreview());
    EXPECT_EQ(m_images.GetActiveLayers(), (std::vector<int>{2, 1}));
    // Back to the recorder only while the narration is idle.
    for (int state : {1, 2, 3}) {
        // The podium is in the viewer mode at this point, and a press while recording, playing or
        // paused must leave it there.
        m_narration->m_state = state;
        Frame();
        Press("stateSwitch");
        EXPECT_EQ(podium.GetMode(), PodiumMode::Viewer) << state;
    }
    m_narration->m_state = 0;
    Frame();
    Press("stateSwitch");
    EXPECT_EQ(podium.GetMode(), PodiumMode::Recorder);
    EXPECT_EQ(m_currentPreview, m_slides.get());

    // Fixed location on, the reset button appears beside the hand and puts the podium half
    // a metre ahead of the user's centre, 0.3 m lower.
    Press("toggleFixedPosition");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("toggleFixedLocation"));
    Frame();
    Press("resetPosition");
    // The press moves the handle, not the podium: 0.5 m ahead of the centre and 1.6 - 0.3 = 1.3
    // high. The podium itself arrives there on the next frame.
    EXPECT_EQ(podium.GetPodiumHandle()->m_position, glm::vec3(0.0f, 0.5f, 1.3f));
    Frame();
    EXPECT_EQ(podium.GetPosition(), glm::vec3(0.0f, 0.5f, 1.3f));
    Press("toggleFixedPosition");
    EXPECT_FALSE(ConfigManager::GetBoolVariable("toggleFixedLocation"));

    // The teleprompter goes one metre from the centre against the combined matrix's third axis.
    m_teleprompter->m_shown = true;
    Frame();
    Press("resetTeleprompterPosition");
    // The centre is at height 1.6 and the third axis points up here, so one metre against it gives
    // 1.6 - 1.0 = 0.6.
    EXPECT_EQ(m_teleprompter->m_position, glm::vec3(0.0f, 0.0f, 0.6f));

    // The auto-scroll label follows the teleprompter.
    Press("autoScroll");
    EXPECT_EQ(podium.GetButton("autoScroll")->GetLabelText(), "Auto Scroll ON");
    Press("autoScroll");
    EXPECT_EQ(podium.GetButton("autoScroll")->GetLabelText(), "Auto Scroll OFF");
}

// The scripts form a ring, so stepping past either end wraps around. A current name that isn't in
// the list has no neighbours, and then the press must do nothing.
TEST_F(PodiumSession, ScriptButtonsCycleAndRewind) {
    struct Row {
        const char* name;
        const char* key;
        const char* current;
        // Matters to the previous button alone: at the end it rewinds the current script instead
        // of changing it. The "next" row sets it as well, to show that the next button steps on
        // regardless.
        bool atEnd;
        Log expected;
    };
    // The list is a, b, c. "B" counts as unknown because names are compared with case, and so does
    // an empty name.
    const Row rows[] = {
        {"previous of the first is the last", "prevScript", "a", false, {"teleprompter.SetScript(c)"}},
        {"previous", "prevScript", "b", false, {"teleprompter.SetScript(a)"}},
        {"previous at the end rewinds", "prevScript", "b", true, {"teleprompter.ResetScroll"}},
        {"next of the last is the first", "nextScript", "c", false, {"teleprompter.SetScript(a)"}},
        {"next", "nextScript", "a", true, {"teleprompter.SetScript(b)"}},
        {"previous of an unknown script", "prevScript", "B", false, {}},
        {"next of an unknown script", "nextScript", "", false, {}},
    };
    Podium& podium = MakeShown();
    Frame();
    // Filled in after the podium's frame, so the buttons have to read the list at the time of the
    // press.
    m_teleprompter->m_scripts = {"a", "b", "c"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_teleprompter->m_current = row.current;
        m_teleprompter->m_atEnd = row.atEnd;
        m_log.clear();
        Press(row.key);
        EXPECT_EQ(m_log, row.expected);
    }
    (void)podium;
}

TEST_F(PodiumSession, WithoutServicesEveryButtonDoesNothing) {
    // Only what is needed to build and place the podium in VR is supplied; every other service
    // keeps its default.
    PodiumServices bare;
    bare.geometry = &m_geometry;
    bare.objects = &m_objects;
    bare.vrActive = [] { return true; };
    m_services = bare;
    for (int mode : {PodiumMode::Recorder, PodiumMode::Viewer}) {
        // Keeps resetPosition out of the visible set in both passes.
        ConfigManager::SetBoolVariable("toggleFixedLocation", false);
        Podium& podium = MakeShown();
        podium.SetMode(mode);
        Frame();
        // A snapshot, because pressing stateSwitch may change the mode, and with it the visible
        // set, during the loop.
        const Keys keys = VisibleKeys();
        EXPECT_FALSE(keys.empty());
        for (const std::string& key : keys) {
            if (key == "toggleFixedPosition" || key == "minimize")
                continue;  // settings and the shown flag, not services
            Press(key);
        }
        podium.GetResumeButton()->OnGrab();
        // Another frame after all the presses, in case one of them left the podium in a state that
        // only a later update would trip over.
        Frame();
        EXPECT_TRUE(m_log.empty());
        m_podium.reset();
    }
}

// A preview belongs to one owner whichever preview the session holds when the podium goes:
// the podium deletes its project preview exactly once, never the session's, and never
// leaves the session holding a preview it deleted.
TEST_F(PodiumSession, PreviewsHaveOneOwnerWhicheverIsCurrent) {
    struct Row {
        const char* name;
        std::function<void(Podium&, Preview*)> before;
        // The name of the preview the session must hold once the podium is gone. If the project
        // preview was current, the slides take its place; a preview set by someone else stays.
        const char* currentAfter;
    };
    const Row rows[] = {
        {"slides current", [](Podium&, Preview*) {}, "slides"},
        {"project preview current", [](Podium& podium, Preview*) { podium.SetMode(PodiumMode::Viewer); }, "slides"},
        {"a third preview current",
         [this](Podium& podium, Preview* third) {
             podium.SetMode(PodiumMode::Viewer);
             m_currentPreview = third;
         },
         "third"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old slides preview goes before the record is cleared, because its own death is
        // recorded there and would otherwise be counted in this row.
        m_slides.reset();
        m_deaths.clear();
        m_slides = std::make_unique<FakePreview>("slides", m_log, m_deaths);
        m_currentPreview = m_slides.get();
        // Owned by the test and kept alive past the podium, so a wrong deletion by the podium
        // would appear in the record.
        auto third = std::make_unique<FakePreview>("third", m_log, m_deaths);
        Podium& podium = MakeShown();
        row.before(podium, third.get());
        Frame();
        m_podium.reset();
        EXPECT_EQ(m_deaths, (std::map<std::string, int>{{"projects", 1}}));
        // Stops here on null, since the next check reads through the pointer.
        ASSERT_NE(m_currentPreview, nullptr);
        EXPECT_EQ(static_cast<FakePreview*>(m_currentPreview)->m_name, row.currentAfter);
        m_slides.reset();
        third.reset();
        // The counts are compared as well as the names, so a preview deleted by two owners would
        // not pass.
        EXPECT_EQ(m_deaths, (std::map<std::string, int>{{"projects", 1}, {"slides", 1}, {"third", 1}}));
    }
}

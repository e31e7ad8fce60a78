// The point tracer: the frame dial (an eighth of a turn a step, clockwise forward, wrapping
// within the frames, loads at most every 100 ms), and the trigger, the eraser and the colour
// menu over a headless project's point traces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "toolchain/components/toolrig.h"
#include "toolchain/components/framedproject.h"
#include "projects/voxelproject/sharingsession.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/pointtracertool/framedial.h"
#include "toolchain/components/pointtracertool/pointtracerlogic.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolregistration.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/toolfactory.h"

namespace {

// Turns a finger on the pad's rim by `radians` (negative clockwise) in small moves, one a frame.
struct Turn {
    // Holds references, so the dial and the project must outlive the Turn.
    Turn(FrameDial& d, FrameDial::Project& p) : dial(d), project(p) {}
    FrameDial& dial;
    FrameDial::Project& project;
    // The angle carries over between By calls, so a second turn goes on from where the first one
    // stopped.
    float angle = 1.5707964f;  // starts at the top
    int steps = 0;
    std::vector<float> loadTimes;
    float time = 0.0f;

    // Plays one frame of the tool and also the project's part: a load that the dial asks for is
    // finished at once by making it the current frame.
    void Frame(const glm::vec2& pad, float dt) {
        bool stepped = false;
        const int load = dial.Update(pad, dt, &project, stepped);
        time += dt;
        if (stepped) ++steps;
        // Frame 0 is a valid load, so a negative result is what means no load.
        if (load >= 0) {
            loadTimes.push_back(time);
            project.currentFrame = load;
        }
    }
    void By(float radians, float perFrame, float dt = 0.016f) {
        dial.Touch(glm::vec2(std::cos(angle), std::sin(angle)));
        // Rounding up keeps each move no longer than perFrame, and dividing the turn by the count
        // below makes the moves add up to the whole turn.
        const int moves = int(std::ceil(std::fabs(radians) / perFrame));
        for (int i = 0; i < moves; ++i) {
            angle += radians / float(moves);
            Frame(glm::vec2(std::cos(angle), std::sin(angle)), dt);
        }
        dial.Untouch();
        // The finger is off the pad for 60 frames, about 0.96 s at 16 ms, which is far longer than
        // the 100 ms between loads, so a step still waiting gets its load.
        for (int i = 0; i < 60; ++i) Frame(glm::vec2(0.0f), dt);
    }
};

// An eighth of a turn is about 0.785 radians. The turns go slightly past a multiple so rounding
// can't lose a step: 1.62 passes 1.571 and gives two, 0.82 gives one, and 0.5 gives none.
TEST(FrameDialTable, AnEighthOfATurnStepsTheFrameStepWithinTheFrames) {
    struct Row {
        const char* name;
        int frames;
        // The rate doubles as the number of frames in a step: at 3, two clockwise steps from frame
        // 1 go to 4 and then 7. A fraction, NaN or a step larger than the frame count falls back
        // to 1.
        float hz;
        int start;
        float turn;  // radians, negative clockwise
        int steps;
        int target;
    } rows[] = {
        {"quarter turn clockwise", 10, 1.0f, 4, -1.62f, 2, 6},
        {"quarter turn counter-clockwise", 10, 1.0f, 4, 1.62f, 2, 2},
        {"back from the first frame is the last", 10, 1.0f, 0, 0.82f, 1, 9},
        {"forward from the last frame is the first", 10, 1.0f, 9, -0.82f, 1, 0},
        {"frame rate value as the step", 10, 3.0f, 1, -1.62f, 2, 7},
        {"a step larger than the frames is 1", 2, 3.0f, 0, -0.82f, 1, 1},
        {"a fractional rate steps 1", 10, 0.5f, 5, -0.82f, 1, 6},
        {"a rate that is no number steps 1", 10, std::nanf(""), 5, -0.82f, 1, 6},
        {"a small turn steps nothing", 10, 1.0f, 5, -0.5f, 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameDial dial;
        FrameDial::Project project;
        project.frameCount = row.frames;
        project.frameHz = row.hz;
        project.currentFrame = row.start;
        // The target starts level with the current frame, so the steps count from the row's start.
        dial.targetFrame = row.start;
        Turn turn{dial, project};
        turn.By(row.turn, 0.02f);
        EXPECT_EQ(turn.steps, row.steps);
        EXPECT_EQ(dial.targetFrame, row.target);
        // The project ends on the target and the dial rests.
        EXPECT_EQ(project.currentFrame, row.target);
        // A pending flag left set would mean that the last step still waits for its load.
        EXPECT_FALSE(dial.framePending);
    }
}

TEST(FrameDial, LoadsAtMostEveryTenthOfASecondAndNeverWhileBusyOrPlaying) {
    FrameDial dial;
    FrameDial::Project project;
    project.frameCount = 100;
    Turn turn{dial, project};
    // A fast spin: many steps, few loads.
    turn.By(-12.0f, 0.3f, 0.011f);
    EXPECT_GT(turn.steps, 10);
    ASSERT_GE(turn.loadTimes.size(), 2u);
    // The limit is slightly under 0.1 because the times are sums of floats.
    for (size_t i = 1; i < turn.loadTimes.size(); ++i) EXPECT_GT(turn.loadTimes[i] - turn.loadTimes[i - 1], 0.0999f);
    EXPECT_EQ(project.currentFrame, dial.targetFrame);

    // Busy: the step waits; once the project is free it loads.
    project.busy = true;
    turn.loadTimes.clear();
    turn.By(-0.82f, 0.02f);
    EXPECT_TRUE(turn.loadTimes.empty());
    // The request must survive the idle frames at the end of By as well, since the project stays
    // busy throughout.
    EXPECT_TRUE(dial.framePending);
    project.busy = false;
    for (int i = 0; i < 10; ++i) turn.Frame(glm::vec2(0.0f), 0.016f);
    // Ten free frames last 0.16 s, enough for a second load if the request were not cleared by the
    // first.
    EXPECT_EQ(turn.loadTimes.size(), 1u);
    EXPECT_EQ(project.currentFrame, dial.targetFrame);

    // Playing: the target follows the project instead.
    project.playing = true;
    turn.loadTimes.clear();
    turn.By(-0.82f, 0.02f);
    // Stands in for playback moving on by itself; the dial must take up 42 and drop the step
    // turned above.
    project.currentFrame = 42;
    for (int i = 0; i < 10; ++i) turn.Frame(glm::vec2(0.0f), 0.016f);
    EXPECT_TRUE(turn.loadTimes.empty());
    EXPECT_EQ(dial.targetFrame, 42);
}

TEST(FrameDial, WithoutFramesOrProjectTheTargetIsTheFirstFrame) {
    FrameDial dial;
    FrameDial::Project none;
    none.frameCount = 0;
    dial.targetFrame = 3;
    Turn turn{dial, none};
    turn.By(-0.82f, 0.02f);
    EXPECT_EQ(dial.targetFrame, 0);
    // Set to true beforehand to prove that Update writes false even on the path without a project.
    // The target of 5 does the same for the reset to 0.
    bool stepped = true;
    dial.targetFrame = 5;
    EXPECT_EQ(dial.Update(glm::vec2(0.0f), 0.016f, nullptr, stepped), -1);
    EXPECT_FALSE(stepped);
    EXPECT_EQ(dial.targetFrame, 0);
}

const char* const k_list = R"(<tools>
  <tool name="PointTracerTool" menu="PointTracerToolMenu.xml" radial="true"><component class="PointTracerLogic"/>
    <component class="PointTracerToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// The session comes before the project that points to it, and the rig before the hand copied from
// it, so keep this order.
class PointTracerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<ProjectToolServices>();
        // The project is looked up at each call, so a test can take it away or give it back
        // through m_hasProject after the tool is built, without destroying it.
        services->project = [this] { return m_hasProject ? m_project.get() : nullptr; };
        ASSERT_TRUE(m_rig.Build(k_list, "PointTracerTool", [&](ComponentRegistry& r) { RegisterPointTracerTool(r, services); }));
        m_tool = m_rig.tool;
        m_logic = m_tool->GetComponent<PointTracerLogic>();
        m_scene = dynamic_cast<PointTracerToolScene*>(m_tool->GetScene());
        m_menu = dynamic_cast<PointTracerToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_scene && m_menu);
    }
    // The tip is placed before the click, because the point is set or erased where the tip is at
    // that time.
    void TriggerAt(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        m_rig.Click(KZ::VR::ButtonTrigger);
    }
    void Menu(const std::string& value) {
        MenuEvent event;
        event.action = "select_tracer_color";
        event.argument = value;
        m_menu->EventReceiver_OnEvent(event);
    }
    PointTraceManager& Traces() { return *m_project->GetPointTraceManager(); }
    // Adds up the points of the traces rather than counting traces, since one trace can hold a
    // point for each of several frames.
    size_t PointCount() {
        size_t n = 0;
        for (const auto& trace : Traces().GetTraces()) n += trace.points.size();
        return n;
    }

    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    bool m_hasProject = true;
    QvTest::ToolRig m_rig;
    ToolchainPtr m_tool;
    std::shared_ptr<QvTest::FakeHand> m_hand = m_rig.hand;
    PointTracerLogic* m_logic = nullptr;
    PointTracerToolScene* m_scene = nullptr;
    PointTracerToolMenuHandler* m_menu = nullptr;
};

TEST_F(PointTracerTest, TheTriggerSetsTheFramesPointOfTheColourAndTheEraserTakesANearOne) {
    Menu("3");
    TriggerAt(glm::vec3(0.1f, 0.2f, 0.3f));
    TriggerAt(glm::vec3(0.2f, 0.2f, 0.3f));
    // One point per frame and trace: the second replaced the first.
    ASSERT_EQ(PointCount(), 1u);
    // With a single point left, the nearest one to any place is that point. Its id is the menu
    // colour, as each colour has its own trace.
    const PointTraceManager::NearestPoint kept = Traces().GetNearestPoint(glm::vec3(0.0f));
    EXPECT_EQ(kept.id, 3);
    EXPECT_NEAR(kept.position.x, 0.2f, 1e-5f);
    EXPECT_EQ(m_hand->pulses.size(), 2u);
    // Another frame keeps its own point.
    m_project->m_frame = 4;
    TriggerAt(glm::vec3(0.2f, 0.25f, 0.3f));
    EXPECT_EQ(PointCount(), 2u);
    EXPECT_EQ(Traces().GetNearestPoint(glm::vec3(0.2f, 0.25f, 0.3f)).frame, 4u);
    // Back to frame 0 before erasing, so that the point at (0.2, 0.2, 0.3) is the current frame's.
    m_project->m_frame = 0;

    m_logic->ToggleEraser();
    EXPECT_EQ(m_scene->GetTracerColorName(), "Eraser");
    TriggerAt(glm::vec3(0.2f, 0.2f, 0.28f));  // 2 cm away: out of reach
    EXPECT_EQ(PointCount(), 2u);
    // Half a centimetre away is within reach, so the eraser's limit lies between this and the 2 cm
    // tried above. The point of frame 4, about 5 cm away, stays.
    TriggerAt(glm::vec3(0.2f, 0.2f, 0.295f));
    EXPECT_EQ(PointCount(), 1u);
    // Back to the colour chosen in the menu.
    m_logic->ToggleEraser();
    EXPECT_EQ(m_scene->GetTracerColor(), 3);
}

TEST_F(PointTracerTest, MenuColoursThatAreNoTraceChangeNothing) {
    Menu("5");
    // "3.5" must not be read as 3, and the longest number does not fit 32 bits. The start colour 5
    // differs from what a cut-off parse or a reset to 0 would give.
    for (const char* value : {"-1", "8", "abc", "", "3.5", "99999999999"}) {
        SCOPED_TRACE(value);
        EXPECT_NO_THROW(Menu(value));
        EXPECT_EQ(m_scene->GetTracerColor(), 5);
    }
    // Whatever the menu sent, no negative trace reaches the manager.
    TriggerAt(glm::vec3(0.0f));
    EXPECT_EQ(Traces().GetNearestPoint(glm::vec3(0.0f)).id, 5);
    // 7 is the highest value accepted and selects the eraser, which is why 8 is refused above.
    Menu("7");
    EXPECT_EQ(m_scene->GetTracerColorName(), "Eraser");
}

TEST_F(PointTracerTest, WithoutAProjectTheTriggerIsNotTaken) {
    m_hasProject = false;
    m_hand->TipAt(glm::vec3(0.0f));
    // Called directly, not through the rig, to read the result: false tells the caller that the
    // button was not used. The trigger acts on release, hence the unpress.
    EXPECT_FALSE(m_logic->OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_FALSE(m_logic->IsDisabled());
    m_hasProject = true;
    // With a count of 1 there is no other frame to trace to, and the tool reports itself disabled;
    // having no project at all does not.
    m_project->m_count = 1;
    EXPECT_TRUE(m_logic->IsDisabled());
    m_hasProject = false;
    m_tool->Update(0.016f);  // draws and loads nothing, and does not fail
    // Without a project the dial falls back to the first frame, as in the dial's own test.
    EXPECT_EQ(m_scene->GetDial().targetFrame, 0);
}

TEST_F(PointTracerTest, TheDisplayShowsTheTargetFrameAndColourOrTheEraser) {
    Menu("1");
    EXPECT_EQ(m_scene->DisplayLines(),
              (std::vector<std::string>{"Frame: <c#a0a010ff>0</c>", "Color: <c#a0a010ff>Orange</c>"}));
    // The eraser takes the place of the colour line, so it is the last line that changes.
    m_scene->SetTracerColor(7);
    EXPECT_EQ(m_scene->DisplayLines().back(), "<c#aa2222ff>ERASER MODE</c>");
}

}  // namespace

// The counting tool: what the trigger does by session state, colour, distance and touch pad;
// the grip's eraser and its display; menu values that must change nothing; the holds that
// confirm deleting every point (2 s) and the other commands (1 s); and the proofread tab's
// stride, region count and session buttons over a real proofreader.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/countingtool/countingtoollogic.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolregistration.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/countingtool/countingtrigger.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/countingradialmenu.h"
#include "toolchain/toolfactory.h"

namespace {

// A controller with no device behind it: tests set its position and button states, and haptic
// pulses are logged. The fixture's Press and Release send events, while SetButton changes the
// state that Update polls. Neither touches the other, so a test can let the two disagree, as when
// a release event is lost.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        // Being the right hand matters to the menu tests: they expect a changed setting to raise
        // the refresh flag of the left hand, the second of the pair.
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    // `button` indexes the five states made in the constructor; a larger index would step past the
    // end of the list.
    void SetButton(int button, int state) {
        auto it = m_buttons.begin();
        std::advance(it, button);
        *it = state;
    }
    // Puts the pointer tip at `tip`.
    void TipAt(const glm::vec3& tip) {
        // With the hand at the origin, GetTipPosition() gives the tip's offset from the hand, and
        // taking that from the target gives the hand's place. For an offset of (0, 0, -0.1) and a
        // target of (1, 1, 1) the hand goes to (1, 1, 1.1). Without the reset, the previous
        // position would be counted as part of the offset.
        m_position = glm::vec3(0.0f);
        m_position = tip - GetTipPosition();
    }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// The project side of proofreading: its proofreader over the unit box.
class ProofHost : public EmptyCountingPointHost {
public:
    // SetUp hands this same proofreader to the tool's services, so the points manager and the menu
    // work on one set of regions and one stride.
    CountProofreader* GetProofreader() override { return &proofreader; }
    CountingBox GetBoundingBox() override { return {glm::vec3(0.0f), glm::vec3(1.0f)}; }
    CountProofreader proofreader;
};

// The tool name must match the one SetUp passes to FindTool, and the class names must be known to
// the registry by the time the text is loaded.
const char* const k_list = R"(<tools>
  <tool name="CountingTool" menu="ToolOptions.xml" radial="true"><component class="CountingToolLogic"/>
    <component class="CountingToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// Builds the counting tool from its list text through the real registry and factory, over a real
// points manager. Plain counters replace the services that start a tiled run and create a mask.
// Tests reach the tool in three ways: button events, polled button states followed by Update, and
// menu events.
class CountingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<CountingToolServices>();
        // Null while m_hasProject is off. The flag is read at each call, so a test can take the
        // project away and bring it back without building the tool again.
        services->points = [this] { return m_hasProject ? &m_points : nullptr; };
        services->proofreader = [this] { return m_hasProject ? &m_host.proofreader : nullptr; };
        m_points.InjectHost(&m_host);
        services->projectScale = [] { return 1.0f; };
        services->channelCount = [this] { return m_channels; };
        services->runTiled = [this] { ++m_runs; };
        services->createRoiWithPoints = [this] { ++m_masks; };
        m_registry.RegisterAll();
        RegisterCountingTool(m_registry, services);
        // Scene and project coordinates coincide and the project scale is 1, so the tip position a
        // test gives is also the position of the point it places.
        m_context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
            project = scene;
            return true;
        };
        m_factory.SetRegistry(&m_registry);
        m_factory.SetContext(&m_context);
        ASSERT_TRUE(m_factory.LoadToolListText(k_list));
        m_tool = m_factory.FindTool("CountingTool");
        ASSERT_TRUE(m_tool);
        m_tool->m_controller = m_hand;
        m_tool->GetDevices()->SetControllers({m_hand}, nullptr, m_hand);
        m_logic = m_tool->GetComponent<CountingToolLogic>();
        m_scene = dynamic_cast<CountingToolScene*>(m_tool->GetScene());
        m_menu = dynamic_cast<CountingToolMenuHandler*>(m_tool->GetMenuHandler());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // three pointers without checking them.
        ASSERT_TRUE(m_logic && m_scene && m_menu);
    }
    bool Press(int button) {
        return m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_hand, nullptr, button); });
    }
    void Release(int button) {
        m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(m_hand, nullptr, button); });
    }
    // A whole click made of events. The polled trigger state stays as it was, unlike in Hold,
    // which works through that state.
    void TriggerAt(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        Press(KZ::VR::ButtonTrigger);
        Release(KZ::VR::ButtonTrigger);
    }
    // Holds the counted points, reduced to position and colour. Temporary review points are not
    // among them; GetTempPointCount() tells their number.
    std::vector<std::pair<glm::vec3, int>> Points() const {
        std::vector<std::pair<glm::vec3, int>> out;
        for (const auto& p : m_points.GetPoints()) out.push_back({p.position, p.color});
        return out;
    }
    MenuEvent Event(const std::string& name, const std::string& value) {
        MenuEvent event;
        event.action = name;
        event.argument = value;
        return event;
    }
    void Frames(float seconds) {
        // The margin absorbs rounding in the summed steps: a hundred steps of 0.01f add up to
        // slightly less than 1, and without it Frames(1.0f) would run a 101st update.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) m_tool->Update(0.01f);
    }
    // Presses the command's button and holds the trigger `seconds`, then lets go.
    void Hold(const char* name, float seconds) {
        // The command event arms the hold, and the polled trigger state then lets its time run
        // over the frames. The closing Update, with the trigger up, shows the handler the release
        // before the next command is sent.
        ToolCommandEvent command;
        command.action = name;
        m_menu->EventReceiver_OnEvent(command);
        m_hand->SetButton(KZ::VR::ButtonTrigger, 2);
        Frames(seconds);
        m_hand->SetButton(KZ::VR::ButtonTrigger, 0);
        m_tool->Update(0.01f);
    }

    // Declared before m_points, which is given a pointer to it, so it is destroyed later. In the
    // same way the registry and context outlive the factory that points to them.
    ProofHost m_host;
    CountingPointManager m_points;
    bool m_hasProject = true;
    int m_channels = 2;
    int m_runs = 0;
    int m_masks = 0;
    ComponentRegistry m_registry;
    ToolContext m_context;
    ToolFactory m_factory;
    ToolchainPtr m_tool;
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
    CountingToolLogic* m_logic = nullptr;
    CountingToolScene* m_scene = nullptr;
    CountingToolMenuHandler* m_menu = nullptr;
};

TEST(CountingTriggerTable, StateColourNearAndPadDecideTheEdit) {
    using E = CountingEdit;
    // `near` says that a point is within reach of the tip; `same` and `temp` describe that point.
    // Colour 7 is the eraser. A touched pad makes placing ignore the near point, but it does not
    // stop the eraser: 7 with near and pad still gives Erase.
    struct Row {
        bool proof;
        int colour;
        bool near, pad, same, temp;
        E expect;
    } rows[] = {
        // Counting.
        {false, 3, false, false, false, false, E::Insert},
        {false, 3, true, false, true, false, E::Insert},      // same colour: a second point
        {false, 3, true, false, false, false, E::Recolour},   // another colour: recoloured in place
        {false, 3, true, true, false, false, E::Insert},      // pad touched: beside it
        {false, 7, true, false, false, false, E::Erase},
        {false, 7, false, false, false, false, E::None},
        {false, 7, true, true, false, false, E::Erase},
        // Proofreading.
        {true, 3, false, false, false, false, E::AddTemp},
        {true, 3, true, false, false, true, E::MoveTemp},
        {true, 3, true, false, false, false, E::MoveCounted},
        {true, 3, true, true, false, true, E::AddTemp},
        {true, 7, true, false, false, true, E::EraseProof},
        {true, 7, false, false, false, true, E::None},
    };
    for (const Row& r : rows) {
        CountingTriggerState s;
        s.proofreading = r.proof;
        s.colour = r.colour;
        s.near = r.near;
        s.padTouched = r.pad;
        s.sameColour = r.same;
        s.temporary = r.temp;
        EXPECT_EQ(DecideCountingEdit(s), r.expect)
            << "proof " << r.proof << " colour " << r.colour << " near " << r.near << " pad " << r.pad;
    }
}

TEST_F(CountingToolTest, PlacesRecoloursAndErasesWithTheGrip) {
    const glm::vec3 red(0.1f, 0.2f, 0.3f);
    TriggerAt(red);
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].second, 0);

    // Green 1 cm away recolours the red point where it stands.
    m_menu->EventReceiver_OnEvent(Event("select_count_color", "3"));
    TriggerAt(red + glm::vec3(0.01f, 0, 0));
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].second, 3);
    // The second click was at x = 0.11. Still finding 0.1 shows that the old point changed colour
    // in place and was not replaced by a new one at the tip.
    EXPECT_NEAR(Points()[0].first.x, red.x, 1e-6f);

    // With the pad touched a new point goes beside it; 3 cm away is not near.
    m_hand->SetButton(KZ::VR::ButtonPad, 1);
    m_menu->EventReceiver_OnEvent(Event("select_count_color", "0"));
    TriggerAt(red + glm::vec3(0.01f, 0, 0));
    m_hand->SetButton(KZ::VR::ButtonPad, 0);
    // There is now a green point at x = 0.10 and a red one at x = 0.11, which the eraser has to
    // tell apart below.
    EXPECT_EQ(Points().size(), 2u);

    // The grip makes the eraser; far away it erases nothing, near it takes the nearest.
    m_hand->SetButton(KZ::VR::ButtonGrip, 2);
    Press(KZ::VR::ButtonGrip);
    EXPECT_EQ(m_scene->GetColor(), 7);
    EXPECT_EQ(CountingToolScene::DisplayLines(m_scene->GetColor(), &m_points)[0], "<c#aa2222ff>ERASER MODE</c>");
    TriggerAt(red + glm::vec3(0.0f, 0.05f, 0.0f));
    EXPECT_EQ(Points().size(), 2u);
    // The tip is 1 mm from the red point and 11 mm from the green one. Colour 3 surviving shows
    // that the nearer point was taken, not the first in the list.
    TriggerAt(red + glm::vec3(0.011f, 0, 0));
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].second, 3);
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    Release(KZ::VR::ButtonGrip);
    // The eraser holds only as long as the grip: letting go brings back colour 0, which was chosen
    // before it.
    EXPECT_EQ(m_scene->GetColor(), 0);
    const std::vector<std::string> lines = CountingToolScene::DisplayLines(3, &m_points);
    EXPECT_EQ(lines[0], "<c#a0a010ff>Color:</c> Green");
    EXPECT_EQ(lines[1], "<c#a0a010ff>Count:</c> 1");
}

TEST_F(CountingToolTest, AGripReleaseThatNeverArrivesStillEndsTheEraser) {
    // Colour 4 differs from the starting colour 0, so the last check can tell restoring the
    // earlier colour from resetting to the first.
    m_scene->SetColor(4);
    m_hand->SetButton(KZ::VR::ButtonGrip, 2);
    // No press event is sent here. Update sees the grip in the polled state and switches to the
    // eraser, and the same polling ends it when the state drops to 0.
    m_tool->Update(0.01f);
    EXPECT_EQ(m_scene->GetColor(), 7);
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    m_tool->Update(0.01f);
    EXPECT_EQ(m_scene->GetColor(), 4);
}

TEST_F(CountingToolTest, ProofreadingMovesAndAddsReviewPoints) {
    // Colour 2 differs from the tool's own colour 0, so the check after the move shows that the
    // point kept its colour and was not recoloured.
    m_points.InsertPoint({0, 0, 0}, 2);
    m_points.SetState(1);
    TriggerAt({0.005f, 0, 0});  // near the counted point: it moves here with its colour
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_NEAR(Points()[0].first.x, 0.005f, 1e-6f);
    EXPECT_EQ(Points()[0].second, 2);
    TriggerAt({0.5f, 0, 0});  // away from every point: a temporary one
    EXPECT_EQ(m_points.GetTempPointCount(), 1);
    EXPECT_EQ(Points().size(), 1u);
}

TEST_F(CountingToolTest, WithoutAProjectOrWhileAPromptWaitsButtonsDoNothing) {
    m_hasProject = false;
    // With no points manager to work on, no component takes the press, so the dispatch reports
    // false.
    EXPECT_FALSE(Press(KZ::VR::ButtonTrigger));
    m_hasProject = true;
    m_logic->SetSavePromptShown(true);
    TriggerAt({0, 0, 0});
    EXPECT_TRUE(Points().empty());
    // A proofreading session lets the buttons work while a prompt is up.
    m_points.SetState(1);
    TriggerAt({0, 0, 0});
    EXPECT_EQ(m_points.GetTempPointCount(), 1);
}

TEST_F(CountingToolTest, MenuValuesThatAreNoColourOrChannelChangeNothing) {
    m_scene->SetColor(2);
    // ConfigManager is reached through static calls, so a value left by another test may still be
    // there. Both starting values are set here to make "unchanged" mean something.
    ConfigManager::SetIntVariable("autoCountChn", 1);
    // The strings cover empty text, a word, a negative, one past the last colour 7, a number too
    // large for an int, a fraction and a leading space. A parser that skips spaces would accept "
    // 3" and select colour 3.
    for (const char* bad : {"", "x", "-1", "8", "99999999999", "2.5", " 3"}) {
        m_menu->EventReceiver_OnEvent(Event("select_count_color", bad));
        EXPECT_EQ(m_scene->GetColor(), 2) << '"' << bad << '"';
    }
    // The project has two channels: 2 is past them, as is anything past the four options.
    for (const char* bad : {"", "abc", "-1", "2", "4", "2147483648"}) {
        // "2147483648" is one more than the largest 32-bit int, so narrowing it without a range
        // check could turn it into a negative channel.
        m_menu->EventReceiver_OnEvent(Event("select_count_chn", bad));
        EXPECT_EQ(ConfigManager::GetIntVariable("autoCountChn"), 1) << '"' << bad << '"';
    }
    m_menu->EventReceiver_OnEvent(Event("select_count_chn", "0"));
    EXPECT_EQ(ConfigManager::GetIntVariable("autoCountChn"), 0);
    m_menu->EventReceiver_OnEvent(Event("select_count_color", "5"));
    EXPECT_EQ(m_scene->GetColor(), 5);
}

TEST_F(CountingToolTest, CommandsRunOnlyAfterTheTriggerIsHeldLongEnough) {
    // The rows share one fixture and depend on their order. The short setup row must come before
    // the long one, or regions would already exist and it would seem to have run. The save rows
    // need the session that the long start row opened.
    struct Case {
        const char* command;
        float hold;
        bool runs;
    } cases[] = {
        {"delete_all_points", 1.5f, false},
        {"delete_all_points", 2.1f, true},
        {"run_tiled", 0.9f, false},
        {"run_tiled", 1.1f, true},
        {"create_roi_with_points", 0.5f, false},
        {"create_roi_with_points", 1.1f, true},
        {"setup_proofread", 0.9f, false},
        {"setup_proofread", 1.1f, true},
        {"start_proofread", 0.9f, false},
        {"start_proofread", 1.1f, true},
        {"save_session", 0.9f, false},
        {"save_session", 1.1f, true},
    };
    for (const Case& c : cases) {
        // Each pass adds a point, so delete_all_points has something to remove and an untouched
        // list is not empty.
        m_points.InsertPoint({0, 0, 0}, 0);
        // The counters add up over the rows, so a run shows as growth over the value noted before
        // the hold.
        const int runs = m_runs;
        const int masks = m_masks;
        m_hand->pulses.clear();
        ToolCommandEvent command;
        command.action = c.command;
        m_menu->EventReceiver_OnEvent(command);
        m_hand->SetButton(KZ::VR::ButtonTrigger, 2);
        Frames(c.hold);
        m_hand->SetButton(KZ::VR::ButtonTrigger, 0);
        m_tool->Update(0.01f);
        // Checked for short and long holds alike: once the trigger is up, nothing may stay armed
        // that a later press could set off.
        EXPECT_EQ(m_menu->GetArmedCommand(), CountingToolMenuHandler::k_none) << c.command;
        const std::string name = c.command;
        const int state = m_points.GetState();
        const bool regions = m_host.proofreader.HasSubregions();
        // Each command is judged by the trace it leaves. For the short save row the state is still
        // 1 from the session started before it, so `state == 0` is false, as expected; after the
        // long one it is 0.
        const bool ran = name == "delete_all_points"        ? m_points.GetPoints().empty()
                         : name == "run_tiled"              ? m_runs > runs
                         : name == "create_roi_with_points" ? m_masks > masks
                         : name == "setup_proofread"        ? regions
                         : name == "start_proofread"        ? state == 1
                                                            : state == 0;
        EXPECT_EQ(ran, c.runs) << c.command << " held " << c.hold;
        // One pulse tells the hand that the command ran; a hold let go too early gives none.
        EXPECT_EQ(m_hand->pulses.size(), c.runs ? 1u : 0u) << c.command;
    }
    // The button's own release event disarms a hold still running.
    ToolCommandEvent command;
    command.action = "create_roi_with_points";
    m_menu->EventReceiver_OnEvent(command);
    m_hand->SetButton(KZ::VR::ButtonTrigger, 2);
    Frames(0.5f);
    // Another controller's release of the same button is not this hold's end.
    MenuEvent other = Event("create_roi_with_points", "");
    other.pointer = 1;
    m_menu->EventReceiver_OnEvent(other);
    EXPECT_EQ(m_menu->GetArmedCommand(), CountingToolMenuHandler::k_createRoi);
    m_menu->EventReceiver_OnEvent(Event("create_roi_with_points", ""));
    // The trigger stays down for 0.5 s + 1.0 s in all, past the 1 s limit, so a hold still armed
    // would run here. The expected 1 comes from the 1.1 s row of the table; a second run would
    // make it 2.
    Frames(1.0f);
    EXPECT_EQ(m_masks, 1);
    m_hand->SetButton(KZ::VR::ButtonTrigger, 0);
}

TEST_F(CountingToolTest, ThePanelShowsTheSettingsAndFillsTheHoldBars) {
    // With GUI graphics off, the panel's elements can be loaded and read without drawing them.
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    // These settings come before LoadMenu because the first checks expect the panel to open
    // already showing them.
    ConfigManager::SetIntVariable("autoCountChn", 1);
    ConfigManager::SetBoolVariable("autoCountUseLowRes", true);
    m_points.SetKernelSize(75);
    m_scene->SetColor(5);
    const std::unique_ptr<KZ::GUIElement> root = m_menu->LoadMenu();
    ASSERT_TRUE(root);
    auto radio = [&](const char* name) { return root->Find<KZ::GUIRadioButton>(name); };
    // A missing label gives "(none)", so the comparison fails with a readable value instead of
    // going through a null pointer.
    auto text = [&](const char* name) {
        auto* label = root->Find<KZ::GUILabel>(name);
        return label ? label->m_text : std::string("(none)");
    };
    ASSERT_TRUE(radio("count_color_radio_button") && radio("auto_channel_radio_button") && radio("auto_res_radio_button"));
    EXPECT_EQ(radio("count_color_radio_button")->GetSelected(), 5);
    EXPECT_EQ(radio("auto_channel_radio_button")->GetSelected(), 1);
    EXPECT_EQ(radio("auto_res_radio_button")->GetSelected(), 0);  // low
    EXPECT_EQ(text("ManualLabel"), "<b><c#e89c38ff>Manual</c></b>");
    EXPECT_FALSE(root->FindElement("automatedTabContent")->IsVisible());

    // The kernel slider of a hidden tab changes nothing; the automated tab puts a kernel past
    // the slider's range back to 60.
    MenuEvent kernel = Event("set_kernel_size", "");
    kernel.value = 20.0f;
    m_menu->EventReceiver_OnEvent(kernel);
    EXPECT_EQ(m_points.GetKernelSize(), 75.0f);
    m_menu->EventReceiver_OnEvent(Event("automatedTab", ""));
    EXPECT_EQ(m_menu->GetMode(), 1);
    EXPECT_EQ(text("kernel_value"), "60");
    EXPECT_EQ(m_points.GetKernelSize(), 60.0f);
    // The very event that was ignored before now takes effect, because the automated tab is
    // showing.
    m_menu->EventReceiver_OnEvent(kernel);
    EXPECT_EQ(text("kernel_value"), "20");
    // A kernel within the range that is no whole number of voxels (the configured 3 over a
    // voxel diagonal of sqrt 2) is shown by its whole part and kept: the count reads it.
    ConfigManager::SetFloatVariable("autoCountKernel", 3.0f);
    // Leaving the tab and opening it again makes the panel read the kernel anew: 3 / 1.414 is
    // about 2.12, shown as "2".
    m_menu->EventReceiver_OnEvent(Event("manualTab", ""));
    m_menu->EventReceiver_OnEvent(Event("automatedTab", ""));
    EXPECT_EQ(text("kernel_value"), "2");
    // Writing the shown whole number back would have left about 2 * 1.414 = 2.83 here, changing
    // the setting just by opening the tab.
    EXPECT_EQ(ConfigManager::GetFloatVariable("autoCountKernel"), 3.0f);

    // High resolution chosen on this (right) hand raises only the left hand's refresh flag.
    m_points.SetAreMenusDirty({false, false});
    m_menu->EventReceiver_OnEvent(Event("select_count_res", "1"));
    EXPECT_FALSE(ConfigManager::GetBoolVariable("autoCountUseLowRes"));
    EXPECT_EQ(radio("auto_res_radio_button")->GetSelected(), 1);
    EXPECT_EQ(m_points.GetAreMenusDirty(), std::make_pair(false, true));

    // A held delete-all fills its bar at half speed; the early release empties it.
    auto bar = [&](const char* name) {
        // A bar's fill is the value of its Width constraint. An element without one gives -1,
        // which can match neither the half-full nor the empty bar.
        for (const KZ::GUILayoutConstraint& c : root->FindElement(name)->GetLayoutConstraints())
            if (c.anchor == KZ::GUIAnchor::Width) return c.value;
        return -1.0f;
    };
    ToolCommandEvent command;
    command.action = "delete_all_points";
    m_menu->EventReceiver_OnEvent(command);
    m_hand->SetButton(KZ::VR::ButtonTrigger, 2);
    Frames(1.0f);
    // Deleting every point takes a hold of 2 s, so 1 s fills 50 percent; the tolerance covers the
    // rounding of the frame steps.
    EXPECT_NEAR(bar("delete_all_points_countdown"), 50.0f, 1.0f);
    m_hand->SetButton(KZ::VR::ButtonTrigger, 0);
    m_tool->Update(0.01f);
    EXPECT_EQ(bar("delete_all_points_countdown"), 0.0f);
}

// 200 points spread through the unit box make a grid of 2 x 2 x 2 regions, so strides 1 to 6
// (the largest stride is the region count less two) and "R" = 7 in the region label.
TEST_F(CountingToolTest, TheProofreadTabStridesOverTheRegionsAndGreysTheSessionButtons) {
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    // Five x values, five y values and eight z layers (i / 25 runs from 0 to 7) make 200 distinct
    // places. The shift of 0.01 keeps them off the box's faces at 0: i = 0 lands at (0.01, 0.01,
    // 0.01) and i = 199 at (0.81, 0.81, 0.85).
    for (int i = 0; i < 200; ++i) m_points.InsertPoint(glm::vec3(float(i % 5) * 0.2f, float((i / 5) % 5) * 0.2f, float(i / 25) * 0.12f) + 0.01f, 0);
    const std::unique_ptr<KZ::GUIElement> root = m_menu->LoadMenu();
    ASSERT_TRUE(root);
    auto text = [&](const char* name) {
        auto* label = root->Find<KZ::GUILabel>(name);
        return label ? label->m_text : std::string("(none)");
    };
    auto* slider = root->Find<KZ::GUISlider>("proofread_stride_slider");
    ASSERT_TRUE(slider);
    // Which of the three session buttons can be pressed ("+", in its own colour) and which not
    // ("-", grey); "?" for a button that says one and does the other.
    auto wears = [](KZ::GUIElement& element, const char* colour) {
        // The named colour is put through a proxy of its own, so both sides are compared in the
        // form a proxy gives back.
        KZ::RenderProxy expected;
        expected.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(colour));
        return element.m_renderProxy.GetColor() == expected.GetColor();
    };
    // Gives one character for each button in the order calculate, start, save, so "++-" means that
    // only saving is locked. Colour and active state must agree, which catches a button that was
    // greyed but still works.
    auto buttons = [&] {
        std::string out;
        for (const auto& [name, colour] : {std::pair{"calculate_subregions", "RedButton"}, std::pair{"start_proofread", "RedButton"},
                                           std::pair{"save_session", "GreenButton"}}) {
            auto* b = root->Find<KZ::GUIInputElement>(name);
            if (!b) return std::string("(no ") + name + ")";
            out += b->IsActive() && wears(*b, colour) ? "+" : !b->IsActive() && wears(*b, "InactiveGray") ? "-" : "?";
        }
        return out;
    };
    m_menu->EventReceiver_OnEvent(Event("proofreadTab", ""));
    EXPECT_EQ(m_menu->GetMode(), CountingToolMenuHandler::k_proofreadTab);
    EXPECT_EQ(text("ProofreadLabel"), "<b><c#e89c38ff>Proofread</c></b>");
    EXPECT_TRUE(root->FindElement("proofreadTabContent")->IsVisible());
    EXPECT_FALSE(root->FindElement("manualTabContent")->IsVisible());
    EXPECT_EQ(buttons(), "+--") << "no regions yet: only calculating them";
    EXPECT_EQ(text("region_count_Label"), "");

    Hold("setup_proofread", 1.1f);
    // The grid has 2 * 2 * 2 = 8 regions, and the largest stride is two less. This check is fatal
    // because the slider numbers below all follow from the 6.
    ASSERT_EQ(m_host.proofreader.GetMaxStride(), 6);
    EXPECT_EQ(buttons(), "++-");
    // The six strides sit at positions 0 to 5 and run backwards: stride = 6 - position. The right
    // end, 5, is stride 1, which visits every region.
    EXPECT_EQ(slider->GetMaximum(), 5.0f);
    EXPECT_EQ(slider->GetValue(), 5.0f);
    EXPECT_EQ(text("proofread_stride_value"), "100.00");
    EXPECT_EQ(text("region_count_Label"), "7 of 7 regions");

    // The percentage counts visited regions out of 8, and the label divides 7 by the stride,
    // dropping the fraction. Position 3 gives stride 3: regions 0, 3 and 6 are 3 of 8, or 37.50,
    // and 7 / 3 gives 2. Position -4 is held at 0, so stride 6 visits regions 0 and 6: 2 of 8, or
    // 25.00, and 7 / 6 gives 1.
    struct Row {
        float slider;
        int stride;
        const char* percent;
        const char* regions;
    } rows[] = {
        {1.0f, 5, "25.00", "1 of 7 regions"},  // 7 / 5 regions, 2 of 8 visited
        {5.0f, 1, "100.00", "7 of 7 regions"},
        {3.0f, 3, "37.50", "2 of 7 regions"},
        {-4.0f, 6, "25.00", "1 of 7 regions"},  // below the slider: its left end
        {99.0f, 1, "100.00", "7 of 7 regions"},
    };
    for (const Row& r : rows) {
        MenuEvent stride = Event("set_proofread_stride", "");
        stride.value = r.slider;
        m_menu->EventReceiver_OnEvent(stride);
        EXPECT_EQ(m_host.proofreader.GetStride(), r.stride) << r.slider;
        EXPECT_EQ(text("proofread_stride_value"), r.percent) << r.slider;
        EXPECT_EQ(text("region_count_Label"), r.regions) << r.slider;
    }
    MenuEvent stride = Event("set_proofread_stride", "");
    stride.value = 3.0f;
    m_menu->EventReceiver_OnEvent(stride);
    // Comparisons with NaN are false, so a check against the slider's two ends need not catch it.
    // The stride was set to 3 just before, which makes any change visible.
    stride.value = std::nanf("");
    m_menu->EventReceiver_OnEvent(stride);
    EXPECT_EQ(m_host.proofreader.GetStride(), 3) << "no number moves nothing";

    // During a session the stride stays, and the slider goes back to it.
    Hold("start_proofread", 1.1f);
    ASSERT_EQ(m_points.GetState(), 1);
    EXPECT_EQ(buttons(), "--+");
    // Position 0 would ask for stride 6. The session refuses it, and the slider must return to 3,
    // the position of the stride in use, or it would show a value that does not apply.
    stride.value = 0.0f;
    m_menu->EventReceiver_OnEvent(stride);
    EXPECT_EQ(m_host.proofreader.GetStride(), 3);
    EXPECT_EQ(slider->GetValue(), 3.0f);

    // Saved: the walk is over (a new one needs its regions again); resumed, the session has
    // its stride back. The stored session keeps no stride table, so the slider shows what
    // fits its range.
    Hold("save_session", 1.1f);
    EXPECT_EQ(m_points.GetState(), 0);
    EXPECT_EQ(buttons(), "+--");
    // Moves the stride away from 3 first, so finding 3 after resuming shows that it came from the
    // stored session and was not merely left over.
    m_host.proofreader.SetStride(1);
    Hold("resume_session", 1.1f);
    EXPECT_EQ(m_points.GetState(), 1);
    EXPECT_EQ(buttons(), "--+");
    EXPECT_EQ(m_host.proofreader.GetStride(), 3);
    EXPECT_GE(slider->GetValue(), slider->GetMinimum());
    EXPECT_LE(slider->GetValue(), slider->GetMaximum());
}

// The review options are settings of the session (saved, and the other hand's menu told);
// the last output's display is the points manager's.
TEST_F(CountingToolTest, TheProofreadOptionsReachTheSettingsAndTheOtherHand) {
    struct Row {
        const char* event;
        const char* variable;
    } rows[] = {{"show_region_overlap", "showProofRegionOvelap"}, {"show_all_proof_points", "showAllProofPoints"}};
    for (const Row& r : rows)
        for (const bool on : {true, false}) {
            // Cleared on every pass, because a flag raised by the previous event would otherwise
            // satisfy the check below.
            m_points.SetAreMenusDirty({false, false});
            MenuEvent event = Event(r.event, "");
            event.checked = on;
            m_menu->EventReceiver_OnEvent(event);
            // Each option is switched on and then off, so a setting that merely happened to hold
            // the expected value cannot pass both times.
            EXPECT_EQ(ConfigManager::GetBoolVariable(r.variable), on) << r.event;
            EXPECT_EQ(m_points.GetAreMenusDirty(), std::make_pair(false, true)) << r.event;
        }
    MenuEvent output = Event("show_proof_output", "");
    output.checked = true;
    m_menu->EventReceiver_OnEvent(output);
    EXPECT_TRUE(m_points.GetShowLastProofOutput());
}

TEST(CountingRadialMenuLayout, RegionStepsOnlyDuringProofreading) {
    CountingPointManager points;
    RadialMenuComponent radial(RadialMenuServices{}, true);
    using R = RadialMenuComponent;
    points.SetState(1);
    // The labels are written when the menu is filled, not when the state changes, so the test
    // fills it again after each SetState.
    FillCountingRadialMenu(radial, [&] { return &points; }, {}, {});
    EXPECT_EQ(radial.GetLabel(R::k_right), "Next Region");
    EXPECT_EQ(radial.GetLabel(R::k_left), "Previous Region");
    EXPECT_EQ(radial.GetLabel(R::k_up), "");
    points.SetState(0);
    FillCountingRadialMenu(radial, [&] { return &points; }, {}, {});
    // The same menu object is filled a second time, so this also shows that the region step left
    // from proofreading is cleared.
    EXPECT_EQ(radial.GetLabel(R::k_right), "");
    EXPECT_EQ(radial.GetLabel(R::k_up), "Hide Points");
    // The label names what a press would do, the opposite of the present setting, so the expected
    // text is chosen from the manager's current value.
    EXPECT_EQ(radial.GetLabel(R::k_left), points.GetShowOutsideROI() ? "Hide Points Outside ROI" : "Show Points Outside ROI");
}

}  // namespace

// The drone director tool without graphics: the selfie stick's length and ticks, the studio
// camera placed at the stick's end, and the menu's teleprompter settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "configsettings/variableconfigurations.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "dronecamera/dronecamera.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "panels/teleprompter.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "toolchain/components/dronedirectortool/selfiestick.h"

namespace {

// Checks the stick's stepping by itself, then the tool's logic and menu through a fixture with a
// real drone camera, teleprompter and script library. The fixture builds both components from the
// registry and feeds them button presses and menu events directly. Results are read back from the
// camera, the teleprompter, the labels and the stored settings. Those settings are reached through
// static calls and outlast a test, so a test stores the values it depends on before it loads the
// menu or sends an event.
TEST(SelfieStick, GrowsAndShrinksAtHalfAUnitASecondWithTicksThenPulsesAtTheEnds) {
    struct Case {
        const char* name;
        float start;
        bool extending, shortening;
        float seconds;
        float end;
        int pulses;
    };
    // Frames of 0.01 s: a tick whenever more than 0.125 s have gathered (every 13th frame).
    const Case cases[] = {
        {"extend one second", 1.0f, true, false, 1.0f, 1.5f, 7},
        {"shorten one second", 1.0f, false, true, 1.0f, 0.5f, 7},
        {"both: shortening wins", 1.0f, true, true, 1.0f, 0.5f, 7},
        {"neither", 1.0f, false, false, 1.0f, 1.0f, 0},
        // Past the ends the length stays and every frame pulses.
        {"stopped long", 10.004f, true, false, 0.5f, 10.004f, 50},
        {"stopped short", 0.098f, false, true, 0.5f, 0.098f, 50},
        {"runs into the long end", 9.9f, true, false, 1.0f, 10.0f, 1 + 80},
    };
    // The last row traced: 9.9 to 10.0 at 0.005 a frame takes 20 frames, with one tick at the
    // 13th, and the other 80 frames pulse at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfieStick::State stick;
        stick.length = c.start;
        int pulses = 0;
        // The added half rounds to the nearest frame; a quotient a hair under 100 would otherwise
        // be cut to 99.
        const int frames = int(c.seconds / 0.01f + 0.5f);
        for (int f = 0; f < frames; ++f) pulses += SelfieStick::Step(stick, 0.01f, c.extending, c.shortening);
        // One frame moves the stick 0.005, so the tolerance allows a single frame of rounding in
        // the summed time, and likewise one pulse more or less.
        EXPECT_NEAR(stick.length, c.end, 0.006f);
        EXPECT_NEAR(pulses, c.pulses, 1);
    }
}

// A controller without hardware: no axes, five buttons at rest, and a count of the haptic pulses
// whatever their strength. Tests place it with SetPosition.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) {}
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override { ++pulses; }
    int pulses = 0;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons{0, 0, 0, 0, 0};
};

class DroneDirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        // These look the objects up when called, so they can be set before the camera and the
        // teleprompter exist.
        services.drone = [this] { return drone.get(); };
        services.teleprompter = [this] { return teleprompter.get(); };
        services.world = [this] { return &world; };
        services.radialVisible = [](bool) { return false; };
        drone = std::make_unique<DroneCamera>(DroneCamera::Services{});
        // An earlier run left its scripts in this test's home: start from none.
        std::error_code ignored;
        // The menu test counts two script rows and expects a certain last one, so leftovers would
        // break it. With the error code passed in, a folder that does not exist yet neither throws
        // nor fails the setup.
        std::filesystem::remove_all(KZ::FileSystem::GetAbsolutePath(TeleprompterScriptLibrary::k_folderName,
                                                                    KZ::Location::ProgramData),
                                    ignored);
        library = std::make_unique<TeleprompterScriptLibrary>();
        Teleprompter::Services prompterServices;
        prompterServices.library = library.get();
        teleprompter = std::make_unique<Teleprompter>(prompterServices);
        RegisterDroneDirectorTool(registry, services);
        // A fatal failure here keeps the test body from running, which matters because Logic() and
        // Menu() dereference the components without a check.
        ASSERT_NE(registry.Create(tool, "DroneDirectorToolLogic"), nullptr);
        ASSERT_NE(registry.Create(tool, "DroneDirectorToolMenuHandler"), nullptr);
        tool.m_controller = hand;
    }
    DroneDirectorToolLogic& Logic() { return *tool.GetComponent<DroneDirectorToolLogic>(); }
    DroneDirectorToolMenuHandler& Menu() { return *tool.GetComponent<DroneDirectorToolMenuHandler>(); }
    static MenuEvent Event(const std::string& action, float value = 0.0f, const std::string& argument = "") {
        MenuEvent e;
        e.action = action;
        e.value = value;
        e.argument = argument;
        return e;
    }
    static std::string Text(KZ::GUIElement& root, const char* name) {
        auto* label = root.Find<KZ::GUILabel>(name);
        return label ? label->m_text : "<none>";
    }

    DroneDirectorServices services;
    KZ::VRWorldTransform world;
    std::unique_ptr<DroneCamera> drone;
    // Declared before the teleprompter, which is given a raw pointer to it, so that it is
    // destroyed after it.
    std::unique_ptr<TeleprompterScriptLibrary> library;
    std::unique_ptr<Teleprompter> teleprompter;
    ComponentRegistry registry;
    Toolchain tool{ToolDescription::Named("DroneDirectorTool"), true};
    std::shared_ptr<Hand> hand = std::make_shared<Hand>();
};

TEST_F(DroneDirectorTest, TheTriggerMovesTheCameraWithTheStickAndPlacesItAboveItsEnd) {
    // The offset makes hand space and project space differ, so a tip left untransformed would fail
    // the comparison.
    world.SetOffset({1, 2, 0});
    hand->SetPosition({0.0f, 0.0f, 1.0f});
    Logic().OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger);
    EXPECT_TRUE(Logic().IsPlacing());
    tool.Update(0.01f);
    // Identity pose: the stick points along -z of the tilted frame; its end is the length plus
    // 0.07 beyond the controller.
    const glm::vec4 along = hand->GetPoseMatrix() * glm::vec4(0, 0, -(1.0f + 0.07f), 1);
    const glm::vec3 tip = world.TransformPoint(hand->GetPosition() + glm::vec3(along));
    // The 0.05 is added after the transform, along the z of the space the drone's position is in.
    EXPECT_NEAR(glm::distance(drone->GetDronePosition(), tip + glm::vec3(0, 0, 0.05f)), 0.0f, 1e-4f);
    hand->SetPosition({0.5f, 0.0f, 1.0f});
    // No update runs between the move and the release, so the release itself has to place the
    // camera at the new position.
    EXPECT_TRUE(Logic().OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_FALSE(Logic().IsPlacing());
    EXPECT_NEAR(drone->GetDronePosition().x, tip.x + 0.5f, 1e-4f);
    EXPECT_FALSE(Logic().OnButtonPress(hand, nullptr, KZ::VR::ButtonGrip));
}

TEST_F(DroneDirectorTest, MenuChangesTheTeleprompterAndClampsAStoredFontSize) {
    ASSERT_TRUE(library->CreateScript("intro", "Hello"));
    ASSERT_TRUE(library->CreateScript("outro", "Bye"));
    // Sizes are indices that fall as the text grows: 5 is "Smallest", 4 "Smaller", 1 "Medium". The
    // stored 32 counts as 5, so one step bigger stores 4.
    ConfigManager::SetIntVariable("teleprompterFontSize", 32);
    std::unique_ptr<KZ::GUIElement> root = Menu().LoadMenu();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(*root, "label_font_name"), "Smallest");
    Menu().EventReceiver_OnEvent(Event("font_bigger"));
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), 4);
    EXPECT_EQ(Text(*root, "label_font_name"), "Smaller");
    // Below the range counts as 0, the biggest: growing stays at 0 and shrinking goes to 1.
    ConfigManager::SetIntVariable("teleprompterFontSize", -3);
    Menu().EventReceiver_OnEvent(Event("font_bigger"));
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), 0);
    Menu().EventReceiver_OnEvent(Event("font_smaller"));
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), 1);
    // Scroll speed: the text, the setting and the teleprompter.
    Menu().EventReceiver_OnEvent(Event("scrollSpeed", 0.5f));
    EXPECT_EQ(Text(*root, "scrollSpeedValue"), "50.00%");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("scrollSpeed"), 0.5f);
    EXPECT_FLOAT_EQ(teleprompter->GetScrollSpeed(), 0.5f);
    // No selection: the last script is highlighted; choosing one sets the teleprompter's.
    Menu().Update(0.01f);
    // "outro" comes last both by creation and by name, so this does not tell which order the list
    // uses.
    EXPECT_EQ(Menu().GetSelectedScript(), "outro");
    KZ::GUIElement* scripts = root->FindElement("scripts_scrollwindow");
    ASSERT_NE(scripts, nullptr);
    EXPECT_EQ(scripts->GetChildCount(), 2u);
    Menu().EventReceiver_OnEvent(Event("selected_script", 0.0f, "intro"));
    EXPECT_EQ(teleprompter->GetScriptName(), "intro");
    MenuEvent shown = Event("toggleTeleprompter");
    // Event() leaves this field at its default, so it is set by hand.
    shown.checked = true;
    Menu().EventReceiver_OnEvent(shown);
    EXPECT_TRUE(teleprompter->IsShown());
    // Focus from this (right) hand's menu flags the left hand's.
    drone->SetAreMenusDirty({false, false});
    const int focus = drone->GetFocusMode();
    Menu().EventReceiver_OnEvent(Event("swap_focus_mode"));
    EXPECT_NE(drone->GetFocusMode(), focus);
    EXPECT_EQ(drone->GetAreMenusDirty(), std::make_pair(false, true));
}

// The shipped default is a size the panel can step both ways from: one at an end (or beyond,
// counted as the end) leaves one of the two buttons doing nothing.
TEST_F(DroneDirectorTest, TheShippedFontSizeCanGrowAndShrink) {
    // Read from the source tree's own defaults, so a size stored by another test cannot stand in
    // for the shipped one.
    VariableConfigurations defaults;
    ASSERT_TRUE(defaults.LoadOneFromFile(
        KZ::OpenDiskFile(std::string(QV_SOURCE_DIR) + "/resources/DefaultVarConfig.xml", KZ::IFile::FILE_READ),
        "teleprompterFontSize"));
    int32_t shipped = -1;
    ASSERT_TRUE(defaults.Get("teleprompterFontSize", shipped));
    ConfigManager::SetIntVariable("teleprompterFontSize", shipped);
    std::unique_ptr<KZ::GUIElement> root = Menu().LoadMenu();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(*root, "label_font_name"), "Regular");
    Menu().EventReceiver_OnEvent(Event("font_smaller"));
    EXPECT_EQ(Text(*root, "label_font_name"), "Small");
    Menu().EventReceiver_OnEvent(Event("font_bigger"));
    // The second of two steps: the size goes from 2 to 3, back to 2, then to 1, which proves room
    // on both sides of the default.
    Menu().EventReceiver_OnEvent(Event("font_bigger"));
    EXPECT_EQ(Text(*root, "label_font_name"), "Medium");
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), 1);
}

}  // namespace

// The voice recorder tool: Record and Stop from the radial menu and the panel over a real MP3
// recorder, the new file listed in both hands' menus, a stop while idle reported and harmless,
// and the level meter's bar heights.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audiorecorder.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/narratortool/levelmeter.h"
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolregistration.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using RM = RadialMenuComponent;

// Checks the bar heights against fixed rows, then a bar index past the last one.
TEST(LevelMeter, BarsGrowWithTheAmplitudeUpToTheCap) {
    struct Case {
        int amplitude;
        float heights[5];
    } cases[] = {
        {0, {0.001005f, 0.00103f, 0.00105f, 0.00104f, 0.00101f}},
        {-50, {0.001005f, 0.00103f, 0.00105f, 0.00104f, 0.00101f}},
        {1000, {0.006f, 0.031f, 0.051f, 0.041f, 0.011f}},
        // From 1,980 on the middle bar stands at the cap.
        {1980, {0.0109f, 0.0604f, 0.1f, 0.0802f, 0.0208f}},
        {1000000, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
    };
    // The tolerance has to stay below 0.000005, the smallest step over the 0.001 base in the
    // silent rows, or a bar resting at the bare base would pass.
    for (const Case& c : cases)
        for (int bar = 0; bar < LevelMeter::k_bars; ++bar)
            EXPECT_NEAR(LevelMeter::BarHeight(bar, c.amplitude), c.heights[bar], 1e-6f) << c.amplitude << " bar " << bar;
    // The table covers bars 0 to 4. Index 5 gives exactly 0, which is below the height of a silent
    // bar.
    EXPECT_EQ(LevelMeter::BarHeight(5, 1000), 0.0f);
}

// Sets up one recorder that the tools of both hands share, with helpers that build a tool, read
// its loaded panel and feed the recorder sound.
class VoiceRecorderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        // Recordings go to a folder under the scratch home, so the lists start empty.
        recorder.SetRecordingsFolder((home.Path() / "voice").string());
        // The components reach the recorder through this getter, which points into the fixture.
        // Tools are locals of the test bodies, so they are gone before the recorder is destroyed.
        services.recorder = [this] { return &recorder; };
        RegisterVoiceRecorderTool(registry, services);
    }
    // Builds one hand's tool with its radial menu in place before the logic and the menu handler
    // are created. The checks are EXPECT because gtest's ASSERT macros need a function returning
    // void.
    std::unique_ptr<Toolchain> MakeTool(bool right) {
        ToolDescription description = ToolDescription::Named("VoiceRecorderTool");
        description.menu = "VoiceRecorderToolMenu.xml";
        auto tool = std::make_unique<Toolchain>(description, right);
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, right));
        EXPECT_NE(registry.Create(*tool, "VoiceRecorderToolLogic"), nullptr);
        EXPECT_NE(registry.Create(*tool, "VoiceRecorderToolMenuHandler"), nullptr);
        return tool;
    }
    static VoiceRecorderToolMenuHandler& Menu(Toolchain& tool) { return *tool.GetComponent<VoiceRecorderToolMenuHandler>(); }
    // Returns the button texts of the recordings list in child order. A missing scroll window
    // gives an empty list, and children without a label are skipped.
    static std::vector<std::string> Rows(KZ::GUIElement& root) {
        std::vector<std::string> rows;
        KZ::GUIElement* scroll = root.FindElement("recordings_scrollwindow");
        for (size_t i = 0; scroll && i < scroll->GetChildCount(); ++i)
            if (auto* label = dynamic_cast<KZ::GUILabel*>(scroll->GetChild(i)->FindElement("ButtonLabel")))
                rows.push_back(label->m_text);
        return rows;
    }
    // Reads false for a missing or non-input element too, so a false result means something only
    // for a button that is also seen active at another point.
    static bool Active(KZ::GUIElement& root, const char* name) {
        auto* input = dynamic_cast<KZ::GUIInputElement*>(root.FindElement(name));
        return input && input->IsActive();
    }
    static MenuEvent Event(const std::string& action) {
        MenuEvent e;
        e.action = action;
        return e;
    }
    // A second of a 440 Hz tone at 12,000 Hz, as the microphone blocks bring it.
    void Speak() {
        std::vector<int16_t> tone(12000);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 12000));
        // Feeds blocks of 1354 samples with the length in bytes, hence the times 2. The 12,000
        // samples make eight blocks of 2708 bytes and a last one of 1168 samples, 2336 bytes.
        for (size_t at = 0; at < tone.size(); at += 1354)
            recorder.EncodeAudio(tone.data() + at, int(std::min<size_t>(1354, tone.size() - at) * 2));
    }

    // Declared first and so destroyed last: the scratch folder outlasts the recorder that writes
    // into it.
    QvTest::ScratchHome home;
    AudioRecorder recorder;
    VoiceRecorderToolServices services;
    ComponentRegistry registry;
};

TEST_F(VoiceRecorderToolTest, RecordsFromTheRadialMenuAndBothHandsListTheFile) {
    auto right = MakeTool(true);
    auto left = MakeTool(false);
    // The test owns the panel roots while later updates change them in place, so they must live as
    // long as the tools are updated.
    std::unique_ptr<KZ::GUIElement> rightRoot = Menu(*right).LoadMenu();
    std::unique_ptr<KZ::GUIElement> leftRoot = Menu(*left).LoadMenu();
    ASSERT_NE(rightRoot, nullptr);
    right->Update(0.01f);
    left->Update(0.01f);
    RadialMenuComponent& radial = *right->GetRadialMenu();
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Record");
    EXPECT_EQ(radial.GetIcon(RM::k_up), "captureIcon.pvr");
    EXPECT_EQ(radial.GetLabel(RM::k_center), "Cancel");
    EXPECT_TRUE(Active(*rightRoot, "recording_capture_button"));
    EXPECT_FALSE(Active(*rightRoot, "recording_stop_button"));
    EXPECT_TRUE(Rows(*rightRoot).empty());

    radial.Trigger(RM::k_up, RM::k_click);
    ASSERT_EQ(recorder.GetRecordingState(), 1);
    // Taken while recording, to show later that a second Record starts no new file and that the
    // lists name this one.
    const std::filesystem::path file = recorder.GetCurrentFile();
    right->Update(0.01f);
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Stop");
    EXPECT_EQ(radial.GetIcon(RM::k_up), "stopIcon.pvr");
    EXPECT_FALSE(Active(*rightRoot, "recording_capture_button"));
    EXPECT_TRUE(Active(*rightRoot, "recording_stop_button"));
    EXPECT_NE(dynamic_cast<KZ::GUILabel*>(rightRoot->FindElement("state_description"))->m_text.find("RECORDING"),
              std::string::npos);
    // The panel's Record while recording changes nothing.
    Menu(*right).EventReceiver_OnEvent(Event("recording_capture"));
    EXPECT_EQ(recorder.GetCurrentFile(), file);
    Speak();

    radial.Trigger(RM::k_up, RM::k_click);
    EXPECT_EQ(recorder.GetRecordingState(), 0);
    // The first flag is the right hand's, the second the left's. Stopping sets both, and the
    // updates of the two tools below clear them.
    EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(true, true));
    right->Update(0.01f);
    left->Update(0.01f);
    EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(false, false));
    const std::vector<std::string> expected{file.filename().string()};
    EXPECT_EQ(Rows(*rightRoot), expected);
    EXPECT_EQ(Rows(*leftRoot), expected);
    EXPECT_TRUE(std::filesystem::file_size(file) > 1000u);

    // Stop while idle: reported by the panel, silent on the radial menu; nothing changes.
    QV_EXPECT_ASSERTION(Menu(*right).EventReceiver_OnEvent(Event("recording_stop")));
    right->GetComponent<VoiceRecorderToolLogic>()->Stop();
    // An idle stop marks neither list for a rebuild.
    EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(false, false));
    EXPECT_EQ(recorder.GetRecordingNames(), expected);
}

TEST_F(VoiceRecorderToolTest, ThePanelRecordsAndStopsAndAFolderlessRecorderListsNothing) {
    auto tool = MakeTool(false);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    Menu(*tool).EventReceiver_OnEvent(Event("recording_capture"));
    ASSERT_EQ(recorder.GetRecordingState(), 1);
    Speak();
    Menu(*tool).EventReceiver_OnEvent(Event("recording_stop"));
    EXPECT_EQ(recorder.GetRecordingState(), 0);
    tool->Update(0.01f);
    EXPECT_EQ(Rows(*root).size(), 1u);
    // The right hand's flag waits for the right hand's menu.
    EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(true, false));

    // This recorder is never given a recordings folder. It is declared before the tool that uses
    // it, so it is destroyed after it.
    AudioRecorder folderless;
    services.recorder = [&folderless] { return &folderless; };
    // Starting from an empty registry lets the same component names be registered again, now with
    // the getter for the second recorder.
    registry = ComponentRegistry();
    RegisterVoiceRecorderTool(registry, services);
    auto other = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> otherRoot = Menu(*other).LoadMenu();
    other->Update(0.01f);
    EXPECT_TRUE(Rows(*otherRoot).empty());
}

}  // namespace

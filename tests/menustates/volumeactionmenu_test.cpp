// The volume-action menu, headless: the shipped layouts and templates, a fake project with
// renders built in the test, a recording display. What is checked is what the user sees
// (where controls sit, what their texts read, which preset is lit) and what reaches the
// project (frames, rates, presets), plus the faults of opening and rebuilding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/meshreviewmenustate.h"
#include "menustates/volumemenulayout.h"
#include "menustates/volumemenuproject.h"
#include "fakevolumeproject.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace volumeactionmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::FakeProject;
using MenuTest::Journal;
using Render = RenderSchemesRender;

// The element's layout value of that anchor (the last rule of it), or NaN.
float Rule(KZ::GUIElement* element, KZ::GUIAnchor anchor) {
    float value = NAN;
    if (!element) return value;
    for (const KZ::GUILayoutConstraint& rule : element->GetLayoutConstraints())
        if (rule.anchor == anchor) value = rule.value;
    return value;
}

std::string Text(KZ::GUIElement* element) {
    auto* label = dynamic_cast<KZ::GUILabel*>(element);
    return label ? label->m_text : "<none>";
}

bool InTree(KZ::GUIElement& root, const KZ::GUIElement* element) {
    if (&root == element) return true;
    for (size_t i = 0; i < root.GetChildCount(); ++i)
        if (InTree(*root.GetChild(i), element)) return true;
    return false;
}

class VolumeActionMenuTest : public ::testing::Test {
protected:
    VolumeActionMenuTest() {
        MenuTest::UseShippedMenus();
        ConfigManager::SetBoolVariable("demoMode", false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        VolumeMenuServices s;
        s.currentProject = [this]() -> VolumeMenuProject* { return m_current; };
        s.firstProject = [this]() -> VolumeMenuProject* { return m_first.get(); };
        s.attachedProject = [this]() -> VolumeMenuProject* { return m_attached.get(); };
        s.selectProject = [this](int selection) {
            m_calls.push_back("select " + std::to_string(selection));
            m_current = selection == 1 ? m_attached.get() : m_first.get();
        };
        s.showThumbnail = [this](KZ::GUIElement& element, const std::string& name) {
            m_calls.push_back("thumbnail " + element.GetName() + " " + name);
        };
        s.setViewVisible = [this](int view, bool visible) { m_display.SetViewVisible(view, visible); };
        s.menuCoversVolume = [this] { return m_coversVolume; };
        s.isTabletShown = [this] { return m_tabletShown; };
        s.showTablet = [this](bool shown) { m_tabletShown = shown; };
        m_machine->Services().Hand(std::move(s));
        m_machine->PushState<StartupMenuState>(1);
    }
    ~VolumeActionMenuTest() override {
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // Opens the menu over the project as the idle state's menu button does.
    DenseVoxelActionMenuState* Open(std::unique_ptr<FakeProject> project) {
        m_first = std::move(project);
        m_current = m_first.get();
        m_machine->PushState<IdleMenuState>();
        m_machine->OnMenuButton();
        return dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState());
    }
    KZ::GUIElement* Find(const std::string& name) {
        MenuState* top = m_machine->GetCurrentState();
        return top && top->GetRoot() ? top->GetRoot()->FindElement(name) : nullptr;
    }
    void Send(const std::string& action, const std::string& argument = "", float value = 0.0f, bool inProgress = false,
              uint8_t mask = MenuMask::k_state) {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.value = value;
        event.inProgress = inProgress;
        m_events.SendEvent(event, mask);
    }
    // The generated controls in panel order: (name of the slider widget, its row's top).
    std::vector<std::pair<std::string, float>> Rows(KZ::GUIElement* parent) {
        std::vector<std::pair<std::string, float>> rows;
        for (size_t i = 0; parent && i < parent->GetChildCount(); ++i) {
            KZ::GUIElement* row = parent->GetChild(i);
            if (row->GetName() == "ChannelControls") continue;
            auto* title = dynamic_cast<KZ::GUILabel*>(row->FindElement("Title"));
            rows.emplace_back(title ? title->m_text : row->GetName(), Rule(row, KZ::GUIAnchor::Top));
        }
        return rows;
    }

    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<FakeProject> m_first;
    std::unique_ptr<FakeProject> m_attached;
    VolumeMenuProject* m_current = nullptr;
    std::vector<std::string> m_calls;
    bool m_tabletShown = false;
    bool m_coversVolume = true;
};

TEST(VolumeMenuLayoutTest, ValueTextsStepsRatesAndSlots) {
    struct TextCase {
        float value;
        int dataType;
        const char* text;
    };
    for (const TextCase& c : {TextCase{0.5f, 1, "32768"}, TextCase{0.5f, 4, "0.500 "}, TextCase{0.5f, 0, "128"},
                              TextCase{1.0f, 0, "255"}, TextCase{0.25f, 2, "0.250 "}, TextCase{NAN, 1, "nan "}})
        EXPECT_EQ(VolumeMenuLayout::FormatDataValue(c.value, c.dataType), c.text) << c.value << " type " << c.dataType;

    // One 8-bit unit at the middle of a 0..1 log mapping.
    const VolumeMenuLayout::HandleSteps steps = VolumeMenuLayout::DoubleSliderSteps(0, {0.5f, 0.5f}, {0, 0}, {1, 1});
    EXPECT_NEAR(steps.minIncrement, 0.003618f, 5e-7f);
    EXPECT_NEAR(steps.minDecrement, 0.003631f, 5e-7f);
    EXPECT_NEAR(steps.maxIncrement, 0.003618f, 5e-7f);
    // Empty, overflowing and edge ranges still step by a finite, positive amount.
    struct Odd {
        glm::vec2 native, min, max;
    };
    for (const Odd& o : {Odd{{0.5f, 0.5f}, {1, 1}, {1, 1}}, Odd{{0.5f, 0.5f}, {0, 0}, {200, 200}},
                         Odd{{0.0f, 1.0f}, {0, 0}, {1, 1}}, Odd{{NAN, -3.0f}, {-5, -5}, {3, 3}}}) {
        const VolumeMenuLayout::HandleSteps s = VolumeMenuLayout::DoubleSliderSteps(1, o.native, o.min, o.max);
        for (float step : {s.minIncrement, s.minDecrement, s.maxIncrement, s.maxDecrement})
            EXPECT_TRUE(std::isfinite(step) && step > 0.0f) << o.max.x << ": " << step;
    }

    EXPECT_EQ(VolumeMenuLayout::FrameRateIndex(3.7f, 5), 3);
    EXPECT_EQ(VolumeMenuLayout::FrameRateIndex(4.5f, 5), 4);  // the slider's end: the last rate
    EXPECT_EQ(VolumeMenuLayout::FrameRateIndex(8.5f, 9), 8);
    EXPECT_EQ(VolumeMenuLayout::FrameRateIndex(NAN, 9), 0);
    EXPECT_EQ(VolumeMenuLayout::FrameRateIndex(-1.0f, 9), 8);

    const auto places = VolumeMenuLayout::PlaceOptionBoxes({true, true, true}, {false, true, false});
    ASSERT_EQ(places.boxes.size(), 3u);
    EXPECT_FLOAT_EQ(places.boxes[0].position, 12.5f);
    EXPECT_FLOAT_EQ(places.boxes[1].position, 37.5f);
    EXPECT_NEAR(places.boxes[1].dividerLeft, 55.0f, 1e-4f);
    EXPECT_FLOAT_EQ(places.boxes[2].position, 72.5f);
    EXPECT_FLOAT_EQ(places.surface, 97.5f);
    // An option without a box still takes a slot.
    const auto withDiff = VolumeMenuLayout::PlaceOptionBoxes({true, false, true}, {false, false, false});
    ASSERT_EQ(withDiff.boxes.size(), 2u);
    EXPECT_FLOAT_EQ(withDiff.boxes[1].position, 37.5f);
}

TEST_F(VolumeActionMenuTest, OneChannelShowsEveryEnabledParameterAsAGlobalSlider) {
    auto project = std::make_unique<FakeProject>("one", 1, 0);
    project->m_renders[0].GetFloatVect()[2].status = false;  // a disabled "Contrast" gets no slider
    DenseVoxelActionMenuState* menu = Open(std::move(project));
    ASSERT_NE(menu, nullptr);
    const auto rows = Rows(Find("RootAutoGeneratedSliders"));
    const std::vector<std::pair<std::string, float>> expected = {
        {"Opacity", 0.04f}, {"Intensity", 0.16f}, {"Window", 0.28f}, {"Threshold", 0.40f}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first);
        EXPECT_NEAR(rows[i].second, expected[i].second, 1e-6f) << rows[i].first;
    }
    EXPECT_EQ(Find("ChannelControls"), nullptr);
    EXPECT_EQ(Find("ChannelButtonsAnchor"), nullptr);
    // Texts: a single slider in shader units, a double slider in 8-bit data units; the window
    // leaves room for its auto button (260 points with one channel), which alone shows.
    EXPECT_EQ(Text(menu->GetValueLabels().at("Opacity")), "0.250 ");
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMin")), "128");
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMax")), "255");
    auto* window = dynamic_cast<KZ::GUIDoubleSlider*>(Find("Window"));
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(Rule(window, KZ::GUIAnchor::Left), 260.0f);
    KZ::GUIElement* windowRow = Find("RootAutoGeneratedSliders")->GetChild(2);
    EXPECT_TRUE(windowRow->FindElement("AutoWindowButton")->m_visible);
    EXPECT_FALSE(windowRow->FindElement("AutoThresholdButton")->m_visible);
    EXPECT_EQ(window->GetAction(), "double_slider_action");
    EXPECT_EQ(window->GetArgument(), "Window");
}

TEST_F(VolumeActionMenuTest, SeveralChannelsGetTheChannelBlock) {
    auto project = std::make_unique<FakeProject>("three", 3, 0);
    project->m_channelState = 2;
    DenseVoxelActionMenuState* menu = Open(std::move(project));
    ASSERT_NE(menu, nullptr);
    // "Opacity" alone above the block; the block at 0.16 with its sliders 0.12 apart.
    const auto global = Rows(Find("RootAutoGeneratedSliders"));
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].first, "Opacity");
    EXPECT_NEAR(global[0].second, 0.04f, 1e-6f);
    EXPECT_NEAR(Rule(Find("ChannelControlAnchor"), KZ::GUIAnchor::Top), 0.16f, 1e-6f);
    const auto block = Rows(Find("ChannelSliders"));
    const std::vector<std::pair<std::string, float>> expected = {
        {"Intensity", 0.255f}, {"Contrast", 0.375f}, {"Window", 0.495f}, {"Threshold", 0.615f}};
    ASSERT_EQ(block.size(), expected.size());
    for (size_t i = 0; i < block.size(); ++i) {
        EXPECT_EQ(block[i].first, expected[i].first);
        EXPECT_NEAR(block[i].second, expected[i].second, 1e-6f) << block[i].first;
    }
    // Channel 2: the per-channel components, in 8-bit units for the window.
    auto* window = dynamic_cast<KZ::GUIDoubleSlider*>(Find("ChannelSliders")->FindElement("Window"));
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->GetLowerValue(), 0.2f);
    EXPECT_FLOAT_EQ(window->GetUpperValue(), 0.6f);
    EXPECT_FLOAT_EQ(Rule(window, KZ::GUIAnchor::Left), 85.0f);
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMin")), "51");
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMax")), "153");
    EXPECT_EQ(Text(menu->GetValueLabels().at("Contrast")), "0.200 ");
    auto* intensity = dynamic_cast<KZ::GUISlider*>(Find("ChannelSliders")->FindElement("Intensity"));
    ASSERT_NE(intensity, nullptr);
    EXPECT_FLOAT_EQ(intensity->GetValue(), 0.2f);
    // Buttons: "Ch. 2" lit, the others plain; channel 3's check box on, channel 4's row grey.
    EXPECT_EQ(Text(Find("Channel2Button")->FindElement("ChannelLabel")), "<b><c#e89c38ff>Ch. 2</c></b>");
    EXPECT_FALSE(Find("Channel2Button")->FindElement("ActiveLine")->m_visible);
    EXPECT_EQ(Text(Find("GlobalButton")->FindElement("ChannelLabel")), "Global");
    EXPECT_TRUE(dynamic_cast<KZ::GUICheckBox*>(Find("Channel3CheckBox"))->IsChecked());
    EXPECT_FALSE(dynamic_cast<KZ::GUICheckBox*>(Find("Channel4CheckBox"))->IsChecked());
    EXPECT_FALSE(dynamic_cast<KZ::GUIInputElement*>(Find("Channel4Button"))->IsActive());

    // Choosing "Global" re-targets the block on the next update.
    Send("channel_select", "0");
    EXPECT_TRUE(menu->IsRebuildPending());
    m_machine->Update(0.016f);
    EXPECT_EQ(dynamic_cast<FakeProject*>(menu->GetProject())->m_channelState, 0);
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMin")), "128");
}

TEST_F(VolumeActionMenuTest, ValueTextsFollowTheStoresSampleType) {
    struct Case {
        int dataType;
        const char* lower;
    };
    for (const Case& c : {Case{1, "32768"}, Case{4, "0.500 "}}) {
        DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("typed", 1, c.dataType));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMin")), c.lower) << c.dataType;
        m_machine->ClearStates();
        m_machine->PushState<StartupMenuState>(1);
    }
}

TEST_F(VolumeActionMenuTest, OptionBoxesPresetsAndColourMaps) {
    auto project = std::make_unique<FakeProject>("opts", 1, 0);
    project->m_stored = {0};
    project->m_preset = 1;
    project->m_palette = "b";
    project->m_palettes = {{"a", nullptr}, {"b", nullptr}, {"c", nullptr}};
    project->m_renders[0].EnableOption("COLORMAP", true, false);
    DenseVoxelActionMenuState* menu = Open(std::move(project));
    ASSERT_NE(menu, nullptr);
    KZ::GUIElement* panel = Find("CheckBoxPanel");
    ASSERT_NE(panel, nullptr);
    // Boxes, the divider after the second, "Surface" last.
    std::vector<std::pair<std::string, float>> placed;
    for (size_t i = 0; i < panel->GetChildCount(); ++i) {
        KZ::GUIElement* child = panel->GetChild(i);
        auto& rules = child->GetLayoutConstraints();
        // A box is placed by its last rule, a divider by its left edge.
        const float at = child->GetName() == "Divider" ? Rule(child, KZ::GUIAnchor::Left) : rules.empty() ? NAN : rules.back().value;
        placed.emplace_back(child->GetName(), at);
    }
    const std::vector<std::pair<std::string, float>> expected = {
        {"COLORRGB", 12.5f}, {"EMISSION", 37.5f}, {"Divider", 55.0f}, {"COLORMAP", 72.5f}, {"Surface", 97.5f}};
    ASSERT_EQ(placed.size(), expected.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].first, expected[i].first);
        EXPECT_NEAR(placed[i].second, expected[i].second, 1e-4f) << placed[i].first;
    }
    EXPECT_TRUE(dynamic_cast<KZ::GUICheckBox*>(panel->FindElement("COLORMAP"))->IsChecked());
    EXPECT_FALSE(dynamic_cast<KZ::GUICheckBox*>(panel->FindElement("COLORRGB"))->IsChecked());
    EXPECT_EQ(dynamic_cast<KZ::GUIInputElement*>(panel->FindElement("Surface"))->GetArgument(), "SURFACE");

    // Presets: 0 stored, 1 selected.
    const KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    auto colour = [&](const char* element) { return Find(element)->m_renderProxy.GetColor(); };
    auto linear = [&](const char* variable) {
        KZ::RenderProxy proxy;
        proxy.SetColor(loader.GetColorVariable(variable));
        return proxy.GetColor();
    };
    EXPECT_EQ(colour("Shader Preset 1"), linear("DarkBackground"));
    EXPECT_EQ(colour("Shader Preset 2"), linear("Black"));
    EXPECT_EQ(colour("Shader Preset 3"), linear("InactiveGray"));
    EXPECT_EQ(Text(Find("Preset 2 Label")), "<b><c#e89c38ff>2</c></b>");
    EXPECT_EQ(Text(Find("Preset 1 Label")), "1");

    // The colour map: the list shows one row per palette, 85 points apart, the current one checked.
    EXPECT_TRUE(Find("LUTPanel")->m_visible);
    EXPECT_FLOAT_EQ(Rule(Find("SliderBox"), KZ::GUIAnchor::Left), 10.0f);
    KZ::GUIElement* list = Find("LUTList");
    ASSERT_EQ(list->GetChildCount(), 3u);
    EXPECT_FLOAT_EQ(Rule(list->GetChild(2), KZ::GUIAnchor::Top), 170.0f);
    EXPECT_TRUE(dynamic_cast<KZ::GUICheckBox*>(list->GetChild(1))->IsChecked());
    EXPECT_FALSE(dynamic_cast<KZ::GUICheckBox*>(list->GetChild(0))->IsChecked());

    // "shader_preset" 2 selects index 1 and rebuilds on the next frame.
    Send("shader_preset", "3");
    EXPECT_TRUE(menu->IsRebuildPending());
    m_machine->Update(0.016f);
    EXPECT_EQ(Text(Find("Preset 3 Label")), "<b><c#e89c38ff>3</c></b>");
    Send("shader_preset", "2");
    EXPECT_EQ(dynamic_cast<FakeProject*>(menu->GetProject())->m_preset, 1);
    Send("shader_preset", "two");  // not a number: refused, nothing changes
    EXPECT_EQ(dynamic_cast<FakeProject*>(menu->GetProject())->m_preset, 1);
}

// The difference option gets no box (the config menu switches it); the gradient's box is faded
// while the surface render is shown, and only that box.
TEST_F(VolumeActionMenuTest, TheDifferenceOptionHasNoBoxAndTheGradientFadesOnTheSurfaceRender) {
    auto project = std::make_unique<FakeProject>("opts", 1, 0);
    using MenuTest::Option;
    project->m_renders[0].SetOptionsAndRules({Option("COLORRGB"), Option("DIFF"), Option("GRAD"), Option("diff")}, {});
    project->m_renders[0].Reload({});
    project->m_renders.push_back(MenuTest::MakeRender("Surface"));
    DenseVoxelActionMenuState* menu = Open(std::move(project));
    ASSERT_NE(menu, nullptr);
    const struct {
        int render;
        bool gradientFaded;
    } cases[] = {{0, false}, {DenseVoxelActionMenuState::k_surfaceRender, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.render);
        m_first->m_renderId = c.render;
        menu->BuildShaderControls();
        KZ::GUIElement* panel = Find("CheckBoxPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->FindElement("DIFF"), nullptr);
        for (const char* name : {"COLORRGB", "GRAD", "diff"}) {
            auto* box = dynamic_cast<KZ::GUICheckBox*>(panel->FindElement(name));
            ASSERT_NE(box, nullptr) << name;
            const bool faded = c.gradientFaded && std::string(name) == "GRAD";
            EXPECT_EQ(box->IsEnabled(), !faded) << name;
        }
    }
}

TEST_F(VolumeActionMenuTest, PlaybackFrameSliderAndRate) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("movie", 1, 0));
    ASSERT_NE(menu, nullptr);
    auto* project = dynamic_cast<FakeProject*>(menu->GetProject());
    auto* frameSlider = dynamic_cast<KZ::GUISlider*>(Find("FrameSlider"));
    ASSERT_NE(frameSlider, nullptr);
    EXPECT_TRUE(Find("TimeSeriesSettings")->m_visible);
    EXPECT_EQ(Text(Find("Framelabel")), "<b>Frame:</b> 0 ");

    // Held: the label follows the handle, the project and the slider stay.
    Send("slider_action_frame", "", 3.6f, true);
    EXPECT_EQ(Text(Find("Framelabel")), "<b>Frame:</b> 3 ");
    EXPECT_EQ(project->m_frame, 0);
    frameSlider->SetValue(3.6f);
    m_machine->Update(0.016f);
    EXPECT_FLOAT_EQ(frameSlider->GetValue(), 3.6f);
    EXPECT_TRUE(menu->IsFrameSliderHeld());
    // Released: the frame loads (shared) and the key-frame time follows.
    Send("slider_action_frame", "", 3.6f, false);
    EXPECT_EQ(project->m_frame, 3);
    EXPECT_EQ(MenuTest::Join(project->m_journal), "movie load 3 shared;movie key time;");
    m_machine->Update(0.016f);
    EXPECT_FLOAT_EQ(frameSlider->GetValue(), 3.0f);

    // Rate: 3.7 selects index 3, the slider's end the last of nine; the same index is left alone.
    project->m_journal.clear();
    Send("frameHzSlider", "", 3.7f);
    Send("frameHzSlider", "", 3.2f);
    Send("frameHzSlider", "", 8.5f);
    EXPECT_EQ(MenuTest::Join(project->m_journal), "movie rate 3;movie rate 8;");
    EXPECT_EQ(Text(Find("FrameHzLabel")), "13.5 <b>Hz</b>");

    // Play and loop: the boxes show the project's state (loop box checked while looping is off).
    auto* play = dynamic_cast<KZ::GUICheckBox*>(Find("PlayPauseCheckBox"));
    auto* loop = dynamic_cast<KZ::GUICheckBox*>(Find("LoopCheckBox"));
    EXPECT_FALSE(loop->IsChecked());
    Send("volaction_loop");
    EXPECT_TRUE(loop->IsChecked());
    Send("volaction_play_movie");
    EXPECT_TRUE(project->m_playing);
    m_machine->Update(0.016f);
    EXPECT_TRUE(play->IsChecked());
}

TEST_F(VolumeActionMenuTest, TwoProjectsShowBothThumbnailsAndSwitchTheMenu) {
    m_attached = std::make_unique<FakeProject>("second", 3, 1);
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("first", 1, 0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTest::Join(m_calls), "thumbnail FirstProjectThumbnail first;thumbnail SecondProjectThumbnail second;");
    EXPECT_TRUE(dynamic_cast<KZ::GUIInputElement*>(Find("FirstProjectThumbnail"))->IsActive());
    EXPECT_TRUE(Find("SecondThumbnailBackground")->m_visible);
    EXPECT_FLOAT_EQ(Rule(Find("ProjectNameLabel"), KZ::GUIAnchor::Left), 250.0f);  // points
    EXPECT_EQ(Text(Find("ProjectNameLabel")), "first");
    EXPECT_EQ(Find("ChannelControls"), nullptr);

    // The second thumbnail: the session switches, the menu edits the second project.
    m_calls.clear();
    Send("second_project_settings");
    EXPECT_EQ(m_calls.front(), "select 1");
    EXPECT_EQ(menu->GetProject(), m_attached.get());
    m_machine->Update(0.016f);
    EXPECT_EQ(Text(Find("ProjectNameLabel")), "second");
    EXPECT_NE(Find("ChannelControls"), nullptr);
    EXPECT_EQ(Text(menu->GetValueLabels().at("WindowMin")), "32768");  // 16-bit, all channels
    Send("first_project_settings");
    EXPECT_EQ(menu->GetProject(), m_first.get());
}

TEST_F(VolumeActionMenuTest, OneProjectHidesTheSecondThumbnail) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("alone", 1, 0));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Find("SecondThumbnailBackground")->m_visible);
    EXPECT_FALSE(dynamic_cast<KZ::GUIInputElement*>(Find("FirstProjectThumbnail"))->IsActive());
    EXPECT_FLOAT_EQ(Rule(Find("ProjectNameLabel"), KZ::GUIAnchor::Left), 150.0f);
    Send("second_project_settings");  // nothing to switch to
    EXPECT_EQ(menu->GetProject(), m_first.get());
}

TEST_F(VolumeActionMenuTest, WithoutAProjectTheMenuStaysClosed) {
    m_machine->PushState<IdleMenuState>();
    m_machine->OnMenuButton();
    EXPECT_EQ(m_machine->GetStateCount(), 2u);
    // A state made anyway (another user's menu mirrored) builds nothing and touches nothing.
    DenseVoxelActionMenuState* menu = m_machine->PushState<DenseVoxelActionMenuState>();
    EXPECT_EQ(menu->GetRoot(), nullptr);
    m_machine->Update(0.016f);
    menu->BuildShaderControls();
    menu->SetSliderFocus("Opacity", true);
    Send("shader_preset", "2");
    Send("frameHzSlider", "", 3.0f);
    Send("slider_action_frame", "", 1.0f);
    EXPECT_EQ(menu->GetRebuildCount(), 0);
}

TEST_F(VolumeActionMenuTest, OutsideRebuildsReachOnlyAVolumeMenuOnTop) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("outside", 3, 0));
    ASSERT_NE(menu, nullptr);
    const int built = menu->GetRebuildCount();
    EXPECT_TRUE(m_machine->RebuildShaderControls());
    EXPECT_EQ(menu->GetRebuildCount(), built + 1);
    m_machine->PushState<HelpMenuState>(1);
    EXPECT_FALSE(m_machine->RebuildShaderControls());
    m_machine->PushState<MeshReviewMenuState>();
    EXPECT_FALSE(m_machine->RebuildShaderControls());
    EXPECT_EQ(menu->GetRebuildCount(), built + 1);
}

TEST_F(VolumeActionMenuTest, RebuildsLeaveNoLabelOfAnOldPanel) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("labels", 3, 0));
    ASSERT_NE(menu, nullptr);
    auto* project = dynamic_cast<FakeProject*>(menu->GetProject());
    EXPECT_EQ(menu->GetValueLabels().count("ThresholdMin"), 1u);
    // The render loses its threshold; the next rebuild must not keep a label of the old panel.
    project->m_renders[0].GetVect2().pop_back();
    project->m_channelState = 4;
    menu->BuildShaderControls();
    EXPECT_EQ(menu->GetValueLabels().count("ThresholdMin"), 0u);
    EXPECT_EQ(menu->GetValueLabels().count("Intensity  Ch. 4"), 1u);  // channel 4 reads its own intensity
    for (const auto& [key, label] : menu->GetValueLabels()) EXPECT_TRUE(InTree(*menu->GetRoot(), label)) << key;
    // A thousand rebuilds keep one panel and one label per key.
    for (int i = 0; i < 1000; ++i) menu->BuildShaderControls();
    m_machine->Update(0.016f);
    size_t panels = 0;
    std::function<void(KZ::GUIElement&)> count = [&](KZ::GUIElement& e) {
        panels += e.GetName() == "RootAutoGeneratedSliders";
        for (size_t i = 0; i < e.GetChildCount(); ++i) count(*e.GetChild(i));
    };
    count(*menu->GetRoot());
    EXPECT_EQ(panels, 1u);
}

TEST_F(VolumeActionMenuTest, ReviewModeOpensTheReviewMenuWhichAloneTakesInput) {
    using Button = KZ::BasicEvents::GUIPointerButtonEvent;
    const size_t before = m_events.GetChannel<Button>().GetReceiverCount();
    auto project = std::make_unique<FakeProject>("meshes", 1, 0);
    project->m_review = true;
    Open(std::move(project));
    ASSERT_NE(dynamic_cast<MeshReviewMenuState*>(m_machine->GetCurrentState()), nullptr);
    size_t reviewInputs = 0;
    std::function<void(KZ::GUIElement&)> count = [&](KZ::GUIElement& e) {
        reviewInputs += dynamic_cast<KZ::GUIInputElement*>(&e) != nullptr;
        for (size_t i = 0; i < e.GetChildCount(); ++i) count(*e.GetChild(i));
    };
    count(*m_machine->GetCurrentState()->GetRoot());
    EXPECT_EQ(m_events.GetChannel<Button>().GetReceiverCount(), before + reviewInputs);
    m_machine->OnMenuButton();  // closes the review list and the volume menu below it
    EXPECT_NE(dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState()), nullptr);
    m_machine->Update(0.016f);
    EXPECT_EQ(m_events.GetChannel<Button>().GetReceiverCount(), before);
}

TEST_F(VolumeActionMenuTest, ACoveredMenuHearsOnlyTheWristsBit) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("covered", 3, 0));
    ASSERT_NE(menu, nullptr);
    m_machine->PushState<HelpMenuState>(1);
    Send("volaction_regen_content");
    EXPECT_FALSE(menu->IsRebuildPending());
    Send("volaction_regen_content", "", 0.0f, false, MenuMask::k_wrist);
    EXPECT_TRUE(menu->IsRebuildPending());
    m_machine->OnMenuButton();  // the help menu closes; the volume menu rebuilds on its next update
    EXPECT_EQ(m_machine->GetCurrentState(), menu);
    const int built = menu->GetRebuildCount();
    m_machine->Update(0.016f);
    EXPECT_EQ(menu->GetRebuildCount(), built + 1);
}

TEST_F(VolumeActionMenuTest, SliderFocusShowsOnlyTheDraggedSlider) {
    DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>("focus", 3, 0));
    ASSERT_NE(menu, nullptr);
    menu->SetSliderFocus("Contrast", true);
    KZ::GUIElement* sliders = Find("ChannelSliders");
    for (size_t i = 0; i < sliders->GetChildCount(); ++i) {
        const std::string title = Text(sliders->GetChild(i)->FindElement("Title"));
        EXPECT_EQ(sliders->GetChild(i)->m_visible, title == "Contrast") << title;
    }
    EXPECT_FALSE(Find("ChannelButtonsAnchor")->m_visible);
    EXPECT_FALSE(Find("CheckBoxPanel")->m_visible);
    EXPECT_FALSE(m_display.IsViewVisible(1));
    EXPECT_EQ(Find("SliderBox")->m_renderProxy.GetColor(), glm::vec4(0.0f));
    const glm::vec4 loaded = KZ::GUILoader::GetInstance().GetColorVariable("Surface");
    menu->SetSliderFocus("Contrast", false);
    for (size_t i = 0; i < sliders->GetChildCount(); ++i) EXPECT_TRUE(sliders->GetChild(i)->m_visible);
    EXPECT_TRUE(Find("CheckBoxPanel")->m_visible);
    EXPECT_TRUE(m_display.IsViewVisible(2));
    // What the menu hides for other reasons stays hidden: one project, frames of a series.
    EXPECT_FALSE(Find("SecondThumbnailBackground")->m_visible);
    EXPECT_TRUE(Find("TimeSeriesSettings")->m_visible);
    KZ::RenderProxy proxy;
    proxy.SetColor(loaded);
    const glm::vec4 restored = Find("SliderBox")->m_renderProxy.GetColor();
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(restored[c], proxy.GetColor()[c], 1e-4f);
}


// The tablet switch shows the tablet (the session places it) and hides it again; the menu's
// ON and OFF texts follow at its next update.
TEST_F(VolumeActionMenuTest, TheTabletSwitchShowsAndHidesTheTablet) {
    ASSERT_NE(Open(std::make_unique<FakeProject>("first", 1, 0)), nullptr);
    auto* on = dynamic_cast<KZ::GUILabel*>(Find("TabletOnText"));
    ASSERT_NE(on, nullptr);
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "on" : "off");
        MenuEvent event;
        event.action = "volaction_show_tablet";
        event.checked = checked;
        m_events.SendEvent(event, MenuMask::k_state);
        EXPECT_EQ(m_tabletShown, checked);
        m_machine->Update(0.016f);
        EXPECT_EQ(on->m_text.find("<b>") != std::string::npos, checked) << on->m_text;
    }
}

}  // namespace volumeactionmenutest

namespace volumeactionmenutest {

// Where the menu covers the whole view (the desktop window), a slider's change keeps the
// volume in sight: a click on the track, a drag and a wheel step each leave only the slider
// shown while the pointer rests on it, and at least a second after it leaves; where the menu
// stands beside the volume (the headset) everything comes back with the last event.
TEST_F(VolumeActionMenuTest, OnTheDesktopAChangedSliderKeepsTheVolumeInSight) {
    using namespace KZ::BasicEvents;
    struct Case {
        const char* how;
        bool covers;
    };
    for (const Case c : {Case{"click", true}, Case{"drag", true}, Case{"wheel", true}, Case{"click", false},
                         Case{"drag", false}}) {
        SCOPED_TRACE(std::string(c.how) + (c.covers ? " on the desktop" : " in the headset"));
        m_coversVolume = c.covers;
        DenseVoxelActionMenuState* menu = Open(std::make_unique<FakeProject>(c.how, 1, 0));
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < 3; ++i) m_machine->Update(0.016f);
        auto* slider = menu->GetRoot()->Find<KZ::GUISlider>("Opacity");
        ASSERT_NE(slider, nullptr);
        const KZ::GUIRect track = slider->GetRect();
        const float y = 0.5f * (track.top + track.bottom);
        auto at = [&](float share) { return track.left + share * (track.right - track.left); };
        auto pointer = [&](float x, float py) { m_events.SendEvent(GUIPointerMoveEvent{x, py, 0}, MenuMask::k_state); };
        auto button = [&](bool pressed) {
            GUIPointerButtonEvent event;
            event.pressed = pressed;
            m_events.SendEvent(event, MenuMask::k_state);
        };
        const float before = menu->GetProject()->GetCurrentRender()->FindFloatParameter("Opacity")->value;
        pointer(at(0.9f), y);
        if (std::string(c.how) == "wheel") {
            m_events.SendEvent(OnScrollEvent{1.0f, 1, 0}, MenuMask::k_state);
        } else {
            button(true);
            if (std::string(c.how) == "drag")
                for (float share : {0.8f, 0.7f, 0.6f}) {
                    pointer(at(share), y);
                    m_machine->Update(0.016f);
                }
            button(false);
        }
        const float after = menu->GetProject()->GetCurrentRender()->FindFloatParameter("Opacity")->value;
        EXPECT_NE(after, before);
        KZ::GUIElement* others = Find("CheckBoxPanel");
        ASSERT_NE(others, nullptr);
        EXPECT_EQ(menu->IsSliderFocusHeld(), c.covers);
        // Resting on the slider, the volume stays in sight however long.
        m_machine->Update(5.0f);
        EXPECT_EQ(others->m_visible, !c.covers);
        EXPECT_TRUE(slider->m_visible);
        // Off the slider, the menu is back.
        pointer(at(0.5f), track.top + 0.3f);
        m_machine->Update(0.016f);
        EXPECT_TRUE(others->m_visible);
        EXPECT_FALSE(menu->IsSliderFocusHeld());
        if (c.covers && std::string(c.how) == "click") {
            // Clicked and left at once: the change shows for a second all the same.
            pointer(at(0.2f), y);
            button(true);
            button(false);
            pointer(at(0.5f), track.top + 0.3f);
            m_machine->Update(0.5f);
            EXPECT_FALSE(others->m_visible);
            m_machine->Update(0.6f);
            EXPECT_TRUE(others->m_visible);
        }
        m_machine->OnMenuButton();
        m_machine->PopState();
        m_machine->Update(0.016f);
    }
}

// A misspelt action in the menu's layout or the templates of its generated controls is logged
// when they load (and fails here); the channel block is built too.
TEST_F(VolumeActionMenuTest, ItsShippedLayoutsNameOnlyActionsItHandles) {
    QvTest::LogRecorder log;
    ASSERT_NE(Open(std::make_unique<FakeProject>("three", 3, 0)), nullptr);
    ASSERT_NE(Find("ChannelSliders"), nullptr);
    EXPECT_FALSE(log.Contains("names the action")) << log.Text();
}

}  // namespace volumeactionmenutest

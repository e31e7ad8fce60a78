// The transfer-function editor, headless: the shipped layout and templates, a real
// TransferFunction, a recording session (room, narration, key frames, display, picker pixels)
// and presets files in a temporary folder. What is checked is what reaches the function, the
// colour table the shaders get, the room and the key frame, and what the user sees of the
// anchors, panels and preset pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "volume/renderschemes/transferfunction.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/transferfunctionmenuservices.h"
#include "menustates/transferfunctionmenustate.h"
#include "menustates/volumemenuproject.h"
#include "fakevolumeproject.h"
#include "menutestsupport.h"

namespace transferfunctionmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::Journal;

// Reads in binary, so the result can be compared byte for byte with what was written. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks for the element by address and never dereferences the pointer it is given, so it may be
// asked about one already taken out of the tree. A search by name would not do for that, because
// anchors are renamed when one is removed.
bool InTree(const KZ::GUIElement& root, const KZ::GUIElement* element) {
    if (&root == element) return true;
    for (size_t i = 0; i < root.GetChildCount(); ++i)
        if (InTree(*root.GetChild(i), element)) return true;
    return false;
}

// Runs the menu on a real state machine and a real TransferFunction, with everything around them
// replaced by lambdas over the fields below. The lambdas read those fields when they are called,
// so a test can change the key frame, the room state or the picker colour at any point and the
// open menu gets the new value on its next call.
class TransferFunctionMenuTest : public ::testing::Test {
protected:
    TransferFunctionMenuTest() {
        MenuTest::UseShippedMenus();
        // The process id and the test name together keep tests that run side by side out of each
        // other's presets file.
        m_folder = std::filesystem::temp_directory_path() /
                   ("tfmenu-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name would be read as the user's own presets, so the folder is
        // emptied before it is made. Removing a folder that does not exist is no error.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        TransferFunctionMenuServices s;
        // A null function is how the menu learns that there is no project. The flag has to be
        // cleared before Open, since the menu decides then whether to build anything.
        s.transferFunction = [this]() -> TransferFunction* { return m_hasProject ? &m_function : nullptr; };
        s.histogram = [this] { return m_bins; };
        s.createHistogram = [this] { m_calls.push_back("create histogram"); };
        s.keyFrameTime = [this] { return m_keyFrame; };
        s.recordKeyFrame = [this](int32_t start, int32_t duration) {
            m_calls.push_back("key frame " + std::to_string(start) + " " + std::to_string(duration));
        };
        s.clientState = [this] { return m_clientState; };
        s.narrationState = [this] { return m_narrationState; };
        // Only the sizes of the two lists are logged: "publish 0 2" is a function with no colour
        // stops and two opacity stops. Tests count these exact strings, so changing the wording
        // here breaks them.
        s.publish = [this](const auto& colors, const auto& opacity) {
            m_calls.push_back("publish " + std::to_string(colors.size()) + " " + std::to_string(opacity.size()));
        };
        s.setViewVisible = [this](int view, bool visible) { m_display.SetViewVisible(view, visible); };
        s.hideCursor = [this](int controller) { m_calls.push_back("hide cursor " + std::to_string(controller)); };
        // The position asked for and the colour returned are kept apart. The colour is m_pixel
        // wherever the menu reads, and m_picks shows afterwards where it did read.
        s.readMenuPixel = [this](float u, float v, glm::vec3& color) {
            m_picks.emplace_back(u, v);
            color = m_pixel;
            return true;
        };
        s.userPresets = m_folder / "transferFunctionPresets.json";
        // An empty m_defaults stands for having no shipped presets, reported by returning false
        // and not by handing over an empty text as if it were valid.
        s.readDefaultPresets = [this](std::string& text) {
            text = m_defaults;
            return !m_defaults.empty();
        };
        m_machine->Services().Hand(std::move(s));
        m_machine->PushState<StartupMenuState>(1);
    }
    ~TransferFunctionMenuTest() override {
        // The machine must go first. Members are destroyed in reverse order of declaration, so
        // without this line m_function, m_calls and m_folder would be gone while the states that
        // reach them through the service lambdas were still alive.
        m_machine.reset();
        std::filesystem::remove_all(m_folder);
        // This is a static setting that outlives the fixture, so it is put back on for whichever
        // test runs next in the process.
        KZ::GUIGraphics::SetEnabled(true);
    }
    // Runs one frame after the push, so checks see the menu after its first Update. Whatever the
    // menu reads while opening, such as m_defaults, m_bins or the user file, has to be set before
    // this call.
    TransferFunctionMenuState* Open() {
        auto* state = m_machine->PushState<TransferFunctionMenuState>();
        m_machine->Update(0.016f);
        return state;
    }
    // Searches only the state on top of the stack, so the same name may give another element, or
    // null, after a menu opens or closes. It also gives null when the state has built no root, as
    // happens without a project.
    KZ::GUIElement* Find(const std::string& name) {
        MenuState* top = m_machine->GetCurrentState();
        return top && top->GetRoot() ? top->GetRoot()->FindElement(name) : nullptr;
    }
    // The event is handled before this returns, which is why tests check results on the next line
    // without an Update. inProgress true means the control is still held and false means it was
    // let go, so a plain Send acts as a finished press.
    void Send(const std::string& action, const std::string& argument = "", float x = 0.0f, float y = 0.0f,
              bool inProgress = false) {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.value = x;
        event.value2 = y;
        event.inProgress = inProgress;
        m_events.SendEvent(event, MenuMask::k_state);
    }
    // A histogram event at (u, v) of its unit square.
    void Drag(float u, float v, bool inProgress) {
        KZ::GUIElement* histogram = Find("TransferFunctionHistogram");
        ASSERT_NE(histogram, nullptr);
        // Maps the unit square to layout coordinates: u = 0 is the left edge c.x - h.x, 0.5 the
        // centre and 1 the right edge c.x + h.x. Values outside 0 to 1 are passed on unclamped, so
        // that the menu's own clamping is what gets tested.
        const glm::vec2 c = histogram->m_center, h = histogram->m_halfSize;
        // A half size of zero would send every u to the centre, so the layout must have run. A
        // failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GT(h.x, 0.0f);
        Send("dragHistogram", "", c.x - h.x + 2.0f * h.x * u, c.y - h.y + 2.0f * h.y * v, inProgress);
    }
    int Count(const std::string& call) const { return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call)); }
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // when the next line runs. Tests call this before Open, when the presets are loaded.
    void WriteUserFile(const std::string& text) { std::ofstream(m_folder / "transferFunctionPresets.json", std::ios::binary) << text; }

    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    // Built from m_journal and so declared after it, because members are constructed in
    // declaration order.
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
    TransferFunction m_function;
    bool m_hasProject = true;
    std::vector<glm::vec4> m_bins{glm::vec4(1.0f), glm::vec4(0.5f)};
    // Start and duration as the menu gets them; -1, -1 means that no key frame covers the current
    // time and none may be recorded.
    std::pair<int32_t, int32_t> m_keyFrame{-1, -1};
    // With client state 2 and narration state 0, a change that asks to be shared is published.
    // Tests that expect silence change one of the two.
    int32_t m_clientState = 2;
    int32_t m_narrationState = 0;
    glm::vec3 m_pixel{0.25f, 0.5f, 1.0f};
    std::vector<glm::vec2> m_picks;
    std::string m_defaults;
    std::vector<std::string> m_calls;
    std::filesystem::path m_folder;
};

TEST(TransferFunctionMenuHue, SectorsAndEdges) {
    struct HueCase {
        float degrees;
        glm::vec3 color;
    };
    for (const HueCase& c : {HueCase{0, {1, 0, 0}}, HueCase{60, {1, 1, 0}}, HueCase{120, {0, 1, 0}},
                             HueCase{180, {0, 1, 1}}, HueCase{240, {0, 0, 1}}, HueCase{300, {1, 0, 1}},
                             HueCase{360, {1, 0, 0}}, HueCase{30, {1, 0.5f, 0}}, HueCase{330, {1, 0, 0.5f}},
                             HueCase{NAN, {1, 0, 0}}}) {
        // The cases cover both ends and the middle of sectors. 330 lies halfway from magenta at
        // 300 to red at 360, so blue has fallen to 0.5. 360 must give the same red as 0, and NaN
        // must give red too, not a NaN colour.
        const glm::vec3 got = TransferFunctionMenuState::HueColor(c.degrees);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.color[i], 1e-5f) << c.degrees << " component " << i;
    }
}

TEST(TransferFunctionMenuHistogram, LongHistogramsAreReducedToTheShaderArray) {
    // 1024 bins into 256 makes groups of four, so bins 4 to 7 share result 1 and bin 1023 lands in
    // 255. The maximum is taken per component: (2, 0, 0, 0) and (0, 3, 0, 0) give (2, 3, 0, 0), a
    // value that neither bin held.
    std::vector<glm::vec4> bins(1024, glm::vec4(0.0f));
    bins[4] = glm::vec4(2.0f, 0.0f, 0.0f, 0.0f);  // lands in bin 1 with 5, 6 and 7
    bins[7] = glm::vec4(0.0f, 3.0f, 0.0f, 0.0f);
    bins[1023] = glm::vec4(9.0f);
    const auto reduced = TransferFunctionMenuState::ReduceHistogram(bins, 256);
    ASSERT_EQ(reduced.size(), 256u);
    EXPECT_EQ(reduced[1], glm::vec4(2.0f, 3.0f, 0.0f, 0.0f));
    EXPECT_EQ(reduced[255], glm::vec4(9.0f));
    EXPECT_EQ(reduced[0], glm::vec4(0.0f));
    // Shorter lists, and odd lengths, keep every peak.
    EXPECT_EQ(TransferFunctionMenuState::ReduceHistogram({glm::vec4(1.0f)}, 256).size(), 1u);
    // 300 does not divide evenly into 256. A whole-number group size would be 1 and would drop
    // bins 256 to 299, so the peak is put in the very last bin, where such a loss would show.
    std::vector<glm::vec4> odd(300, glm::vec4(0.0f));
    odd[299] = glm::vec4(5.0f);
    EXPECT_EQ(TransferFunctionMenuState::ReduceHistogram(odd, 256).back(), glm::vec4(5.0f));
}

TEST_F(TransferFunctionMenuTest, OpensFromTheVolumeMenuAndAnswersAsMenuFive) {
    auto project = std::make_unique<MenuTest::FakeProject>("tf");
    VolumeMenuServices volume;
    volume.currentProject = [&project]() -> VolumeMenuProject* { return project.get(); };
    volume.firstProject = volume.currentProject;
    m_machine->Services().Hand(std::move(volume));
    m_machine->PushState<IdleMenuState>();
    m_machine->OnMenuButton();
    ASSERT_TRUE(m_machine->IsCurrentMenu(DenseVoxelActionMenuState::k_menuId));
    Send("volaction_transferFunction");
    ASSERT_TRUE(m_machine->IsCurrentMenu(5));
    EXPECT_TRUE(m_machine->IsMenuOpen());
    EXPECT_NE(Find("TransferFunctionHistogram"), nullptr);
    // The exit button on the main panel ends the state; the volume menu is on top again.
    Send("transferFunction_exit");
    m_machine->Update(0.016f);
    EXPECT_TRUE(m_machine->IsCurrentMenu(DenseVoxelActionMenuState::k_menuId));
}

TEST_F(TransferFunctionMenuTest, WithoutAProjectNothingIsBuiltOrHandled) {
    m_hasProject = false;
    TransferFunctionMenuState* state = Open();
    EXPECT_EQ(state->GetRoot(), nullptr);
    Send("addColor");
    Send("clearPreset");
    EXPECT_TRUE(m_function.GetColorStops().empty());
    EXPECT_TRUE(m_calls.empty());
    // Opening without a project must not even seed the user file from the defaults.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "transferFunctionPresets.json"));
}

TEST_F(TransferFunctionMenuTest, PressAddsAStopDragMovesItReleaseSharesOnce) {
    m_function.SetStops({}, {{0.9f, 0.9f}});
    Open();
    // Drops anything logged while the menu opened, so the counts below cover the drag alone.
    m_calls.clear();
    Drag(0.3f, 0.4f, true);  // far from (0.9, 0.9): a new stop
    ASSERT_EQ(m_function.GetAlphaStops().size(), 2u);
    // New stops go to the end of the list and are not sorted by position: 0.3 sits at index 1,
    // behind 0.9. The indices in the rest of this test rely on that.
    EXPECT_NEAR(m_function.GetAlphaStops()[1].first, 0.3f, 1e-5f);
    EXPECT_NEAR(m_function.GetAlphaStops()[1].second, 0.4f, 1e-5f);
    EXPECT_TRUE(m_function.IsFixed()) << "locked while the drag goes on";
    // Each step moves 0.05 in both directions, about 0.071 in all. That is under the 0.1 radius,
    // so the held stop is still within reach and no further stop is added.
    Drag(0.35f, 0.45f, true);  // the new stop is the nearest now
    Drag(0.4f, 0.5f, true);
    EXPECT_NEAR(m_function.GetAlphaStops()[1].first, 0.4f, 1e-5f);
    EXPECT_NEAR(m_function.GetAlphaStops()[0].first, 0.9f, 1e-5f);
    EXPECT_FALSE(m_display.IsViewVisible(1)) << "the toolbar hides while an anchor is dragged";
    // Nothing is shared while the anchor is held. The release below sends the function once,
    // however many steps the drag had.
    EXPECT_EQ(Count("publish 0 2"), 0);
    Drag(0.42f, 0.52f, false);
    EXPECT_EQ(Count("publish 0 2"), 1);
    EXPECT_FALSE(m_function.IsFixed());
    EXPECT_TRUE(m_display.IsViewVisible(1));
    // Points outside the histogram are clamped into it.
    Drag(1.7f, -0.3f, true);
    EXPECT_EQ(m_function.GetAlphaStops().back(), TransferFunction::AlphaStop(1.0f, 0.0f));
}

TEST_F(TransferFunctionMenuTest, NearestAnchorTieAndTheRadius) {
    struct RadiusCase {
        const char* what;
        glm::vec2 press;
        size_t stops;  // after the press
        int moved;     // index that moved to the press, -1 none
    };
    // Stops and presses at binary fractions, so that the tie is exact.
    for (const RadiusCase& c : {RadiusCase{"tie: the earlier stop", {0.5f, 0.5f}, 2, 0},
                                RadiusCase{"just inside 0.1", {0.4375f - 0.099f, 0.5f}, 2, 0},
                                RadiusCase{"just outside 0.1 adds", {0.4375f - 0.101f, 0.5f}, 3, 2}}) {
        // The first press is 0.0625 from both stops, so only the tie rule decides. The other two
        // are 0.099 and 0.101 from the first stop, on either side of the radius; the last one adds
        // a stop at index 2.
        m_function.SetStops({}, {{0.4375f, 0.5f}, {0.5625f, 0.5f}});
        TransferFunctionMenuState* state = Open();  // a fresh state: no drag carried over
        // Called directly and not through Drag, whose trip through layout coordinates could round
        // the exact tie away.
        state->DragOpacityAnchor(c.press, true);
        const auto stops = m_function.GetAlphaStops();
        ASSERT_EQ(stops.size(), c.stops) << c.what;
        if (c.moved >= 0) { EXPECT_NEAR(stops[static_cast<size_t>(c.moved)].first, c.press.x, 1e-6f) << c.what; }
        EXPECT_EQ(stops[1].first, 0.5625f) << c.what;
        // The release unlocks the function. Left locked, it would hold back the SetStops of the
        // next case until some later release.
        state->DragOpacityAnchor(c.press, false);
        m_machine->PopState();
        m_machine->Update(0.016f);
    }
}

TEST_F(TransferFunctionMenuTest, RemoveModeTakesOneAnchorAndEnds) {
    Open();
    KZ::GUIElement* label = Find("RemoveOpacityAnchorLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->m_visible);
    Send("removeOpacityAnchor");  // no opacity stop: stays off
    auto* state = dynamic_cast<TransferFunctionMenuState*>(m_machine->GetCurrentState());
    EXPECT_FALSE(state->IsRemoveOpacityMode());

    m_function.SetStops({}, {{0.2f, 0.2f}, {0.8f, 0.8f}});
    Send("removeOpacityAnchor");
    EXPECT_TRUE(state->IsRemoveOpacityMode());
    EXPECT_TRUE(label->m_visible);
    // The press is about 0.42 from either stop. Outside remove mode it would add a stop; here it
    // adds and removes nothing, and the mode stays on after the release, so the next press can
    // still remove one.
    Drag(0.5f, 0.5f, true);  // far from both: nothing
    Drag(0.5f, 0.5f, false);
    EXPECT_EQ(m_function.GetAlphaStops().size(), 2u);
    // Only 0.02 from the stop at (0.8, 0.8), so this one is chosen.
    Drag(0.78f, 0.8f, true);
    EXPECT_EQ(m_function.GetAlphaStops().size(), 2u) << "removed on release only";
    Drag(0.78f, 0.8f, false);
    ASSERT_EQ(m_function.GetAlphaStops().size(), 1u);
    EXPECT_EQ(m_function.GetAlphaStops()[0].first, 0.2f);
    EXPECT_FALSE(state->IsRemoveOpacityMode());
    EXPECT_FALSE(label->m_visible);
}

TEST_F(TransferFunctionMenuTest, ARemoteFunctionDuringADragWaitsForTheRelease) {
    m_function.SetStops({}, {{0.5f, 0.5f}});
    Open();
    Drag(0.5f, 0.5f, true);
    // Another user's function arrives while the anchor is held.
    m_function.SetStops({{0.0f, glm::vec3(1, 0, 0)}}, {{0.1f, 0.1f}, {0.9f, 0.9f}});
    Drag(0.55f, 0.6f, true);
    // The function is locked by the drag, so the two remote opacity stops are waiting and the
    // local one still moves. A count of 2 here would mean that the remote function had pulled the
    // anchor out of the user's hand.
    ASSERT_EQ(m_function.GetAlphaStops().size(), 1u);
    EXPECT_NEAR(m_function.GetAlphaStops()[0].first, 0.55f, 1e-5f);
    Drag(0.55f, 0.6f, false);
    // Let go: the remote function lands whole, after the local drag.
    EXPECT_EQ(m_function.GetAlphaStops().size(), 2u);
    // The waiting function replaces both lists and is not merged: there are two opacity stops, not
    // three, and its colour stop comes along.
    EXPECT_EQ(m_function.GetColorStops().size(), 1u);
    EXPECT_FALSE(m_function.HasPendingStops());
}

TEST_F(TransferFunctionMenuTest, ColourAnchorsAddEditRemoveAndRename) {
    TransferFunctionMenuState* state = Open();
    auto* slider = dynamic_cast<KZ::GUIMultiSlider*>(Find("ColorSlider"));
    ASSERT_NE(slider, nullptr);
    // Each pass opens the colour page, picks and adds, which closes the page again. The four
    // different reds let later checks tell which stop is which.
    for (float red : {0.1f, 0.4f, 0.7f, 1.0f}) {
        Send("openColorMenu");
        EXPECT_TRUE(Find("TransferFunctionColorMenu")->m_visible);
        EXPECT_FALSE(Find("TransferFunctionMenu")->m_visible);
        m_pixel = glm::vec3(red, 0.5f, 0.0f);
        Send("dragColor", "", 100.0f, -100.0f, true);  // far outside: picks 0.02 inside the corner
        Send("addColor");
    }
    EXPECT_FALSE(Find("TransferFunctionColorMenu")->m_visible);
    ASSERT_EQ(state->GetColorAnchorCount(), 4);
    ASSERT_EQ(m_function.GetColorStops().size(), 4u);
    // Placed at 1.0 whatever the other stops; stored as the picked colour raised to 2.2.
    for (const auto& stop : m_function.GetColorStops()) EXPECT_EQ(stop.first, 1.0f);
    // Index 1 is the second colour added, with red 0.4: 0.4 to the power 2.2 is about 0.133, and
    // the green 0.5 becomes about 0.218.
    EXPECT_NEAR(m_function.GetColorStops()[1].second.r, std::pow(0.4f, 2.2f), 1e-6f);
    EXPECT_NEAR(m_function.GetColorStops()[1].second.g, std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_EQ(slider->GetValues(), (std::vector<float>{1, 1, 1, 1}));
    // The picker read the corner of its field, 0.02 inside.
    KZ::GUIElement* picker = Find("ColorPicker");
    KZ::GUIElement* root = m_machine->GetCurrentState()->GetRoot();
    // The drag went far to the right and down, so the pick belongs at the right and bottom edges,
    // moved in by 0.02 on each axis.
    const glm::vec2 corner(picker->m_center.x + picker->m_halfSize.x - 0.02f, picker->m_center.y - picker->m_halfSize.y + 0.02f);
    ASSERT_FALSE(m_picks.empty());
    // Root coordinates run from minus to plus the half size, while the pixel reader takes 0 to 1.
    // Adding the half size and dividing by the full size converts one to the other, so the centre
    // becomes 0.5.
    EXPECT_NEAR(m_picks.back().x, (corner.x + root->m_halfSize.x) / (2 * root->m_halfSize.x), 1e-5f);
    EXPECT_NEAR(m_picks.back().y, (corner.y + root->m_halfSize.y) / (2 * root->m_halfSize.y), 1e-5f);
    EXPECT_EQ(Count("hide cursor 0"), 4);

    // Remove anchor 1 of 4: "2" and "3" become "1" and "2", with their buttons' arguments.
    KZ::GUIElement* removed = slider->FindElement("1");
    // The pointers are taken before the removal because the names move: afterwards "1" finds what
    // is called "2" here.
    KZ::GUIElement* third = slider->FindElement("2");
    Send("openEditColorMenu", "1");
    EXPECT_TRUE(Find("EditSliderButtons")->m_visible);
    EXPECT_FALSE(Find("AddButton")->m_visible);
    Send("removeColor");
    EXPECT_EQ(state->GetColorAnchorCount(), 3);
    ASSERT_EQ(m_function.GetColorStops().size(), 3u);
    // The stop list closes up in step with the anchors: the colour with red 0.7 was at index 2 and
    // is now at 1.
    EXPECT_NEAR(m_function.GetColorStops()[1].second.r, std::pow(0.7f, 2.2f), 1e-6f);
    EXPECT_FALSE(InTree(*root, removed));
    EXPECT_EQ(third->GetName(), "1");
    // The button's argument is what comes back in the event and selects the stop. A renamed anchor
    // with its old argument would edit its neighbour.
    EXPECT_EQ(dynamic_cast<KZ::GUIInputElement*>(third->FindElement("SliderButton"))->GetArgument(), "1");
    EXPECT_EQ(dynamic_cast<KZ::GUIInputElement*>(slider->FindElement("2")->FindElement("SliderButton"))->GetArgument(), "2");
    EXPECT_EQ(slider->GetChildCount(), 3u);
    EXPECT_EQ(slider->GetHandleCount(), 3);

    // Edit recolours the stop and its anchor.
    Send("openEditColorMenu", "0");
    m_pixel = glm::vec3(0.0f, 0.0f, 1.0f);
    Send("dragColor", "", 0.0f, 0.0f, true);
    Send("editColor");
    // 0 and 1 stay the same when raised to 2.2, so this comparison can be exact.
    EXPECT_EQ(m_function.GetColorStops()[0].second, glm::vec3(0.0f, 0.0f, 1.0f));
}

TEST_F(TransferFunctionMenuTest, ElementsTakenOutAreDeletedAtTheNextUpdateNotKept) {
    // Three colour stops and, on the next line, three presets: each pass below replaces three
    // anchors and three preset buttons, the six pending removals it expects.
    m_function.SetStops({{0.0f, glm::vec3(1, 0, 0)}, {0.5f, glm::vec3(0, 1, 0)}, {1.0f, glm::vec3(0, 0, 1)}}, {});
    m_defaults = R"({"a":{},"b":{},"c":{}})";
    TransferFunctionMenuState* state = Open();
    auto* slider = dynamic_cast<KZ::GUIMultiSlider*>(Find("ColorSlider"));
    for (int i = 0; i < 50; ++i) {
        state->RebuildColorAnchors();
        state->ShowPresetPage(0);
        // Elements taken out wait in a list until the next Update, so none is deleted in the
        // middle of the event that replaced it. The list must be empty after each frame, or it
        // would grow with every rebuild.
        EXPECT_EQ(state->GetPendingRemovalCount(), 6u);
        m_machine->Update(0.016f);
        EXPECT_EQ(state->GetPendingRemovalCount(), 0u);
    }
    EXPECT_EQ(slider->GetChildCount(), 3u);
    EXPECT_EQ(Find("PresetWindow")->GetChildCount(), 3u);
}

TEST_F(TransferFunctionMenuTest, ColourTableFollowsTheRasterWhiteWithoutColours) {
    TransferFunctionMenuState* state = Open();
    m_function.SetStops({}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    state->UploadTransferFunction(false);
    // Held by reference, since the checks after the second upload must read the refilled table and
    // not a copy of the first one.
    const auto& table = state->GetColorTable();
    EXPECT_EQ(table[0], glm::vec4(1, 1, 1, 0));
    EXPECT_EQ(glm::vec3(table[200]), glm::vec3(1.0f));
    // Opacity passes through 8-bit texels, so the check allows one and a half steps of 1/255.
    EXPECT_NEAR(table[128].a, 128.0f / 255.0f, 1.5f / 255.0f);

    m_function.SetStops({{0.0f, glm::vec3(0, 0, 0)}, {1.0f, glm::vec3(1, 0.5f, 0)}}, {});
    state->UploadTransferFunction(false);
    const Raster raster = m_function.GetRaster();
    for (int k = 0; k < 255; ++k) {
        const unsigned char* texel = raster.GetScanLinePtr(254 - k, 0);
        for (int c = 0; c < 4; ++c) ASSERT_EQ(table[static_cast<size_t>(k)][c], texel[c] / 255.0f) << k << " " << c;
    }
    EXPECT_EQ(table[255], table[254]);
    EXPECT_EQ(table[100].a, 1.0f) << "no opacity stop: opaque";
}

TEST_F(TransferFunctionMenuTest, SharingFollowsRoomNarrationAndTheRequest) {
    TransferFunctionMenuState* state = Open();
    struct ShareCase {
        int32_t client, narration;
        bool share, sent;
    };
    for (const ShareCase& c : {ShareCase{2, 0, true, true}, ShareCase{2, 0, false, false}, ShareCase{1, 0, true, false},
                               ShareCase{3, 0, true, false}, ShareCase{2, 2, true, false}, ShareCase{2, 3, true, false},
                               ShareCase{0, 1, false, true}, ShareCase{2, 1, false, true}}) {
        // Each case counts its own calls only. The function has no stops, so a sent one is logged
        // as "publish 0 0".
        m_calls.clear();
        m_clientState = c.client;
        m_narrationState = c.narration;
        // With narration state 0, sending takes both the request and client state 2. Narration
        // states 2 and 3 suppress it even then, while state 1 sends without a request and whatever
        // the client state is in these cases.
        state->UploadTransferFunction(c.share);
        EXPECT_EQ(Count("publish 0 0"), c.sent ? 1 : 0) << c.client << " " << c.narration << " " << c.share;
    }
}

TEST_F(TransferFunctionMenuTest, ColourDragSharesAndRecordsTheKeyFrameOnceOnRelease) {
    m_function.SetStops({{0.0f, glm::vec3(1, 0, 0)}, {1.0f, glm::vec3(0, 0, 1)}}, {});
    Open();
    auto* slider = dynamic_cast<KZ::GUIMultiSlider*>(Find("ColorSlider"));
    m_keyFrame = {100, 50};
    m_calls.clear();
    // The event carries 0 as its value, yet the stop must end up where the slider's handle is: the
    // argument "1" selects the stop and the slider supplies the position.
    for (int step = 0; step < 5; ++step) Send("colorSliderChange", "1", 0.0f, 0.0f, true);
    EXPECT_FALSE(m_display.IsViewVisible(2)) << "focused on the histogram and slider while held";
    EXPECT_FALSE(Find("PresetOptions")->m_visible);
    Send("colorSliderChange", "1", 0.0f, 0.0f, false);
    EXPECT_EQ(Count("publish 2 0"), 1);
    // Start and duration are handed on as keyFrameTime gave them, once for the whole drag and not
    // once for each of the five steps.
    EXPECT_EQ(Count("key frame 100 50"), 1);
    EXPECT_TRUE(m_display.IsViewVisible(2));
    // The slider's own value of the handle is the stop's new position.
    EXPECT_EQ(m_function.GetColorStops()[1].first, slider->GetValues()[1]);

    // No world-state key frame covers the time: none is recorded.
    m_keyFrame = {-1, -1};
    m_calls.clear();
    Send("colorSliderChange", "0", 0.0f, 0.0f, false);
    EXPECT_EQ(Count("publish 2 0"), 1);
    // The publish is the only call left, so neither a key frame nor anything else was triggered.
    EXPECT_EQ(m_calls.size(), 1u) << MenuTest::Join(m_calls);
    // An argument that names no anchor changes nothing.
    Send("colorSliderChange", "x", 0.5f, 0.0f, false);
    // The event carried 0.5. Had "x" been read as index 0 and the value used, the stop would have
    // moved away from its handle.
    EXPECT_EQ(m_function.GetColorStops()[0].first, slider->GetValues()[0]);
}

TEST_F(TransferFunctionMenuTest, HistogramIsAskedForUntilItComes) {
    m_bins.clear();
    TransferFunctionMenuState* state = Open();
    EXPECT_TRUE(state->IsHistogramPending());
    // Asked for once, although Open has already run an Update. Waiting must not start the work
    // again every frame.
    EXPECT_EQ(Count("create histogram"), 1);
    auto* histogram = dynamic_cast<KZ::GUIHistogram*>(Find("TransferFunctionHistogram"));
    ASSERT_NE(histogram, nullptr);
    // One zero bin stands in until the real histogram comes, so the element never holds an empty
    // list.
    EXPECT_EQ(histogram->GetHistogram(), std::vector<glm::vec4>(1, glm::vec4(0.0f)));
    m_machine->Update(0.016f);
    EXPECT_TRUE(state->IsHistogramPending());
    m_bins.assign(4096, glm::vec4(0.25f));
    // 4096 bins make groups of 16, so bin 17 falls into group 1 with bins 16 to 31. The other
    // fifteen are 0.25, which must win over the NaN.
    m_bins[17] = glm::vec4(NAN);
    m_machine->Update(0.016f);
    EXPECT_FALSE(state->IsHistogramPending());
    ASSERT_EQ(histogram->GetHistogram().size(), 256u);
    EXPECT_EQ(histogram->GetHistogram()[1], glm::vec4(0.25f)) << "a NaN bin does not poison its group";
}

// ---- presets in the menu ---------------------------------------------------------------

std::string Presets(int count) {
    // Names are padded to two digits because presets are listed in byte order: p02 comes before
    // p10, whereas p2 would come after it. Each preset has one opacity stop at 0.5 with its own
    // value, 0.07 for p07.
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "p%02d", i);
        text += std::string(i ? "," : "") + "\"" + name + "\":{\"colors\":[],\"opacity\":[{\"step\":0.5,\"value\":" +
                std::to_string(i / 100.0) + "}]}";
    }
    return text + "}";
}

std::vector<std::string> ButtonNames(KZ::GUIElement* window) {
    std::vector<std::string> names;
    // A null window gives an empty list, so a missing window shows up as a failed comparison and
    // not as a crash.
    for (size_t i = 0; window && i < window->GetChildCount(); ++i) names.push_back(window->GetChild(i)->GetName());
    return names;
}

TEST_F(TransferFunctionMenuTest, PresetPagesOfSix) {
    // 13 presets make pages of 6, 6 and 1. Paging stops at both ends and does not wrap, so the
    // page stays at 0 and at 2 when there is nowhere further to go.
    m_defaults = Presets(13);
    TransferFunctionMenuState* state = Open();
    KZ::GUIElement* window = Find("PresetWindow");
    Send("openPresetMenu");
    EXPECT_TRUE(Find("TransferFunctionPresetMenu")->m_visible);
    EXPECT_EQ(ButtonNames(window), (std::vector<std::string>{"p00", "p01", "p02", "p03", "p04", "p05"}));
    Send("previousPresetPage");
    EXPECT_EQ(state->GetPresetPage(), 0);
    Send("nextPresetPage");
    EXPECT_EQ(ButtonNames(window).front(), "p06");
    EXPECT_EQ(ButtonNames(window).size(), 6u);
    Send("nextPresetPage");
    EXPECT_EQ(ButtonNames(window), std::vector<std::string>{"p12"});
    Send("nextPresetPage");
    EXPECT_EQ(state->GetPresetPage(), 2);
    // The buttons stack down the page and apply their preset.
    Send("previousPresetPage");
    float lastTop = -1.0f;
    for (size_t i = 0; i < window->GetChildCount(); ++i) {
        auto* button = dynamic_cast<KZ::GUIInputElement*>(window->GetChild(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetAction(), "applyPreset");
        EXPECT_EQ(button->GetArgument(), button->GetName());
        EXPECT_EQ(dynamic_cast<KZ::GUILabel*>(button->FindElement("ButtonLabel"))->m_text, button->GetName());
        // The button's last layout constraint is its offset from the top, so the order in which
        // constraints are added matters here. Six buttons at steps of 0.17 start at 0 and end at
        // 0.85.
        const float top = button->GetLayoutConstraints().back().value;
        EXPECT_NEAR(top, 0.17f * static_cast<float>(i), 1e-6f);
        EXPECT_GT(top, lastTop);
        lastTop = top;
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder / "transferFunctionPresets.json")) << "seeded from the defaults";
}

TEST_F(TransferFunctionMenuTest, NoPresetsNoPages) {
    Open();
    auto* state = dynamic_cast<TransferFunctionMenuState*>(m_machine->GetCurrentState());
    // With no presets there is no last page to stop at, and the page number must still stay at 0.
    Send("nextPresetPage");
    EXPECT_EQ(state->GetPresetPage(), 0);
    EXPECT_EQ(Find("PresetWindow")->GetChildCount(), 0u);
}

TEST_F(TransferFunctionMenuTest, ApplySaveRestoreAndClear) {
    m_defaults = R"({"B":{"colors":[{"step":"0.5","color":["1",0,"0.25"]}],"opacity":[{"step":0.25,"value":"0.75"}]},
                     "a":{"colors":[],"opacity":[]}})";
    TransferFunctionMenuState* state = Open();
    EXPECT_EQ(ButtonNames(Find("PresetWindow")), (std::vector<std::string>{"B", "a"})) << "byte order: B before a";
    EXPECT_FALSE(Find("PresetOptions")->m_visible);

    Send("applyPreset", "B");
    EXPECT_EQ(state->GetCurrentPresetName(), "B");
    EXPECT_TRUE(Find("PresetOptions")->m_visible);
    // Numbers written as strings read as numbers.
    ASSERT_EQ(m_function.GetColorStops().size(), 1u);
    EXPECT_EQ(m_function.GetColorStops()[0], TransferFunction::ColorStop(0.5f, glm::vec3(1.0f, 0.0f, 0.25f)));
    EXPECT_EQ(m_function.GetAlphaStops(), (std::vector<TransferFunction::AlphaStop>{{0.25f, 0.75f}}));
    EXPECT_EQ(state->GetColorAnchorCount(), 1);

    // Edit and save: read back from the file, the same stops in the same order.
    m_function.AddAlphaStop(0.1f, 0.9f);
    // The opacity steps are now 0.25, 0.1, 0.3, deliberately out of order: saving must keep the
    // order of the list and not sort it.
    m_function.AddAlphaStop(0.3f, 0.05f);
    Send("savePreset");
    // A second reader with no defaults of its own, so what it returns can only have come from the
    // file.
    TransferFunctionPresets reread(m_folder / "transferFunctionPresets.json", {});
    reread.Load();
    const auto saved = reread.Get("B");
    // Exact equality: values such as 0.1f must come back from the text as the same float.
    EXPECT_EQ(saved.opacity, m_function.GetAlphaStops());
    EXPECT_EQ(saved.colors, m_function.GetColorStops());

    Send("applyDefaultPreset");
    // The saved B has three opacity stops and the shipped one has one, so the count shows which
    // was applied.
    EXPECT_EQ(m_function.GetAlphaStops().size(), 1u) << "the shipped B again";

    Send("clearPreset");
    EXPECT_TRUE(m_function.GetColorStops().empty());
    EXPECT_TRUE(m_function.GetAlphaStops().empty());
    EXPECT_EQ(state->GetColorAnchorCount(), 0);
    EXPECT_FALSE(Find("PresetOptions")->m_visible);
}

TEST_F(TransferFunctionMenuTest, SaveBeforeApplyingUsesTheEmptyNameAndDefaultsOfAUserPresetEmpty) {
    m_defaults = R"({"shipped":{"colors":[],"opacity":[{"step":0,"value":1}]}})";
    WriteUserFile(R"({"mine":{"colors":[{"step":0,"color":[1,1,1]}],"opacity":[]}})");
    TransferFunctionMenuState* state = Open();
    m_function.SetStops({}, {{0.5f, 0.5f}});
    Send("savePreset");
    EXPECT_NE(ReadFile(m_folder / "transferFunctionPresets.json").find("\"\" :"), std::string::npos);
    // "shipped" is not listed: once a user file exists, the defaults are not mixed into it.
    EXPECT_EQ(state->GetPresets()->GetNames(), (std::vector<std::string>{"", "mine"}));
    Send("applyPreset", "mine");
    EXPECT_EQ(m_function.GetColorStops().size(), 1u);
    Send("applyDefaultPreset");  // "mine" is not shipped
    EXPECT_TRUE(m_function.GetColorStops().empty());
    EXPECT_TRUE(m_function.GetAlphaStops().empty());
}

TEST_F(TransferFunctionMenuTest, ARefusedUserFileIsNeverWrittenOver) {
    // The text breaks off inside the opacity list, although the colours before it are complete.
    // The file is refused as a whole, so the count below is 0 and nothing is salvaged.
    const std::string broken = R"({"mine":{"colors":[{"step":0,"color":[1,1,1]}],"opacity":[)";
    WriteUserFile(broken);
    m_defaults = R"({"shipped":{}})";
    TransferFunctionMenuState* state = Open();
    EXPECT_TRUE(state->GetPresets()->IsRefused());
    EXPECT_EQ(state->GetPresets()->GetCount(), 0u);
    // Gives the save something to write, so an unchanged file means that the save was refused and
    // not that there was nothing to store.
    m_function.SetStops({}, {{0.5f, 0.5f}});
    Send("savePreset");
    EXPECT_EQ(ReadFile(m_folder / "transferFunctionPresets.json"), broken);
    // The next opening still refuses it and still keeps it.
    m_machine->PopState();
    m_machine->Update(0.016f);
    // A new state reads the file again, so the refusal has to come from the file itself and cannot
    // be a flag left over from the first opening.
    state = Open();
    Send("savePreset");
    EXPECT_EQ(ReadFile(m_folder / "transferFunctionPresets.json"), broken);
}

}  // namespace transferfunctionmenutest

// The multiplayer tool: teleporting to another user's head, the user list and its rebuilds,
// the menu's choices, the radial menu with its session prompt and confetti, headless; and the
// choices reaching another user through a room on loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "confettimanager/confettimanager.h"
#include "interactiveobject/interactiveobject.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "guitestsupport.h"
#include "loopbackroom.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/confirmationprompt.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/multiplayertool/multiplayerteleport.h"
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"
#include "toolchain/radialmenucomponent.h"

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// A head at `at` looking along the horizontal direction `look` (z up).
glm::mat4 Head(const glm::vec3& at, const glm::vec3& look) {
    // A head looks along its own -z axis, so the third column is the opposite of the look. For a
    // look of (0, 1, 0) back is (0, -1, 0), right comes out as (1, 0, 0) and the second column as
    // (0, 0, 1).
    const glm::vec3 back = -glm::normalize(look);
    const glm::vec3 up(0.0f, 0.0f, 1.0f);
    // A look straight up or down has no cross product with up, and normalizing it would give NaN.
    // Such heads are built by hand in the tests that need them.
    const glm::vec3 right = glm::normalize(glm::cross(up, back));
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(right, 0.0f);
    m[1] = glm::vec4(glm::cross(back, right), 0.0f);
    m[2] = glm::vec4(back, 0.0f);
    m[3] = glm::vec4(at, 1.0f);
    return m;
}

// What a proxy holds for an sRGB colour.
glm::vec4 Proxy(const glm::vec4& srgb) {
    // Expected colours take the same way through a proxy as the panel's, so whatever SetColor does
    // to the value is on both sides of the comparison.
    KZ::RenderProxy proxy;
    proxy.SetColor(srgb);
    return proxy.GetColor();
}

// Only the horizontal part of the look is compared, so a peer's tilt does not count.
glm::vec2 Look(const glm::mat4& m) { return glm::normalize(glm::vec2(-m[2].x, -m[2].y)); }

TEST(MultiplayerTeleport, PutsTheHeadAtThePeersPlaceFacingItsWay) {
    struct Case {
        const char* name;
        glm::vec3 ownLook;
        glm::vec3 peerLook;
    };
    // The turns cover none, a half turn, a quarter turn to each side and an oblique one, so a
    // wrong sign or a lost quadrant of the angle shows in at least one of them.
    const Case cases[] = {
        {"same", {0, 1, 0}, {0, 1, 0}},
        {"opposite", {0, 1, 0}, {0, -1, 0}},
        {"perpendicular left", {0, 1, 0}, {-1, 0, 0}},
        {"perpendicular right", {0, 1, 0}, {1, 0, 0}},
        {"oblique behind", {1, 0, 0}, {-1, -0.2f, 0}},
        // A peer that looks down at the table still has a horizontal direction.
        {"looking down", {0, 1, 0}, {0.3f, 0.3f, -0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZ::VRWorldTransform world;
        const glm::vec3 ownHead(0.2f, -0.1f, 1.6f);
        world.SetReferenceMatrix(Head(ownHead, c.ownLook));
        world.SetCenter(ownHead);
        // The world is already shifted and turned before the teleport. The result has to come out
        // the same whatever was there, not be added on top of it.
        world.SetOffset({5, 5, 0});
        world.SetRotation(0.7f);
        const glm::mat4 peer = Head({3, -2, 1.7f}, c.peerLook);
        ASSERT_TRUE(TeleportToHead(peer, world));
        // The height counts too: the own head is at 1.6 and must end at the peer's 1.7.
        const glm::vec3 at = world.GetTransformedCenter();
        EXPECT_NEAR(at.x, 3.0f, 1e-4f);
        EXPECT_NEAR(at.y, -2.0f, 1e-4f);
        EXPECT_NEAR(at.z, 1.7f, 1e-4f);
        // Facing is compared as a direction rather than an angle, so a full turn more or less
        // makes no difference.
        const glm::vec2 now = Look(world.GetCombinedMatrix());
        const glm::vec2 want = Look(peer);
        EXPECT_NEAR(now.x, want.x, 1e-4f);
        EXPECT_NEAR(now.y, want.y, 1e-4f);
    }
}

TEST(MultiplayerTeleport, AnUnusableHeadMovesNothing) {
    glm::mat4 nan = Head({1, 1, 1}, {0, 1, 0});
    // A bad number in the position and one in the orientation are tried apart, since checking only
    // one of the two columns would let the other through.
    nan[3].x = k_nan;
    glm::mat4 inf = Head({1, 1, 1}, {0, 1, 0});
    inf[2].y = k_inf;
    glm::mat4 straightDown(1.0f);  // looks along -z: no horizontal direction
    straightDown[3] = glm::vec4(1, 1, 1, 1);
    // The all-zero matrix is what the shared state holds for a slot whose head was never written.
    for (const glm::mat4& head : {nan, inf, straightDown, glm::mat4(0.0f)}) {
        KZ::VRWorldTransform world;
        // The offset and rotation start away from zero, so a failed teleport that reset them would
        // be noticed as well.
        world.SetOffset({1, 2, 3});
        world.SetRotation(0.5f);
        EXPECT_FALSE(TeleportToHead(head, world));
        EXPECT_EQ(world.GetOffset(), glm::vec3(1, 2, 3));
        EXPECT_FLOAT_EQ(world.GetRotation(), 0.5f);
    }
}

TEST(MultiplayerUserList, PeerTextIsMadeSafe) {
    EXPECT_EQ(PlainLabelText("Ann"), "Ann");
    // Only the opening bracket is replaced, which is enough to keep a tag from starting. The
    // literal is split because a c after \xB9 would be read as another hex digit.
    EXPECT_EQ(PlainLabelText("<c#ff0000ff>red</c>"), "\xE2\x80\xB9" "c#ff0000ff>red\xE2\x80\xB9/c>");
    // Control characters are dropped, 0x7f included, while the multi-byte letter of the next line
    // must come through whole.
    EXPECT_EQ(PlainLabelText("a\nb\tc\x7f"), "abc");
    EXPECT_EQ(PlainLabelText("Zoë"), "Zoë");
    // Valid emotions run from 0 to 4, so 5 is the first beyond them and falls back to 0, neutral.
    for (int e : {-1, 5, 255}) EXPECT_EQ(ValidEmotion(e), 0) << e;
    EXPECT_EQ(ValidEmotion(4), 4);
}

// A hand's tool with the multiplayer tool's components, its services over local fakes.
class MultiplayerToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The panels are loaded and laid out without a graphics device.
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        // The stored emotion belongs to the whole process, so a choice made by an earlier test has
        // to be cleared.
        ConfigManager::SetIntVariable("avatarEmotion", 0);
        world.Reset();
        // The base services read the real client, which is never connected here. The assignments
        // below replace state, slots and own slot by plain members of the fixture.
        services = Services(world, client);
        // A fixed seed keeps the confetti the same from run to run.
        confetti = std::make_unique<ConfettiManager>(ConfettiManager::Services{}, 7u);
        services.confetti = [this] { return confetti.get(); };
        services.prompt = [this] { return &prompt; };
        // These functions read the members at each call, so a test changes the room simply by
        // assigning to state, ownSlot or slots.
        services.state = [this] { return state; };
        services.ownSlot = [this] { return ownSlot; };
        services.slots = [this] { return slots; };
        services.slideIndex = [this] { return slideIndex; };
        services.slides = [this] { return slideFiles; };
        // A step is only recorded and does not move slideIndex. Tests set the index themselves to
        // play the slide change that would follow.
        services.stepSlide = [this](bool forward) { steps.push_back(forward); };
        services.launchSession = [this](const std::filesystem::path& p) { launched.push_back(p.string()); };
        // The slot is used as an index into 32 entries without a check, so the menu has to refuse
        // any slot outside 0 to 31 before it calls these.
        services.userGain = [this](int slot) { return gains[size_t(slot)]; };
        services.setUserGain = [this](int slot, float gain) { gains[size_t(slot)] = gain; };
        services.menuButton = [this] { ++menuPresses; };
        services.world = [this] { return &transform; };
        // A gain of 1 is the normal voice. Left at zero, each user would count as muted.
        gains.fill(1.0f);
        RegisterMultiplayerTool(registry, services);
    }
    static MultiplayerToolServices Services(StateSync::WorldState& w, MultiplayerClient& c) {
        MultiplayerToolServices s;
        s.client = [&c] { return &c; };
        s.worldState = [&w] { return &w; };
        s.state = [&c] { return c.GetState(); };
        s.ownSlot = [&c] { return c.GetUserId(); };
        s.slots = [&c] { return c.GetClientSlots(); };
        return s;
    }
    // The hand's tool, made as the tool list makes it.
    std::unique_ptr<Toolchain> MakeTool(bool right) {
        ToolDescription description = ToolDescription::Named("MultiplayerTool");
        description.menu = "MultiplayerToolMenu.xml";
        auto tool = std::make_unique<Toolchain>(description, right);
        // The radial menu is in place before the components are created, so the logic finds it
        // from its first update on.
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, right));
        // EXPECT rather than ASSERT, because an assertion that returns cannot stand in a function
        // with a result.
        EXPECT_NE(registry.Create(*tool, "MultiplayerToolLogic"), nullptr);
        EXPECT_NE(registry.Create(*tool, "MultiplayerToolMenuHandler"), nullptr);
        return tool;
    }
    static MultiplayerToolMenuHandler& Menu(Toolchain& tool) {
        return *tool.GetComponent<MultiplayerToolMenuHandler>();
    }
    static MultiplayerToolLogic& Logic(Toolchain& tool) { return *tool.GetComponent<MultiplayerToolLogic>(); }
    // The names are one list indexed by slot and written as a whole, so each call has to give the
    // empty places too.
    void SetNames(const std::vector<std::string>& names) { world.GetSections().Write(StateSync::Section::UserNames, names); }
    static MenuEvent Event(const std::string& action, const std::string& argument = "", float value = 0.0f,
                           bool inProgress = false) {
        MenuEvent e;
        e.action = action;
        e.argument = argument;
        e.value = value;
        e.inProgress = inProgress;
        return e;
    }
    // The pointers lead into the panel's own tree and end with the items. After the list is built
    // anew they have to be fetched again. Without the scroll window the result is empty.
    static std::vector<KZ::GUIElement*> Items(KZ::GUIElement& root) {
        std::vector<KZ::GUIElement*> items;
        KZ::GUIElement* scroll = root.FindElement("user_volumes_scrollwindow");
        for (size_t i = 0; scroll && i < scroll->GetChildCount(); ++i)
            if (scroll->GetChild(i)->GetName() == "item_root") items.push_back(scroll->GetChild(i));
        return items;
    }
    static std::string Text(KZ::GUIElement* element) {
        auto* label = dynamic_cast<KZ::GUILabel*>(element);
        return label ? label->m_text : "<none>";
    }
    static bool Active(KZ::GUIElement* element) {
        auto* input = dynamic_cast<KZ::GUIInputElement*>(element);
        // An element that is missing or takes no input reads as inactive.
        return input && input->IsActive();
    }

    // The world stands before the client that receives its address, so it is built first and
    // destroyed last.
    StateSync::WorldState world;
    MultiplayerClient client{&world};
    MultiplayerToolServices services;
    ComponentRegistry registry;
    std::unique_ptr<ConfettiManager> confetti;
    ConfirmationPrompt prompt{PanelScene{}};
    KZ::VRWorldTransform transform;
    int state = MultiplayerClient::Connected;
    // The fixture is the user in slot 3, which is why the tests set bit 3 among the occupied
    // slots.
    int ownSlot = 3;
    uint32_t slots = 0;
    int slideIndex = 0;
    std::vector<std::filesystem::path> slideFiles;
    std::vector<bool> steps;
    std::vector<std::string> launched;
    std::array<float, 32> gains{};
    int menuPresses = 0;
};

TEST_F(MultiplayerToolTest, ListsTheOtherOccupiedSlotsWithTheirSigns) {
    // One bit for each slot. Bit 31 is the last one and tests the end of the range.
    slots = (1u << 1) | (1u << 3) | (1u << 7) | (1u << 31);
    SetNames({"", "<b>Ann</b>", "", "Me", "", "", "", "", ""});  // slot 7 without a name yet
    // Colours take four bytes for each slot. Of 0xFF102030 the red is 0x10, the green 0x20 and the
    // blue 0x30, as the expected proxy below spells out.
    world.Write<uint32_t>(StateSync::Global::k_userColors + 4 * 1, 0xFF102030u);
    // The leader's slot is in the high byte and the menu state in the low one: 7 << 8 | 2 is
    // 0x0702.
    world.Write<uint16_t>(StateSync::Global::k_narrationMenuState, uint16_t(7 << 8 | 2));
    gains[7] = 0.0f;
    auto tool = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    ASSERT_NE(root, nullptr);
    const std::vector<KZ::GUIElement*> items = Items(*root);
    // Of the four bits set, the own slot is left out. The order follows the slot numbers, so items
    // 0, 1 and 2 are slots 1, 7 and 31.
    ASSERT_EQ(items.size(), 3u);  // slots 1, 7, 31; never the own slot 3
    EXPECT_EQ(Text(items[0]->FindElement("username")), "\xE2\x80\xB9" "b>Ann\xE2\x80\xB9/b>");
    EXPECT_EQ(items[0]->FindElement("user_color")->m_renderProxy.GetColor(),
              Proxy({0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1.0f}));
    EXPECT_EQ(Text(items[1]->FindElement("username")), "");
    // The leader sign on slot 7 only; its muted voice shows the mute sign.
    EXPECT_FALSE(items[0]->FindElement("leader_icon")->m_visible);
    EXPECT_TRUE(items[1]->FindElement("leader_icon")->m_visible);
    EXPECT_TRUE(items[1]->FindElement("mute_icon_7")->m_visible);
    EXPECT_FALSE(items[0]->FindElement("mute_icon_1")->m_visible);
    EXPECT_EQ(Text(items[2]->FindElement("user_volume_value_31")), "1.0x");
    auto* teleport = dynamic_cast<KZ::GUIInputElement*>(items[2]->FindElement("multiplayer_teleport_button"));
    ASSERT_NE(teleport, nullptr);
    // The button's argument is the slot as text, which is how the menu's event handler learns whom
    // to teleport to.
    EXPECT_EQ(teleport->GetArgument(), "31");
    auto* scroll = root->Find<KZ::GUIScrollWindow>("user_volumes_scrollwindow");
    // The scroll length follows the number of items, so the last one can be reached.
    EXPECT_FLOAT_EQ(scroll->GetInternalLength(), 3 * MultiplayerToolMenuHandler::k_itemPoints);
    // Someone else leads: nobody here may take or give up the role.
    EXPECT_FALSE(Active(root->FindElement("set_teacher_button")));
    EXPECT_FALSE(Active(root->FindElement("reset_teacher_button")));
    EXPECT_TRUE(Active(root->FindElement("disconnect_server_button")));

    // Out of the room: nothing listed, nothing to leave.
    state = MultiplayerClient::Idle;
    // A leader of 0 means that nobody leads, so the role can be taken again.
    world.Write<uint16_t>(StateSync::Global::k_narrationMenuState, uint16_t(0));
    Menu(*tool).Update(0.01f);
    EXPECT_TRUE(Items(*root).empty());
    EXPECT_FLOAT_EQ(scroll->GetInternalLength(), 0.0f);
    EXPECT_FALSE(Active(root->FindElement("disconnect_server_button")));
    EXPECT_TRUE(Active(root->FindElement("set_teacher_button")));
}

TEST_F(MultiplayerToolTest, TheListIsBuiltAgainOnlyWhenWhatItShowsChanges) {
    slots = (1u << 2) | (1u << 3);
    SetNames({"", "", "", "Me"});  // slot 2's name has not arrived
    auto tool = MakeTool(false);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    // Cleared so that only the changes made below can cause a rebuild.
    client.SetAreMenusDirty({false, false});
    const int built = Menu(*tool).GetBuildCount();
    for (int frame = 0; frame < 20; ++frame) Menu(*tool).Update(0.01f);
    EXPECT_EQ(Menu(*tool).GetBuildCount(), built) << "rebuilt every frame while a name is empty";
    EXPECT_EQ(client.GetAreMenusDirty(), std::make_pair(false, false));
    // The name arrives through the shared state alone. No flag is set, so Update has to notice the
    // change by itself.
    SetNames({"", "", "Bo", "Me"});
    Menu(*tool).Update(0.01f);
    EXPECT_EQ(Menu(*tool).GetBuildCount(), built + 1);
    EXPECT_EQ(Text(Items(*root)[0]->FindElement("username")), "Bo");
    // The other hand's flag leaves this hand alone; its own flag rebuilds once and clears.
    client.SetAreMenusDirty({true, false});
    Menu(*tool).Update(0.01f);
    EXPECT_EQ(Menu(*tool).GetBuildCount(), built + 1);
    client.SetAreMenusDirty({true, true});
    Menu(*tool).Update(0.01f);
    Menu(*tool).Update(0.01f);
    EXPECT_EQ(Menu(*tool).GetBuildCount(), built + 2);
    // The first flag belongs to the right hand and the second to the left. This left-hand menu
    // clears its own and leaves the right one for the other panel.
    EXPECT_EQ(client.GetAreMenusDirty(), std::make_pair(true, false));
}

TEST_F(MultiplayerToolTest, MenuChoicesSetGainsEmotionAndMuteAndFlagTheOtherHand) {
    slots = (1u << 4) | (1u << 3);
    auto tool = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    MultiplayerToolMenuHandler& menu = Menu(*tool);
    client.SetAreMenusDirty({false, false});
    // Dragging sets the gain and the text on every event, flags the other hand at the end.
    menu.EventReceiver_OnEvent(Event("user_volume", "4", 0.0f, true));
    // The gain follows while the drag still runs, and a gain of 0 shows the mute sign.
    EXPECT_EQ(gains[4], 0.0f);
    EXPECT_TRUE(root->FindElement("mute_icon_4")->m_visible);
    EXPECT_EQ(client.GetAreMenusDirty(), std::make_pair(false, false));
    menu.EventReceiver_OnEvent(Event("user_volume", "4", 1.5f, false));
    EXPECT_EQ(Text(root->FindElement("user_volume_value_4")), "1.5x");
    EXPECT_FALSE(root->FindElement("mute_icon_4")->m_visible);
    // The right hand sent the event, so the left hand's flag is set for its panel to catch up.
    EXPECT_EQ(client.GetAreMenusDirty(), std::make_pair(false, true));
    // A slot that is not a slot, or a gain that is not a number, changes nothing.
    for (const MenuEvent& bad : {Event("user_volume", "32", 0.5f), Event("user_volume", "x", 0.5f),
                                 Event("user_volume", "4", k_nan), Event("user_volume", "-1", 0.5f)}) {
        menu.EventReceiver_OnEvent(bad);
        // The 1.5 set above must survive each bad event. "32" is one past the last slot.
        EXPECT_EQ(gains[4], 1.5f) << bad.argument;
    }
    // Emotions: a known name is stored, an unknown one is neutral.
    const glm::vec4 selected = Proxy(KZ::GUILoader::GetInstance().GetColorVariable("AccentDarker"));
    for (const auto& [name, id] : std::vector<std::pair<std::string, int>>{{"sad", 2}, {"party", 4}, {"sulky", 0}}) {
        menu.EventReceiver_OnEvent(Event("emotion", name));
        EXPECT_EQ(ConfigManager::GetIntVariable("avatarEmotion"), id) << name;
        // The button to look for comes from the stored number, not from the event. For "sulky" the
        // number is 0, so the neutral button must carry the selected colour.
        const char* shown = MultiplayerToolMenuHandler::k_emotions[id];
        EXPECT_EQ(root->FindElement(std::string(shown) + "_button")->m_renderProxy.GetColor(), selected) << name;
    }
    // A stored emotion outside the list shows neutral.
    ConfigManager::SetIntVariable("avatarEmotion", 9);
    // The setting was changed behind the menu's back. The right hand's flag makes the next update
    // show it.
    client.SetAreMenusDirty({true, false});
    menu.Update(0.01f);
    EXPECT_EQ(root->FindElement("neutral_button")->m_renderProxy.GetColor(), selected);
    // Mute toggles the client's flag.
    const bool muted = client.GetIsMuted();
    menu.EventReceiver_OnEvent(Event("mute"));
    // Only the change is checked, so the client's starting state does not matter.
    EXPECT_EQ(client.GetIsMuted(), !muted);
}

// A hand dragging a voice slider or pressing a teleport button keeps it while the room
// changes (a new leader, a user who joins or leaves): the list is built anew only once the
// control is let go, and the drag's gain and the click stay.
TEST_F(MultiplayerToolTest, AHeldControlOutlivesRoomChangesUntilItsRelease) {
    using Move = KZ::BasicEvents::GUIPointerMoveEvent;
    using Button = KZ::BasicEvents::GUIPointerButtonEvent;
    // One other user, so the list holds a single item, whose slider is taken hold of below.
    slots = (1u << 4) | (1u << 3);
    auto tool = MakeTool(true);
    MultiplayerToolMenuHandler& menu = Menu(*tool);
    std::unique_ptr<KZ::GUIElement> root = menu.LoadMenu();
    const KZ::GUIScreen screen{1.0f, 800.0f / 600.0f, 800, 600, {1.0f, 1.0f}};
    // The layout runs here. Before it the slider has no place on the screen, and the pointer
    // positions below are computed from its rectangle.
    root->Update(screen, 1.0f / 60.0f, true);
    auto* slider = Items(*root).at(0)->Find<KZ::GUISlider>("user_volume_slider");
    ASSERT_NE(slider, nullptr);
    // What the slider reports reaches the menu as the menu machine passes it on.
    KZ::EventManager events;
    QvTest::ActionRecorder actions(events);
    slider->RegisterEvents(events, 0xFF);
    // Recorded actions are handed to the menu once and then dropped, so a later call does not
    // repeat them.
    auto pass = [&] {
        for (const KZ::BasicEvents::GUIAction& a : actions.m_actions)
            menu.EventReceiver_OnEvent(Event(a.action, a.argument, a.value, a.inProgress));
        actions.m_actions.clear();
    };
    const KZ::GUIRect rect = slider->GetRect();
    const float y = 0.5f * (rect.top + rect.bottom);
    auto at = [&](float share) { return rect.left + share * rect.Width(); };
    // The press carries no position, so the pointer has to be over the slider first.
    slider->EventReceiver_OnEvent(Move{at(0.5f), y, 0});
    Button press;
    press.pressed = true;
    slider->EventReceiver_OnEvent(press);
    ASSERT_TRUE(slider->IsDragging());

    const int built = menu.GetBuildCount();
    // Slot 4 becomes the leader during the drag.
    world.Write<uint16_t>(StateSync::Global::k_narrationMenuState, uint16_t(4 << 8));
    menu.Update(0.01f);
    EXPECT_EQ(menu.GetBuildCount(), built);
    // The very same slider must still be in the tree. Had the list been built anew, the pointer
    // the test holds would lead nowhere.
    EXPECT_EQ(Items(*root).at(0)->Find<KZ::GUISlider>("user_volume_slider"), slider);
    // A user joins in slot 6. The second item has to wait for the release.
    slots |= 1u << 6;
    menu.Update(0.01f);
    EXPECT_EQ(Items(*root).size(), 1u) << "built anew under the held slider";
    slider->EventReceiver_OnEvent(Move{at(0.25f), y, 0});
    pass();
    const float dragged = gains[4];
    EXPECT_LT(dragged, 1.0f);
    // A button event as constructed is not pressed, so this is the release.
    slider->EventReceiver_OnEvent(Button{});
    pass();
    EXPECT_FALSE(slider->IsDragging());
    // The slider has to leave the event manager before the next update, which builds the list
    // again and destroys it.
    slider->UnregisterEvents();

    menu.Update(0.01f);
    const std::vector<KZ::GUIElement*> items = Items(*root);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(gains[4], dragged);
    // The new slider takes its value from the stored gain, so the drag is not lost with the old
    // control.
    EXPECT_EQ(items[0]->Find<KZ::GUISlider>("user_volume_slider")->GetValue(), dragged);
    EXPECT_TRUE(items[0]->FindElement("leader_icon")->m_visible);
    EXPECT_FALSE(items[1]->FindElement("leader_icon")->m_visible);
    // The leader leaves the role: signs and buttons change over the same items.
    world.Write<uint16_t>(StateSync::Global::k_narrationMenuState, uint16_t(0));
    const int now = menu.GetBuildCount();
    menu.Update(0.01f);
    // The same users with another leader need no new items. The item pointers fetched above
    // therefore stay good and are used again below.
    EXPECT_EQ(menu.GetBuildCount(), now);
    EXPECT_FALSE(items[0]->FindElement("leader_icon")->m_visible);
    EXPECT_TRUE(Active(root->FindElement("set_teacher_button")));

    // A teleport button held while a user leaves keeps its click.
    root->Update(screen, 1.0f / 60.0f, true);
    auto* teleport = items[0]->Find<KZ::GUIButton>("multiplayer_teleport_button");
    ASSERT_NE(teleport, nullptr);
    teleport->RegisterEvents(events, 0xFF);
    const KZ::GUIRect button = teleport->GetRect();
    teleport->EventReceiver_OnEvent(Move{0.5f * (button.left + button.right), 0.5f * (button.top + button.bottom), 0});
    teleport->EventReceiver_OnEvent(press);
    // The user in slot 6 leaves while the button of slot 4 is held.
    slots &= ~(1u << 6);
    menu.Update(0.01f);
    EXPECT_EQ(Items(*root).size(), 2u) << "built anew under the held button";
    teleport->EventReceiver_OnEvent(Button{});
    // The click comes with the release and still names slot 4. pass() had emptied the recorder, so
    // this action is the only one.
    ASSERT_EQ(actions.m_actions.size(), 1u);
    EXPECT_EQ(actions.m_actions[0].action, "teleport_to");
    EXPECT_EQ(actions.m_actions[0].argument, "4");
    // As with the slider, unregister first: the update that follows removes the held button.
    teleport->UnregisterEvents();
    menu.Update(0.01f);
    EXPECT_EQ(Items(*root).size(), 1u);
}

TEST_F(MultiplayerToolTest, TeleportAndLeavingActOnlyOnTheRoom) {
    slots = (1u << 5) | (1u << 3);
    // A head is a 4 x 4 matrix of floats, 64 bytes for each slot, so slot 5 starts 320 bytes in.
    world.Write(StateSync::Global::k_headTransform + 64 * 5, Head({4, 4, 1.5f}, {1, 0, 0}));
    auto tool = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    MultiplayerToolMenuHandler& menu = Menu(*tool);
    // A slot that nobody holds (its head is all zero) and a bad argument move nothing.
    menu.EventReceiver_OnEvent(Event("teleport_to", "9"));
    menu.EventReceiver_OnEvent(Event("teleport_to", "99"));
    EXPECT_EQ(transform.GetOffset(), glm::vec3(0.0f));
    // The menu button is pressed for each teleport choice, also for one that moves nothing.
    EXPECT_EQ(menuPresses, 2);
    menu.EventReceiver_OnEvent(Event("teleport_to", "5"));
    EXPECT_NEAR(transform.GetTransformedCenter().x, 4.0f, 1e-4f);
    // Never initialised: leaving does nothing at all, not even the list.
    state = MultiplayerClient::Offline;
    menu.EventReceiver_OnEvent(Event("disconnect_multiplayer"));
    // Slot 5 is still listed, so the refused leave did not touch the panel.
    EXPECT_EQ(Items(*root).size(), 1u);
    state = MultiplayerClient::Idle;
    menu.EventReceiver_OnEvent(Event("teleport_to", "5"));
    // Four teleport events were sent in all. Out of the room the choice still presses the menu
    // button, and the ignored leave added no press.
    EXPECT_EQ(menuPresses, 4);
}

TEST_F(MultiplayerToolTest, ASessionSlideOffersItsLaunchAndADeclineIsRemembered) {
    // The two .qvc slides offer a session to launch, the picture does not.
    slideFiles = {"/slides/one.png", "/slides/meeting.qvc", "/slides/other.qvc"};
    auto tool = MakeTool(true);
    MultiplayerToolLogic& logic = Logic(*tool);
    RadialMenuComponent& radial = *tool->GetRadialMenu();
    // The labels are written by the update, so one has to run before they are read.
    tool->Update(0.01f);
    EXPECT_EQ(radial.GetLabel(RadialMenuComponent::k_up), "Party Mode");
    EXPECT_EQ(radial.GetLabel(RadialMenuComponent::k_down), "Mute");
    EXPECT_EQ(radial.GetLabel(RadialMenuComponent::k_right), "Next Slide");
    EXPECT_EQ(radial.GetLabel(RadialMenuComponent::k_center), "Cancel");
    EXPECT_TRUE(logic.IsDisabled() == false);

    // Stepping onto the session slide: the next update shows the prompt.
    logic.StepSlide(true);
    // The fake step leaves the index alone, so the new slide is set by hand before the update
    // looks at it.
    slideIndex = 1;
    tool->Update(0.01f);
    ASSERT_TRUE(prompt.IsShown());
    EXPECT_EQ(steps, std::vector<bool>{true});
    // "Don't Launch Data": the pad on the same slide keeps the normal layout.
    prompt.GetOptionObject(1)->OnRelease();
    // The declined slide is remembered by its path, which is what keeps the prompt from coming
    // back on the same slide.
    EXPECT_EQ(logic.GetDeclinedPath(), "/slides/meeting.qvc");
    tool->Update(0.01f);
    EXPECT_FALSE(prompt.IsShown());
    // The pad is still the tool's on a declined slide: the press is consumed, and the update after
    // it must not ask again.
    EXPECT_TRUE(logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonPad));
    tool->Update(0.01f);
    EXPECT_FALSE(prompt.IsShown());
    EXPECT_TRUE(logic.IsNormalLayout());
    // Another session slide prompts again; "Launch Data" opens it and the prompt comes back
    // while it stays on display.
    slideIndex = 2;
    // A pad press followed by an update brings up the prompt for the new slide. The declined path
    // names the other session and does not hold it back.
    logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonPad);
    tool->Update(0.01f);
    ASSERT_TRUE(prompt.IsShown());
    prompt.GetOptionObject(0)->OnRelease();
    EXPECT_EQ(launched, std::vector<std::string>{"/slides/other.qvc"});
    tool->Update(0.01f);
    // Launching does not count as declining, so with the slide still shown the next update asks
    // again.
    EXPECT_TRUE(prompt.IsShown());
    // A pad release while the prompt is pending is not the tool's.
    EXPECT_FALSE(logic.OnButtonUnpress(nullptr, nullptr, KZ::VR::ButtonPad));
    // A picture slide: back to normal.
    prompt.GetOptionObject(1)->OnRelease();
    slideIndex = 0;
    logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonPad);
    tool->Update(0.01f);
    // The second option declined the last session, and the picture at index 0 offers none, so no
    // prompt is pending.
    EXPECT_TRUE(logic.IsNormalLayout());
    state = MultiplayerClient::Idle;
    EXPECT_TRUE(logic.IsDisabled());
}

// A hand controller whose buttons the test sets.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) {}
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return buttons; }
    void TriggerHapticPulse(float, int) override {}
    // The last of the five entries is the trigger's state: in these tests 3 keeps the stream going
    // and 1 ends it.
    std::list<int> buttons{0, 0, 0, 0, 0};

private:
    // A member, since GetAxes returns a reference that must outlive the call.
    std::list<glm::vec2> m_axes;
};

TEST_F(MultiplayerToolTest, TheTriggerStreamsConfettiUntilItIsUp) {
    auto right = MakeTool(true);
    auto left = MakeTool(false);
    auto rightHand = std::make_shared<Hand>();
    auto leftHand = std::make_shared<Hand>();
    // Each tool gets its own hand. The update reads the buttons of this controller, apart from the
    // one passed with the events.
    right->m_controller = rightHand;
    left->m_controller = leftHand;
    rightHand->buttons = {0, 0, 0, 0, 3};
    EXPECT_TRUE(Logic(*right).OnButtonPress(rightHand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_EQ(confetti->GetLauncher(), rightHand);
    right->Update(0.01f);
    // The update found the trigger still at 3, so the stream goes on.
    EXPECT_EQ(confetti->GetLauncher(), rightHand);
    // The left trigger's release leaves the right hand streaming.
    EXPECT_TRUE(Logic(*left).OnButtonUnpress(leftHand, nullptr, KZ::VR::ButtonTrigger));
    // There is one launcher for both hands, so a release may end the stream only when it comes
    // from the hand that started it.
    EXPECT_EQ(confetti->GetLauncher(), rightHand);
    // A release the events missed ends it at the next update.
    rightHand->buttons = {0, 0, 0, 0, 1};
    right->Update(0.01f);
    EXPECT_EQ(confetti->GetLauncher(), nullptr);
    // The grip stops it but is not consumed.
    Logic(*right).OnButtonPress(rightHand, nullptr, KZ::VR::ButtonTrigger);
    // The result is false although the stream stops, so the grip press remains free for others to
    // handle.
    EXPECT_FALSE(Logic(*right).OnButtonPress(rightHand, nullptr, KZ::VR::ButtonGrip));
    EXPECT_EQ(confetti->GetLauncher(), nullptr);
    // Party mode out of a room: only the local bursts.
    Logic(*right).Party();
    // The count is exact, so the streams started above must not have left bursts in the list.
    EXPECT_EQ(confetti->GetBursts().size(), size_t(ConfettiManager::k_borderBursts));
}

// Two users in a room on loopback; A's menu and hand act, B's shared state shows it.
class MultiplayerToolRoom : public LoopbackRoom::Room {};

TEST_F(MultiplayerToolRoom, ChoicesInTheMenuReachTheOtherUser) {
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    LoopbackRoom::User& a = Add();
    LoopbackRoom::User& b = Add();
    // Both users need a slot of their own, and A must already see B's bit, before the menu is
    // loaded. An id of 0 counts as no slot yet.
    ASSERT_TRUE(RunUntil([&] {
        return a.client.GetUserId() > 0 && b.client.GetUserId() > 0 && (a.client.GetClientSlots() >> b.client.GetUserId() & 1);
    }));
    const int slotA = a.client.GetUserId();
    const int slotB = b.client.GetUserId();
    // All the services here read A's live client. Those not set, such as menuButton and userGain,
    // stay empty, and the tool has to work without them.
    MultiplayerToolServices services;
    services.client = [&a] { return &a.client; };
    services.worldState = [&a] { return &a.world; };
    services.state = [&a] { return a.client.GetState(); };
    services.ownSlot = [&a] { return a.client.GetUserId(); };
    services.slots = [&a] { return a.client.GetClientSlots(); };
    ConfettiManager confetti(ConfettiManager::Services{}, 3u);
    services.confetti = [&confetti] { return &confetti; };
    KZ::VRWorldTransform transform;
    transform.SetReferenceMatrix(Head({0, 0, 1.6f}, {0, 1, 0}));
    transform.SetCenter({0, 0, 1.6f});
    services.world = [&transform] { return &transform; };
    ComponentRegistry registry;
    RegisterMultiplayerTool(registry, services);
    ToolDescription description = ToolDescription::Named("MultiplayerTool");
    // This tool has no radial menu, so the components must also do without one.
    Toolchain tool(description, true);
    registry.Create(tool, "MultiplayerToolLogic");
    registry.Create(tool, "MultiplayerToolMenuHandler");
    auto& menu = *tool.GetComponent<MultiplayerToolMenuHandler>();
    std::unique_ptr<KZ::GUIElement> root = menu.LoadMenu();
    ASSERT_NE(root, nullptr);

    MenuEvent emotion;
    emotion.action = "emotion";
    emotion.argument = "angry";
    menu.EventReceiver_OnEvent(emotion);
    MenuEvent teach;
    teach.action = "set_teacher";
    menu.EventReceiver_OnEvent(teach);
    MenuEvent mirror;
    mirror.action = "enable_mirror_mode";
    mirror.checked = true;
    menu.EventReceiver_OnEvent(mirror);
    // Read before the toggle, because B is expected to see the opposite of it.
    const bool muted = a.client.GetIsMuted();
    MenuEvent mute;
    mute.action = "mute";
    menu.EventReceiver_OnEvent(mute);
    const uint32_t mutedBit = 1u << slotA;
    // The four choices are awaited together, so the order in which they reach B does not matter.
    // "angry" is emotion 3, the leader's slot is in the high byte, and A's mute bit must equal the
    // negated old state.
    ASSERT_TRUE(RunUntil([&] {
        return b.world.Read<uint8_t>(StateSync::Global::k_userEmotions + uint32_t(slotA)) == 3 &&
               (b.world.Read<uint16_t>(StateSync::Global::k_narrationMenuState) >> 8) == slotA &&
               b.world.ReadBool(StateSync::Global::k_isMirrorModeEnabled) &&
               ((b.world.Read<uint32_t>(StateSync::Global::k_mutedUsers) & mutedBit) != 0) == !muted;
    })) << "emotion " << int(b.world.Read<uint8_t>(StateSync::Global::k_userEmotions + uint32_t(slotA)))
        << " leader " << (b.world.Read<uint16_t>(StateSync::Global::k_narrationMenuState) >> 8)
        << " mirror " << b.world.ReadBool(StateSync::Global::k_isMirrorModeEnabled);
    // Read without waiting, so the value must have reached B no later than the choices above.
    EXPECT_EQ(b.world.Read<uint8_t>(StateSync::Global::k_chairCount), 10);
    // A's list shows B, with B's leader state, once A's own state has it too.
    ASSERT_TRUE(RunUntil([&] {
        // The list changes only inside Update, so the tool has to run on each pass while the state
        // arrives.
        tool.Update(0.01f);
        auto* list = root->FindElement("user_volumes_scrollwindow");
        return list && list->GetChildCount() == 1 && root->FindElement("mute_icon_" + std::to_string(slotB));
    }));

    // A teleport puts A's head at B's place, looking B's way.
    const glm::mat4 headB = Head({2, 3, 1.7f}, {1, 1, 0});
    b.client.UpdateHeadTransform(headB);
    ASSERT_TRUE(RunUntil([&] {
        // The comparison is exact, which works because the matrix travels as raw floats and is
        // complete once all of them match.
        return a.world.Read<glm::mat4>(StateSync::Global::k_headTransform + 64 * uint32_t(slotB)) == headB;
    }));
    MenuEvent teleport;
    teleport.action = "teleport_to";
    teleport.argument = std::to_string(slotB);
    menu.EventReceiver_OnEvent(teleport);
    // A's head was at (0, 0, 1.6) looking along y. The teleport moves it to B's place and turns it
    // halfway towards x.
    EXPECT_NEAR(glm::distance(transform.GetTransformedCenter(), glm::vec3(2, 3, 1.7f)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(Look(transform.GetCombinedMatrix()), Look(headB)), 0.0f, 1e-4f);

    // Confetti from A's held trigger: B's state carries A's firing time for the right hand.
    auto hand = std::make_shared<Hand>();
    hand->buttons = {0, 0, 0, 0, 3};
    tool.m_controller = hand;
    auto& logic = *tool.GetComponent<MultiplayerToolLogic>();
    logic.OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger);
    // The firing time is taken as set when it is above 0, so the clock is moved off zero first.
    clientClock = 1.0;
    // Each slot has one record: a double with the firing time, then at byte 8 the hand, where 1 is
    // the right one.
    const uint32_t record = StateSync::Global::k_confettiBuffer + StateSync::Global::k_confettiRecordSize * uint32_t(slotA);
    ASSERT_TRUE(RunUntil([&] {
        tool.Update(0.01f);
        return b.world.Read<double>(record) > 0.0 && b.world.Read<uint8_t>(record + 8) == 1;
    }));
    logic.OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
    // The release alone must set the time back to 0 for B. No tool update runs in this wait.
    ASSERT_TRUE(RunUntil([&] { return b.world.Read<double>(record) == 0.0; }));
}

}  // namespace

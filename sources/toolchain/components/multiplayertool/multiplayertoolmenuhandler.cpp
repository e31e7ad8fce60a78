/*
 * Fills one hand's menu from the room's state and sends the user's choices back through the client
 * and the services. LoadMenu sets m_root and builds the list; each Update reads a fresh user list,
 * compares it with m_last and rebuilds the items, refreshes the role buttons or leaves both alone.
 * Events reach their handlers through one action table. The two hands share a pair of dirty flags
 * kept by the client, first for the right hand and second for the left. m_root is null before
 * LoadMenu and after SetDisabled(true), and Update does nothing then.
 */
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"

#include <cstdio>

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/layoutactions.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/multiplayertool/multiplayerteleport.h"
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"

namespace {

constexpr const char* k_menuLayout = "MultiplayerToolMenu.xml";
constexpr const char* k_itemLayout = "MultiplayerUserItemTemplate.xml";
constexpr const char* k_itemRoot = "item_root";
constexpr const char* k_scrollWindow = "user_volumes_scrollwindow";

// One decimal: 1.5 gives "1.5x", and 0.04 gives "0.0x" although only an exact 0 shows the mute
// sign.
std::string Gain(float gain) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fx", static_cast<double>(gain));
    return text;
}

void SetText(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

void SetInteractive(KZ::GUIElement* element, bool on) {
    if (element) element->SetActive(on);
}

// A slot number as the events carry it: 0 to 31 only.
bool ParseSlot(const MenuEvent& event, int& slot) {
    int32_t value = 0;
    if (!ParseMenuArgument(event, value) || value < 0 || value >= MultiplayerUserList::k_slots) return false;
    slot = value;
    return true;
}

// The user items leave the list (and are destroyed), hearing nothing from now on.
void RemoveItems(KZ::GUIElement& scroll) {
    // Backwards, because removing a child moves the ones after it down; each is unregistered while
    // it still exists.
    for (size_t i = scroll.GetChildCount(); i-- > 0;) {
        KZ::GUIElement* child = scroll.GetChild(i);
        if (child->GetName() != k_itemRoot) continue;
        child->UnregisterEvents();
        scroll.RemoveChild(child);
    }
}

// A control under `element` that a hand presses or drags (a slider while dragged, a button
// between press and release).
bool AnyHeld(KZ::GUIElement& element) {
    if (element.m_pressed) return true;
    if (auto* slider = dynamic_cast<KZ::GUISlider*>(&element); slider && slider->IsDragging()) return true;
    for (size_t i = 0; i < element.GetChildCount(); ++i)
        if (AnyHeld(*element.GetChild(i))) return true;
    return false;
}

}  // namespace

// Without a toolchain the description is a default one and the hand counts as left. The item
// layout is loaded once here and cloned for each user.
MultiplayerToolMenuHandler::MultiplayerToolMenuHandler(Toolchain* toolchain, MultiplayerToolServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)),
      m_template(KZ::GUILoader::GetInstance().LoadDOC(k_itemLayout)) {
    CheckLayoutActions(m_template.get(), k_itemLayout, Actions());
    // Start value only: LoadMenu stores a real reading in m_last through BuildUserList before
    // Update gets past its m_root check.
    m_last.state = 255;
}

MultiplayerToolMenuHandler::~MultiplayerToolMenuHandler() = default;

// Returns a snapshot by value, so Update can compare it with m_last. Without a world state an
// empty one is read.
MultiplayerUserList MultiplayerToolMenuHandler::ReadUsers() const {
    static const StateSync::WorldState s_empty;
    const StateSync::WorldState* state = m_services.worldState ? m_services.worldState() : nullptr;
    return MultiplayerUserList::Read(state ? *state : s_empty, m_services.state ? m_services.state() : 0,
                                     m_services.ownSlot ? m_services.ownSlot() : -1,
                                     m_services.slots ? m_services.slots() : 0u, MultiplayerClient::Connected);
}

std::unique_ptr<KZ::GUIElement> MultiplayerToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(k_menuLayout);
    // The caller owns the tree and m_root only points into it; it is set before the build and
    // refresh calls because they find their elements through it.
    m_root = root.get();
    CheckLayoutActions(m_root, k_menuLayout, Actions());
    if (!m_root) return root;
    BuildUserList();
    RefreshEmotions();
    RefreshMute();
    return root;
}

void MultiplayerToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    // The machine drops the tree once the tool leaves the hand.
    if (disabled) m_root = nullptr;
}

// Reads the pair, raises one flag and writes both back, so this hand's own flag survives: the
// right hand turns (true, false) into (true, true).
void MultiplayerToolMenuHandler::FlagOtherMenu() {
    MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    if (!client) return;
    std::pair<bool, bool> dirty = client->GetAreMenusDirty();
    (IsRight() ? dirty.second : dirty.first) = true;
    client->SetAreMenusDirty(dirty);
}

// Events are taken under this hand's mask. RefreshRoles calls it last, so items just added to the
// list are registered too.
void MultiplayerToolMenuHandler::RegisterRoot() {
    KZ::EventManager* events = m_services.events ? m_services.events() : nullptr;
    if (m_root && events) m_root->RegisterEvents(*events, IsRight() ? MenuMask::k_rightTool : MenuMask::k_leftTool);
}

void MultiplayerToolMenuHandler::SetColour(const char* element, const char* variable) {
    if (KZ::GUIElement* found = m_root ? m_root->FindElement(element) : nullptr)
        found->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

void MultiplayerToolMenuHandler::BuildUserList() {
    ++m_builds;
    m_last = ReadUsers();
    KZ::GUIElement* scroll = m_root ? m_root->FindElement(k_scrollWindow) : nullptr;
    if (!scroll) {
        FlagOtherMenu();
        return;
    }
    RemoveItems(*scroll);
    int items = 0;
    for (const MultiplayerUser& user : m_last.users) {
        if (!m_template) break;
        std::unique_ptr<KZ::GUIElement> item = m_template->Clone();
        item->SetName(k_itemRoot);
        // The slot ties the controls to the user: slot 7 gets the argument "7" and names such as
        // "user_volume_value_7", which OnUserVolume puts together again from the event's argument.
        const std::string slot = std::to_string(user.slot);
        SetText(item->FindElement("username"), PlainLabelText(user.name));
        if (KZ::GUIElement* colour = item->FindElement("user_color")) colour->m_renderProxy.SetColor(UserColour(user.colour));
        const float gain = m_services.userGain ? m_services.userGain(user.slot) : 1.0f;
        if (auto* slider = item->Find<KZ::GUISlider>("user_volume_slider")) {
            slider->SetArgument(slot);
            slider->SetValue(gain);
        }
        if (KZ::GUIElement* value = item->FindElement("user_volume_value")) {
            SetText(value, Gain(gain));
            value->SetName("user_volume_value_" + slot);
        }
        if (auto* teleport = item->Find<KZ::GUIInputElement>("multiplayer_teleport_button")) teleport->SetArgument(slot);
        // The new name also keeps RefreshMute, which searches the whole menu for "mute_icon", from
        // colouring a listed user's sign.
        if (KZ::GUIElement* mute = item->FindElement("mute_icon")) {
            mute->SetName("mute_icon_" + slot);
            mute->m_visible = gain == 0.0f;
        }
        // Placed by count and not by slot, so free slots leave no gap: the third item sits at 2 *
        // 165 = 330 points, and three items give a length of 495.
        item->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, float(items) * k_itemPoints);
        scroll->AddChild(std::move(item));
        ++items;
    }
    if (auto* window = dynamic_cast<KZ::GUIScrollWindow*>(scroll)) window->SetInternalLength(float(items) * k_itemPoints);
    RefreshRoles();
}

// Needs a non-null m_root and an m_last that matches the listed items; Update and BuildUserList
// see to both.
void MultiplayerToolMenuHandler::RefreshRoles() {
    // Each item knows its slot by its slider's argument.
    KZ::GUIElement* scroll = m_root->FindElement(k_scrollWindow);
    for (size_t i = 0; scroll && i < scroll->GetChildCount(); ++i) {
        KZ::GUIElement* item = scroll->GetChild(i);
        auto* slider = item->Find<KZ::GUISlider>("user_volume_slider");
        if (KZ::GUIElement* leader = item->FindElement("leader_icon"); leader && slider)
            leader->m_visible = m_last.leader != 0 && slider->GetArgument() == std::to_string(m_last.leader);
    }
    // Leader 0 means nobody leads, and then only the set button is active. With leader 3, the user
    // in slot 3 gets only the reset button and one in slot 5 gets neither.
    const bool noLeader = m_last.leader == 0;
    const bool leading = !noLeader && m_last.ownSlot == m_last.leader;
    const bool connected = m_last.state == MultiplayerClient::Connected;
    SetInteractive(m_root->FindElement("set_teacher_button"), noLeader);
    SetColour("set_teacher_button", noLeader ? "AccentDarker" : "InactiveGray");
    SetInteractive(m_root->FindElement("reset_teacher_button"), leading);
    SetColour("reset_teacher_button", leading ? "RedButton" : "InactiveGray");
    SetInteractive(m_root->FindElement("disconnect_server_button"), connected);
    SetColour("disconnect_server_button", connected ? "RedButton" : "InactiveGray");
    RegisterRoot();
}

// Looks only inside the scroll window, since a rebuild replaces nothing outside it; a held emotion
// button therefore delays nothing.
bool MultiplayerToolMenuHandler::IsItemHeld() const {
    KZ::GUIElement* scroll = m_root ? m_root->FindElement(k_scrollWindow) : nullptr;
    return scroll && AnyHeld(*scroll);
}

// Reads the saved setting and not a field, so both hands' menus show the same choice.
void MultiplayerToolMenuHandler::RefreshEmotions() {
    const int emotion = ValidEmotion(Settings().GetIntVariable("avatarEmotion"));
    for (int i = 0; i < 5; ++i) {
        const std::string name = k_emotions[i];
        SetColour((name + "_button").c_str(), i == emotion ? "AccentDarker" : "InactiveLightGray");
        SetColour((name + "_face").c_str(), i == emotion ? "AccentDark" : "OffWhite");
    }
}

void MultiplayerToolMenuHandler::RefreshMute() {
    const MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    const bool muted = client && client->GetIsMuted();
    SetColour("mute_button", muted ? "RedButtonSolid" : "RedButton");
    SetColour("mute_icon", muted ? "OffWhite" : "InactiveLightGray");
}

const MultiplayerToolMenuHandler::MenuTable& MultiplayerToolMenuHandler::Actions() {
    using H = MultiplayerToolMenuHandler;
    using E = MenuEvent;
    // Built on first use and shared by event dispatch, KnowsAction and the layout checks, so an
    // action added here is known to all three.
    static const MenuTable s_table{
        {"user_volume", &H::OnUserVolume},
        {"disconnect_multiplayer", &H::OnDisconnect},
        {"teleport_to", &H::OnTeleportTo},
        {"emotion", &H::OnEmotion},
        {"mute", [](H& h, const E&) {
             MultiplayerClient* client = h.Client();
             if (!client) return;
             client->SetIsMuted(!client->GetIsMuted());
             client->UpdateIsMuted();
             h.RefreshMute();
             h.FlagOtherMenu();
         }},
        {"set_teacher", &H::OnSetTeacher},
        {"reset_teacher", [](H& h, const E&) {
             // 0 carries slot 0, which RefreshRoles takes as no leader; OnSetTeacher shows the
             // packing.
             if (MultiplayerClient* client = h.Client()) client->UpdateNarrationMenuState(0);
         }},
        {"enable_mirror_mode", &H::OnMirrorMode},
    };
    return s_table;
}

bool MultiplayerToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void MultiplayerToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Actions().Dispatch(*this, event);
}

MultiplayerClient* MultiplayerToolMenuHandler::Client() const { return m_services.client ? m_services.client() : nullptr; }

int MultiplayerToolMenuHandler::RoomState() const { return m_services.state ? m_services.state() : 0; }

void MultiplayerToolMenuHandler::OnUserVolume(const MenuEvent& event) {
    int slot = 0;
    if (!ParseSlot(event, slot) || !std::isfinite(event.value)) return;
    // A negative value becomes 0 and so shows the mute sign. Infinities and NaN were turned away
    // above, before they could reach the gain.
    const float gain = std::max(0.0f, event.value);
    if (m_services.setUserGain) m_services.setUserGain(slot, gain);
    if (m_root) {
        SetText(m_root->FindElement("user_volume_value_" + event.argument), Gain(gain));
        if (KZ::GUIElement* mute = m_root->FindElement("mute_icon_" + event.argument)) mute->m_visible = gain == 0.0f;
    }
    // While the slider moves the other menu is left alone; only the final event makes it rebuild
    // its list and read the new gain.
    if (!event.inProgress) FlagOtherMenu();
}

void MultiplayerToolMenuHandler::OnDisconnect(const MenuEvent&) {
    MultiplayerClient* client = Client();
    if (RoomState() == MultiplayerClient::Offline || !client) return;
    client->Disconnect();
    client->Deinit();
    if (KZ::GUIElement* scroll = m_root ? m_root->FindElement(k_scrollWindow) : nullptr) RemoveItems(*scroll);
    RegisterRoot();
}

void MultiplayerToolMenuHandler::OnTeleportTo(const MenuEvent& event) {
    // The state as the event found it, before the menu button acts.
    const int state = RoomState();
    int slot = 0;
    if (m_services.menuButton) m_services.menuButton();
    if (state != MultiplayerClient::Connected || !ParseSlot(event, slot)) return;
    const StateSync::WorldState* world = m_services.worldState ? m_services.worldState() : nullptr;
    KZ::VRWorldTransform* transform = m_services.world ? m_services.world() : nullptr;
    if (!world || !transform) return;
    // The heads lie one after another, 64 bytes per 4x4 float matrix, so slot 3 is 192 bytes past
    // the first. TeleportToHead itself refuses an unusable matrix and leaves the view as it was.
    TeleportToHead(world->Read<glm::mat4>(StateSync::Global::k_headTransform + 64 * uint32_t(slot)), *transform);
}

void MultiplayerToolMenuHandler::OnEmotion(const MenuEvent& event) {
    // An argument that matches no name keeps 0, "neutral".
    int emotion = 0;
    // The argument names the emotion: data, not an action.
    for (int i = 0; i < 5; ++i)
        if (event.argument == k_emotions[i]) emotion = i;
    Settings().SetIntVariable("avatarEmotion", emotion);
    Settings().SaveConfig();
    RefreshEmotions();
    if (MultiplayerClient* client = Client()) client->UpdateAvatarEmotion(static_cast<unsigned char>(emotion));
    FlagOtherMenu();
}

void MultiplayerToolMenuHandler::OnSetTeacher(const MenuEvent&) {
    MultiplayerClient* client = Client();
    if (!client) return;
    const int own = m_services.ownSlot ? m_services.ownSlot() : -1;
    // Only a slot of the room can lead.
    if (own < 1 || own >= MultiplayerUserList::k_slots) return;
    const uint8_t menu = m_services.menuId ? m_services.menuId() : 0;
    // The slot goes in the high byte and the menu in the low one: slot 5 with menu 2 gives 5 * 256
    // + 2 = 1282. The largest, slot 31 with menu 255, is 8191 and fits 16 bits.
    client->UpdateNarrationMenuState(static_cast<unsigned short>((own << 8) | menu));
}

// The table and chair values go out whichever way the box was switched. The box is turned back at
// once, and Update then keeps it at the room's flag.
void MultiplayerToolMenuHandler::OnMirrorMode(const MenuEvent& event) {
    MultiplayerClient* client = Client();
    if (!client) return;
    client->UpdateIsMirrorModeEnabled(event.checked);
    client->UpdateConferenceTableID(1);
    client->UpdateChairCount(10);
    // The box shows the room's flag until the room answers.
    if (auto* box = m_root ? m_root->Find<KZ::GUICheckBox>("enable_mirror_mode_checkbox") : nullptr)
        box->SetChecked(!event.checked);
}

void MultiplayerToolMenuHandler::Update(float) {
    if (!m_root) return;
    MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    const std::pair<bool, bool> dirty = client ? client->GetAreMenusDirty() : std::make_pair(false, false);
    const bool own = IsRight() ? dirty.first : dirty.second;
    const MultiplayerUserList now = ReadUsers();
    // Building the list anew drops the slider or button a hand holds: the change waits for its
    // release. A new leader or state over the same members changes only signs and buttons.
    if (!IsItemHeld()) {
        // The items can stay, as their members are the same; m_last is stored first because
        // RefreshRoles reads it. If this hand's flag is up as well, it stays up for a later frame.
        if (now != m_last && now.users == m_last.users && now.ownSlot == m_last.ownSlot) {
            m_last = now;
            RefreshRoles();
        } else if (now != m_last) {
            BuildUserList();
        } else if (own) {
            // The other hand raises the flag for a gain, emotion or mute it changed, so all three
            // parts are read again.
            BuildUserList();
            RefreshEmotions();
            RefreshMute();
            // Clears this hand's flag alone: the right hand turns (true, true) into (false, true).
            // A flag met while an item is held stays up until the release.
            std::pair<bool, bool> written = dirty;
            (IsRight() ? written.first : written.second) = false;
            if (client) client->SetAreMenusDirty(written);
        }
    }
    // Done on each Update with a menu, even while an item is held; without a world state the box
    // is unchecked.
    const StateSync::WorldState* world = m_services.worldState ? m_services.worldState() : nullptr;
    if (auto* box = m_root->Find<KZ::GUICheckBox>("enable_mirror_mode_checkbox"))
        box->SetChecked(world && world->ReadBool(StateSync::Global::k_isMirrorModeEnabled));
}

void RegisterMultiplayerTool(ComponentRegistry& registry, const MultiplayerToolServices& services) {
    registry.Register<MultiplayerToolLogic>("MultiplayerToolLogic", services);
    // The services are copied into the lambda, so the caller's object need not outlive this call.
    registry.RegisterCreator("MultiplayerToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<MultiplayerToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}

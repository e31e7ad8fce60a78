/*
 * Turns the state of a shared room into lines of text on stdout, in two ways. The per-frame
 * reporter builds whole sentences from the shared world state and hands them to SayIfChanged, so a
 * steady room prints nothing new. The end-of-run printer writes its lines unconditionally, first
 * the panels held in the right hand, then the room's screen and the users' heads. Both take the
 * occupied slots as a bit mask and stop at the per-user part when that mask is zero. The code
 * reads the engine's objects without changing them; the one memory it keeps is in the reporter's
 * fields.
 */
#include "apps/qvistor/viewsharing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/qvistor/viewroom.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "confettimanager/confettimanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzfbo/kzfbo.h"
#include "multiplayer/multiplayerclient.h"
#include "roommanager/roommanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

namespace {

namespace G = StateSync::Global;

// The room's occupied slots, or none while the engine is in no room.
uint32_t RoomSlots(Core& core) {
    // Bit n of the result stands for slot n. A missing client and one that is not yet connected
    // both give 0, so a nonzero result also tells callers that the client pointer is not null.
    const MultiplayerClient* client = core.GetMultiplayerClient();
    return client && client->GetState() == MultiplayerClient::Connected ? client->GetClientSlots() : 0u;
}

// The rectangle is printed in the GUI's own units, with six decimals and no conversion to pixels.
void PrintRect(const std::string& name, const KZ::GUIElement& element) {
    const KZ::GUIRect rect = element.GetRect();
    printf("Control 2 %s %.6f %.6f %.6f %.6f\n", name.c_str(), rect.left, rect.top, rect.right, rect.bottom);
}

// A GUI colour (kept as sRGB raised to 2.2) as the 0xRRGGBB it was made from.
unsigned Rgb(const glm::vec4& linear) {
    // The max keeps pow away from negative bases, which would give NaN. For example, the byte 0x80
    // is 0.502 as a fraction and is kept as about 0.2195; the power 1/2.2 brings back 0.502, and
    // times 255 that rounds to 128.
    auto channel = [](float c) { return unsigned(std::lround(std::pow(std::max(c, 0.0f), 1.0f / 2.2f) * 255.0f)) & 0xFFu; };
    return channel(linear.r) << 16 | channel(linear.g) << 8 | channel(linear.b);
}

std::string Label(const KZ::GUIElement* element) {
    // The cast gives null both for a null element and for one of another type, so callers can pass
    // a FindElement result straight in and get "?" when there is no label.
    const auto* label = dynamic_cast<const KZ::GUILabel*>(element);
    return label ? label->m_text : std::string("?");
}

void PrintMultiplayerMenu(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    // The nullptr branch makes the conditional a temporary, which the const reference keeps alive
    // until the function returns.
    const ToolchainPtr& right = tools ? tools->GetTool(true) : nullptr;
    const auto* menu = right ? dynamic_cast<const MultiplayerToolMenuHandler*>(right->GetMenuHandler()) : nullptr;
    KZ::GUIElement* root = menu ? menu->GetRoot() : nullptr;
    if (!root) return;
    // A control that the panel lacks is skipped silently, so a reader must not count on a fixed
    // number of lines.
    for (const char* name : {"set_teacher_button", "reset_teacher_button", "enable_mirror_mode_checkbox", "mute_button",
                             "disconnect_server_button"})
        if (const KZ::GUIElement* e = root->FindElement(name)) PrintRect(name, *e);
    for (const char* emotion : MultiplayerToolMenuHandler::k_emotions)
        if (const KZ::GUIElement* e = root->FindElement(std::string(emotion) + "_button"))
            PrintRect(std::string(emotion) + "_button", *e);
    KZ::GUIElement* scroll = root->FindElement("user_volumes_scrollwindow");
    if (!scroll) return;
    std::string list = "Multiplayer list:";
    scroll->ForEachChild([&](KZ::GUIElement& item) {
        // Other children of the scroll window are not user rows.
        if (item.GetName() != "item_root") return;
        const auto* teleport = dynamic_cast<const KZ::GUIInputElement*>(item.FindElement("multiplayer_teleport_button"));
        // The row's slot is known only from its teleport button's argument, and the names looked
        // up below are built from it. With the argument "3" the row prints teleport_3 and volume_3
        // and searches for mute_icon_3 and user_volume_value_3.
        const std::string slot = teleport ? teleport->GetArgument() : "?";
        if (teleport) PrintRect("teleport_" + slot, *teleport);
        if (const KZ::GUIElement* slider = item.FindElement("user_volume_slider")) PrintRect("volume_" + slot, *slider);
        const KZ::GUIElement* colour = item.FindElement("user_color");
        const KZ::GUIElement* leader = item.FindElement("leader_icon");
        const KZ::GUIElement* mute = item.FindElement("mute_icon_" + slot);
        char text[64];
        // A row without a colour element reads as 000000. Likewise, "hidden" below covers both an
        // icon that is missing and one that is not visible.
        std::snprintf(text, sizeof text, " colour %06X", colour ? Rgb(colour->m_renderProxy.GetColor()) : 0u);
        list += " slot " + slot + " '" + Label(item.FindElement("username")) + "'" + text + ", leader " +
                (leader && leader->m_visible ? "shown" : "hidden") + ", volume " +
                Label(item.FindElement("user_volume_value_" + slot)) + ", mute " +
                (mute && mute->m_visible ? "shown" : "hidden") + ";";
    });
    // The rows' rectangles were printed while the list was being gathered, so they come before
    // this line.
    printf("%s\n", list.c_str());
}

// The studio camera, the right hand's drone director panel (its controls, one per script) and
// the teleprompter it sets.
void PrintDroneDirector(Core& core) {
    if (const DroneCamera* drone = core.GetDroneCamera()) {
        const glm::vec3 at = drone->GetDronePosition();
        // Column 3 of the transform is its translation, printed beside the drone's own position
        // because the two are read separately.
        const glm::vec3 view(drone->GetTransform()[3]);
        printf("Drone camera at the end: %s, at %.4f %.4f %.4f, viewing from %.4f %.4f %.4f\n",
               drone->GetIsDroneEnabled() ? "enabled" : "disabled", at.x, at.y, at.z, view.x, view.y, view.z);
    }
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr& right = tools ? tools->GetTool(true) : nullptr;
    const auto* menu = right ? dynamic_cast<const DroneDirectorToolMenuHandler*>(right->GetMenuHandler()) : nullptr;
    KZ::GUIElement* root = menu ? menu->GetRoot() : nullptr;
    if (!root) return;
    for (const char* name : {"check_enable_teleprompter", "font_bigger_button", "font_smaller_button", "scrollSpeedSlider"})
        if (const KZ::GUIElement* e = root->FindElement(name)) PrintRect(name, *e);
    if (KZ::GUIElement* scroll = root->FindElement("scripts_scrollwindow"))
        scroll->ForEachChild([](KZ::GUIElement& item) {
            // The script's name is the button's argument, so the printed control name tells one
            // script from another.
            if (const auto* button = item.Find<KZ::GUIInputElement>("Button"))
                PrintRect("script:" + button->GetArgument(), *button);
        });
    // The rest of the teleprompter is said by the panels' report.
    printf("Teleprompter font size at the end: %d\n", ConfigManager::GetIntVariable("teleprompterFontSize"));
}

// What the room's screen shows: a picture put on it, or its own content.
std::string DisplayShows(RoomManager& room) {
    // The size stays 0 x 0 when there is no display target. It is used only in state 1; any other
    // state is given by its number.
    int width = 0, height = 0;
    if (room.GetDisplayTarget()) room.GetDisplayTarget()->GetSize(width, height);
    return room.GetDisplayState() == 1 ? "a picture of " + std::to_string(width) + " x " + std::to_string(height)
                                       : "state " + std::to_string(room.GetDisplayState());
}

// The card slide the right hand's multiplayer tool was told not to launch: that slide offers
// it no more.
void PrintDeclinedSlide(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr& right = tools ? tools->GetTool(true) : nullptr;
    const auto* logic = right ? right->GetComponent<MultiplayerToolLogic>() : nullptr;
    if (!logic) return;
    const std::string& declined = logic->GetDeclinedPath();
    printf("Multiplayer declined slide: %s\n", declined.empty() ? "none" : declined.c_str());
}

}  // namespace

// Gathers one line per topic and lets SayIfChanged decide whether to print it. The leader comes
// from the high byte of a 16-bit value: 0x0203 shifted right by 8 gives leader 2. Slots are
// visited in rising order, so the same users always give the same text and no false change is
// reported.
void RoomUsersReporter::Report(Core& core) {
    const uint32_t slots = RoomSlots(core);
    const StateSync::WorldState* state = core.GetWorldState();
    if (!slots || !state) return;
    // The client needs no null check here, because nonzero slots were read from it.
    const int own = core.GetMultiplayerClient()->GetUserId();
    // The narration menu state's high byte is the leading slot.
    std::string users = "Room users: leader " + std::to_string(state->Read<uint16_t>(G::k_narrationMenuState) >> 8) +
                        ", mirror " + (state->GetIsMirrorModeEnabled() ? "on" : "off") + ", chairs " +
                        std::to_string(state->Read<uint8_t>(G::k_chairCount)) + ";";
    const uint32_t muted = state->Read<uint32_t>(G::k_mutedUsers);
    for (int slot = 0; slot < int(G::k_slotCount); ++slot) {
        // The mask has 32 bits, so this shift is defined only while k_slotCount is at most 32.
        if (!(slots & (1u << slot))) continue;
        char colour[32];
        std::snprintf(colour, sizeof colour, " colour %06X", unsigned(state->GetUserColor(slot)) & 0xFFFFFFu);
        users += " slot " + std::to_string(slot) + (slot == own ? " (own)" : "") + colour + " emotion " +
                 std::to_string(state->Read<uint8_t>(G::k_userEmotions + slot)) + ((muted >> slot) & 1u ? " muted" : "") + ";";
        // Each slot has its own record, found by a fixed stride, and a positive double at its
        // start counts as streaming. The bit is only ever set here, so a burst seen in one frame
        // stays in the report after the record goes quiet.
        if (state->Read<double>(G::k_confettiBuffer + G::k_confettiRecordSize * slot) > 0.0) m_confettiSlots |= 1u << slot;
    }
    SayIfChanged(m_users, users);
    // Bursts come and go within frames: each slot and the first burst are said once.
    std::string confetti = "Room confetti from:";
    for (int slot = 0; slot < int(G::k_slotCount); ++slot)
        if (m_confettiSlots & (1u << slot)) confetti += " slot " + std::to_string(slot) + ";";
    SayIfChanged(m_confetti, confetti);
    const ConfettiManager* manager = core.GetConfettiManager();
    // The text is constant, so it is said once however many bursts follow.
    if (manager && !manager->GetBursts().empty()) SayIfChanged(m_bursts, "Room confetti bursts: shown");
    if (RoomManager* room = core.GetRoom()) SayIfChanged(m_display, "Room display: " + DisplayShows(*room));
}

// The panels and the room's screen are printed even outside a room; the heads and gains need
// occupied slots and a world state. The engine's own slot is among the heads.
void PrintSharingTools(Core& core) {
    PrintMultiplayerMenu(core);
    PrintDeclinedSlide(core);
    PrintDroneDirector(core);
    if (RoomManager* room = core.GetRoom()) printf("Room display at the end: %s\n", DisplayShows(*room).c_str());
    const uint32_t slots = RoomSlots(core);
    const StateSync::WorldState* state = core.GetWorldState();
    if (!slots || !state) return;
    const AudioScene* audio = core.GetAudioScene();
    for (int slot = 0; slot < int(G::k_slotCount); ++slot) {
        if (!(slots & (1u << slot))) continue;
        // glm matrices are stored by column: column 3 is the head's position and column 2 its z
        // axis. An unrotated head therefore looks along 0 0 -1. Without an audio scene the gain is
        // given as 1.
        const glm::mat4 head = state->GetHeadTransform(slot);
        // The view looks down the head's -z.
        printf("Room head at the end: slot %d at %.4f %.4f %.4f looking %.4f %.4f %.4f, gain %.2f\n", slot, head[3].x,
               head[3].y, head[3].z, -head[2].x, -head[2].y, -head[2].z, audio ? double(audio->GetUserGain(slot)) : 1.0);
    }
}

}  // namespace QvApp

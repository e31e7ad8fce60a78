/*
 * Copies one moment of the shared session into a plain value, so that a menu can keep it, compare
 * it with the next reading and redraw only on a difference. The free functions then bring peer
 * text, emotion ids and packed colours into a form that labels and icons can use.
 */
#include "toolchain/components/multiplayertool/multiplayeruserlist.h"

#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"

MultiplayerUserList MultiplayerUserList::Read(const StateSync::WorldState& state, int clientState, int ownSlot,
                                              uint32_t slots, int connected) {
    MultiplayerUserList list;
    list.state = clientState;
    list.ownSlot = ownSlot;
    list.slots = slots;
    // The leader is the high byte of the shared menu state; clients hold slots 1 to 31.
    const uint8_t leader = static_cast<uint8_t>(state.Read<uint16_t>(StateSync::Global::k_narrationMenuState) >> 8);
    // A shared value of 0x0503 gives leader 5; 0x2803 gives 40, which is no slot, and so becomes
    // 0.
    list.leader = leader < k_slots ? leader : 0;
    if (clientState != connected) return list;
    std::vector<std::string> names;
    state.GetSections().Read(StateSync::Section::UserNames, names);
    for (int slot = 0; slot < k_slots; ++slot) {
        if (slot == ownSlot || !(slots & (1u << slot))) continue;
        MultiplayerUser user;
        user.slot = slot;
        // The shared list may be shorter than the slot range; a user past its end is still listed,
        // with an empty name.
        if (size_t(slot) < names.size()) user.name = names[size_t(slot)];
        user.colour = state.Read<uint32_t>(StateSync::Global::k_userColors + 4 * uint32_t(slot)) & 0xFFFFFFu;
        list.users.push_back(std::move(user));
    }
    return list;
}

std::string PlainLabelText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        // As a signed char, a byte from 0x80 up would be negative and dropped below, which would
        // break UTF-8 names.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        // U+2039, single left-pointing angle quotation mark.
        if (c == '<')
            plain += "\xE2\x80\xB9";
        else
            plain += c;
    }
    return plain;
}

int ValidEmotion(int emotion) { return emotion >= 0 && emotion <= 4 ? emotion : 0; }

glm::vec4 UserColour(uint32_t rgb) {
    return glm::vec4(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                     1.0f);
}

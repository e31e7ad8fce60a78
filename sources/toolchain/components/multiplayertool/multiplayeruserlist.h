#pragma once
// The other users of a room as the multiplayer menu lists them, read from the shared state.
// Everything here comes from peers: names are made safe for marked-up labels, colours are
// masked to 24 bits, and a leader or emotion outside its range counts as none.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

namespace StateSync {
class WorldState;
}

struct MultiplayerUser {
    int slot = 0;
    std::string name;
    // 0xRRGGBB.
    uint32_t colour = 0;
    bool operator==(const MultiplayerUser& other) const {
        return slot == other.slot && name == other.name && colour == other.colour;
    }
};

struct MultiplayerUserList {
    static constexpr int k_slots = 32;
    int state = -1;
    int ownSlot = -1;
    uint32_t slots = 0;
    // The leader's slot, 0 for none.
    uint8_t leader = 0;
    // Listed only while connected: the occupied slots but the own one, in slot order.
    std::vector<MultiplayerUser> users;

    // `connected` is the client state of a joined room.
    static MultiplayerUserList Read(const StateSync::WorldState& state, int clientState, int ownSlot, uint32_t slots,
                                    int connected);
    bool operator==(const MultiplayerUserList& other) const {
        return state == other.state && ownSlot == other.ownSlot && slots == other.slots && leader == other.leader &&
               users == other.users;
    }
    bool operator!=(const MultiplayerUserList& other) const { return !(*this == other); }
};

// Text that a marked-up label shows as it is: '<' becomes a look-alike that opens no tag, and
// control characters are dropped.
std::string PlainLabelText(const std::string& text);
// An emotion id as the menu keeps it: 0 (neutral) for anything outside 0 to 4.
int ValidEmotion(int emotion);
glm::vec4 UserColour(uint32_t rgb);

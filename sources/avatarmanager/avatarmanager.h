#pragma once
// The avatars of a session's users, as far as they are known here: which client slots have
// an avatar present. Loading and drawing avatars comes with the avatar models; until an
// avatar is added its slot reports none. Frame thread only.
#include <bitset>

class AvatarManager {
public:
    static constexpr int k_slotCount = 32;

    // Slot -1 is the local user, whose own avatar is always present.
    bool HasUserAvatar(int slot) const;
    void SetUserAvatarPresent(int slot, bool present);

private:
    std::bitset<k_slotCount> m_present;
};

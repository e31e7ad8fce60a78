#include "avatarmanager/avatarmanager.h"

bool AvatarManager::HasUserAvatar(int slot) const {
    if (slot == -1) return true;
    return slot >= 0 && slot < k_slotCount && m_present.test(size_t(slot));
}

void AvatarManager::SetUserAvatarPresent(int slot, bool present) {
    if (slot >= 0 && slot < k_slotCount) m_present.set(size_t(slot), present);
}

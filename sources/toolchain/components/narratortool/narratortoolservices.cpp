/*
 * Asks the state getter first, then the player, and gives Idle without either.
 */
#include "toolchain/components/narratortool/narratortoolservices.h"

#include "narration/narrationplayer.h"

int NarratorToolServices::PlayerState() const {
    if (state) return state();
    const NarrationPlayer* p = player ? player() : nullptr;
    return p ? p->GetState() : NarrationPlayer::Idle;
}

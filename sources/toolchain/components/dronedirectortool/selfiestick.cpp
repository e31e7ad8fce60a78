/*
 * Advances a caller-owned stick state by one frame; with neither direction held, the timer keeps
 * its partial tick.
 */
#include "toolchain/components/dronedirectortool/selfiestick.h"

namespace SelfieStick {

bool Step(State& state, float dt, bool extending, bool shortening) {
    if (!shortening && !extending) return false;
    state.timer += dt;
    const bool canMove = shortening ? state.length >= k_shortest : state.length <= k_longest;
    // Stopped at an end: a pulse every frame.
    if (!canMove) return true;
    // The end test comes before the move, so one step may overshoot: from 10, a 0.02 s frame gives
    // 10.01.
    state.length += shortening ? -k_speed * dt : k_speed * dt;
    if (state.timer <= k_tickSeconds) return false;
    state.timer = 0.0f;
    return true;
}

}  // namespace SelfieStick

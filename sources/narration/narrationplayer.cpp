#include "narration/narrationplayer.h"

#include <cmath>

void NarrationPlayer::SetState(State state) {
    if (state == Playing && m_state != Playing && m_state != Paused) {
        m_elapsed = 0.0;
        m_hasAppliedViewerPosition = false;
    }
    m_state = state;
}

void NarrationPlayer::StopPlaying() {
    if (m_state == Playing || m_state == Paused) m_state = Idle;
}

void NarrationPlayer::StopRecording() {
    if (m_state == Recording) m_state = Idle;
}

void NarrationPlayer::Update(float seconds) {
    if (m_state != Playing || !std::isfinite(seconds) || seconds <= 0.0f) return;
    m_elapsed += double(seconds);
}

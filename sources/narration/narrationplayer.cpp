#include "narration/narrationplayer.h"

void NarrationPlayer::StopPlaying() {
    if (m_state == Playing || m_state == Paused) m_state = Idle;
}

void NarrationPlayer::StopRecording() {
    if (m_state == Recording) m_state = Idle;
}

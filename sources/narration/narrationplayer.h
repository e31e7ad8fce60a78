#pragma once
// The narration player as far as the rest of the engine asks it: its state. Playing and
// recording narrations set it; the annotation managers read it to take the recorded state
// from the world state while a narration plays and to reload their own when it ends.
// Frame thread only.
class NarrationPlayer {
public:
    enum State : int { Idle = 0, Recording = 1, Playing = 2, Paused = 3 };

    State GetState() const { return m_state; }
    void SetState(State state) { m_state = state; }
    // Playback ends: back to idle.
    void StopPlaying();
    void StopRecording();

private:
    State m_state = Idle;
};

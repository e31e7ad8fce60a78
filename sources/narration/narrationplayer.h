#pragma once
// The narration player as far as the rest of the engine asks it: its state, the seconds a
// playing narration has run, and whether the replay has put the viewer in the narrator's
// place yet. Playing and recording narrations set it; the annotation managers read the
// state, the capture manager steps a playing narration along a video's clock. Frame thread
// only.
class NarrationPlayer {
public:
    enum State : int { Idle = 0, Recording = 1, Playing = 2, Paused = 3 };

    State GetState() const { return m_state; }
    // Entering playback starts its clock at zero.
    void SetState(State state);
    // Playback ends: back to idle.
    void StopPlaying();
    void StopRecording();
    // Advances a playing narration's clock; negative or undefined steps count as none.
    void Update(float seconds);
    double GetElapsedSeconds() const { return m_elapsed; }
    bool GetHasAppliedViewerPosition() const { return m_hasAppliedViewerPosition; }
    void SetHasAppliedViewerPosition(bool applied) { m_hasAppliedViewerPosition = applied; }

private:
    State m_state = Idle;
    double m_elapsed = 0.0;
    bool m_hasAppliedViewerPosition = false;
};

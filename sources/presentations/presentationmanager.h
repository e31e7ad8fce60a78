#pragma once
// The presentation manager as far as capture asks it: whether a presentation plays and how
// long the narrations already played in it ran. While a presentation video is captured the
// capture manager steps the narration player by the video's clock against these seconds.
// Frame thread only.
class PresentationManager {
public:
    enum State : int { Idle = 0, Playing = 1 };

    int GetState() const { return m_state; }
    // Starting a presentation starts its clock at zero.
    void Play();
    void Stop() { m_state = Idle; }
    // The durations of the narrations of the playing presentation that have ended.
    float GetElapsedSeconds() const { return m_elapsed; }
    // One narration of the playing presentation ended after `seconds`.
    void AddPlayedNarration(float seconds);

private:
    int m_state = Idle;
    float m_elapsed = 0.0f;
};

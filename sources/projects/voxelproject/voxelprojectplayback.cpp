// Time frames: selecting a frame, the frame clock and its steps, movie playback at one of the
// fixed rates (looping or bouncing), the tie to the key-frame clock and following the
// playback of other users.
#include <cmath>

#include "kzframework/kzassert.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Non-negative remainder: a step back from frame 0 lands on the last frame.
int WrapIndex(int value, int count) { return ((value % count) + count) % count; }

}  // namespace

void VoxelProject::LoadFrame(int frame, bool share) {
    const int count = GetFrameCount();
    if (frame >= count || frame < 0 || frame == m_currentFrameId) return;
    m_currentFrameId = frame;
    if (std::fabs(float(frame) - std::round(m_framePosition)) >= 1.0f) m_framePosition = float(frame);
    m_octree.SetFrame(frame);
    m_frameLoadState = 1;
    // While playing, every user runs their own clock: single frames are not sent.
    if (share && !m_isPlaying) GetSession().PublishTimepoint(m_isAttached, frame);
}

void VoxelProject::LoadFirstFrame() {
    if (GetFrameCount() > 0) LoadFrame(0, true);
}

void VoxelProject::SwitchFrame(bool forward) {
    const int n = GetFrameCount();
    if (n == 1) {
        Print(LogWarning, "Can not load next frame! There only one frame.");
        return;
    }
    // A project without frames (not open, or an empty store) has nothing to step to.
    if (n < 1) return;
    m_framePosition += forward ? 1.0f : -1.0f;
    int e = int(std::lround(m_framePosition));
    UpdateKeyFrameTime();
    KeyFrameClock* clock = GetSession().GetKeyFrameClock();
    const int time = clock ? clock->GetTime() : m_ownKeyFrameTimeMs;
    const int endTime = clock ? clock->GetEndTime() : 0;
    const bool playIntro = clock && clock->GetPlayIntroSequence();
    if (e >= n && time > endTime) {
        e = m_isLooping ? 0 : n - 1;
    } else if (e < 0) {
        e = m_isLooping ? n - 1 : 0;
    } else if (e >= n && !playIntro) {
        // The movie holds its last frame while the key-frame tracks still run.
        return;
    }
    LoadFrame(WrapIndex(e, n), true);
}

void VoxelProject::UpdateKeyFrameTime() {
    const int time = int(m_framePosition * 1000.0f / GetFrameHzValue());
    m_ownKeyFrameTimeMs = time;
    KeyFrameClock* clock = GetSession().GetKeyFrameClock();
    if (!clock || clock->GetPlayIntroSequence() || clock->GetPlayKeyFrameSequence() || clock->GetIsCapturing()) return;
    clock->SetTime(time, false);
    clock->SetAreMenusDirty(true, true);
}

void VoxelProject::SetPlayState(bool play, bool share) {
    m_isPlaying = play;
    if (!share) return;
    ProjectSession& session = GetSession();
    session.PublishIsMoviePlaying(m_isAttached, play);
    // Stopping publishes the frame the movie stopped at.
    if (!play) session.PublishTimepoint(m_isAttached, m_currentFrameId);
}

void VoxelProject::ResetFrameHz() {
    m_frameHzIndex = m_defaultFrameHzIndex;
    GetSession().PublishFrameHz(m_isAttached, m_frameHzIndex);
}

void VoxelProject::SetFrameHzIndex(int index, bool share) {
    m_frameHzIndex = WrapIndex(index, k_frameHzCount);
    UpdateKeyFrameTime();
    if (share) GetSession().PublishFrameHz(m_isAttached, m_frameHzIndex);
}

void VoxelProject::AdvancePlayback() {
    const float period = 1.0f / GetFrameHzValue();
    if (m_playbackTimer <= period || !m_isPlaying) {
        if (!m_isPlaying) m_isMovieStalling = false;
        return;
    }
    m_playbackTimer = 0.0f;
    // A movie stalls when the frame it is about to leave is not complete.
    if (m_currentFrameId != m_lastCheckedFrameId) {
        m_isMovieStalling = m_octree.GetCountOfMissingBlock() != 0;
        m_lastCheckedFrameId = m_currentFrameId;
    }
    // Playback never runs ahead of streaming: a frame is left only once all its blocks are in.
    if (GetFrameCount() <= 1 || !m_isPlaying || m_frameLoadState != 2) return;
    if (m_isLooping) {
        SwitchFrame(true);
    } else if (m_isPlayingForward) {
        if (m_currentFrameId >= GetFrameCount() - 1) {
            m_isPlayingForward = false;
            SwitchFrame(false);
        } else {
            SwitchFrame(true);
        }
    } else if (m_currentFrameId > 0) {
        SwitchFrame(false);
    } else {
        m_isPlayingForward = true;
        SwitchFrame(true);
    }
}

void VoxelProject::FollowSharedPlayback() {
    ProjectSession& session = GetSession();
    if (session.GetMultiplayerState() != 2 && session.GetNarrationPlayerState() != 2) return;
    SharedProjectValues values;
    if (!session.ReadSharedProjectValues(values)) return;
    const SharedProjectRole& role = m_isAttached ? values.attached : values.main;
    if (role.isMoviePlaying != m_isPlaying) {
        m_isPlaying = role.isMoviePlaying;
        m_areMovieControlsDirty = true;
    }
    // The rate travels as one byte: any value names an entry of the table.
    const int rate = WrapIndex(role.frameHzIndex, k_frameHzCount);
    if (rate != m_frameHzIndex) {
        m_frameHzIndex = rate;
        UpdateKeyFrameTime();
        m_areMovieControlsDirty = true;
    }
    if (!m_isPlaying && role.timepointId != m_currentFrameId) {
        LoadFrame(role.timepointId, false);
        // A frame this project does not have is ignored by LoadFrame.
        if (m_currentFrameId == role.timepointId) m_areMovieControlsDirty = true;
    }
}

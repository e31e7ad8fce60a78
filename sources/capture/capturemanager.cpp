/*
 * Holds one shared receiver and asks it what it wants before rendering anything for it.
 * IsOffscreen decides which of the two render hooks serves it, and pictures from both go through
 * Deliver, which also remembers them. Update looks for a finished receiver first and otherwise
 * steps the replay to the receiver's next frame time. Whether a capture is running is not stored
 * here but asked through the Services callbacks.
 */
#include "capture/capturemanager.h"

#include <glm/mat4x4.hpp>

#include "capture/capturereciever.h"
#include "capture/capturesource.h"
#include "configsettings/configmanager.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "statesync/worldstate.h"

CaptureManager::CaptureManager(Services services) : m_services(std::move(services)) {}

CaptureManager::~CaptureManager() = default;

void CaptureManager::SetReciever(std::shared_ptr<CaptureReciever> receiver) {
    // Moved out first: a receiver's destructor (a video finishing its file) may call back.
    std::shared_ptr<CaptureReciever> previous = std::move(m_receiver);
    m_receiver = std::move(receiver);
    // The new receiver is already in the member, so a call back from the destructor sees it and
    // not the one going away.
    previous.reset();
}

bool CaptureManager::IsNarrationPlaying() const {
    const NarrationPlayer* player = m_services.narrationPlayer ? m_services.narrationPlayer() : nullptr;
    return player && player->GetState() == NarrationPlayer::Playing;
}

bool CaptureManager::IsPresentationPlaying() const {
    const PresentationManager* presentations =
        m_services.presentationManager ? m_services.presentationManager() : nullptr;
    return presentations && presentations->GetState() == PresentationManager::Playing;
}

// Without a replay there is nothing to wait for. During one, a missing world state or player
// counts as not in place.
bool CaptureManager::IsReplayNotInPlace() const {
    if (!IsNarrationPlaying() && !IsPresentationPlaying()) return false;
    // A stored transform ends in a column with w = 1, so even a head at the origin gives (0, 0, 0,
    // 1) and differs from the zero test.
    const StateSync::WorldState* state = m_services.worldState ? m_services.worldState() : nullptr;
    // The narrator's head: its position column stays all zero until a transform was stored.
    const bool noHead = !state || state->GetHeadTransform(0)[3] == glm::vec4(0.0f);
    const NarrationPlayer* player = m_services.narrationPlayer ? m_services.narrationPlayer() : nullptr;
    return noHead || !player || !player->GetHasAppliedViewerPosition();
}

// Takes a reference, so the caller must hold a share of the receiver during the call. The blank
// raster pushed while a replay is not in place bypasses this, leaving m_lastRaster at the last
// real picture.
void CaptureManager::Deliver(CaptureReciever& receiver, const Raster& frame) {
    receiver.PushFrame(frame);
    m_lastRaster = frame;
}

void CaptureManager::DoOffScreenRender(CaptureSource& source) {
    // Kept alive for the call: a callback may replace the receiver.
    const std::shared_ptr<CaptureReciever> receiver = m_receiver;
    if (!receiver || !receiver->IsOffscreen()) return;
    const glm::ivec2 size = receiver->GetSize();
    const bool alpha = receiver->IsAlphaNeeded();
    const bool startRequested = m_services.shouldStartCapture && m_services.shouldStartCapture();
    // A receiver that needs a frame while no start is requested skips this branch and is rendered
    // in this same call, without the capturing state being switched on.
    if (startRequested || !receiver->IsFrameNeeded()) {
        // A capture starts one frame after it was asked for. Switching on only once: the
        // switch saves the render settings a capture replaces, which a second save would lose.
        if (!IsCapturing() && m_services.setIsCapturing) m_services.setIsCapturing(true);
        if (m_services.setShouldStartCapture) m_services.setShouldStartCapture(false);
        return;
    }
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const bool stereo = mode == "Stereo for PC" || mode == "Stereo for Phone";
    const bool capturing = IsCapturing();
    const Raster frame = stereo && capturing ? source.OffScreenRenderStereoVR(size, alpha)
                                             : source.OffScreenRender(size, alpha, receiver->GetFOV());
    if (capturing && IsReplayNotInPlace()) {
        // The video's clock moves on while the replayed scene is not yet in place.
        receiver->PushFrame(Raster());
        return;
    }
    Deliver(*receiver, frame);
}

void CaptureManager::OnScreenRenderDone(CaptureSource& source) {
    const std::shared_ptr<CaptureReciever> receiver = m_receiver;
    if (!receiver || receiver->IsOffscreen() || !receiver->IsFrameNeeded()) return;
    Deliver(*receiver, source.GrabOnScreenFrame(receiver->GetSize(), receiver->IsAlphaNeeded()));
}

// The capturing state and scene are restored only if a capture was running; a receiver that
// finished without one is just replaced.
void CaptureManager::FinishCapture() {
    if (IsCapturing()) {
        if (m_services.setIsCapturing) m_services.setIsCapturing(false);
        if (m_services.updateDisplayContent) m_services.updateDisplayContent();
        // A narration still playing keeps its scene, so the key-frame time is not reset under it.
        if (!IsNarrationPlaying()) {
            if (m_services.setMenusDirty) m_services.setMenusDirty(true, true);
            if (m_services.setKeyFrameTime) m_services.setKeyFrameTime(0, false);
        }
    }
    // Releasing the finished receiver is what closes a video file.
    SetReciever(m_services.droneReceiver ? m_services.droneReceiver() : nullptr);
    if (m_services.hasProgressBar && m_services.hasProgressBar() && m_services.closeProgressBar)
        m_services.closeProgressBar();
}

void CaptureManager::Update(float seconds) {
    const std::shared_ptr<CaptureReciever> receiver = m_receiver;
    if (!receiver) return;
    // Tested before anything advances: a finished receiver gets no further Update and the scene
    // does not move for it.
    if (receiver->IsDone()) {
        FinishCapture();
        return;
    }
    if (IsCapturing() && receiver->IsFrameNeeded()) {
        const float t = receiver->GetNextFrameTime();
        NarrationPlayer* player = m_services.narrationPlayer ? m_services.narrationPlayer() : nullptr;
        if (IsPresentationPlaying() && player) {
            // The getter needs no test here, as IsPresentationPlaying has just found it set and
            // its answer non-null.
            const PresentationManager* presentations = m_services.presentationManager();
            // The player takes a step, not a time. With t = 2.5, 1.0 s elapsed in the player and
            // 1.2 s in the presentation, the step is 0.3 s.
            player->Update(t - (float(player->GetElapsedSeconds()) + presentations->GetElapsedSeconds()));
        } else if (IsNarrationPlaying() && player) {
            player->Update(t - float(player->GetElapsedSeconds()));
        } else if (m_services.setKeyFrameTime) {
            // Whole milliseconds, the fraction cut off: 1.2345 s becomes 1234.
            m_services.setKeyFrameTime(int(t * 1000.0f), true);
        }
    }
    receiver->Update(seconds);
}

void CaptureManager::PushAudioBuffer(const void* samples, int bytes) {
    if (const std::shared_ptr<CaptureReciever> receiver = m_receiver) receiver->PushAudioBuffer(samples, bytes);
}

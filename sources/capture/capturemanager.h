#pragma once
// Turns rendered frames into data for the one installed receiver: a screenshot, a thumbnail,
// a video or the drone camera's view. Every drawn frame the application asks it to render
// off screen before drawing (DoOffScreenRender), to grab the window after drawing
// (OnScreenRenderDone) and to advance (Update). While a video is captured the receiver's
// clock, not the wall clock, sets the scene time. Frame thread only.
#include <functional>
#include <memory>

#include "voxels/raster.h"

namespace StateSync {
class WorldState;
}
class CaptureReciever;
class CaptureSource;
class NarrationPlayer;
class PresentationManager;

class CaptureManager {
public:
    // What the manager reaches of the session; every getter may be unset or answer null.
    struct Services {
        // The key-frame manager: the flag that asks for a capture to start, its capturing
        // state, its time (milliseconds, tracks applied or not) and its menus.
        std::function<bool()> shouldStartCapture;
        std::function<void(bool)> setShouldStartCapture;
        std::function<bool()> isCapturing;
        std::function<void(bool)> setIsCapturing;
        std::function<void(int, bool)> setKeyFrameTime;
        std::function<void(bool, bool)> setMenusDirty;
        std::function<NarrationPlayer*()> narrationPlayer;
        std::function<PresentationManager*()> presentationManager;
        std::function<const StateSync::WorldState*()> worldState;
        // The room's display: redrawn when a capture ends, its progress bar closed.
        std::function<void()> updateDisplayContent;
        std::function<bool()> hasProgressBar;
        std::function<void()> closeProgressBar;
        // The drone camera's own receiver while the drone is on, else null.
        std::function<std::shared_ptr<CaptureReciever>()> droneReceiver;
    };

    explicit CaptureManager(Services services = {});
    ~CaptureManager();
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // Replaces the receiver (an empty pointer removes it); the previous one is released,
    // which finishes a video nobody else holds.
    void SetReciever(std::shared_ptr<CaptureReciever> receiver);
    std::shared_ptr<CaptureReciever> GetCaptureReceiver() const { return m_receiver; }

    // Start of each drawn frame: an off-screen receiver gets its render (a stereo panorama
    // while capturing with "videoCaptureMode" "Stereo for PC" or "Stereo for Phone").
    void DoOffScreenRender(CaptureSource& source);
    // After the window is drawn: an on-screen receiver gets the window's picture.
    void OnScreenRenderDone(CaptureSource& source);
    // Once per frame before drawing: removes a finished receiver (ending the capture), else
    // moves the scene to a video's next frame time and updates the receiver.
    void Update(float seconds);
    // Audio being played goes to the receiver; nothing without one.
    void PushAudioBuffer(const void* samples, int bytes);

    // A copy sharing the bytes of the last frame handed to a receiver; invalid before.
    Raster GetLastRaster() const { return m_lastRaster; }
    // A thumbnail is being taken: the scene pass frames the project and leaves the room out.
    // Its taker raises it before installing the snapshot and clears it when the picture came.
    bool GetIsThumbnailCapture() const { return m_isThumbnailCapture; }
    void SetIsThumbnailCapture(bool capture) { m_isThumbnailCapture = capture; }

private:
    bool IsNarrationPlaying() const;
    bool IsPresentationPlaying() const;
    bool IsCapturing() const { return m_services.isCapturing && m_services.isCapturing(); }
    // A narration or presentation video whose replayed scene is not in place yet.
    bool IsReplayNotInPlace() const;
    void Deliver(CaptureReciever& receiver, const Raster& frame);
    void FinishCapture();

    std::shared_ptr<CaptureReciever> m_receiver;
    Services m_services;
    Raster m_lastRaster;
    bool m_isThumbnailCapture = false;
};

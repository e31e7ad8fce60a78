#pragma once
// Hands captured frames to the one installed receiver and keeps the last of them.
// Frame thread only.
#include <cstdint>
#include <memory>

#include "foundation/voxels/raster.h"

class CaptureReceiver;
class CaptureSource;

class CaptureManager {
public:
    CaptureManager();
    ~CaptureManager();
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // An empty pointer removes the receiver; no frames are asked for then.
    void SetReciever(std::shared_ptr<CaptureReceiver> receiver) { m_receiver = std::move(receiver); }
    const std::shared_ptr<CaptureReceiver>& GetReciever() const { return m_receiver; }

    // A frame rendered for the receiver: it becomes the last raster and goes to the
    // receiver (when one is installed). An invalid raster is dropped.
    void DeliverFrame(const Raster& frame);
    // The hooks of every drawn frame: before the window is drawn an off-screen receiver gets
    // its render (a stereo panorama when "videoCaptureMode" asks for one); after it an
    // on-screen receiver gets the window's picture. Nothing without a receiver.
    void DoOffScreenRender(CaptureSource& source);
    void OnScreenRenderDone(CaptureSource& source);
    // A thumbnail is being taken: the scene pass frames the project and leaves the room out.
    bool GetIsThumbnailCapture() const { return m_isThumbnailCapture; }
    void SetIsThumbnailCapture(bool capture) { m_isThumbnailCapture = capture; }
    // How many frames went to receivers.
    uint64_t GetDeliveredCount() const { return m_delivered; }
    // A copy sharing the bytes; invalid before the first frame.
    Raster GetLastRaster() const { return m_lastRaster; }

private:
    std::shared_ptr<CaptureReceiver> m_receiver;
    Raster m_lastRaster;
    bool m_isThumbnailCapture = false;
    uint64_t m_delivered = 0;
};

#pragma once
// Hands captured frames to the one installed receiver and keeps the last of them.
// Frame thread only.
#include <memory>

#include "foundation/voxels/raster.h"

class CaptureReceiver;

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
    // A copy sharing the bytes; invalid before the first frame.
    Raster GetLastRaster() const { return m_lastRaster; }

private:
    std::shared_ptr<CaptureReceiver> m_receiver;
    Raster m_lastRaster;
};

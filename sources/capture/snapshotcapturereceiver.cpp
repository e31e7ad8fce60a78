#include "capture/snapshotcapturereceiver.h"

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

SnapshotCaptureReceiver::SnapshotCaptureReceiver(glm::ivec2 size, bool alpha, std::function<void(Raster)> callback)
    : SimpleCaptureReceiver(size), m_alpha(alpha), m_callback(std::move(callback)) {
    QVASSERT(m_callback != nullptr, "A snapshot needs a callback to hand its frame to");
}

void SnapshotCaptureReceiver::PushFrame(Raster frame) {
    if (m_done) return;
    // Done before the call: a callback that installs another receiver finds this one finished.
    m_done = true;
    if (m_callback) m_callback(std::move(frame));
}

void DiscardCaptureReceiver::PushFrame(Raster) {}

#include "capture/capturemanager.h"

#include "capture/capturereceiver.h"

CaptureManager::CaptureManager() = default;

CaptureManager::~CaptureManager() = default;

void CaptureManager::DeliverFrame(const Raster& frame) {
    if (!frame.Valid()) return;
    m_lastRaster = frame;
    if (m_receiver) m_receiver->ReceiveFrame(frame);
}

#include "capture/capturemanager.h"

#include "capture/capturereceiver.h"
#include "capture/capturesource.h"
#include "configsettings/configmanager.h"

CaptureManager::CaptureManager() = default;

CaptureManager::~CaptureManager() = default;

void CaptureManager::DeliverFrame(const Raster& frame) {
    if (!frame.Valid()) return;
    m_lastRaster = frame;
    ++m_delivered;
    // The receiver may replace itself (a one-shot removes itself): keep it alive meanwhile.
    if (std::shared_ptr<CaptureReceiver> receiver = m_receiver) receiver->ReceiveFrame(frame);
}

void SnapshotCaptureReceiver::ReceiveFrame(const Raster& frame) {
    m_manager.SetIsThumbnailCapture(false);
    std::function<void(const Raster&)> callback = std::move(m_callback);
    m_callback = nullptr;
    if (m_manager.GetReciever().get() == this) m_manager.SetReciever(nullptr);
    if (callback) callback(frame);
}

void CaptureManager::DoOffScreenRender(CaptureSource& source) {
    const std::shared_ptr<CaptureReceiver> receiver = m_receiver;
    if (!receiver || receiver->GetWantsOnScreenFrame()) return;
    const glm::ivec2 size = receiver->GetSize();
    if (size.x < 1 || size.y < 1) return;
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const bool stereo = mode == "Stereo for PC" || mode == "Stereo for Phone";
    DeliverFrame(stereo ? source.OffScreenRenderStereoVR(size, receiver->GetWantsAlpha())
                        : source.OffScreenRender(size, receiver->GetWantsAlpha(), receiver->GetFieldOfView()));
}

void CaptureManager::OnScreenRenderDone(CaptureSource& source) {
    const std::shared_ptr<CaptureReceiver> receiver = m_receiver;
    if (!receiver || !receiver->GetWantsOnScreenFrame()) return;
    const glm::ivec2 size = source.GetOnScreenSize();
    if (size.x < 1 || size.y < 1) return;
    DeliverFrame(source.GrabOnScreenFrame(size, receiver->GetWantsAlpha()));
}

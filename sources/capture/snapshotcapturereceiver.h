#pragma once
// The two simple receivers: a snapshot hands its one off-screen frame to a callback (pictures
// and thumbnails); the discard receiver has frames rendered for the drone camera and drops
// them (the drone shows the capture manager's last raster).
#include <functional>

#include "capture/capturereciever.h"

// What both share: an off-screen view of one size every frame, no clock, a done flag.
class SimpleCaptureReceiver : public CaptureReciever {
public:
    explicit SimpleCaptureReceiver(glm::ivec2 size) : m_size(size) {}
    void Update(float) override {}
    bool IsFrameNeeded() const override { return true; }
    bool IsDone() const override { return m_done; }
    bool IsOffscreen() const override { return true; }
    glm::ivec2 GetSize() const override { return m_size; }
    float GetNextFrameTime() const override { return -1.0f; }

protected:
    glm::ivec2 m_size;
    bool m_done = false;
};

class SnapshotCaptureReceiver : public SimpleCaptureReceiver {
public:
    // The callback must not be empty: the frame could not be delivered.
    SnapshotCaptureReceiver(glm::ivec2 size, bool alpha, std::function<void(Raster)> callback);
    void PushFrame(Raster frame) override;
    bool IsAlphaNeeded() const override { return m_alpha; }

private:
    bool m_alpha;
    std::function<void(Raster)> m_callback;
};

class DiscardCaptureReceiver : public SimpleCaptureReceiver {
public:
    static constexpr float k_fieldOfView = 75.0f;

    explicit DiscardCaptureReceiver(glm::ivec2 size) : SimpleCaptureReceiver(size) {}
    void PushFrame(Raster frame) override;
    bool IsAlphaNeeded() const override { return false; }
    float GetFOV() const override { return k_fieldOfView; }
    void SetSize(glm::ivec2 size) { m_size = size; }
    void ClearDone() { m_done = false; }
    void SetDone() { m_done = true; }
};

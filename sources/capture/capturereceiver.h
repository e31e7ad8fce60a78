#pragma once
// Receivers of captured frames: each says what frame it wants (size, alpha, field of view)
// and is handed every frame rendered for it. Frame thread only.
#include <functional>

#include <glm/vec2.hpp>

class CaptureManager;
class Raster;

class CaptureReceiver {
public:
    virtual ~CaptureReceiver() = default;
    virtual glm::ivec2 GetSize() const = 0;
    virtual bool GetWantsAlpha() const = 0;
    // Vertical field of view in degrees.
    virtual float GetFieldOfView() const = 0;
    // A receiver of on-screen frames gets the window's picture after it is drawn; the others
    // get an off-screen render before it.
    virtual bool GetWantsOnScreenFrame() const { return false; }
    virtual void ReceiveFrame(const Raster& frame) = 0;
};

// Takes one off-screen frame and hands it to its callback; then the capture manager's
// thumbnail capture ends and the receiver removes itself (when it is still the installed
// one).
class SnapshotCaptureReceiver : public CaptureReceiver {
public:
    SnapshotCaptureReceiver(CaptureManager& manager, glm::ivec2 size, bool withAlpha,
                            std::function<void(const Raster&)> callback)
        : m_manager(manager), m_size(size), m_withAlpha(withAlpha), m_callback(std::move(callback)) {}
    glm::ivec2 GetSize() const override { return m_size; }
    bool GetWantsAlpha() const override { return m_withAlpha; }
    float GetFieldOfView() const override { return 60.0f; }
    void ReceiveFrame(const Raster& frame) override;

private:
    CaptureManager& m_manager;
    glm::ivec2 m_size;
    bool m_withAlpha;
    std::function<void(const Raster&)> m_callback;
};

// Asks for an off-screen frame without alpha every frame and drops it: what matters is
// that the frame is rendered (the drone camera shows the last one on its mirror).
class DiscardCaptureReceiver : public CaptureReceiver {
public:
    static constexpr float k_fieldOfView = 75.0f;

    DiscardCaptureReceiver(int width, int height) : m_size(width, height) {}
    void SetSize(int width, int height) { m_size = glm::ivec2(width, height); }
    glm::ivec2 GetSize() const override { return m_size; }
    bool GetWantsAlpha() const override { return false; }
    float GetFieldOfView() const override { return k_fieldOfView; }
    void ReceiveFrame(const Raster&) override {}

private:
    glm::ivec2 m_size;
};

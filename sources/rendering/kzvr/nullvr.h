#pragma once
// The desktop back end: no headset, one view rendered into an sRGB target and copied into
// the window, no tracked devices.
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzvr/kzvrbackend.h"

namespace KZ {
namespace VR {

class NullVR : public IVRBackend {
public:
    // The tangent of 39.98 degrees: a vertical field of view of 79.96 degrees.
    static constexpr float k_halfFovTangent = 0.838496745f;

    NullVR();
    ~NullVR() override;

    bool Init(int width, int height) override;
    bool IsReady() override { return true; }
    void CreateViewTargets() override;
    void BeginView(int view, ViewInfo& info) override;
    void EndView(int view) override;
    void EndViewScaled(int view, int factor) override;
    uint32_t GetDepthTexture(int view) override;
    void SetViewportSize(const ScreenBufferSizes& sizes) override;
    void RefreshMultisampling() override;
    int GetViewCount() override { return 1; }
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
    void Update(float) override {}
    void EndFrame(const ScreenBufferSizes&) override {}
    void PollEvents(InputListener& listener) override;
    const std::list<IControllerPtr>& GetDevices() override { return m_devices; }
    int GetTrackingSpace() override { return TrackingSeated; }
    bool IsMultisampled() override;
    void BindViewTarget() override;
    int GetHeadsetKind() override { return HeadsetOther; }

private:
    void Blit(int width, int height);

    RenderTarget m_target;
    std::list<IControllerPtr> m_devices;
    ScreenBufferSizes m_sizes;
    bool m_announced = false;
    bool m_multisampled = false;
};

}  // namespace VR
}  // namespace KZ

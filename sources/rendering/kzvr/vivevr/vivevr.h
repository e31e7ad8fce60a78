#pragma once
// The OpenVR back end: two multisampled eye targets resolved and submitted to the
// compositor and mirrored into the window, one device object per tracked device, button
// events turned into listener calls, and the two hands kept in their slots across role swaps.
#include <array>
#include <cstdint>
#include <memory>

#include "rendering/kztexture/kzglhandle.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "platform/openvrlayer.h"

namespace KZ {
namespace VR {

class ViveVR : public HeadsetBackend {
public:
    static constexpr float k_releaseDebounceSeconds = 0.2f;

    ViveVR();
    ~ViveVR() override;

    bool Init(int width, int height) override;
    bool IsReady() override;
    void CreateViewTargets() override;
    void BeginView(int view, ViewInfo& info) override;
    void EndView(int view) override;
    uint32_t GetDepthTexture(int view) override;
    glm::vec3 GetHeadPosition() override;
    void Update(float dt) override;
    void EndFrame(const ScreenBufferSizes& window) override;
    void PollEvents(InputListener& listener) override;
    int GetTrackingSpace() override;
    bool IsMultisampled() override { return true; }
    int GetHeadsetKind() override;
    std::string GetControllerModel(bool right) override;
    bool IsHeadsetWorn() override;
    bool HasViewTargets() override { return m_targetsReady; }
    // Model number of any device; "" for an index the runtime cannot have.
    std::string GetDeviceModel(int device);

    float GetInterpupillaryDistance() const { return m_ipd; }
    IControllerPtr GetFirstHand() const { return m_firstHand; }
    IControllerPtr GetSecondHand() const { return m_secondHand; }

private:
    struct EyeTarget {
        GLTexture depthMS;
        GLTexture colorMS;
        GLFramebuffer renderFramebuffer;
        GLTexture resolveTexture;
        GLFramebuffer resolveFramebuffer;
    };

    OpenVR::Compositor* GetCompositor();
    bool BuildEyeTarget(EyeTarget& eye);
    void DeleteEyeTarget(EyeTarget& eye);
    std::string GetProperty(uint32_t device, OpenVR::Property property);
    glm::mat4 DevicePose(uint32_t device) const;
    void RefreshHands(InputListener& listener);
    void RefreshDevices();
    IControllerPtr CreateDevice(uint32_t index);
    void ProcessEvent(const OpenVR::Event& event, InputListener& listener);
    IControllerPtr DeviceAt(uint32_t index) const;

    int32_t m_headsetKind = HeadsetHTC;
    float m_ipd = 0.063f;
    float m_releaseTimer = 0.0f;
    OpenVR::System* m_system = nullptr;
    EyeTarget m_eyes[2];
    uint32_t m_renderWidth = 0;
    uint32_t m_renderHeight = 0;
    std::unique_ptr<std::array<OpenVR::TrackedPose, OpenVR::k_maxDevices>> m_poses;
    std::array<IControllerPtr, OpenVR::k_maxDevices> m_table;
    bool m_devicesDirty = false;
    IControllerPtr m_firstHand;
    IControllerPtr m_secondHand;
    int32_t m_firstIndex = -1;
    int32_t m_secondIndex = -1;

    OpenVR::Compositor* m_compositor = nullptr;
    uint32_t m_compositorToken = 0;
    bool m_compositorAsked = false;
    bool m_targetsMade = false;
    bool m_targetsReady = false;
};

}  // namespace VR
}  // namespace KZ

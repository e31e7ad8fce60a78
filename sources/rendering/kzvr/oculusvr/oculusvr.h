#pragma once
// The Oculus back end: each eye renders into a runtime swap chain, one eye-field-of-view
// layer is submitted per frame at the headset's refresh rate, the runtime's mirror texture
// is copied into the window, and the Touch controllers' button changes become listener
// calls by comparing their states frame to frame.
#include <cstdint>
#include <list>
#include <memory>

#include "rendering/kzvr/kzvrbackend.h"
#include "rendering/kztexture/kzglhandle.h"
#include "platform/ovrlayer.h"

namespace KZ {

class TextureBuffer;

namespace VR {

class OculusController;

class OculusVR : public HeadsetBackend {
public:
    static constexpr float k_headSpaceToWorldMeters = 500.0f;
    // Longest real time the pacing waits on a runtime clock that does not advance.
    static constexpr double k_maxPacingWaitSeconds = 0.1;

    OculusVR();
    ~OculusVR() override;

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
    int GetTrackingSpace() override { return TrackingSeated; }
    bool IsMultisampled() override { return false; }
    void SetSplitEye(bool split) override;
    int GetHeadsetKind() override { return HeadsetOculus; }
    bool IsHeadsetWorn() override;
    bool HasViewTargets() override;

    IControllerPtr GetLeftHand() const { return m_leftHand; }
    IControllerPtr GetRightHand() const { return m_rightHand; }
    int GetEyeWidth(int eye) const;
    int GetEyeHeight(int eye) const;
    int GetTotalWidth() const { return m_totalWidth; }
    bool HasMirror() const { return m_mirror != nullptr; }

private:
    void MakeMirror();
    void ReleaseMirror();
    void UpdateControllerSet(bool leftTracked, bool rightTracked);
    void UpdateHand(const IControllerPtr& hand, int index, Ovr::ControllerType type, std::list<int>& previous,
                    std::list<int>& current, float dt);
    void ReportChanges(const IControllerPtr& acting, const IControllerPtr& other, const std::list<int>& previous,
                       const std::list<int>& current, InputListener& listener);
    void PaceSubmission();

    std::unique_ptr<TextureBuffer> m_eyes[2];
    Ovr::MirrorTexture m_mirror = nullptr;
    GLFramebuffer m_mirrorFramebuffer;
    Ovr::EyeRenderDesc m_renderDesc[2]{};
    Ovr::Posef m_hmdToEye[2]{};
    Ovr::Posef m_eyePoses[2]{};
    int32_t m_totalWidth = 0;
    int32_t m_largestHeight = 0;
    Ovr::Session m_session = nullptr;
    Ovr::HmdDesc m_hmd{};
    int32_t m_mirrorWidth = 0;
    int32_t m_mirrorHeight = 0;
    double m_sensorSampleTime = 0.0;
    bool m_controllersChanged = false;
    IControllerPtr m_leftHand;
    IControllerPtr m_rightHand;
    std::list<int> m_leftStates;
    std::list<int> m_rightStates;
    std::list<int> m_previousLeftStates;
    std::list<int> m_previousRightStates;
    double m_lastSubmission;
    Ovr::TrackingState m_lastTracking{};
};

}  // namespace VR
}  // namespace KZ

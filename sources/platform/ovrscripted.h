#pragma once
// A scripted Oculus runtime: a test sets the headset, the tracked hands, their input and a
// clock; the runtime records vibrations, commits and submitted frames. Swap chains and the
// mirror are real OpenGL textures (a context must be current when they are made), the
// mirror filled with one colour so that a picture of the window shows whether it was drawn.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ovrlayer.h"

namespace Ovr {

class ScriptedRuntime : public Runtime {
public:
    struct Vibration {
        ControllerType type;
        float frequency;
        float amplitude;
    };

    ScriptedRuntime();
    ~ScriptedRuntime() override;

    // Failures to replay.
    bool m_runtimePresent = true;
    bool m_headsetPresent = true;
    bool m_swapChainFails = false;
    bool m_mirrorFails = false;

    // What the runtime answers.
    HmdDesc m_hmd{};
    Sizei m_fovTextureSize{16, 12};
    TrackingState m_tracking{};
    InputState m_input[2]{};  // left, right Touch
    bool m_mounted = true;
    int32_t m_swapChainLength = 3;
    // When not -1: the image index every swap chain reports, whatever its length.
    int32_t m_forcedCurrentIndex = -1;
    uint8_t m_mirrorColor[4] = {0, 0, 255, 255};
    // The clock: every GetTimeInSeconds answers m_now and then advances it by m_clockStep.
    double m_now = 100.0;
    double m_clockStep = 0.001;

    // What the engine did.
    std::vector<Vibration> m_vibrations;
    int m_clockReads = 0;
    int m_submits = 0;
    std::vector<double> m_submitTimes;
    LayerEyeFov m_lastLayer{};
    ViewScaleDesc m_lastViewScale{};
    int m_commits = 0;
    int m_liveSwapChains = 0;
    int m_mirrorsMade = 0;
    MirrorTextureDesc m_lastMirrorDesc{};
    bool m_mirrorLive = false;
    int m_shutdownCalls = 0;

    // Script steps.
    void SetHandTracked(int hand, bool tracked);
    void SetHandPosition(int hand, float x, float y, float z);

    Result Initialize() override;
    Result Create(Session* session, GraphicsLuid* luid) override;
    void Shutdown() override;
    HmdDesc GetHmdDesc(Session session) override;
    Sizei GetFovTextureSize(Session session, EyeType eye, FovPort fov, float pixelsPerDisplayPixel) override;
    EyeRenderDesc GetRenderDesc2(Session session, EyeType eye, FovPort fov) override;
    Result CreateTextureSwapChainGL(Session session, const TextureSwapChainDesc* desc,
                                    TextureSwapChain* chain) override;
    Result GetTextureSwapChainLength(Session session, TextureSwapChain chain, int32_t* length) override;
    Result GetTextureSwapChainBufferGL(Session session, TextureSwapChain chain, int32_t index,
                                       uint32_t* texture) override;
    Result GetTextureSwapChainCurrentIndex(Session session, TextureSwapChain chain, int32_t* index) override;
    Result CommitTextureSwapChain(Session session, TextureSwapChain chain) override;
    void DestroyTextureSwapChain(Session session, TextureSwapChain chain) override;
    Result CreateMirrorTextureWithOptionsGL(Session session, const MirrorTextureDesc* desc,
                                            MirrorTexture* mirror) override;
    Result GetMirrorTextureBufferGL(Session session, MirrorTexture mirror, uint32_t* texture) override;
    void DestroyMirrorTexture(Session session, MirrorTexture mirror) override;
    void GetLastErrorInfo(ErrorInfo* info) override;
    double GetPredictedDisplayTime(Session session, int64_t frameIndex) override;
    double GetTimeInSeconds() override;
    TrackingState GetTrackingState(Session session, double absTime, bool latencyMarker) override;
    Result GetInputState(Session session, ControllerType type, InputState* state) override;
    Result SetControllerVibration(Session session, ControllerType type, float frequency, float amplitude) override;
    Result SubmitFrame2(Session session, int64_t frameIndex, const ViewScaleDesc* viewScale,
                        const LayerHeader* const* layers, uint32_t layerCount) override;
    Result GetSessionStatus(Session session, SessionStatus* status) override;

private:
    bool Known(Session session) const { return session && session == m_session; }

    Session m_session = nullptr;
    std::unique_ptr<SessionData> m_sessionData;
    std::vector<std::unique_ptr<SwapChainData>> m_chains;
    std::unique_ptr<MirrorData> m_mirror;
    std::string m_lastError;
};

}  // namespace Ovr

/*
 * Supplies the default Oculus runtime, which reports failure from every call that returns a
 * Result, along with the pointer that selects the active runtime and the quaternion math behind
 * CalcEyePoses. The math needs no runtime or session, so it works the same whichever runtime is
 * installed.
 */
#include "platform/ovrlayer.h"

#include <cstdio>
#include <cstring>

namespace Ovr {

namespace {

// This platform has no Oculus runtime: no session can be made and no headset is seen.
class AbsentRuntime : public Runtime {
public:
    Result Initialize() override { return k_errorNoRuntime; }
    Result Create(Session* session, GraphicsLuid*) override {
        // Outputs are cleared before the error is returned, here and in the calls below, so a
        // caller never reads an uninitialised handle, index or state.
        if (session) *session = nullptr;
        return k_errorNoRuntime;
    }
    void Shutdown() override {}
    // A zeroed description has type HmdNone, which is how callers learn that no headset is
    // attached.
    HmdDesc GetHmdDesc(Session) override { return HmdDesc{}; }
    Sizei GetFovTextureSize(Session, EyeType, FovPort, float) override { return Sizei{0, 0}; }
    EyeRenderDesc GetRenderDesc2(Session, EyeType eye, FovPort fov) override {
        EyeRenderDesc desc{};
        desc.eye = eye;
        desc.fov = fov;
        // Makes the orientation the identity. Left at zero, the quaternion would turn every
        // product in CalcEyePoses into zero.
        desc.hmdToEyePose.orientation.w = 1.0f;
        return desc;
    }
    Result CreateTextureSwapChainGL(Session, const TextureSwapChainDesc*, TextureSwapChain* chain) override {
        if (chain) *chain = nullptr;
        return k_errorNoRuntime;
    }
    Result GetTextureSwapChainLength(Session, TextureSwapChain, int32_t* length) override {
        if (length) *length = 0;
        return k_errorNoRuntime;
    }
    Result GetTextureSwapChainBufferGL(Session, TextureSwapChain, int32_t, uint32_t* texture) override {
        if (texture) *texture = 0;
        return k_errorNoRuntime;
    }
    Result GetTextureSwapChainCurrentIndex(Session, TextureSwapChain, int32_t* index) override {
        if (index) *index = 0;
        return k_errorNoRuntime;
    }
    Result CommitTextureSwapChain(Session, TextureSwapChain) override { return k_errorNoRuntime; }
    void DestroyTextureSwapChain(Session, TextureSwapChain) override {}
    Result CreateMirrorTextureWithOptionsGL(Session, const MirrorTextureDesc*, MirrorTexture* mirror) override {
        if (mirror) *mirror = nullptr;
        return k_errorNoRuntime;
    }
    Result GetMirrorTextureBufferGL(Session, MirrorTexture, uint32_t* texture) override {
        if (texture) *texture = 0;
        return k_errorNoRuntime;
    }
    void DestroyMirrorTexture(Session, MirrorTexture) override {}
    void GetLastErrorInfo(ErrorInfo* info) override {
        if (!info) return;
        info->result = k_errorNoRuntime;
        std::snprintf(info->errorString, sizeof(info->errorString), "No Oculus runtime is installed on this system");
    }
    double GetPredictedDisplayTime(Session, int64_t) override { return 0.0; }
    double GetTimeInSeconds() override { return 0.0; }
    TrackingState GetTrackingState(Session, double, bool) override { return TrackingState{}; }
    Result GetInputState(Session, ControllerType, InputState* state) override {
        if (state) *state = InputState{};
        return k_errorNoRuntime;
    }
    Result SetControllerVibration(Session, ControllerType, float, float) override { return k_errorNoRuntime; }
    Result SubmitFrame2(Session, int64_t, const ViewScaleDesc*, const LayerHeader* const*, uint32_t) override {
        return k_errorNoRuntime;
    }
    Result GetSessionStatus(Session, SessionStatus* status) override {
        if (status) *status = SessionStatus{};
        return k_errorNoRuntime;
    }
};

AbsentRuntime s_absent;
Runtime* s_runtime = &s_absent;

// Hamilton product, with the result listed as x, y, z, w. Order matters: the combined rotation
// applies b first and then a.
Quatf Multiply(const Quatf& a, const Quatf& b) {
    return Quatf{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Computes q * v * conjugate(q) with v as a quaternion of zero w. This is a pure rotation only for
// a unit q; other lengths scale the result by the squared length. A quarter turn about y, q = (0,
// 0.7071, 0, 0.7071), takes (1, 0, 0) to about (0, 0, -1).
Vector3f Rotate(const Quatf& q, const Vector3f& v) {
    const Quatf p{v.x, v.y, v.z, 0.0f};
    const Quatf conjugate{-q.x, -q.y, -q.z, q.w};
    const Quatf r = Multiply(Multiply(q, p), conjugate);
    return Vector3f{r.x, r.y, r.z};
}

}  // namespace

Runtime& GetRuntime() { return *s_runtime; }

Runtime* SetRuntime(Runtime* runtime) {
    Runtime* previous = s_runtime;
    s_runtime = runtime ? runtime : &s_absent;
    return previous;
}

// The eye offset is given in head space, so it is rotated by the head before being added. With the
// head at (0, 1.7, 0) turned a quarter about y, an offset of (0.032, 0, 0) puts the eye at about
// (0, 1.7, -0.032). The head must not alias an element of eyes, because the second pass reads it
// again after the first has written.
void CalcEyePoses(const Posef& head, const Posef hmdToEye[2], Posef eyes[2]) {
    for (int i = 0; i < 2; ++i) {
        const Vector3f offset = Rotate(head.orientation, hmdToEye[i].position);
        eyes[i].orientation = Multiply(head.orientation, hmdToEye[i].orientation);
        eyes[i].position = Vector3f{head.position.x + offset.x, head.position.y + offset.y, head.position.z + offset.z};
    }
}

}  // namespace Ovr

/*
 * Answers the Runtime calls from public fields that a test sets beforehand, and keeps counters and
 * copies of what it was asked to do for the test to read afterwards. Create hands out the address
 * of an owned SessionData, and Known compares against it before swap chains, the mirror, submits
 * and status are served. Chain and mirror handles are also addresses of objects owned here, which
 * the matching Destroy call frees. A chain is created, asked for its current index and that
 * image's texture, then committed, which moves the index on. Within these methods, only
 * GetTimeInSeconds moves the clock.
 */
#include "platform/ovrscripted.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

namespace Ovr {

struct SessionData {
    int id = 0;
};

// The object behind a TextureSwapChain handle. textures[i] is the OpenGL name of image i; current
// stays below the number of textures because a commit advances it modulo that number.
struct SwapChainData {
    std::vector<GLuint> textures;
    int32_t current = 0;
};

struct MirrorData {
    GLuint texture = 0;
};

ScriptedRuntime::ScriptedRuntime() {
    m_hmd.type = HmdRift;
    std::snprintf(m_hmd.productName, sizeof(m_hmd.productName), "Scripted Rift");
    std::snprintf(m_hmd.manufacturer, sizeof(m_hmd.manufacturer), "Scripted");
    // The last two values are swapped between the eyes, so the two views mirror each other.
    m_hmd.defaultEyeFov[0] = FovPort{1.3f, 1.3f, 1.1f, 0.9f};
    m_hmd.defaultEyeFov[1] = FovPort{1.3f, 1.3f, 0.9f, 1.1f};
    m_hmd.displayRefreshRate = 90.0f;
    // A zeroed quaternion is not a rotation; w = 1 makes each pose start as the identity.
    m_tracking.headPose.orientation.w = 1.0f;
    m_tracking.handPoses[0].orientation.w = 1.0f;
    m_tracking.handPoses[1].orientation.w = 1.0f;
    m_input[0].controllerType = ControllerLTouch;
    m_input[1].controllerType = ControllerRTouch;
}

// Defined here, where SessionData, SwapChainData and MirrorData are complete types, because the
// unique_ptr members have to delete them.
ScriptedRuntime::~ScriptedRuntime() = default;

void ScriptedRuntime::SetHandTracked(int hand, bool tracked) {
    if (hand < 0 || hand > 1) return;
    // Replaces the whole flag set, so any other status flag a test stored for this hand is lost.
    m_tracking.handStatusFlags[hand] = tracked ? k_statusOrientationTracked : 0;
}

void ScriptedRuntime::SetHandPosition(int hand, float x, float y, float z) {
    if (hand < 0 || hand > 1) return;
    m_tracking.handPoses[hand].position = Vector3f{x, y, z};
}

Result ScriptedRuntime::Initialize() { return m_runtimePresent ? k_success : k_errorNoRuntime; }

Result ScriptedRuntime::Create(Session* session, GraphicsLuid* luid) {
    if (luid) std::memset(luid, 0, sizeof(*luid));
    // A missing runtime takes precedence: with both flags off the answer is k_errorNoRuntime, not
    // k_errorNoHeadset.
    if (!m_runtimePresent || !m_headsetPresent) {
        *session = nullptr;
        return m_runtimePresent ? k_errorNoHeadset : k_errorNoRuntime;
    }
    // A second Create replaces the session data, and Known then accepts the new handle instead of
    // the earlier one.
    m_sessionData = std::make_unique<SessionData>();
    m_session = m_sessionData.get();
    *session = m_session;
    return k_success;
}

void ScriptedRuntime::Shutdown() { ++m_shutdownCalls; }

HmdDesc ScriptedRuntime::GetHmdDesc(Session) {
    if (!m_runtimePresent || !m_headsetPresent) return HmdDesc{};
    return m_hmd;
}

Sizei ScriptedRuntime::GetFovTextureSize(Session, EyeType, FovPort, float) { return m_fovTextureSize; }

EyeRenderDesc ScriptedRuntime::GetRenderDesc2(Session, EyeType eye, FovPort fov) {
    EyeRenderDesc desc{};
    desc.eye = eye;
    desc.fov = fov;
    desc.hmdToEyePose.orientation.w = 1.0f;
    // Half the distance between the eyes on each side: 0.032 left and right of the centre gives
    // 0.064 in total.
    desc.hmdToEyePose.position.x = eye == EyeLeft ? -0.032f : 0.032f;
    return desc;
}

Result ScriptedRuntime::CreateTextureSwapChainGL(Session session, const TextureSwapChainDesc* desc,
                                                 TextureSwapChain* chain) {
    *chain = nullptr;
    // The refusal comes before any OpenGL call, so a failed creation leaves no texture behind and
    // the counter unchanged.
    if (!Known(session) || !desc || m_swapChainFails || desc->width <= 0 || desc->height <= 0) {
        m_lastError = "Scripted runtime: texture swap chain refused";
        return k_errorCreateFailed;
    }
    auto data = std::make_unique<SwapChainData>();
    // The vector needs its full size first, since glGenTextures writes m_swapChainLength names
    // straight into it.
    data->textures.resize(static_cast<size_t>(m_swapChainLength));
    glGenTextures(m_swapChainLength, data->textures.data());
    for (GLuint texture : data->textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, desc->width, desc->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    *chain = data.get();
    // Moving the unique_ptr leaves the SwapChainData where it is, so the handle given out above
    // stays valid, also when m_chains grows later.
    m_chains.push_back(std::move(data));
    ++m_liveSwapChains;
    return k_success;
}

Result ScriptedRuntime::GetTextureSwapChainLength(Session, TextureSwapChain chain, int32_t* length) {
    *length = chain ? static_cast<int32_t>(chain->textures.size()) : 0;
    return chain ? k_success : k_errorCreateFailed;
}

Result ScriptedRuntime::GetTextureSwapChainBufferGL(Session, TextureSwapChain chain, int32_t index,
                                                    uint32_t* texture) {
    if (!chain || index < 0 || index >= static_cast<int32_t>(chain->textures.size())) {
        *texture = 0;
        return k_errorCreateFailed;
    }
    *texture = chain->textures[static_cast<size_t>(index)];
    return k_success;
}

// A forced index is passed on unchecked, so a test can report 5 for a chain of 3 images;
// GetTextureSwapChainBufferGL then refuses that index and gives texture 0.
Result ScriptedRuntime::GetTextureSwapChainCurrentIndex(Session, TextureSwapChain chain, int32_t* index) {
    *index = chain ? (m_forcedCurrentIndex != -1 ? m_forcedCurrentIndex : chain->current) : 0;
    return chain ? k_success : k_errorCreateFailed;
}

Result ScriptedRuntime::CommitTextureSwapChain(Session, TextureSwapChain chain) {
    if (!chain || chain->textures.empty()) return k_errorCreateFailed;
    // With 3 images the index runs 0, 1, 2 and back to 0.
    chain->current = (chain->current + 1) % static_cast<int32_t>(chain->textures.size());
    ++m_commits;
    return k_success;
}

void ScriptedRuntime::DestroyTextureSwapChain(Session, TextureSwapChain chain) {
    for (auto it = m_chains.begin(); it != m_chains.end(); ++it) {
        if (it->get() != chain) continue;
        // The names are read from the chain, so the textures go before erase frees it. A handle
        // that is not in m_chains falls through the loop without effect.
        glDeleteTextures(static_cast<GLsizei>(chain->textures.size()), chain->textures.data());
        m_chains.erase(it);
        --m_liveSwapChains;
        return;
    }
}

Result ScriptedRuntime::CreateMirrorTextureWithOptionsGL(Session session, const MirrorTextureDesc* desc,
                                                         MirrorTexture* mirror) {
    *mirror = nullptr;
    if (!Known(session) || !desc || m_mirrorFails || desc->width <= 0 || desc->height <= 0) {
        m_lastError = "Scripted runtime: mirror texture refused";
        return k_errorCreateFailed;
    }
    m_lastMirrorDesc = *desc;
    m_mirror = std::make_unique<MirrorData>();
    glGenTextures(1, &m_mirror->texture);
    glBindTexture(GL_TEXTURE_2D, m_mirror->texture);
    // Four bytes per pixel, so 16 x 12 takes 768. Widening each factor to size_t first keeps the
    // product out of int arithmetic.
    std::vector<uint8_t> pixels(static_cast<size_t>(desc->width) * static_cast<size_t>(desc->height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], m_mirrorColor, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc->width, desc->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    *mirror = m_mirror.get();
    ++m_mirrorsMade;
    m_mirrorLive = true;
    return k_success;
}

Result ScriptedRuntime::GetMirrorTextureBufferGL(Session, MirrorTexture mirror, uint32_t* texture) {
    *texture = mirror ? mirror->texture : 0;
    return mirror ? k_success : k_errorCreateFailed;
}

void ScriptedRuntime::DestroyMirrorTexture(Session, MirrorTexture mirror) {
    // The null test matters: with no mirror alive m_mirror.get() is null too, and a null handle
    // would match it and be dereferenced below.
    if (!mirror || mirror != m_mirror.get()) return;
    glDeleteTextures(1, &m_mirror->texture);
    m_mirror.reset();
    m_mirrorLive = false;
}

// Reports the text of the latest refused swap chain or mirror. Later successes do not clear it,
// and a refused submit does not set it; longer text is cut to the buffer.
void ScriptedRuntime::GetLastErrorInfo(ErrorInfo* info) {
    info->result = k_errorCreateFailed;
    std::snprintf(info->errorString, sizeof(info->errorString), "%s", m_lastError.c_str());
}

double ScriptedRuntime::GetPredictedDisplayTime(Session, int64_t) { return m_now; }

// With the default fields the first call gives 100.0 and leaves m_now at 100.001 for the next one.
double ScriptedRuntime::GetTimeInSeconds() {
    ++m_clockReads;
    const double now = m_now;
    m_now += m_clockStep;
    return now;
}

TrackingState ScriptedRuntime::GetTrackingState(Session, double, bool) { return m_tracking; }

Result ScriptedRuntime::GetInputState(Session, ControllerType type, InputState* state) {
    if (type != ControllerLTouch && type != ControllerRTouch) return k_errorCreateFailed;
    *state = m_input[type == ControllerRTouch ? 1 : 0];
    return k_success;
}

Result ScriptedRuntime::SetControllerVibration(Session, ControllerType type, float frequency, float amplitude) {
    m_vibrations.push_back(Vibration{type, frequency, amplitude});
    return k_success;
}

Result ScriptedRuntime::SubmitFrame2(Session session, int64_t, const ViewScaleDesc* viewScale,
                                     const LayerHeader* const* layers, uint32_t layerCount) {
    // Exactly one layer is accepted; a refused submit is neither counted nor timed.
    if (!Known(session) || !layers || layerCount != 1) return k_errorCreateFailed;
    ++m_submits;
    // Reads m_now directly, so recording a frame neither advances the clock nor counts as a clock
    // read.
    m_submitTimes.push_back(m_now);
    if (viewScale) m_lastViewScale = *viewScale;
    // The type in the header decides whether the cast to the full layer is valid. A layer of
    // another type still counts as a submit but leaves m_lastLayer as it was.
    if (layers[0]->type == LayerEyeFovType) m_lastLayer = *reinterpret_cast<const LayerEyeFov*>(layers[0]);
    return k_success;
}

Result ScriptedRuntime::GetSessionStatus(Session session, SessionStatus* status) {
    *status = SessionStatus{};
    if (!Known(session)) return k_errorCreateFailed;
    status->hmdPresent = true;
    status->isVisible = true;
    status->hmdMounted = m_mounted;
    return k_success;
}

}  // namespace Ovr

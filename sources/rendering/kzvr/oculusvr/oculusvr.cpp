/*
 * Runs one headset session. Init opens it and CreateViewTargets makes the eye buffers and the
 * mirror; then, each frame, Update samples poses and input, BeginView and EndView bracket the
 * drawing of an eye, and EndFrame submits both eyes and fills the window. The eye poses stored by
 * Update serve both the drawing and the submission, so Update must not run between the first
 * BeginView and EndFrame. Update also keeps a previous and a current button list per hand, which
 * PollEvents compares to call the listener.
 */
#include "rendering/kzvr/oculusvr/oculusvr.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzvr/oculusvr/kztexturebuffer.h"
#include "rendering/kzvr/oculusvr/oculuscontroller.h"

namespace KZ {
namespace VR {

namespace {

// The quaternion constructor of glm takes w first by default, so the parts are passed by name and
// not in x, y, z, w order.
glm::mat4 Rotation(const Ovr::Quatf& q) { return glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)); }

// With w set to 1 the point also takes up any translation held in the matrix.
glm::vec3 ToWorld(const Ovr::Vector3f& p) { return glm::vec3(k_trackingToWorld * glm::vec4(p.x, p.y, p.z, 1.0f)); }

}  // namespace

// For a double, min() is the smallest positive value and not the most negative one, so the last
// submission starts in effect at time zero.
OculusVR::OculusVR() : m_lastSubmission(std::numeric_limits<double>::min()) {
    Print(LogInfo, "Creating OculusVR");
}

// Needs the GL context to be current. The mirror goes first because ReleaseMirror binds the mirror
// frame buffer, which the next step resets.
OculusVR::~OculusVR() {
    Print(LogInfo, "Exiting OculusVR");
    ReleaseMirror();
    m_mirrorFramebuffer.Reset();
    m_eyes[0].reset();
    m_eyes[1].reset();
    m_leftStates.clear();
    m_rightStates.clear();
    m_previousLeftStates.clear();
    m_previousRightStates.clear();
    m_leftHand.reset();
    m_rightHand.reset();
    m_devices.clear();
}

// On failure the session stays null; CreateViewTargets, Update, EndFrame and IsHeadsetWorn test
// for that and do no work.
bool OculusVR::Init(int width, int height) {
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    runtime.Initialize();
    Ovr::GraphicsLuid luid{};
    if (Ovr::Failed(runtime.Create(&m_session, &luid)) || !m_session) {
        m_session = nullptr;
        runtime.Shutdown();
        return false;
    }
    m_hmd = runtime.GetHmdDesc(m_session);
    // The names are fixed-size arrays filled by the runtime; the forced terminator keeps the %s
    // prints below inside them.
    m_hmd.productName[sizeof(m_hmd.productName) - 1] = '\0';
    m_hmd.manufacturer[sizeof(m_hmd.manufacturer) - 1] = '\0';
    Print(LogInfo, "VR Product name: %s", m_hmd.productName);
    Print(LogInfo, "VR Manufacturer: %s", m_hmd.manufacturer);
    // The size is only remembered here. The mirror itself needs the frame buffer that
    // CreateViewTargets makes.
    m_mirrorWidth = width;
    m_mirrorHeight = height;
    m_splitEye = true;
    return true;
}

// Asks with a null session, so the answer does not depend on Init having opened one.
bool OculusVR::IsReady() { return Ovr::GetRuntime().GetHmdDesc(nullptr).type != Ovr::HmdNone; }

void OculusVR::CreateViewTargets() {
    if (!m_session) {
        Print(LogError, "OculusVR: no session, no eye targets");
        return;
    }
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_totalWidth = 0;
    m_largestHeight = 0;
    for (int eye = 0; eye < 2; ++eye) {
        const Ovr::EyeType type = eye == 0 ? Ovr::EyeLeft : Ovr::EyeRight;
        // The recommended size is doubled both ways below, giving four times the pixels. With a
        // driver limit of 16384 the recommendation may be at most 8192 a side; 1344 x 1600 becomes
        // 2688 x 3200.
        Ovr::Sizei size = runtime.GetFovTextureSize(m_session, type, m_hmd.defaultEyeFov[eye], 1.0f);
        // The doubled size must stay a texture the driver can make.
        if (size.w <= 0 || size.h <= 0 || size.w > maxSize / 2 || size.h > maxSize / 2) {
            Print(LogError, "OculusVR: the runtime recommends %d x %d eye textures; the driver allows up to %d",
                  size.w, size.h, maxSize / 2);
            // The buffer object is still created with this empty size, so a non-null m_eyes entry
            // does not prove a usable target; HasViewTargets also asks IsValid.
            size = Ovr::Sizei{0, 0};
        } else {
            size.w *= 2;
            size.h *= 2;
        }
        m_eyes[eye] = std::make_unique<TextureBuffer>(m_session, size);
        m_totalWidth += size.w;
        if (size.h > m_largestHeight) m_largestHeight = size.h;
    }
    for (int eye = 0; eye < 2; ++eye)
        m_renderDesc[eye] =
            runtime.GetRenderDesc2(m_session, eye == 0 ? Ovr::EyeLeft : Ovr::EyeRight, m_hmd.defaultEyeFov[eye]);
    // Must come before MakeMirror, which returns at once without a frame buffer.
    if (!m_mirrorFramebuffer) m_mirrorFramebuffer = CreateGLFramebuffer();
    MakeMirror();
    // From here on GL converts linear shader output to sRGB when it writes to an sRGB attachment.
    // This is context-wide state and stays on after the call.
    glEnable(GL_FRAMEBUFFER_SRGB);
    if (!HasViewTargets()) Print(LogError, "OculusVR: the eye swap chains could not be made");
}

bool OculusVR::HasViewTargets() { return m_eyes[0] && m_eyes[1] && m_eyes[0]->IsValid() && m_eyes[1]->IsValid(); }

int OculusVR::GetEyeWidth(int eye) const { return (eye == 0 || eye == 1) && m_eyes[eye] ? m_eyes[eye]->GetSize().w : 0; }

int OculusVR::GetEyeHeight(int eye) const {
    return (eye == 0 || eye == 1) && m_eyes[eye] ? m_eyes[eye]->GetSize().h : 0;
}

void OculusVR::MakeMirror() {
    // Before the window has a size there is nothing to mirror into; the first EndFrame makes it.
    if (m_mirrorWidth <= 0 || m_mirrorHeight <= 0 || !m_mirrorFramebuffer) return;
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    Ovr::MirrorTextureDesc desc{};
    desc.format = Ovr::FormatRGBA8sRGB;
    desc.width = m_mirrorWidth;
    desc.height = m_mirrorHeight;
    desc.miscFlags = 0;
    // The option is fixed when the texture is created, which is why SetSplitEye has to force a new
    // mirror.
    desc.mirrorOptions = m_splitEye ? Ovr::MirrorBothEyes : Ovr::MirrorLeftEyeOnly;
    if (Ovr::Failed(runtime.CreateMirrorTextureWithOptionsGL(m_session, &desc, &m_mirror)) || !m_mirror) {
        // A null handle marks the mirror as absent, and EndFrame then falls back to the left eye's
        // picture.
        m_mirror = nullptr;
        Ovr::ErrorInfo info{};
        runtime.GetLastErrorInfo(&info);
        info.errorString[sizeof(info.errorString) - 1] = '\0';
        Print(LogInfo, "ERROR: Failed to create mirror texture: %s", info.errorString);
        return;
    }
    uint32_t texture = 0;
    runtime.GetMirrorTextureBufferGL(m_session, m_mirror, &texture);
    // The runtime's texture is attached to a frame buffer of our own so that EndFrame can blit
    // from it.
    glBindFramebuffer(GL_FRAMEBUFFER, m_mirrorFramebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Detaches the texture before destroying it, so the frame buffer never refers to a dead one. The
// handle is cleared, so a second call does nothing.
void OculusVR::ReleaseMirror() {
    if (!m_mirror) return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_mirrorFramebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Ovr::GetRuntime().DestroyMirrorTexture(m_session, m_mirror);
    m_mirror = nullptr;
}

// No window is -1 wide, so the next EndFrame sees a size mismatch and rebuilds the mirror with the
// new option. No GL call happens here.
void OculusVR::SetSplitEye(bool split) {
    m_splitEye = split;
    m_mirrorWidth = -1;
}

// When the view is refused, info keeps whatever the caller had in it and no frame buffer is bound.
void OculusVR::BeginView(int view, ViewInfo& info) {
    if ((view != 0 && view != 1) || !m_eyes[view] || !m_eyes[view]->IsValid()) {
        Print(LogWarning, "OculusVR: view %d has no target", view);
        return;
    }
    TextureBuffer& eye = *m_eyes[view];
    eye.SetAndClearRenderSurface();
    info.m_width = eye.GetSize().w;
    info.m_height = eye.GetSize().h;
    info.m_orientation = k_trackingToWorld * Rotation(m_eyePoses[view].orientation);
    info.m_position = ToWorld(m_eyePoses[view].position);
    const Ovr::FovPort& fov = m_hmd.defaultEyeFov[view];
    // These are tangents of the half angles, not angles: 1.0 means the view reaches 45 degrees to
    // that side.
    info.m_left = fov.leftTan;
    info.m_right = fov.rightTan;
    info.m_up = fov.upTan;
    info.m_down = fov.downTan;
}

// Validity need not be tested as in BeginView, because Commit does nothing on a buffer without
// images.
void OculusVR::EndView(int view) {
    if ((view != 0 && view != 1) || !m_eyes[view]) return;
    m_eyes[view]->Commit();
}

// Ask between BeginView and EndView: committing lets the runtime move on to another image, whose
// depth texture is a different one.
uint32_t OculusVR::GetDepthTexture(int view) {
    if ((view != 0 && view != 1) || !m_eyes[view]) return 0;
    return m_eyes[view]->GetDepthTexture();
}

// Takes the midpoint between the two eyes, as of the last Update.
glm::vec3 OculusVR::GetHeadPosition() {
    return (ToWorld(m_eyePoses[0].position) + ToWorld(m_eyePoses[1].position)) * 0.5f;
}

void OculusVR::Update(float dt) {
    if (!m_session) return;
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    m_hmdToEye[0] = m_renderDesc[0].hmdToEyePose;
    m_hmdToEye[1] = m_renderDesc[1].hmdToEyePose;
    // The poses are predicted for the moment the frame will be shown, not for the moment of this
    // call.
    const double displayTime = runtime.GetPredictedDisplayTime(m_session, 0);
    // Taken right beside the tracking query and handed over with the layer in EndFrame, so that
    // the runtime can tell how old the poses are.
    m_sensorSampleTime = runtime.GetTimeInSeconds();
    m_lastTracking = runtime.GetTrackingState(m_session, displayTime, true);
    const Ovr::TrackingState& tracking = m_lastTracking;
    // Combines the head pose with each eye's offset. BeginView, GetHeadPosition and EndFrame all
    // read the result.
    Ovr::CalcEyePoses(tracking.headPose, m_hmdToEye, m_eyePoses);

    // Orientation tracking alone decides whether a hand is present; a controller that loses only
    // its position stays.
    const bool leftTracked = (tracking.handStatusFlags[0] & Ovr::k_statusOrientationTracked) != 0;
    const bool rightTracked = (tracking.handStatusFlags[1] & Ovr::k_statusOrientationTracked) != 0;
    // Runs before the hands are updated, so a controller that has just appeared gets its pose and
    // input in the same frame.
    UpdateControllerSet(leftTracked, rightTracked);
    if (m_leftHand) UpdateHand(m_leftHand, 0, Ovr::ControllerLTouch, m_previousLeftStates, m_leftStates, dt);
    if (m_rightHand) UpdateHand(m_rightHand, 1, Ovr::ControllerRTouch, m_previousRightStates, m_rightStates, dt);
}

// Removes hands that lost tracking, then adds those that gained it. The change flag is cleared on
// each call, so PollEvents has to run before the next Update or a change goes unreported.
void OculusVR::UpdateControllerSet(bool leftTracked, bool rightTracked) {
    m_controllersChanged = false;
    if ((!leftTracked && !rightTracked && m_devices.empty()) || (leftTracked && rightTracked && m_devices.size() == 2))
        return;
    bool hadRight = false;
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        const IControllerPtr device = *it;
        if (device->GetDeviceType() != DeviceHandController) {
            ++it;
            continue;
        }
        const bool right = device->IsRightHand();
        // Also set for a right hand about to be erased. That is harmless, since it is erased only
        // while untracked and the creation below needs it tracked.
        if (right) hadRight = true;
        if ((right && !rightTracked) || (!right && !leftTracked)) {
            // Erasing invalidates the iterator, so the loop goes on from the one returned. The
            // hand pointer is dropped too, or Update would go on feeding the removed controller.
            it = m_devices.erase(it);
            (right ? m_rightHand : m_leftHand).reset();
            m_controllersChanged = true;
        } else {
            ++it;
        }
    }
    if (!hadRight && rightTracked) {
        auto controller = std::make_shared<OculusController>("right_controller", 1, m_session);
        // The listener sets the flag too; set here, the first frame already reads the right hand.
        controller->SetRightHand(true);
        m_rightHand = controller;
        m_devices.push_back(controller);
        m_controllersChanged = true;
    }
    if (!m_leftHand && leftTracked) {
        auto controller = std::make_shared<OculusController>("left_controller", 1, m_session);
        m_leftHand = controller;
        m_devices.push_back(controller);
        m_controllersChanged = true;
    }
    QVASSERT(m_devices.size() < 3, "Something went very wrong, more than 2 devices present for Oculus");
}

void OculusVR::UpdateHand(const IControllerPtr& hand, int index, Ovr::ControllerType type, std::list<int>& previous,
                          std::list<int>& current, float dt) {
    // The shared interface pointer is cast down because SetInputState belongs to OculusController.
    auto* controller = dynamic_cast<OculusController*>(hand.get());
    if (!controller) return;
    const Ovr::Posef& pose = m_lastTracking.handPoses[index];
    controller->SetPosition(ToWorld(pose.position));
    controller->SetRotation(k_trackingToWorld * Rotation(pose.orientation));
    Ovr::InputState input{};
    // If the query fails, the controller keeps its last input, so a held button does not look
    // released.
    if (!Ovr::Failed(Ovr::GetRuntime().GetInputState(m_session, type, &input))) controller->SetInputState(input);
    // The old list must be saved before the new one is read. The first time, current is still
    // empty, so previous becomes empty and ReportChanges skips that frame: a button already held
    // then raises no event.
    previous = current;
    current = controller->GetButtonStates();
    controller->Update(dt);
}

void OculusVR::ReportChanges(const IControllerPtr& acting, const IControllerPtr& other, const std::list<int>& previous,
                             const std::list<int>& current, InputListener& listener) {
    // Guards the iterators below, which step through both lists k_buttonCount times.
    if (previous.size() != k_buttonCount || current.size() != k_buttonCount) return;
    auto was = previous.begin();
    auto now = current.begin();
    for (int button = 0; button < k_buttonCount; ++button, ++was, ++now) {
        // Touch is compared before press. A button going from 0 to touched and pressed in one
        // frame gives OnButtonTouch, then OnButtonPress; letting go gives OnButtonUntouch, then
        // OnButtonUnpress.
        if ((*was & k_buttonTouched) != (*now & k_buttonTouched)) {
            if (*now & k_buttonTouched) {
                Print(LogInfo, "VREvent: ButtonTouch");
                listener.OnButtonTouch(acting, other, button);
            } else {
                Print(LogInfo, "VREvent: ButtonUntouch");
                listener.OnButtonUntouch(acting, other, button);
            }
        }
        if ((*was & k_buttonPressed) != (*now & k_buttonPressed)) {
            if (*now & k_buttonPressed) {
                Print(LogInfo, "VREvent: ButtonPress");
                listener.OnButtonPress(acting, other, button);
            } else {
                Print(LogInfo, "VREvent: ButtonUnpress");
                listener.OnButtonUnpress(acting, other, button);
            }
        }
    }
}

// Call once per Update. The button lists move on only there, so a second call would report the
// same button changes again, while the controller change is reported once.
void OculusVR::PollEvents(InputListener& listener) {
    if (m_leftHand) ReportChanges(m_leftHand, m_rightHand, m_previousLeftStates, m_leftStates, listener);
    if (m_rightHand) ReportChanges(m_rightHand, m_leftHand, m_previousRightStates, m_rightStates, listener);
    if (m_controllersChanged) {
        listener.OnControllersChanged(m_devices, m_leftHand, m_rightHand);
        m_controllersChanged = false;
    }
}

// Holds the frame back until one refresh interval has passed since the last submission, by polling
// the runtime's clock in a busy loop. At 90 Hz the interval is about 0.0111 s: after a submission
// at 10.000, a call at 10.004 waits until about 10.011.
void OculusVR::PaceSubmission() {
    const float rate = m_hmd.displayRefreshRate;
    // A rate of zero, below zero or not finite gives no usable interval, so the frame goes out
    // without waiting.
    if (!std::isfinite(rate) || rate <= 0.0f) return;
    const double interval = 1.0 / static_cast<double>(rate);
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    // The limit is measured on a second clock, because a stalled runtime clock could never end the
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(k_maxPacingWaitSeconds);
    double now = runtime.GetTimeInSeconds();
    while (now - m_lastSubmission < interval && std::chrono::steady_clock::now() < deadline)
        now = runtime.GetTimeInSeconds();
    // Stores the real time and not the last time plus the interval, so a late frame is not
    // followed by a burst to catch up.
    m_lastSubmission = now;
}

void OculusVR::EndFrame(const ScreenBufferSizes& window) {
    if (!m_session) return;
    Ovr::Runtime& runtime = Ovr::GetRuntime();
    const int32_t width = window.m_framebufferWidth;
    const int32_t height = window.m_framebufferHeight;
    // Catches a resized window as well as the -1 left by SetSplitEye. For a window of size zero
    // the old mirror is released and none is made until the size returns.
    if (width != m_mirrorWidth || height != m_mirrorHeight) {
        ReleaseMirror();
        m_mirrorWidth = width;
        m_mirrorHeight = height;
        MakeMirror();
    }

    Ovr::LayerEyeFov layer{};
    layer.header.type = Ovr::LayerEyeFovType;
    layer.header.flags = Ovr::LayerHighQuality | Ovr::LayerTextureOriginAtBottomLeft;
    for (int eye = 0; eye < 2; ++eye) {
        // A missing eye is submitted as a null chain with an empty viewport.
        layer.colorTexture[eye] = m_eyes[eye] ? m_eyes[eye]->GetSwapChain() : nullptr;
        layer.viewport[eye] = Ovr::Recti{0, 0, GetEyeWidth(eye), GetEyeHeight(eye)};
        layer.fov[eye] = m_hmd.defaultEyeFov[eye];
        // Must be the pose the eye was drawn with: the runtime corrects the picture for head
        // movement since that pose.
        layer.renderPose[eye] = m_eyePoses[eye];
    }
    layer.sensorSampleTime = m_sensorSampleTime;
    Ovr::ViewScaleDesc viewScale{};
    viewScale.hmdToEyePose[0] = m_hmdToEye[0];
    viewScale.hmdToEyePose[1] = m_hmdToEye[1];
    viewScale.hmdSpaceToWorldScaleInMeters = k_headSpaceToWorldMeters;

    PaceSubmission();
    const Ovr::LayerHeader* layers[1] = {&layer.header};
    runtime.SubmitFrame2(m_session, 0, &viewScale, layers, 1);

    // The headset has its frame by now; a window without area only skips the copy below.
    if (width <= 0 || height <= 0) return;
    if (m_mirror) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_mirrorFramebuffer.Get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The source rectangle runs from the bottom row to the top, which flips the picture
        // upright for the window. The mirror has the window's size at this point, so the copy is
        // one to one and GL_NEAREST loses nothing.
        glBlitFramebuffer(0, m_mirrorHeight, m_mirrorWidth, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else if (m_eyes[0] && m_eyes[0]->GetLastFramebuffer() != 0) {
        // Without a mirror the window still shows the headset's view: the left eye as rendered.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[0]->GetLastFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // No flip here, as the eye was drawn with GL's own bottom-left origin. The picture is
        // scaled to the window whatever its proportions.
        glBlitFramebuffer(0, 0, GetEyeWidth(0), GetEyeHeight(0), 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// No session and a failed query both count as not worn.
bool OculusVR::IsHeadsetWorn() {
    if (!m_session) return false;
    Ovr::SessionStatus status{};
    if (Ovr::Failed(Ovr::GetRuntime().GetSessionStatus(m_session, &status))) return false;
    return status.hmdMounted;
}

}  // namespace VR
}  // namespace KZ

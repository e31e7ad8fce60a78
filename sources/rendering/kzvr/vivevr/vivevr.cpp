/*
 * Drives a headset through the OpenVR runtime. Init opens the runtime, CreateViewTargets builds a
 * multisampled and a resolved image per eye, and a frame then runs Update for the poses, BeginView
 * and EndView for each eye, and EndFrame to submit both images and mirror them in the window.
 * PollEvents feeds runtime events to ProcessEvent, which rebuilds the device table when devices or
 * roles change and turns button events into listener calls. The pose array filled by Update serves
 * the views, the device objects and the connection checks, so a device appears only after an
 * Update has seen it connected.
 */
#include "rendering/kzvr/vivevr/vivevr.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "kzframework/kzassert.h"
#include "rendering/kzvr/vivevr/vivecontroller.h"

namespace KZ {
namespace VR {

using namespace OpenVR;

namespace {

// One flag for the whole program: a Windows Mixed Reality pad click was reported as a click.
bool s_touchpadClicked = false;

// The runtime's matrix has three rows of four while glm indexes by column first, so the indices
// are swapped. Starting from identity supplies the missing bottom row 0, 0, 0, 1. The x
// translation m.m[0][3], for example, lands in result[3][0], which is read below as [3].x.
glm::mat4 Convert(const Matrix34& m) {
    glm::mat4 result(1.0f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) result[column][row] = m.m[row][column];
    return result;
}

glm::mat4 WithoutTranslation(glm::mat4 m) {
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

// The wide signed parameter keeps both a stored -1 and an unsigned 0xFFFFFFFF at their own value,
// so neither can pass as a table slot.
bool ValidIndex(int64_t index) { return index >= 0 && index < static_cast<int64_t>(k_maxDevices); }

// With no controller in the role, the runtime answers with an index outside the device range; that
// becomes -1, the empty value of the hand slots.
int32_t RoleIndex(System* system, ControllerRole role) {
    const uint32_t index = system->GetTrackedDeviceIndexForControllerRole(role);
    return ValidIndex(index) ? static_cast<int32_t>(index) : -1;
}

}  // namespace

// The poses start cleared, so before the first Update the slots read as not connected and a
// refresh adds no devices.
ViveVR::ViveVR() : m_poses(std::make_unique<std::array<TrackedPose, k_maxDevices>>()) {
    Print(LogInfo, "Creating ViveVR");
    *m_poses = {};
    m_splitEye = true;
}

ViveVR::~ViveVR() {
    Print(LogInfo, "Exiting ViveVR");
    // GL is touched only if eye targets were made, so an object that never got that far can be
    // destroyed without a GL context.
    if (m_targetsMade) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteEyeTarget(m_eyes[0]);
        DeleteEyeTarget(m_eyes[1]);
    }
    m_poses.reset();
    // Also true after an Init that failed for lack of a compositor: m_system stays set there, so
    // the runtime it started is shut down here.
    if (m_system) GetRuntime().Shutdown();
    m_system = nullptr;
    // Controllers can outlive this object through shared pointers held elsewhere, so they are cut
    // off from the runtime before the table lets go of them.
    for (const IControllerPtr& device : m_table)
        if (device && device->GetDeviceType() == DeviceHandController)
            if (auto* hand = dynamic_cast<ViveController*>(device.get())) hand->Detach();
    m_firstHand.reset();
    m_secondHand.reset();
    m_devices.clear();
    m_table = {};
}

// Caches the compositor with the runtime's init token and asks again only when the token changes.
// A null answer is cached too, so a failed request is not repeated each frame. The asked flag
// covers the first call, when the token could happen to equal the initial 0.
Compositor* ViveVR::GetCompositor() {
    if (!m_system) return nullptr;
    const uint32_t token = GetRuntime().GetInitToken();
    if (!m_compositorAsked || token != m_compositorToken) {
        InitError error = InitNone;
        m_compositor = GetRuntime().GetCompositor(k_compositorInterface, &error);
        if (error != InitNone) m_compositor = nullptr;
        m_compositorToken = token;
        m_compositorAsked = true;
    }
    return m_compositor;
}

// The size arguments are ignored, because CreateViewTargets takes the eye size from the runtime.
// The compositor is fetched here so that a runtime unable to show images fails at once rather than
// at the first frame.
bool ViveVR::Init(int, int) {
    InitError error = InitNone;
    m_system = GetRuntime().Init(ApplicationScene, k_systemInterface, &error);
    if (error != InitNone || !m_system) {
        m_system = nullptr;
        QVWARN("Unable to init VR runtime: %s", GetRuntime().GetInitErrorDescription(error));
        return false;
    }
    if (!GetCompositor()) {
        QVWARN("Compositor initialization failed. See log file for details\n");
        return false;
    }
    // Controllers that were already on need not send an event, so the flag makes the first event
    // of whatever type build the device table and the hands.
    m_devicesDirty = true;
    m_headsetKind = GetHeadsetKind();
    const glm::mat4 left = Convert(m_system->GetEyeToHeadTransform(EyeLeft));
    const glm::mat4 right = Convert(m_system->GetEyeToHeadTransform(EyeRight));
    // Eye distance along the head's x axis: offsets of -0.032 and 0.032 give 0.064.
    m_ipd = right[3].x - left[3].x;
    return true;
}

bool ViveVR::IsReady() { return m_system && GetCompositor(); }

// Needs m_renderWidth and m_renderHeight set first. Leaves framebuffer 0 bound and returns true
// only if both the multisampled and the resolve framebuffer are complete.
bool ViveVR::BuildEyeTarget(EyeTarget& eye) {
    const GLsizei w = static_cast<GLsizei>(m_renderWidth);
    const GLsizei h = static_cast<GLsizei>(m_renderHeight);
    eye.renderFramebuffer = CreateGLFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, eye.renderFramebuffer.Get());

    eye.depthMS = CreateGLTexture();
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, eye.depthMS.Get());
    // Depth and colour must agree in sample count and fixed sample locations, or the framebuffer
    // is incomplete.
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_DEPTH_COMPONENT, w, h, GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, eye.depthMS.Get(), 0);

    eye.colorMS = CreateGLTexture();
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, eye.colorMS.Get());
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_SRGB8_ALPHA8, w, h, GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, eye.colorMS.Get(), 0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    // Read before the resolve framebuffer is bound, since the query answers for whatever is bound
    // at that moment.
    const GLenum renderStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    eye.resolveFramebuffer = CreateGLFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, eye.resolveFramebuffer.Get());
    eye.resolveTexture = CreateGLTexture();
    glBindTexture(GL_TEXTURE_2D, eye.resolveTexture.Get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Makes level 0 the last level, so the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.resolveTexture.Get(), 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    QVASSERT(status == GL_FRAMEBUFFER_COMPLETE, "status == GL_FRAMEBUFFER_COMPLETE");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE && renderStatus == GL_FRAMEBUFFER_COMPLETE;
}

void ViveVR::DeleteEyeTarget(EyeTarget& eye) { eye = EyeTarget{}; }

void ViveVR::CreateViewTargets() {
    // Cleared before anything can fail: after an early return BeginView and EndView refuse to run
    // until a later call succeeds.
    m_targetsReady = false;
    if (!m_system) {
        Print(LogError, "ViveVR: no runtime, no eye targets");
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_system->GetRecommendedRenderTargetSize(&width, &height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Checked before the stored size changes or the old targets are dropped, so a refused size
    // leaves both as they were.
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) {
        Print(LogError, "ViveVR: the runtime asks for %u x %u eye targets; the driver allows 1 to %d", width, height,
              maxSize);
        return;
    }
    if (m_targetsMade) {
        DeleteEyeTarget(m_eyes[0]);
        DeleteEyeTarget(m_eyes[1]);
    }
    m_renderWidth = width;
    m_renderHeight = height;
    // Set before the builds, so that targets which come out incomplete are still dropped by the
    // next call or by the destructor.
    m_targetsMade = true;
    const bool left = BuildEyeTarget(m_eyes[0]);
    const bool right = BuildEyeTarget(m_eyes[1]);
    m_targetsReady = left && right;
    if (!m_targetsReady) Print(LogError, "ViveVR: the eye frame buffers are incomplete");
}

void ViveVR::BeginView(int view, ViewInfo& info) {
    if ((view != 0 && view != 1) || !m_targetsReady || !m_system) {
        Print(LogWarning, "ViveVR: view %d cannot begin", view);
        return;
    }
    // Shader output is encoded to sRGB as it is written to the colour image. EndView switches this
    // off so that its blit copies the encoded values unchanged.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_MULTISAMPLE);
    glBindFramebuffer(GL_FRAMEBUFFER, m_eyes[view].renderFramebuffer.Get());
    glViewport(0, 0, static_cast<GLsizei>(m_renderWidth), static_cast<GLsizei>(m_renderHeight));
    info.m_width = static_cast<int32_t>(m_renderWidth);
    info.m_height = static_cast<int32_t>(m_renderHeight);

    const Eye eye = view == 0 ? EyeLeft : EyeRight;
    glm::mat4 eyeMatrix(1.0f);
    // These headsets get a pure sideways shift of half the eye distance instead of the runtime's
    // matrix: 0.064 puts the left eye at -0.032 and the right at 0.032.
    if (m_headsetKind == HeadsetWindowsMR)
        eyeMatrix[3].x = m_ipd * (view == 0 ? -0.5f : 0.5f);
    else
        eyeMatrix = Convert(m_system->GetEyeToHeadTransform(eye));
    // Read from the right: eye to head, head to tracking space by the pose of device 0, then
    // tracking space to world. The pose is the one the last Update fetched.
    const glm::mat4 m = k_trackingToWorld * DevicePose(0) * eyeMatrix;
    info.m_position = glm::vec3(m[3]);
    info.m_orientation = WithoutTranslation(m);

    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    // The raw values are signed tangents with y running the other way, so m_up takes its size from
    // bottom and m_down from top.
    m_system->GetProjectionRaw(eye, &left, &right, &top, &bottom);
    info.m_left = std::abs(left);
    info.m_right = std::abs(right);
    info.m_up = std::abs(bottom);
    info.m_down = std::abs(top);
}

void ViveVR::EndView(int view) {
    if ((view != 0 && view != 1) || !m_targetsReady) return;
    const GLint w = static_cast<GLint>(m_renderWidth);
    const GLint h = static_cast<GLint>(m_renderHeight);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_MULTISAMPLE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[view].renderFramebuffer.Get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_eyes[view].resolveFramebuffer.Get());
    // Resolves the four samples of each pixel into the plain texture that EndFrame submits. A
    // multisample resolve cannot scale, so both rectangles must have the same size.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glEnable(GL_MULTISAMPLE);
}

uint32_t ViveVR::GetDepthTexture(int view) {
    if (view != 0 && view != 1) return 0;
    return m_eyes[view].depthMS.Get();
}

// Falls back to identity for an index outside the pose array, so callers can multiply the result
// without a check.
glm::mat4 ViveVR::DevicePose(uint32_t device) const {
    if (!m_poses || device >= k_maxDevices) return glm::mat4(1.0f);
    return Convert((*m_poses)[device].deviceToAbsolute);
}

glm::vec3 ViveVR::GetHeadPosition() { return glm::vec3((k_trackingToWorld * DevicePose(0))[3]); }

void ViveVR::Update(float dt) {
    // Counting stops once the debounce time has passed; ProcessEvent restarts it at each debounced
    // release it lets through.
    if (m_releaseTimer < k_releaseDebounceSeconds) m_releaseTimer += dt;
    Compositor* compositor = GetCompositor();
    if (!compositor || !m_poses) return;
    // Waits until the runtime wants the next frame started, then fills the whole pose array. The
    // views and devices read that array, so this has to come before them in the frame.
    compositor->WaitGetPoses(m_poses->data(), k_maxDevices, nullptr, 0);
    for (uint32_t i = 0; i < k_maxDevices; ++i) {
        const IControllerPtr& device = m_table[i];
        if (!device) continue;
        const glm::mat4 m = k_trackingToWorld * DevicePose(i);
        device->SetPosition(glm::vec3(m[3]));
        device->SetRotation(WithoutTranslation(m));
        device->Update(dt);
    }
}

void ViveVR::EndFrame(const ScreenBufferSizes& window) {
    if (Compositor* compositor = GetCompositor()) {
        for (int eye = 0; eye < 2; ++eye) {
            const Texture texture{m_eyes[eye].resolveTexture.Get(), TextureOpenGL, ColorSpaceLinear};
            compositor->Submit(eye == 0 ? EyeLeft : EyeRight, &texture);
        }
    }
    if (!m_targetsReady) return;
    const GLint w = static_cast<GLint>(m_renderWidth);
    const GLint h = static_cast<GLint>(m_renderHeight);
    const GLint W = window.m_windowWidth;
    const GLint H = window.m_windowHeight;
    glDisable(GL_MULTISAMPLE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[0].resolveFramebuffer.Get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (m_splitEye) {
        glBlitFramebuffer(0, 0, w, h, 0, 0, W / 2, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_eyes[1].resolveFramebuffer.Get());
        // Both halves meet at the integer W / 2, so an odd width leaves no gap: 1601 pixels split
        // into 800 and 801.
        glBlitFramebuffer(0, 0, w, h, W / 2, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        // Draws the left eye at twice the window height, centred. With H = 800 it spans -400 to
        // 1200, and the window clips that to the middle half of the image.
        const GLint bottom = static_cast<GLint>(H * -0.5);
        const GLint top = static_cast<GLint>(H * 1.5);
        glBlitFramebuffer(0, 0, w, h, 0, bottom, W, top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_MULTISAMPLE);
}

std::string ViveVR::GetProperty(uint32_t device, Property property) {
    if (!m_system || device >= k_maxDevices) return "";
    // The first call, with no buffer, asks for the length including the terminator, so "HTC" gives
    // 4. The second fills the buffer, and an answer longer than the buffer is treated as a
    // failure.
    const uint32_t length = m_system->GetStringTrackedDeviceProperty(device, property, nullptr, 0);
    if (length == 0) return "";
    std::vector<char> buffer(length, '\0');
    const uint32_t written = m_system->GetStringTrackedDeviceProperty(device, property, buffer.data(), length);
    if (written == 0 || written > length) return "";
    buffer.back() = '\0';
    return std::string(buffer.data());
}

// Device 0 is the headset in OpenVR. Without a runtime the name comes back empty and the result is
// HeadsetOther.
int ViveVR::GetHeadsetKind() {
    const std::string maker = GetProperty(0, PropManufacturerName);
    if (maker == "HTC") return HeadsetHTC;
    if (maker == "Oculus") return HeadsetOculus;
    if (maker == "WindowsMR") return HeadsetWindowsMR;
    return HeadsetOther;
}

std::string ViveVR::GetDeviceModel(int device) {
    if (!ValidIndex(device)) return "";
    return GetProperty(static_cast<uint32_t>(device), PropModelNumber);
}

std::string ViveVR::GetControllerModel(bool right) { return GetDeviceModel(right ? m_secondIndex : m_firstIndex); }

bool ViveVR::IsHeadsetWorn() {
    if (!m_system) return false;
    ControllerState state{};
    if (!m_system->GetControllerState(0, &state, sizeof(state))) return false;
    return (state.pressed & ButtonMask(ButtonProximitySensor)) != 0;
}

int ViveVR::GetTrackingSpace() {
    Compositor* compositor = GetCompositor();
    if (!compositor) return TrackingSeated;
    switch (compositor->GetTrackingSpace()) {
        case UniverseSeated: return TrackingSeated;
        case UniverseStanding: return TrackingStanding;
        case UniverseRaw: return TrackingRaw;
    }
    return TrackingSeated;
}

IControllerPtr ViveVR::DeviceAt(uint32_t index) const { return index < k_maxDevices ? m_table[index] : nullptr; }

// Uses m_system unchecked, so it may run only below the check in RefreshHands. Returns null for
// device classes that get no object.
IControllerPtr ViveVR::CreateDevice(uint32_t index) {
    const std::string name = GetProperty(index, PropRenderModelName);
    switch (m_system->GetTrackedDeviceClass(index)) {
        case ClassHeadset: return std::make_shared<IController>(name, static_cast<int32_t>(index), DeviceHeadset);
        case ClassController: {
            const std::string model = GetProperty(index, PropModelNumber);
            if (ViveController::IsWindowsMRController(model))
                return std::make_shared<WindowsMRController>(name, static_cast<int32_t>(index), m_system);
            return std::make_shared<ViveController>(name, static_cast<int32_t>(index), m_system);
        }
        case ClassTrackingReference:
            return std::make_shared<IController>(name, static_cast<int32_t>(index), DeviceTrackingReference);
        default: return nullptr;
    }
}

void ViveVR::RefreshDevices() {
    for (uint32_t i = 0; i < k_maxDevices; ++i) {
        const bool connected = (*m_poses)[i].deviceConnected;
        IControllerPtr& known = m_table[i];
        if (!connected && known) {
            m_devices.remove(known);
            // Whoever still holds it keeps a usable object that no longer asks the runtime
            // about an index another device may take next.
            if (auto* hand = dynamic_cast<ViveController*>(known.get())) hand->Detach();
            Print(LogInfo, "Removed OpenVR device: %s", known->GetName().c_str());
            known.reset();
        } else if (connected && !known) {
            IControllerPtr device = CreateDevice(i);
            // The slot stays empty, so the device is looked at again on the next refresh.
            if (!device) continue;
            m_devices.push_back(device);
            known = device;
            Print(LogInfo, "Added OpenVR device: %s", device->GetName().c_str());
        }
    }
}

// A controller keeps its slot when the runtime swaps roles. With slots 1 and 2, a swap gives a = 2
// and b = 1; a matches the second slot, so the first is set to 1 and the second stays 2. Only when
// neither role points at the opposite slot are both taken as reported.
void ViveVR::RefreshHands(InputListener& listener) {
    if (!m_system || !m_poses) return;
    RefreshDevices();
    const int32_t a = RoleIndex(m_system, RoleLeftHand);
    const int32_t b = RoleIndex(m_system, RoleRightHand);
    if (a >= 0 && a == m_secondIndex) {
        m_firstIndex = b;
    } else if (b >= 0 && b == m_firstIndex) {
        m_secondIndex = a;
    } else {
        m_firstIndex = a;
        m_secondIndex = b;
    }
    // An index of -1 leaves the hand as it was, so a controller that merely lost its role stays in
    // place until its device goes.
    if (m_firstIndex >= 0) m_firstHand = m_table[static_cast<uint32_t>(m_firstIndex)];
    if (m_secondIndex >= 0) m_secondHand = m_table[static_cast<uint32_t>(m_secondIndex)];
    // A hand whose device has gone is released rather than reported as if still tracked.
    const auto gone = [this](const IControllerPtr& hand) {
        // Comparing objects rather than indices also catches a slot that a new device has taken
        // over.
        return hand && DeviceAt(static_cast<uint32_t>(hand->GetDeviceIndex())) != hand;
    };
    if (gone(m_firstHand)) m_firstHand.reset();
    if (gone(m_secondHand)) m_secondHand.reset();
    listener.OnControllersChanged(m_devices, m_firstHand, m_secondHand);
}

void ViveVR::PollEvents(InputListener& listener) {
    if (!m_system) return;
    Event event{};
    while (m_system->PollNextEvent(&event, sizeof(event))) ProcessEvent(event, listener);
}

void ViveVR::ProcessEvent(const Event& event, InputListener& listener) {
    if (m_devicesDirty) {
        m_devicesDirty = false;
        RefreshHands(listener);
    }
    const IControllerPtr device = DeviceAt(event.deviceIndex);
    // Without the null test, an event that has no device would match an empty second hand.
    const bool second = device && device == m_secondHand;
    const IControllerPtr acting = second ? m_secondHand : m_firstHand;
    const IControllerPtr other = second ? m_firstHand : m_secondHand;

    // Relies on the four button event values being consecutive, from press to untouch.
    const bool buttonEvent = event.type >= EventButtonPress && event.type <= EventButtonUntouch;
    int button = ButtonUnmapped;
    bool windowsMR = false;
    if (buttonEvent) {
        if (!device) {
            // The device vanished (or the runtime named an index it cannot have): reporting
            // the button on some other hand would act on the wrong controller.
            Print(LogWarning, "VREvent: button event %u of unknown device %u ignored", event.type,
                  event.deviceIndex);
            return;
        }
        windowsMR = ViveController::IsWindowsMRController(GetProperty(event.deviceIndex, PropModelNumber));
        if (windowsMR) {
            button = WindowsMRController::ButtonIndex(event.button);
            // A grip event from these controllers counts only while both pad axes are non-zero, or
            // as the release that follows such an event, when the finger may have left the pad
            // already. Otherwise it is unmapped.
            if (button == ButtonGrip) {
                ControllerState state{};
                const bool read = m_system->GetControllerState(event.deviceIndex, &state, sizeof(state));
                if (read && state.axes[0].x != 0.0f && state.axes[0].y != 0.0f) {
                    s_touchpadClicked = true;
                } else if (s_touchpadClicked && event.type == EventButtonUnpress) {
                    s_touchpadClicked = false;
                } else {
                    button = ButtonUnmapped;
                }
            }
        } else {
            button = ViveController::ButtonIndex(event.button);
        }
        // Debounces grip releases on Oculus headsets and pad releases on Windows Mixed Reality
        // controllers. After an accepted release, one 0.1 s later is dropped and one 0.25 s later
        // is reported. Both hands share the timer.
        if (event.type == EventButtonUnpress &&
            ((button == ButtonGrip && GetHeadsetKind() == HeadsetOculus) || (button == ButtonPad && windowsMR))) {
            if (m_releaseTimer < k_releaseDebounceSeconds) return;
            m_releaseTimer = 0.0f;
        }
    }

    switch (event.type) {
        case EventDeviceActivated:
            Print(LogInfo, "VREvent: Tracked device activated");
            RefreshHands(listener);
            break;
        case EventDeviceDeactivated:
            Print(LogInfo, "VREvent: Tracked device deactivated");
            RefreshHands(listener);
            break;
        case EventDeviceRoleChanged:
            Print(LogInfo, "VREvent: Tracked device RoleChanged");
            RefreshHands(listener);
            break;
        case EventDeviceUpdated: Print(LogInfo, "VREvent: TrackedDeviceUpdated"); break;
        case EventButtonPress:
            Print(LogInfo, "VREvent: ButtonPress");
            listener.OnButtonPress(acting, other, button);
            break;
        case EventButtonUnpress:
            Print(LogInfo, "VREvent: ButtonUnpress");
            listener.OnButtonUnpress(acting, other, button);
            break;
        case EventButtonTouch:
            Print(LogInfo, "VREvent: ButtonTouch");
            listener.OnButtonTouch(acting, other, button);
            break;
        case EventButtonUntouch:
            Print(LogInfo, "VREvent: ButtonUntouch");
            listener.OnButtonUntouch(acting, other, button);
            break;
        default: break;
    }
}

}  // namespace VR
}  // namespace KZ

/*
 * Plays the part of a headset runtime from state that a script sets up. Script steps edit the
 * device table and the role table, and most also append to one event queue; the engine then reads
 * the tables through the System and Compositor calls and drains the queue with PollNextEvent. One
 * object implements all three interfaces, so Init and GetCompositor hand out the object itself.
 * Init has to succeed before GetCompositor does, and the token moves on with each successful Init
 * and each Shutdown.
 */
#include "platform/openvrscripted.h"

#include <cstring>
#include <utility>

namespace OpenVR {

// Rows hold the rotation in columns 0 to 2 and the translation in column 3, so MakePose(1, 2, 3)
// gives a first row of 1 0 0 1.
Matrix34 MakePose(float x, float y, float z) {
    Matrix34 pose{};
    pose.m[0][0] = pose.m[1][1] = pose.m[2][2] = 1.0f;
    pose.m[0][3] = x;
    pose.m[1][3] = y;
    pose.m[2][3] = z;
    return pose;
}

ScriptedRuntime::ScriptedRuntime() {
    // A 64 mm eye distance, the usual symmetric-ish frustums of a headset.
    m_eyeToHead[EyeLeft] = MakePose(-0.032f, 0.0f, 0.0f);
    m_eyeToHead[EyeRight] = MakePose(0.032f, 0.0f, 0.0f);
    const float frustum[4] = {-1.2f, 1.0f, -1.1f, 1.05f};
    for (auto& eye : m_projection) std::memcpy(eye, frustum, sizeof(frustum));
    // The right eye mirrors the left: the left spans -1.2 to 1.0 and the right -1.0 to 1.2, so
    // each sees further on its outer side. Top and bottom stay shared.
    m_projection[EyeRight][0] = -1.0f;
    m_projection[EyeRight][1] = 1.2f;
}

void ScriptedRuntime::QueueEvent(uint32_t type, uint32_t index, uint32_t button) {
    Event event{};
    event.type = type;
    event.deviceIndex = index;
    event.button = button;
    m_events.push_back(event);
}

void ScriptedRuntime::Connect(uint32_t index, DeviceClass deviceClass, const std::string& renderModel,
                              const std::string& modelNumber, const std::string& manufacturer) {
    if (index >= k_maxDevices) return;
    Device& device = m_devices[index];
    // Clears the whole slot first, so a device connected again at this index does not inherit held
    // buttons, axes or a packet number from the one before it.
    device = Device{};
    device.deviceClass = deviceClass;
    device.connected = true;
    device.renderModel = renderModel;
    device.modelNumber = modelNumber;
    device.manufacturer = manufacturer;
    device.pose = MakePose(0.0f, 0.0f, 0.0f);
    QueueEvent(EventDeviceActivated, index);
}

void ScriptedRuntime::Disconnect(uint32_t index) {
    if (index >= k_maxDevices) return;
    m_devices[index].connected = false;
    // One device may hold both hands, so the loop visits every role. The names, masks and pose
    // stay in the slot; the queries hide them by checking connected.
    for (uint32_t& role : m_roles)
        if (role == index) role = k_noDevice;
    QueueEvent(EventDeviceDeactivated, index);
}

void ScriptedRuntime::SetRole(ControllerRole role, uint32_t index) {
    // Slot 0 belongs to RoleInvalid and is never written. The index is stored unchecked, which
    // lets k_noDevice clear a hand.
    if (role != RoleLeftHand && role != RoleRightHand) return;
    m_roles[role] = index;
    QueueEvent(EventDeviceRoleChanged, index);
}

void ScriptedRuntime::SwapRoles() {
    std::swap(m_roles[RoleLeftHand], m_roles[RoleRightHand]);
    // The event names the device now in the left hand. With left 3 and right 5 the swap gives left
    // 5 and right 3, and the event carries 5; it carries k_noDevice if that hand is now empty.
    QueueEvent(EventDeviceRoleChanged, m_roles[RoleLeftHand]);
}

// Shared by the four button steps: pressedMask picks the mask to edit and on sets or clears the
// bit. Button 33 maps to bit 33, while an id of 64 or more has an empty mask and changes no bit.
// An index outside the table skips the state but still queues the event.
void ScriptedRuntime::SetBit(uint32_t index, uint32_t button, bool pressedMask, bool on, uint32_t eventType) {
    if (index < k_maxDevices) {
        uint64_t& mask = pressedMask ? m_devices[index].state.pressed : m_devices[index].state.touched;
        mask = on ? (mask | ButtonMask(button)) : (mask & ~ButtonMask(button));
        // Counts each step, even one that leaves the mask as it was, such as a second press of a
        // held button.
        ++m_devices[index].state.packetNumber;
    }
    QueueEvent(eventType, index, button);
}

void ScriptedRuntime::Press(uint32_t index, uint32_t button) { SetBit(index, button, true, true, EventButtonPress); }
void ScriptedRuntime::Unpress(uint32_t index, uint32_t button) { SetBit(index, button, true, false, EventButtonUnpress); }
void ScriptedRuntime::Touch(uint32_t index, uint32_t button) { SetBit(index, button, false, true, EventButtonTouch); }
void ScriptedRuntime::Untouch(uint32_t index, uint32_t button) {
    SetBit(index, button, false, false, EventButtonUntouch);
}

void ScriptedRuntime::SetAxis(uint32_t index, uint32_t axis, float x, float y) {
    if (index >= k_maxDevices || axis >= k_axisCount) return;
    // Queues no event; the new value shows up in the next GetControllerState.
    m_devices[index].state.axes[axis] = Axis{x, y};
}

void ScriptedRuntime::SetPosition(uint32_t index, float x, float y, float z) {
    if (index >= k_maxDevices) return;
    // Replaces the whole matrix, so any rotation a script wrote into the pose goes back to
    // identity.
    m_devices[index].pose = MakePose(x, y, z);
}

// A scripted m_initError wins over the interface check, so the name is compared only when no
// failure is set, and it must not be null then. A failed call leaves m_running and the token
// alone. From the initial token 1, a successful Init gives 2 and the following Shutdown 3.
System* ScriptedRuntime::Init(ApplicationType, const char* systemInterface, InitError* error) {
    InitError result = m_initError;
    if (result == InitNone && std::strcmp(systemInterface, k_systemInterface) != 0) result = InitUnknownInterface;
    if (error) *error = result;
    if (result != InitNone) return nullptr;
    m_running = true;
    ++m_token;
    return this;
}

const char* ScriptedRuntime::GetInitErrorDescription(InitError error) {
    switch (error) {
        case InitNone: return "No error";
        case InitNoRuntime: return "Scripted runtime: not installed";
        case InitNoHeadset: return "Scripted runtime: no headset";
        case InitUnknownInterface: return "Scripted runtime: unknown interface";
    }
    return "Scripted runtime: unknown error";
}

Compositor* ScriptedRuntime::GetCompositor(const char* compositorInterface, InitError* error) {
    // The name is compared last, so it is read only while running with a compositor present. All
    // three refusals report the same InitUnknownInterface.
    const bool ok = m_running && !m_compositorMissing && std::strcmp(compositorInterface, k_compositorInterface) == 0;
    if (error) *error = ok ? InitNone : InitUnknownInterface;
    return ok ? this : nullptr;
}

void ScriptedRuntime::Shutdown() {
    ++m_shutdownCalls;
    m_running = false;
    // Moves the token even if nothing was running. Devices, roles and queued events survive, so a
    // later Init carries on with them.
    ++m_token;
}

void ScriptedRuntime::GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) {
    *width = m_renderWidth;
    *height = m_renderHeight;
}

// Any value other than EyeRight reads the left entry, which keeps the index within the two
// elements.
Matrix34 ScriptedRuntime::GetEyeToHeadTransform(Eye eye) { return m_eyeToHead[eye == EyeRight ? 1 : 0]; }

void ScriptedRuntime::GetProjectionRaw(Eye eye, float* left, float* right, float* top, float* bottom) {
    const float* p = m_projection[eye == EyeRight ? 1 : 0];
    *left = p[0];
    *right = p[1];
    *top = p[2];
    *bottom = p[3];
}

DeviceClass ScriptedRuntime::GetTrackedDeviceClass(uint32_t device) {
    if (device >= k_maxDevices || !m_devices[device].connected) return ClassInvalid;
    return m_devices[device].deviceClass;
}

uint32_t ScriptedRuntime::GetStringTrackedDeviceProperty(uint32_t device, Property property, char* buffer,
                                                         uint32_t bufferSize) {
    if (device >= k_maxDevices || !m_devices[device].connected) return 0;
    const Device& d = m_devices[device];
    const std::string* text = nullptr;
    switch (property) {
        case PropModelNumber: text = &d.modelNumber; break;
        case PropRenderModelName: text = &d.renderModel; break;
        case PropManufacturerName: text = &d.manufacturer; break;
    }
    if (!text) return 0;
    // Counts the terminating zero: "abc" needs 4 bytes. A connected device with an empty name
    // therefore answers 1, distinct from the 0 for no device or an unlisted property. A buffer
    // that is too small is left untouched.
    const uint32_t needed = static_cast<uint32_t>(text->size() + 1);
    if (buffer && bufferSize >= needed) std::memcpy(buffer, text->c_str(), needed);
    return needed;
}

uint32_t ScriptedRuntime::GetTrackedDeviceIndexForControllerRole(ControllerRole role) {
    if (role != RoleLeftHand && role != RoleRightHand) return k_noDevice;
    return m_roles[role];
}

bool ScriptedRuntime::PollNextEvent(Event* event, uint32_t eventSize) {
    // A wrong record size is refused before anything is removed, so the event stays at the front
    // for the next call.
    if (m_events.empty() || eventSize != sizeof(Event)) return false;
    *event = m_events.front();
    m_events.pop_front();
    return true;
}

bool ScriptedRuntime::GetControllerState(uint32_t device, ControllerState* state, uint32_t stateSize) {
    if (device >= k_maxDevices || !m_devices[device].connected || stateSize != sizeof(ControllerState)) return false;
    *state = m_devices[device].state;
    return true;
}

void ScriptedRuntime::TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) {
    // Recorded as asked, without checking that the device exists or is connected.
    m_pulses.push_back(Pulse{device, axis, microseconds});
}

CompositorError ScriptedRuntime::WaitGetPoses(TrackedPose* poses, uint32_t poseCount, TrackedPose*, uint32_t) {
    ++m_waitGetPosesCalls;
    // Fills at most k_maxDevices records: a poseCount of 70 writes 0 to 63 and leaves the last six
    // as they were. The second pose array is ignored.
    for (uint32_t i = 0; i < poseCount && i < k_maxDevices; ++i) {
        poses[i] = TrackedPose{};
        poses[i].deviceToAbsolute = m_devices[i].pose;
        poses[i].deviceConnected = m_devices[i].connected;
        // A disconnected slot still delivers its last matrix, so readers must test poseValid
        // before using it.
        poses[i].poseValid = m_devices[i].connected;
    }
    return CompositorNone;
}

CompositorError ScriptedRuntime::Submit(Eye eye, const Texture* texture) {
    if (!texture) return CompositorFailed;
    // Copies the small Texture record, so the caller's may go out of scope; the GL texture it
    // names is not copied.
    m_submissions.push_back(Submission{eye, *texture});
    return CompositorNone;
}

}  // namespace OpenVR

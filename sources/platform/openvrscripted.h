#pragma once
// A scripted OpenVR runtime: a test (or a demonstration) sets up devices, roles, poses and
// button states and queues the events a real runtime would send; the runtime records what
// the engine asks of it (haptic pulses, submitted eyes). Frame thread only.
#include <deque>
#include <string>
#include <vector>

#include "platform/openvrlayer.h"

namespace OpenVR {

class ScriptedRuntime : public Runtime, public System, public Compositor {
public:
    struct Device {
        DeviceClass deviceClass = ClassInvalid;
        bool connected = false;
        std::string renderModel;
        std::string modelNumber;
        std::string manufacturer;
        Matrix34 pose{};
        ControllerState state{};
    };
    struct Pulse {
        uint32_t device;
        uint32_t axis;
        uint16_t microseconds;
    };
    struct Submission {
        Eye eye;
        Texture texture;
    };

    ScriptedRuntime();

    // Failures to replay.
    InitError m_initError = InitNone;
    bool m_compositorMissing = false;

    // What the runtime answers.
    uint32_t m_renderWidth = 64;
    uint32_t m_renderHeight = 48;
    Matrix34 m_eyeToHead[2];
    float m_projection[2][4];  // left, right, top, bottom
    TrackingUniverse m_universe = UniverseStanding;
    Device m_devices[k_maxDevices];
    uint32_t m_roles[3] = {k_noDevice, k_noDevice, k_noDevice};  // by ControllerRole

    // What the engine did.
    std::vector<Pulse> m_pulses;
    std::vector<Submission> m_submissions;
    int m_waitGetPosesCalls = 0;
    int m_shutdownCalls = 0;
    bool m_running = false;

    // Script steps. Each changes the state and queues the event a runtime sends for it.
    void Connect(uint32_t index, DeviceClass deviceClass, const std::string& renderModel,
                 const std::string& modelNumber = "", const std::string& manufacturer = "");
    void Disconnect(uint32_t index);
    // Gives a hand role to a device (k_noDevice clears it) with a role-changed event.
    void SetRole(ControllerRole role, uint32_t index);
    void SwapRoles();
    // Button changes: the state masks follow, the event is queued.
    void Press(uint32_t index, uint32_t button);
    void Unpress(uint32_t index, uint32_t button);
    void Touch(uint32_t index, uint32_t button);
    void Untouch(uint32_t index, uint32_t button);
    void SetAxis(uint32_t index, uint32_t axis, float x, float y);
    void SetPosition(uint32_t index, float x, float y, float z);
    // Any raw event, including ones naming devices the runtime does not know.
    void QueueEvent(uint32_t type, uint32_t index, uint32_t button = 0);

    // Runtime
    System* Init(ApplicationType type, const char* systemInterface, InitError* error) override;
    const char* GetInitErrorDescription(InitError error) override;
    uint32_t GetInitToken() override { return m_token; }
    Compositor* GetCompositor(const char* compositorInterface, InitError* error) override;
    void Shutdown() override;

    // System
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override;
    Matrix34 GetEyeToHeadTransform(Eye eye) override;
    void GetProjectionRaw(Eye eye, float* left, float* right, float* top, float* bottom) override;
    DeviceClass GetTrackedDeviceClass(uint32_t device) override;
    uint32_t GetStringTrackedDeviceProperty(uint32_t device, Property property, char* buffer,
                                            uint32_t bufferSize) override;
    uint32_t GetTrackedDeviceIndexForControllerRole(ControllerRole role) override;
    bool PollNextEvent(Event* event, uint32_t eventSize) override;
    bool GetControllerState(uint32_t device, ControllerState* state, uint32_t stateSize) override;
    void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) override;

    // Compositor
    TrackingUniverse GetTrackingSpace() override { return m_universe; }
    CompositorError WaitGetPoses(TrackedPose* poses, uint32_t poseCount, TrackedPose* gamePoses,
                                 uint32_t gamePoseCount) override;
    CompositorError Submit(Eye eye, const Texture* texture) override;

private:
    void SetBit(uint32_t index, uint32_t button, bool pressedMask, bool on, uint32_t eventType);

    std::deque<Event> m_events;
    uint32_t m_token = 1;
};

// The identity pose with a translation.
Matrix34 MakePose(float x, float y, float z);

}  // namespace OpenVR

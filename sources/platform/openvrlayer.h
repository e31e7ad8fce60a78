#pragma once
// Our layer in place of the OpenVR runtime, which does not exist on this platform: only the
// calls the OpenVR back end makes, under our own names. The installed runtime answers as a
// machine without OpenVR (initialisation fails, no interfaces); a real runtime could be
// bridged behind the same classes, and tests install the scripted runtime
// (openvrscripted.h) to replay sessions.
#include <cstdint>

namespace OpenVR {

constexpr uint32_t k_maxDevices = 64;
constexpr uint32_t k_axisCount = 5;
constexpr uint32_t k_noDevice = 0xFFFFFFFFu;

constexpr const char* k_systemInterface = "IVRSystem_019";
constexpr const char* k_compositorInterface = "IVRCompositor_022";

enum InitError : int32_t {
    InitNone = 0,
    InitNoRuntime = 1,
    InitNoHeadset = 2,
    InitUnknownInterface = 3,
};

enum ApplicationType : int32_t { ApplicationScene = 1 };
enum Eye : int32_t { EyeLeft = 0, EyeRight = 1 };

enum DeviceClass : int32_t {
    ClassInvalid = 0,
    ClassHeadset = 1,
    ClassController = 2,
    ClassGeneric = 3,
    ClassTrackingReference = 4,
};

enum ControllerRole : int32_t { RoleInvalid = 0, RoleLeftHand = 1, RoleRightHand = 2 };

enum Property : int32_t {
    PropModelNumber = 1001,
    PropRenderModelName = 1003,
    PropManufacturerName = 1005,
};

enum EventType : uint32_t {
    EventDeviceActivated = 100,
    EventDeviceDeactivated = 101,
    EventDeviceUpdated = 102,
    EventDeviceRoleChanged = 108,
    EventButtonPress = 200,
    EventButtonUnpress = 201,
    EventButtonTouch = 202,
    EventButtonUntouch = 203,
};

enum ButtonId : uint32_t {
    ButtonApplicationMenu = 1,
    ButtonGrip = 2,
    ButtonA = 7,
    ButtonProximitySensor = 31,
    ButtonAxis0 = 32,  // touchpad
    ButtonAxis1 = 33,  // trigger
    ButtonAxis2 = 34,  // thumbstick
};

constexpr uint64_t ButtonMask(uint32_t id) { return id < 64 ? (uint64_t{1} << id) : 0; }

enum TrackingUniverse : int32_t { UniverseSeated = 0, UniverseStanding = 1, UniverseRaw = 2 };

// Row-major 3x4 (rotation and translation) and 4x4 matrices.
struct Matrix34 {
    float m[3][4];
};

struct TrackedPose {
    Matrix34 deviceToAbsolute;
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    bool poseValid;
    bool deviceConnected;
};

struct Axis {
    float x;
    float y;
};

// 64 bytes, as the back end passes its size.
struct ControllerState {
    uint32_t packetNumber;
    uint64_t pressed;
    uint64_t touched;
    Axis axes[k_axisCount];
};
static_assert(sizeof(ControllerState) == 64, "controller state records are 64 bytes");

// 48 bytes: type, device index, age, then the button of button events.
struct Event {
    uint32_t type;
    uint32_t deviceIndex;
    float ageSeconds;
    uint32_t reserved;
    uint32_t button;
    uint8_t data[28];
};
static_assert(sizeof(Event) == 48, "event records are 48 bytes");

enum TextureApi : int32_t { TextureOpenGL = 1 };
enum ColorSpace : int32_t { ColorSpaceAuto = 0, ColorSpaceGamma = 1, ColorSpaceLinear = 2 };

struct Texture {
    uintptr_t handle;  // a GL texture name
    int32_t api;
    int32_t colorSpace;
};

enum CompositorError : int32_t { CompositorNone = 0, CompositorFailed = 1 };

class System {
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;
    virtual Matrix34 GetEyeToHeadTransform(Eye eye) = 0;
    virtual void GetProjectionRaw(Eye eye, float* left, float* right, float* top, float* bottom) = 0;
    virtual DeviceClass GetTrackedDeviceClass(uint32_t device) = 0;
    // Copies the property with its terminating zero when it fits and returns the bytes it
    // needs (0 for none); with no buffer only the length is answered.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t device, Property property, char* buffer,
                                                    uint32_t bufferSize) = 0;
    // k_noDevice when no device holds the role.
    virtual uint32_t GetTrackedDeviceIndexForControllerRole(ControllerRole role) = 0;
    virtual bool PollNextEvent(Event* event, uint32_t eventSize) = 0;
    virtual bool GetControllerState(uint32_t device, ControllerState* state, uint32_t stateSize) = 0;
    virtual void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) = 0;

protected:
    ~System() = default;
};

class Compositor {
public:
    virtual TrackingUniverse GetTrackingSpace() = 0;
    virtual CompositorError WaitGetPoses(TrackedPose* poses, uint32_t poseCount, TrackedPose* gamePoses,
                                         uint32_t gamePoseCount) = 0;
    virtual CompositorError Submit(Eye eye, const Texture* texture) = 0;

protected:
    ~Compositor() = default;
};

// The runtime's entry points: starting, the interface accessors, shutting down.
class Runtime {
public:
    virtual ~Runtime() = default;
    // The system interface, or null with `error` set.
    virtual System* Init(ApplicationType type, const char* systemInterface, InitError* error) = 0;
    virtual const char* GetInitErrorDescription(InitError error) = 0;
    // Changes with every Init and Shutdown: interfaces fetched under another token are stale.
    virtual uint32_t GetInitToken() = 0;
    virtual Compositor* GetCompositor(const char* compositorInterface, InitError* error) = 0;
    virtual void Shutdown() = 0;
};

// The installed runtime.
Runtime& GetRuntime();
// Installs a runtime (null restores the stand-in) and returns the one it replaces. The
// runtime must outlive the back ends that use it.
Runtime* SetRuntime(Runtime* runtime);

}  // namespace OpenVR

/*
 * Declares the plain records and the abstract Runtime through which a back end drives an Oculus
 * headset. A session comes from Initialize and then Create, and most other calls take it as their
 * first argument. Each frame combines a predicted display time, the tracking state for that time,
 * eye poses from CalcEyePoses, and layers handed to SubmitFrame2 that refer to texture swap
 * chains. Handles are opaque pointers, and calls that can fail return a Result to be tested with
 * Failed.
 */
#pragma once
// Our layer in place of the Oculus runtime and its loader, which do not exist on this
// platform: only the calls the Oculus back end makes, under our own names. The installed
// runtime answers as a machine without one (no session, no headset); tests install the
// scripted runtime (ovrscripted.h) to replay sessions.
#include <cstdint>

namespace Ovr {

using Result = int32_t;
constexpr Result k_success = 0;
constexpr Result k_errorNoRuntime = -3001;
constexpr Result k_errorNoHeadset = -3002;
constexpr Result k_errorCreateFailed = -3003;
// Only negative values are failures, so zero and any positive result count as success.
inline bool Failed(Result result) { return result < 0; }

// Declared but not defined here, like the two handle types below: callers can only hold and pass
// the pointer, and each runtime is free to define what lies behind it.
struct SessionData;
using Session = SessionData*;
struct SwapChainData;
using TextureSwapChain = SwapChainData*;
struct MirrorData;
using MirrorTexture = MirrorData*;

struct GraphicsLuid {
    char reserved[8];
};

// HmdNone is zero so that a value-initialised HmdDesc means no headset.
enum HmdType : int32_t { HmdNone = 0, HmdRift = 14 };
enum EyeType : int32_t { EyeLeft = 0, EyeRight = 1 };
enum ControllerType : uint32_t { ControllerLTouch = 1, ControllerRTouch = 2 };

// Tangents of the angles from the view axis to each edge, not the angles themselves: an edge 45
// degrees out has tangent 1.
struct FovPort {
    float upTan;
    float downTan;
    float leftTan;
    float rightTan;
};
struct Sizei {
    int32_t w;
    int32_t h;
};
struct Recti {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};
struct Vector2f {
    float x;
    float y;
};
struct Vector3f {
    float x;
    float y;
    float z;
};
// The vector part comes first and w last, an order that positional initialisers depend on. The
// identity is {0, 0, 0, 1}; an all-zero value is not a rotation.
struct Quatf {
    float x;
    float y;
    float z;
    float w;
};
struct Posef {
    Quatf orientation;
    Vector3f position;
};

struct HmdDesc {
    int32_t type;
    char productName[64];
    char manufacturer[64];
    FovPort defaultEyeFov[2];
    float displayRefreshRate;
};

struct EyeRenderDesc {
    int32_t eye;
    FovPort fov;
    Posef hmdToEyePose;
};

// Bit 0 of a status word: orientation tracked.
constexpr uint32_t k_statusOrientationTracked = 0x1;

// A value-initialised state has no flags set and zero quaternions, so test statusFlags, or the
// hand's own entry in handStatusFlags, before using a pose.
struct TrackingState {
    Posef headPose;
    uint32_t statusFlags;
    Posef handPoses[2];
    uint32_t handStatusFlags[2];
};

struct InputState {
    double timeInSeconds;
    uint32_t buttons;
    uint32_t touches;
    float indexTrigger[2];
    float handTrigger[2];
    Vector2f thumbstick[2];
    uint32_t controllerType;
};

// Button and touch masks of the Touch controllers.
enum : uint32_t {
    // The left controller's bits are the right one's shifted up by 8: A 0x1 becomes X 0x100, and
    // the right index trigger 0x10 becomes the left 0x1000.
    ButtonA = 0x1,
    ButtonB = 0x2,
    ButtonRThumb = 0x4,
    ButtonX = 0x100,
    ButtonY = 0x200,
    ButtonLThumb = 0x400,
    TouchRIndexTrigger = 0x10,
    TouchLIndexTrigger = 0x1000,
};

enum TextureFormat : int32_t { FormatRGBA8 = 4, FormatRGBA8sRGB = 5 };
enum TextureType : int32_t { Texture2D = 0 };

struct TextureSwapChainDesc {
    int32_t type;
    int32_t format;
    int32_t arraySize;
    int32_t width;
    int32_t height;
    int32_t mipLevels;
    int32_t sampleCount;
    bool staticImage;
    uint32_t miscFlags;
    uint32_t bindFlags;
};

enum MirrorOptions : uint32_t { MirrorBothEyes = 0, MirrorLeftEyeOnly = 2 };

struct MirrorTextureDesc {
    int32_t format;
    int32_t width;
    int32_t height;
    uint32_t miscFlags;
    uint32_t mirrorOptions;
};

enum LayerType : int32_t { LayerEyeFovType = 1 };
// Single bits to be combined in LayerHeader::flags; both together give 0x3. The origin flag suits
// GL textures, whose first row is the bottom one.
enum LayerFlags : uint32_t { LayerHighQuality = 0x1, LayerTextureOriginAtBottomLeft = 0x2 };

// Common start of a layer record. SubmitFrame2 receives only pointers to this header, so type has
// to tell the runtime which full record follows.
struct LayerHeader {
    int32_t type;
    uint32_t flags;
};

struct LayerEyeFov {
    // Must stay the first member: a pointer to it is then also a pointer to the whole layer, which
    // is what allows the cast back from LayerHeader.
    LayerHeader header;
    TextureSwapChain colorTexture[2];
    Recti viewport[2];
    FovPort fov[2];
    Posef renderPose[2];
    double sensorSampleTime;
};

struct ViewScaleDesc {
    Posef hmdToEyePose[2];
    float hmdSpaceToWorldScaleInMeters;
};

struct SessionStatus {
    bool isVisible;
    bool hmdPresent;
    bool hmdMounted;
    bool shouldQuit;
};

struct ErrorInfo {
    Result result;
    // Fixed storage that includes the terminating zero, so a message can have at most 511
    // characters.
    char errorString[512];
};

class Runtime {
public:
    virtual ~Runtime() = default;
    virtual Result Initialize() = 0;
    virtual Result Create(Session* session, GraphicsLuid* luid) = 0;
    virtual void Shutdown() = 0;
    // Without a session: whether a headset is attached (type HmdNone when not).
    virtual HmdDesc GetHmdDesc(Session session) = 0;
    virtual Sizei GetFovTextureSize(Session session, EyeType eye, FovPort fov, float pixelsPerDisplayPixel) = 0;
    virtual EyeRenderDesc GetRenderDesc2(Session session, EyeType eye, FovPort fov) = 0;
    virtual Result CreateTextureSwapChainGL(Session session, const TextureSwapChainDesc* desc,
                                            TextureSwapChain* chain) = 0;
    // The length is the number of buffers in the chain; valid indices for
    // GetTextureSwapChainBufferGL run from 0 to length - 1.
    virtual Result GetTextureSwapChainLength(Session session, TextureSwapChain chain, int32_t* length) = 0;
    virtual Result GetTextureSwapChainBufferGL(Session session, TextureSwapChain chain, int32_t index,
                                               uint32_t* texture) = 0;
    // As in LibOVR, this names the buffer to draw into next. A commit hands that buffer over and
    // moves the index on, so fetch it again for each frame.
    virtual Result GetTextureSwapChainCurrentIndex(Session session, TextureSwapChain chain, int32_t* index) = 0;
    virtual Result CommitTextureSwapChain(Session session, TextureSwapChain chain) = 0;
    virtual void DestroyTextureSwapChain(Session session, TextureSwapChain chain) = 0;
    virtual Result CreateMirrorTextureWithOptionsGL(Session session, const MirrorTextureDesc* desc,
                                                    MirrorTexture* mirror) = 0;
    virtual Result GetMirrorTextureBufferGL(Session session, MirrorTexture mirror, uint32_t* texture) = 0;
    virtual void DestroyMirrorTexture(Session session, MirrorTexture mirror) = 0;
    virtual void GetLastErrorInfo(ErrorInfo* info) = 0;
    // The result is meant as the absTime of GetTrackingState, so that the head pose matches the
    // moment the frame is shown.
    virtual double GetPredictedDisplayTime(Session session, int64_t frameIndex) = 0;
    virtual double GetTimeInSeconds() = 0;
    virtual TrackingState GetTrackingState(Session session, double absTime, bool latencyMarker) = 0;
    virtual Result GetInputState(Session session, ControllerType type, InputState* state) = 0;
    virtual Result SetControllerVibration(Session session, ControllerType type, float frequency, float amplitude) = 0;
    // Takes an array of layerCount pointers to headers, not an array of layer records.
    virtual Result SubmitFrame2(Session session, int64_t frameIndex, const ViewScaleDesc* viewScale,
                                const LayerHeader* const* layers, uint32_t layerCount) = 0;
    virtual Result GetSessionStatus(Session session, SessionStatus* status) = 0;
};

// Returns whichever runtime is installed at the time of the call. A reference kept across
// SetRuntime goes on naming the earlier one, and SetRuntime takes no ownership, so an installed
// object must outlive its use.
Runtime& GetRuntime();
// Installs a runtime (null restores the stand-in) and returns the one it replaces.
Runtime* SetRuntime(Runtime* runtime);

// The eye poses: the head pose composed with each eye's head-to-eye pose.
void CalcEyePoses(const Posef& head, const Posef hmdToEye[2], Posef eyes[2]);

}  // namespace Ovr

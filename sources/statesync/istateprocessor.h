#pragma once
// Update records: a 32-bit type id, then that type's payload (most per-user types, and
// drawing points, begin it with the sender's slot). One processor per type knows the payload and where it lands in a
// world state; the register maps ids to processors and applies records.
#include <cstdint>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace StateSync {

class WorldState;

class IStateProcessor {
public:
    // The update type ids: 201-263 fixed-size values, 400 voice samples, 500-526 and 700
    // variable-size values.
    enum Types : uint32_t {
        ProjectTransformation = 201,
        AttachedProjectTransformation = 202,
        Cutplanes = 203,
        HeadTransform = 204,
        HandleTransforms = 205,
        ShaderVariant = 206,
        AttachedShaderVariant = 207,
        ShaderRenderID = 208,
        AttachedShaderRenderID = 209,
        ColorMatrix = 210,
        AttachedColorMatrix = 211,
        ColorPalette = 212,
        AttachedColorPalette = 213,
        CountingPointUniqueID = 214,
        ROI = 215,
        MeshTransformation = 216,
        AttachedMeshTransformation = 217,
        UserColors = 218,
        ShouldClearWhiteboard = 219,
        AreMenusOpen = 220,
        SurfaceGlobalOpacity = 221,
        UserEmotions = 222,
        ConfettiBuffer = 223,
        IsRoomOn = 224,
        SkyboxID = 225,
        NarrationState = 226,
        InactiveUsers = 227,
        MutedUsers = 228,
        PartyMode = 229,
        RoiLocked = 230,
        NarrationMenuState = 231,
        NarrationMenuTransform = 232,
        NarrationViewerPosition = 233,
        NarrationViewerLookDirection = 234,
        RoomBrightness = 235,
        UseAutoBrightness = 236,
        MVDTransformation = 237,
        MVDAxisIndex = 238,
        AreLeftRadialMenusOpen = 239,
        AreRightRadialMenusOpen = 240,
        OverlapMasks = 241,
        CutMeshes = 242,
        MeshCutDistance = 243,
        TimepointID = 244,
        AttachedTimepointID = 245,
        IsMoviePlaying = 246,
        IsAttachedMoviePlaying = 247,
        FrameHz = 248,
        AttachedFrameHz = 249,
        MultiTrackingHash = 250,
        FurnitureSettingID = 251,
        ChairCount = 252,
        UserAvatarVersions = 253,
        UserAudioBufferMeans = 254,
        RayCasterTransform = 255,
        IsRayCasterSaved = 256,
        DroneCameraTransform = 257,
        MVDSource = 258,
        IsShowingMasks = 259,
        RightRadialMenuSelection = 260,
        LeftRadialMenuSelection = 261,
        IsMirrorModeEnabled = 262,
        SpinData = 263,
        UserAudioBuffer = 400,
        OpenedProject = 500,
        AttachedProject = 501,
        ShaderUniforms = 502,
        AttachedShaderUniforms = 503,
        ToolNames = 504,
        UserGeometry = 505,
        CountingPoints = 506,
        CountingPointColorMap = 507,
        ArrowDecorations = 508,
        BoxDecorations = 509,
        UserNames = 510,
        UserAffiliations = 511,
        WhiteboardStrokes = 512,
        AngleMeasurements = 513,
        LengthMeasurements = 514,
        SurfaceTagOpacities = 515,
        MaskStrokes = 516,
        TransferFunctionColors = 517,
        TransferFunctionOpacity = 518,
        IndependentMeshTransforms = 519,
        PaletteRaster = 520,
        AttachedPaletteRaster = 521,
        PaletteHash = 522,
        AttachedPaletteHash = 523,
        MultiTrackingSeries = 524,
        UserAvatarURLs = 525,
        DrawingPoints = 526,
        SupplementalImage = 700,
    };

    // Reads one payload from the handle (standing just behind the type id) and applies it.
    // False, with the state unchanged, when the payload is cut short or impossible; a slot
    // outside 0..31 is consumed without effect and is no failure.
    virtual bool UpdateState(WorldState& state, const KZ::FileHandle& file) const = 0;
    // True for room-wide values, false for per-user ones.
    virtual bool IsGlobalState() const = 0;
    // True when the payload begins with the sender's slot. Not the same as per-user: menus
    // open (220) and party mode (229) are per-user values without one, drawing points (526)
    // a room-wide section entry with one.
    virtual bool NamesSlot() const = 0;
    // Records that add one entry to a list section instead of replacing a value (whiteboard
    // and mask strokes) name that section and the entry's size: such entries have one fixed
    // size and any bytes make one. Other records: section -1.
    struct AppendTarget {
        int section = -1;
        uint32_t entrySize = 0;
    };
    virtual AppendTarget GetAppendTarget() const { return {}; }

protected:
    ~IStateProcessor() = default;
};

class IStateProcessorGlobal : public IStateProcessor {
public:
    bool IsGlobalState() const final { return true; }

protected:
    ~IStateProcessorGlobal() = default;
};

class IStateProcessorUser : public IStateProcessor {
public:
    bool IsGlobalState() const final { return false; }

protected:
    ~IStateProcessorUser() = default;
};

// The registry of the 92 processors. Built once, on first use, and only read afterwards, so
// any thread may apply records without a lock.
class StateProcessorRegister {
public:
    // Makes sure the registry exists; constructing more gives the same registry.
    StateProcessorRegister();

    // Applies the one record that starts at the handle's position. False when the id is
    // unknown (the handle then stands just behind the id), the payload is cut short or
    // refused; callers drop the rest of that message. With `ignoreGlobal`, records of global
    // types are consumed and the given state stays as it was.
    static bool ProcessState(WorldState& state, const KZ::FileHandle& file, bool ignoreGlobal);
    // Applies records until the handle's data ends; false at the first failed one.
    static bool ProcessAll(WorldState& state, const KZ::FileHandle& file, bool ignoreGlobal);
    // Lower-case hex SHA-256 of all type names in registration order followed by "11":
    // peers built with other record sets never meet.
    static std::string GetProcessorHash();
    static const std::string& GetProcessorNames();
    // The processor of a type id, or null.
    static const IStateProcessor* Find(uint32_t type);
    static bool IsGlobalState(uint32_t type);
    // Whether records of the type carry the sender's slot after the id (false when unknown).
    static bool NamesSlot(uint32_t type);
    // The list section records of the type append to (section -1 when they replace a value
    // or the type is unknown).
    static IStateProcessor::AppendTarget GetAppendTarget(uint32_t type);
};

}  // namespace StateSync

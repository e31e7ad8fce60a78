/*
 * Checks the host's arguments and the room's state, then calls the room, VR selector, virtual
 * display or screen saver. Bad arguments throw C++ exceptions, whereas an operation that comes at
 * the wrong time leaves a pending C# exception and returns without acting. InitRoom has to precede
 * the drawing calls that test Initialised, as it gives the room its services from the Core.
 */
#include "bindings/vrexports.h"

#include <stdexcept>

#include "bindings/coreadapters.h"
#include "bindings/bindingsruntime.h"
#include "bindings/framethreadcheck.h"
#include "bindings/nullargument.h"
#include "bindings/rangeargument.h"
#include "application/core/core.h"
#include "application/services/rooms/coreroomservices.h"
#include "application/services/menus/corevrselectorservices.h"
#include "volume/octreedriver/itransformation.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzscene/kzmodel.h"
#include "menustates/vrselector.h"
#include "platform/csharpcallback.h"
#include "projects/projectonionhost.h"
#include "roommanager/roommanager.h"
#include "screensaver/screensaver.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace QvBindings {

// The room calls the host's object only while it lives: a host that deletes it and leaves it
// set has the room call nothing.
namespace {
// Lifetime() is called when the wrapper is made, so the callback must be non-null and alive then;
// the setters test for null first. Later the bare pointer is used only if lock() still yields the
// token, which is held until the call ends. Arguments are taken by value, so a title is copied on
// its way through.
template <class Call>
auto WhileAlive(CSharpCallback* callback, Call call) {
    return [callback, alive = callback->Lifetime(), call](auto... arguments) {
        if (const auto lifetime = alive.lock()) call(*callback, arguments...);
    };
}
}  // namespace

void SetProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    // Null takes the present callback off. It has to be handled before WhileAlive, which calls
    // through the pointer at once.
    if (!callback) return room.SetProgressBarCallback(nullptr);
    room.SetProgressBarCallback(WhileAlive(
        callback, [](CSharpCallback& host, const std::string& title) { host.PerformVoidCallbackStringArg(title); }));
}

void SetUpdateProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    if (!callback) return room.SetUpdateProgressBarCallback(nullptr);
    room.SetUpdateProgressBarCallback(
        WhileAlive(callback, [](CSharpCallback& host, float percent) { host.PerformVoidCallbackFloatArg(percent); }));
}

void SetCloseProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    if (!callback) return room.SetCloseProgressBarCallback(nullptr);
    room.SetCloseProgressBarCallback(WhileAlive(callback, [](CSharpCallback& host) { host.PerformVoidCallback(); }));
}

// Turns each doubled percent sign into a single one and keeps a lone one: "50%% done" becomes "50%
// done", and "%%%" becomes "%%".
std::string HostTextLine(const char* text) {
    if (!text) throw NullArgument("null string");
    std::string line;
    for (const char* c = text; *c; ++c) {
        line += *c;
        // Skips the second sign of a pair. Reading c[1] stays within the text because c[0] is not
        // the terminator.
        if (c[0] == '%' && c[1] == '%') ++c;
    }
    return line;
}

// The line goes in verbatim because its percent signs are already resolved; formatting it again
// would misread those that remain.
void PushTextline(RoomManager& room, const char* text) { room.PushTextlineVerbatim(HostTextLine(text)); }

namespace {

void RefuseOperation(const std::string& message) {
    SWIG_CSharpSetPendingException(SWIG_CSharpInvalidOperationException, message.c_str());
}

// On false the exception is already pending, so a caller has only to skip its work.
bool Initialised(const RoomManager& room, const char* exportName) {
    if (room.IsInitialised()) return true;
    RefuseOperation(std::string(exportName) + ": the room has no screen before CSharp_RoomManager_Init");
    return false;
}

void CheckPicture(const Raster& picture) {
    const glm::ivec3 size = picture.GetSize();
    // Tested before the plane count, so an empty raster is reported as holding no picture and not
    // as having the wrong number of planes.
    if (!picture.Valid()) throw RangeArgument("raster", "the raster holds no picture (no samples)");
    if (size.z != 1) throw RangeArgument("raster", "a picture for the room's screen has one plane, not " + std::to_string(size.z));
    // The limit is inclusive: a side of exactly k_maxDisplaySide passes.
    if (size.x > k_maxDisplaySide || size.y > k_maxDisplaySide)
        throw RangeArgument("raster", "a " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                                          " picture is larger than the screen takes (" +
                                          std::to_string(k_maxDisplaySide) + " a side)");
}

}  // namespace

void DeleteRoom(RoomManager* room) {
    if (!room) return;
    // An initialised room is deleted only if CheckFrameThread agrees; on a refusal it stays
    // allocated and the host's pointer remains valid. A room that was never initialised skips the
    // thread check.
    if (room->IsInitialised() && !CheckFrameThread("CSharp_delete_RoomManager")) return;
    delete room;
}

void InitRoom(RoomManager& room, Core* core) {
    if (!core) throw NullArgument("Attempt to dereference null Core");
    // A second call changes nothing: the room keeps the services it was first given.
    if (room.IsInitialised()) return RefuseOperation("CSharp_RoomManager_Init: the room is initialised already");
    room.Init(MakeRoomServices(*core));
    // Noted only after Init has returned, so an Init that throws leaves no record tying the room
    // to the Core.
    NoteMadeOverCore(&room, core);
}

void DisplayRaster(RoomManager& room, const Raster& picture, bool keep) {
    // The picture is checked before the room's state, so an unsuitable raster throws even when the
    // room has no screen yet.
    CheckPicture(picture);
    if (Initialised(room, "CSharp_RoomManager_DisplayRaster")) room.DisplayRaster(picture, keep);
}

void DisplayOffscreenCapture(RoomManager& room, const Raster& picture, float progress) {
    CheckPicture(picture);
    if (Initialised(room, "CSharp_RoomManager_DisplayOffscreenCapture")) room.DisplayOffscreenCapture(picture, progress);
}

void DisplaySlideRaster(RoomManager& room) {
    if (Initialised(room, "CSharp_RoomManager_DisplaySlideRaster")) room.DisplaySlideRaster();
}

void ClearFrameBuffer(RoomManager& room) {
    if (Initialised(room, "CSharp_RoomManager_ClearFrameBuffer")) room.ClearFrameBuffer();
}

void UpdateDisplayContent(RoomManager& room) {
    if (Initialised(room, "CSharp_RoomManager_UpdateDisplayContent")) room.UpdateDisplayContent();
}

void SetChairCount(RoomManager& room, int count) {
    // Both ends are allowed: 0 empties the room of chairs and k_maxChairs is the highest count
    // accepted.
    if (count < 0 || count > RoomManager::k_maxChairs)
        throw RangeArgument("count", "a room has 0 to " + std::to_string(RoomManager::k_maxChairs) + " chairs, not " +
                                         std::to_string(count));
    room.SetChairCount(count);
}

void SetTableSeating(RoomManager& room, int mode) {
    // The range test relies on the mode constants being consecutive, with k_noFurniture the lowest
    // and k_twoChairs the highest.
    if (mode < RoomManager::k_noFurniture || mode > RoomManager::k_twoChairs)
        throw RangeArgument("mode", "the table modes are 0 (none) to 3 (two chairs), not " + std::to_string(mode));
    room.SetTableSeating(mode);
}

void RenderNodes(RoomManager& room, KZ::Camera* camera) {
    if (!camera) throw NullArgument("Attempt to dereference null KZ::Camera");
    // The model is a local made anew for each call, so nothing may hold on to it after RenderNodes
    // returns.
    KZ::Model renderer;
    room.RenderNodes(renderer, *camera);
}

void MoveTransformToFrontOfChair(const RoomManager& room, ITransformation* transformation) {
    if (!transformation) throw NullArgument("Attempt to dereference null ITransformation");
    room.MoveTransformToFrontOfChair(*transformation);
}

// Returns the address of the room's own list, not a copy, so the caller must not delete it and
// must not use it after the room is gone.
std::vector<glm::mat4>* ChairTransformsOf(const RoomManager& room) {
    // The host only reads it; no export writes through it.
    return const_cast<std::vector<glm::mat4>*>(&room.GetChairTransformList());
}

VRSelector* NewVRSelector(Core* core) {
    if (!core) throw NullArgument("Attempt to dereference null Core");
    // The selector belongs to the caller. It is noted against the Core only once its constructor
    // has succeeded.
    auto* selector = new VRSelector(MakeVRSelectorServices(*core));
    NoteMadeOverCore(selector, core);
    return selector;
}

void SetHandleObject(VirtualDisplay& display, const OnionHandlePtr& handle) {
    if (!handle) throw NullArgument("Attempt to dereference null InteractivePointPtr");
    // A handle can be non-null and still have no sphere in a scene, so the lookup needs a test of
    // its own; the display is changed only after both have passed.
    std::shared_ptr<InteractiveSphere> sphere = ProjectOnionHost::SceneSphere(handle);
    if (!sphere) throw std::invalid_argument("the handle stands in no scene: no hand can grab it");
    display.SetHandleObject(std::move(sphere));
}

ToolchainHandle* ToolchainOf(Core& core) {
    // The host only passes the handle on; no export writes through it.
    const ToolchainHandle& share = core.GetSharedToolchainManager();
    // An empty share gives null instead of the address of an empty handle, so testing the pointer
    // is enough to tell whether there is a toolchain.
    return share ? const_cast<ToolchainHandle*>(&share) : nullptr;
}

void SetToolchain(ScreenSaver& saver, const ToolchainHandle& toolchain) { saver.SetToolchain(toolchain); }

void InitVRSelector(VRSelector& selector, KZ::EventManager* events, MenuStateMachine* menus,
                    const ToolchainHandle& toolchain) {
    selector.Init(events, menus, toolchain);
}

}  // namespace QvBindings

/*
 * Connects the host to the capture manager and its receivers, where the host holds a receiver
 * through a heap-allocated shared pointer. NewReceiverHandle creates and registers such a handle,
 * the receiver calls unwrap it through one common check and forward, and DeleteReceiverHandle
 * gives it up and frees it. Deleting a handle drops one reference, so a receiver that is shared
 * elsewhere lives on. Refused arguments leave as C++ exceptions.
 */
#include "bindings/captureexports.h"

#include <stdexcept>

#include "bindings/handlecheck.h"
#include "bindings/nullargument.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "application/frame/qvapplication.h"

namespace QvBindings {

namespace {

// The reference is borrowed: it stays valid only while this handle or another owner keeps the
// receiver.
CaptureReciever& Receiver(const ReceiverHandle* handle) {
    if (!handle) throw NullArgument("Attempt to dereference null CaptureReciever");
    if (!*handle) throw NullArgument("the CaptureReciever handle holds no receiver");
    return **handle;
}

// Null bytes with a count of 0 pass as an empty buffer. The sign is tested first, so -1 with null
// bytes is reported as a negative count.
void CheckAudio(const char* bytes, int count) {
    if (count < 0) throw std::invalid_argument("a negative audio byte count");
    if (!bytes && count > 0) throw NullArgument("null audio bytes");
}

}  // namespace

ReceiverHandle* NewReceiverHandle(ReceiverHandle receiver) {
    if (!receiver) return nullptr;
    auto* handle = new ReceiverHandle(std::move(receiver));
    // Pairs with GiveUpHandle in DeleteReceiverHandle.
    AdoptHandle(handle);
    return handle;
}

void InstallReceiver(CaptureManager& manager, const ReceiverHandle* receiver) {
    // Null is no error here, unlike in the receiver calls: the manager is handed an empty pointer.
    manager.SetReciever(receiver ? *receiver : ReceiverHandle());
}

void PushCaptureAudio(CaptureManager& manager, const char* bytes, int count) {
    CheckAudio(bytes, count);
    manager.PushAudioBuffer(bytes, count);
}

void RenderOffScreen(CaptureManager& manager, qvApplication* application) {
    // Must come first, as the manager takes the application by reference.
    if (!application) throw NullArgument("qvApplication * is null");
    manager.DoOffScreenRender(*application);
}

void GrabOnScreen(CaptureManager& manager, qvApplication* application) {
    if (!application) throw NullArgument("qvApplication * is null");
    manager.OnScreenRenderDone(*application);
}

void DeleteReceiverHandle(ReceiverHandle* receiver) {
    // When GiveUpHandle refuses, the handle is not freed; a null handle returns without a report.
    if (!receiver || !GiveUpHandle(receiver, "CaptureReciever", "CSharp_delete_CaptureReciever")) return;
    delete receiver;
}

void ReceiverUpdate(ReceiverHandle* receiver, double seconds) { Receiver(receiver).Update(static_cast<float>(seconds)); }
// The move consumes this call's own parameter, not the caller's raster.
void ReceiverPushFrame(ReceiverHandle* receiver, Raster frame) { Receiver(receiver).PushFrame(std::move(frame)); }
void ReceiverPushAudioBuffer(ReceiverHandle* receiver, const char* bytes, int count) {
    // Resolved before the audio check, so a null handle is reported ahead of bad audio.
    CaptureReciever& target = Receiver(receiver);
    CheckAudio(bytes, count);
    target.PushAudioBuffer(bytes, count);
}
bool ReceiverIsFrameNeeded(ReceiverHandle* receiver) { return Receiver(receiver).IsFrameNeeded(); }
bool ReceiverIsDone(ReceiverHandle* receiver) { return Receiver(receiver).IsDone(); }
bool ReceiverIsOffscreen(ReceiverHandle* receiver) { return Receiver(receiver).IsOffscreen(); }
bool ReceiverIsAlphaNeeded(ReceiverHandle* receiver) { return Receiver(receiver).IsAlphaNeeded(); }
glm::ivec2 ReceiverGetSize(ReceiverHandle* receiver) { return Receiver(receiver).GetSize(); }
float ReceiverGetNextFrameTime(ReceiverHandle* receiver) { return Receiver(receiver).GetNextFrameTime(); }
void ReceiverSetEndTime(ReceiverHandle* receiver, int seconds) { Receiver(receiver).SetEndTime(seconds); }
float ReceiverGetFOV(ReceiverHandle* receiver) { return Receiver(receiver).GetFOV(); }

}  // namespace QvBindings

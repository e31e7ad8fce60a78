#pragma once
// The capture receiver as the host holds it: a heap std::shared_ptr (the shared handle). Every
// operation refuses a null handle or an empty pointer (NullArgument) before it calls anything.
#include <memory>

#include <glm/vec2.hpp>

#include "voxels/raster.h"

class CaptureManager;
class CaptureReciever;
class qvApplication;

namespace QvBindings {

using ReceiverHandle = std::shared_ptr<CaptureReciever>;

// Null for an empty pointer, else a new handle holding one more reference.
ReceiverHandle* NewReceiverHandle(ReceiverHandle receiver);
void InstallReceiver(CaptureManager& manager, const ReceiverHandle* receiver);
void PushCaptureAudio(CaptureManager& manager, const char* bytes, int count);
// The session renders or grabs the frame the receiver wants; a null session is reported.
void RenderOffScreen(CaptureManager& manager, qvApplication* application);
void GrabOnScreen(CaptureManager& manager, qvApplication* application);
void DeleteReceiverHandle(ReceiverHandle* receiver);

void ReceiverUpdate(ReceiverHandle* receiver, double seconds);
// The receiver gets a copy that shares the pixels.
void ReceiverPushFrame(ReceiverHandle* receiver, Raster frame);
void ReceiverPushAudioBuffer(ReceiverHandle* receiver, const char* bytes, int count);
bool ReceiverIsFrameNeeded(ReceiverHandle* receiver);
bool ReceiverIsDone(ReceiverHandle* receiver);
bool ReceiverIsOffscreen(ReceiverHandle* receiver);
bool ReceiverIsAlphaNeeded(ReceiverHandle* receiver);
glm::ivec2 ReceiverGetSize(ReceiverHandle* receiver);
float ReceiverGetNextFrameTime(ReceiverHandle* receiver);
void ReceiverSetEndTime(ReceiverHandle* receiver, int seconds);
float ReceiverGetFOV(ReceiverHandle* receiver);

}  // namespace QvBindings

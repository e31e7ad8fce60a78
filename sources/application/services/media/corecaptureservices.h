#pragma once
// What the capture manager and the video receivers reach of the session, built from Core's
// objects.
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"

#include <climits>
#include <string>

#include <glm/vec2.hpp>

#include "application/core/laterobject.h"

class AvatarManager;
class Core;
class KeyFrameManager;
class OpenProjects;
class RoomManager;
namespace StateSync {
class WorldState;
}

CaptureManager::Services MakeCaptureServices(Core& core);
// What a key-frame video is recorded with, handed to the services that start one when they
// are built (each object, or its cell when Core makes it after them).
struct KeyFrameVideoObjects {
    LaterObject<CaptureManager> capture;
    LaterObject<KeyFrameManager> keyFrames;
    LaterObject<RoomManager> room;
    const OpenProjects* projects = nullptr;
    LaterObject<StateSync::WorldState> worldState;
    LaterObject<AvatarManager> avatars;
};
KeyFrameVideoObjects HandKeyFrameVideoObjects(Core& core);
KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(const KeyFrameVideoObjects& objects);
KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core);
// Stops key-frame playback, installs a video receiver for `fileName` (no extension, below the
// videos folder) of that size, asks the capture to start and opens the room's progress bar
// with the title. The video ends by itself at `endTimeMilliseconds` (a key-frame animation's
// end); the largest int records until the caller ends it (a narration's end). False when the
// video could not be set up.
bool StartKeyFrameVideo(const KeyFrameVideoObjects& objects, const std::string& fileName, glm::ivec2 size,
                        const std::string& progressTitle, int endTimeMilliseconds = INT_MAX);

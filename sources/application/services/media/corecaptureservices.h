#pragma once
// What the capture manager and the video receivers reach of the session, built from Core's
// objects.
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"

#include <climits>
#include <string>

#include <glm/vec2.hpp>

class Core;
struct SessionObjects;

CaptureManager::Services MakeCaptureServices(Core& core);
// Over the live handle: each service reads its object when called.
KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(const SessionObjects& live);
KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core);
// Stops key-frame playback, installs a video receiver for `fileName` (no extension, below the
// videos folder) of that size, asks the capture to start and opens the room's progress bar
// with the title. The video ends by itself at `endTimeMilliseconds` (a key-frame animation's
// end); the largest int records until the caller ends it (a narration's end). False when the
// video could not be set up.
bool StartKeyFrameVideo(const SessionObjects& live, const std::string& fileName, glm::ivec2 size,
                        const std::string& progressTitle, int endTimeMilliseconds = INT_MAX);
bool StartKeyFrameVideo(Core& core, const std::string& fileName, glm::ivec2 size, const std::string& progressTitle,
                        int endTimeMilliseconds = INT_MAX);

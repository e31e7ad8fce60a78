#pragma once
// What the capture manager and the video receivers reach of the session, built from Core's
// objects.
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"

class Core;

CaptureManager::Services MakeCaptureServices(Core& core);
KeyFrameCaptureReceiver::Services MakeVideoCaptureServices(Core& core);

#pragma once
// What the drone camera, the screen saver, the key frames and the desktop arcball reach of the session,
// built from Core's objects.
#include <memory>

#include "dronecamera/dronecamera.h"
#include "keyframes/keyframeservices.h"
#include "kzframework/kzarcballcontroller.h"
#include "screensaver/screensaver.h"

class Core;

DroneCamera::Services MakeDroneCameraServices(Core& core);
ScreenSaver::Services MakeScreenSaverServices(Core& core);
KeyFrameServices MakeKeyFrameServices(Core& core);
// The open project as the desktop arcball turns it.
std::unique_ptr<KZ::ArcballScene> MakeArcballScene(Core& core);

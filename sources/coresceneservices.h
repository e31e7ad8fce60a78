#pragma once
// What the drone camera and the screen saver reach of the session, built from Core's objects.
#include "dronecamera/dronecamera.h"
#include "screensaver/screensaver.h"

class Core;

DroneCamera::Services MakeDroneCameraServices(Core& core);
ScreenSaver::Services MakeScreenSaverServices(Core& core);

#pragma once
// What the VR selector uses of the session: key frames, drone camera, projects, audio
// devices, the room's microphone and the picture button.
#include "menustates/vrselectorservices.h"

class Core;

VRSelectorServices MakeVRSelectorServices(Core& core);

#pragma once
// What the configuration menu uses of the session: the room and its shared state, the open
// projects, capture, the screen saver and the audio devices.
#include "menustates/configmenuservices.h"

struct SessionObjects;

ConfigMenuServices MakeConfigMenuServices(const SessionObjects& objects);

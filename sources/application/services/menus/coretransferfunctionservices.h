#pragma once
// What the transfer-function editor uses of the session: the current project's function and
// histogram, the world-state key frame, the room and narration, the display's views, cursors
// and menu pixels, and the presets files in the program data and the resources.
#include "menustates/transferfunctionmenuservices.h"

struct SessionObjects;

TransferFunctionMenuServices MakeTransferFunctionMenuServices(const SessionObjects& objects);

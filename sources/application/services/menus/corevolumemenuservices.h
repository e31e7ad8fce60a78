#pragma once
// What the volume-action menu uses of the session: the open and the attached project as the
// menu sees them, the display's lock and views, the VR mode and the library's thumbnails.
#include "menustates/volumemenuproject.h"

class Core;
struct SessionObjects;

VolumeMenuServices MakeVolumeMenuServices(Core& core, const SessionObjects& objects);

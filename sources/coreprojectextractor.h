#pragma once
// The region of the volume project open in a Core, read as a volume.
#include "foundation/voxels/ireader.h"

class Core;

// A provider over a new project extractor reader of the volume project open in `core` now;
// without one (or without a core) the reader's project is empty.
DataProvider GetProjectExtractorDataProvider(Core* core);

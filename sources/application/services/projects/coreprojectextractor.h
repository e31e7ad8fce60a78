#pragma once
// The region of the volume project open in a Core, read as a volume.
#include "storage/conversiondriver/projectextractorreader.h"
#include "voxels/ireader.h"

class Core;

// The source over the volume project open in `core` now; null without one (or without a core).
ProjectExtractorSourcePtr MakeCoreProjectExtractorSource(Core* core);

// A provider over a new project extractor reader of the volume project open in `core` now;
// without one (or without a core) the reader's project is empty.
DataProvider GetProjectExtractorDataProvider(Core* core);

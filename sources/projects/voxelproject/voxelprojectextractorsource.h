#pragma once
// The region of interest of a volume project as the source of a project extractor reader.
#include "storage/conversiondriver/projectextractorreader.h"

class VoxelProject;

// Reads the project's region box, store and current render anew at every call; the project
// is not owned and must outlive the source. Null for no project.
ProjectExtractorSourcePtr MakeProjectExtractorSource(VoxelProject* project);

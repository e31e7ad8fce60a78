/*
 * Finds the open volume project and wraps it in an extractor source for the reader.
 */
#include "coreprojectextractor.h"

#include "core.h"
#include "foundation/voxels/conversiondriver/projectextractorreader.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelprojectextractorsource.h"

DataProvider GetProjectExtractorDataProvider(Core* core) {
    VoxelProject* project = core ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
    // Calls the overload that takes a source, so this doesn't recurse.
    return GetProjectExtractorDataProvider(MakeProjectExtractorSource(project));
}

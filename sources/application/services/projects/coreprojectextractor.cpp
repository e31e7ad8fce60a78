/*
 * Turns the volume project now open in a Core into an extractor source, and that source into a
 * data provider. A null core or an absent volume project travels on as a null project instead of
 * stopping early.
 */
#include "application/services/projects/coreprojectextractor.h"

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelprojectextractorsource.h"

ProjectExtractorSourcePtr MakeCoreProjectExtractorSource(Core* core) {
    VoxelProject* project = core ? BaseProject::ToVoxelProject(core->Live().projects->GetProject()) : nullptr;
    return MakeProjectExtractorSource(project);
}

DataProvider GetProjectExtractorDataProvider(Core* core) {
    return GetProjectExtractorDataProvider(MakeCoreProjectExtractorSource(core));
}

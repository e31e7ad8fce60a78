#include "bindings/coreadapters.h"

#include <memory>

#include "bindings/handlecheck.h"
#include "core.h"
#include "coreddeservices.h"
#include "corejoinedprojects.h"
#include "coreprojectextractor.h"
#include "coresceneservices.h"
#include "ddehandler.h"
#include "dronecamera/dronecamera.h"
#include "foundation/voxels/conversiondriver/maskoctreerasterextractor.h"
#include "foundation/voxels/conversiondriver/projectextractorreader.h"
#include "foundation/voxels/octreedriver/combinedvolumereader.h"
#include "projects/voxelproject/voxelproject.h"
#include "roomexportprogress.h"
#include "screensaver/screensaver.h"

namespace QvBindings {
namespace {

bool HaveCore(const Core* core) {
    if (!core) ReportNullHandle("Core");
    return core != nullptr;
}

}  // namespace

DDEHandler* NewDDEHandler(Core* core) { return HaveCore(core) ? new DDEHandler(MakeDDEServices(*core)) : nullptr; }

DroneCamera* NewDroneCamera(Core* core) {
    return HaveCore(core) ? new DroneCamera(MakeDroneCameraServices(*core)) : nullptr;
}

ScreenSaver* NewScreenSaver(Core* core) {
    return HaveCore(core) ? new ScreenSaver(MakeScreenSaverServices(*core)) : nullptr;
}

MaskOctreeRasterExtractor* NewMaskOctreeRasterExtractor(Core* core) {
    if (!HaveCore(core)) return nullptr;
    return new MaskOctreeRasterExtractor(std::make_shared<RoomExportProgress>(core->GetRoom()));
}

VoxelProject* NewVoxelProject(Core* core, bool attached) {
    return HaveCore(core) ? new VoxelProject(core->GetProjectSession(), attached) : nullptr;
}

CombinedVolumeReader* NewCombinedVolumeReader(Core* core) {
    if (!HaveCore(core)) return nullptr;
    JoinedProject open, attached;
    // The reader's drivers ask nothing of a host: it reads blocks and draws nothing.
    if (!GetCoreJoinedProjects(*core, open, attached)) return new CombinedVolumeReader(nullptr);
    return new CombinedVolumeReader(nullptr, open, attached);
}

ProjectExtractorReader* NewProjectExtractorReader(Core* core) {
    return HaveCore(core) ? new ProjectExtractorReader(MakeCoreProjectExtractorSource(core)) : nullptr;
}

}  // namespace QvBindings

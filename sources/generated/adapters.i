// Classes the engine builds from a session's services or other engine types, constructed by
// the host from the arguments it has (a Core, a project, an octree driver). The adapters are
// sources/bindings/coreadapters.h; a null Core is reported and yields a null handle.
%{
#include "bindings/captureexports.h"
#include "bindings/coreadapters.h"
#include "capture/snapshotcapturereceiver.h"
#include "application/services/host/ddehandler.h"
#include "dronecamera/dronecamera.h"
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "storage/conversiondriver/projectextractorreader.h"
#include "volume/octreedriver/combinedvolumereader.h"
#include "online/versionchecker.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver/screensaver.h"
%}

// The launch link itself is released by the class's static Free, not by deleting one.
%nodefaultctor DDEHandler;
class DDEHandler {
public:
    ~DDEHandler();
};
%extend DDEHandler {
    DDEHandler(Core* core) { return QvBindings::NewDDEHandler(core); }
}

%nodefaultctor DroneCamera;
class DroneCamera {
public:
    ~DroneCamera();
};
%extend DroneCamera {
    DroneCamera(Core* core) { return QvBindings::NewDroneCamera(core); }
}

%nodefaultctor ScreenSaver;
class ScreenSaver {
public:
    ~ScreenSaver();
};
%extend ScreenSaver {
    ScreenSaver(Core* core) { return QvBindings::NewScreenSaver(core); }
}

%nodefaultctor MaskOctreeRasterExtractor;
class MaskOctreeRasterExtractor {
public:
    ~MaskOctreeRasterExtractor();
};
%extend MaskOctreeRasterExtractor {
    MaskOctreeRasterExtractor(Core* core) { return QvBindings::NewMaskOctreeRasterExtractor(core); }
}

// Deleted through the virtual destructor (also as a BaseProject).
%nodefaultctor VoxelProject;
class VoxelProject : public BaseProject {
public:
    virtual ~VoxelProject();
};
%extend VoxelProject {
    VoxelProject(Core* core, bool attached) { return QvBindings::NewVoxelProject(core, attached); }
}

// Volume sources over the Core's projects: deleted through the reader interface.
%nodefaultctor CombinedVolumeReader;
class CombinedVolumeReader : public IReader {
public:
    virtual ~CombinedVolumeReader();
};
%extend CombinedVolumeReader {
    CombinedVolumeReader(Core* core) { return QvBindings::NewCombinedVolumeReader(core); }
}

%nodefaultctor ProjectExtractorReader;
class ProjectExtractorReader : public IReader {
public:
    virtual ~ProjectExtractorReader();
};
%extend ProjectExtractorReader {
    ProjectExtractorReader(Core* core) { return QvBindings::NewProjectExtractorReader(core); }
}

// The octree driver is the renderer's block cache the builder clears after each data frame.
class LiveProjectBuilder {
public:
    LiveProjectBuilder(ProjectIO::Project project, OctreeDriver* blockCache);
    ~LiveProjectBuilder();
    struct DataFrame {
        DataFrame();
        ~DataFrame();
    };
};

// Starts the update check at once, at the address of the update-service setting.
class VersionChecker {
public:
    VersionChecker(const std::string& build);
    ~VersionChecker();
    void CheckForUpdate();
    int AskShouldUpdate();
    int GetBuildNumber() const;
    bool IsLocalBuild() const;
    int IsUpdateAvailable() const;
    std::string GetUpdateInstallerName() const;
};

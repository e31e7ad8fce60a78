/*
 * Builds engine objects for the host out of a Core: each New function checks the Core, gathers the
 * services or session parts its class needs, and records the result as made over that Core. The
 * delete functions for a driver and an application work the other way and note the addresses that
 * went with them. Two local classes give a region manager a host of its own, reached through a
 * session link. Avatar managers are also tied to the frame thread, both when made and when
 * deleted.
 */
#include "bindings/coreadapters.h"

#include <memory>

#include "audio/audioscene.h"
#include "avatarmanager/avatarmanager.h"
#include "bindings/enginehandles.h"
#include "bindings/framethreadcheck.h"
#include "bindings/handlecheck.h"
#include "capture/capturemanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "application/frame/qvapplication.h"
#include "application/services/media/coreaudioservices.h"
#include "application/services/rooms/coreavatarservices.h"
#include "application/services/media/corecaptureservices.h"
#include "application/services/host/coreddeservices.h"
#include "application/services/projects/coreprojectsession.h"
#include "application/services/projects/corejoinedprojects.h"
#include "application/services/projects/coreprojectextractor.h"
#include "application/services/projects/coresceneservices.h"
#include "application/services/host/ddehandler.h"
#include "dronecamera/dronecamera.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "regions/roimanager/roihost.h"
#include "regions/roimanager/roimanager.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "storage/conversiondriver/projectextractorreader.h"
#include "volume/octreedriver/combinedvolumereader.h"
#include "keyframes/keyframemanager.h"
#include "projects/projectcountinghost.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/roomexportprogress.h"
#include "screensaver/screensaver.h"

namespace QvBindings {
namespace {

// Reports the null itself, so a caller only has to return null; it must run before core is
// dereferenced.
bool HaveCore(const Core* core) {
    if (!core) ReportNullHandle("Core");
    return core != nullptr;
}

// The session's key-frame clock for a region manager no project owns; a session that ended
// answers as none.
class SessionRoiHost : public EmptyROIHost {
public:
    // The link is kept rather than the clock, and each call looks the clock up again, because the
    // session may end while the manager lives on.
    explicit SessionRoiHost(SessionLink session) : m_session(std::move(session)) {}
    bool IsCapturingKeyFrames() override {
        KeyFrameClock* clock = LinkedSession(m_session).GetKeyFrameClock();
        // Without a clock the answer is false, so the manager sees no capture in progress.
        return clock && clock->GetIsCapturing();
    }
    void UpdateWorldStateKeyFrame() override {
        if (KeyFrameClock* clock = LinkedSession(m_session).GetKeyFrameClock()) clock->StoreWorldStateKeyFrame();
    }

private:
    SessionLink m_session;
};

// The manager keeps its host: both go together when the host deletes the manager.
class SessionRoiManager : public ROIManager {
public:
    // The base is initialised before the member, so host.get() is read while the parameter still
    // owns the host; the move into m_ownHost follows.
    SessionRoiManager(bool forAttachedProject, std::unique_ptr<ROIHost> host)
        : ROIManager(forAttachedProject, host.get()), m_ownHost(std::move(host)) {}
    // The host goes before the manager's own teardown: from here it works without one.
    ~SessionRoiManager() override { SetHost(nullptr); }

private:
    // Destroyed before the ROIManager base, as members of a derived class are. That is why the
    // destructor first clears the base's pointer, which would otherwise dangle during the base's
    // teardown.
    std::unique_ptr<ROIHost> m_ownHost;
};

// The object uses the Core from here on.
template <class T>
T* Over(Core* core, T* object) {
    // The object is already built when this runs, so a constructor that throws leaves no record
    // behind.
    NoteMadeOverCore(object, core);
    return object;
}

}  // namespace

void NoteMadeOverCore(const void* object, const Core* core) { EngineHandles::NoteMadeOver(object, core, "Core"); }

void DeleteDriver(ExecutionDriver* driver) {
    // Both addresses are read while the driver still exists, since it cannot be asked after the
    // delete. Afterwards they serve here only to tell EngineHandles what is gone. The driver
    // itself must not be null.
    qvApplication* application = driver->GetApp();
    const Core* core = application ? application->GetCorePointer() : nullptr;
    delete driver;
    EngineHandles::NoteDeleted(application);
    EngineHandles::NoteDeleted(core);
}

void DeleteApplication(qvApplication* application) {
    // Read before the delete for the same reason as in DeleteDriver; the application must not be
    // null.
    const Core* core = application->GetCorePointer();
    delete application;
    EngineHandles::NoteDeleted(core);
}

DDEHandler* NewDDEHandler(Core* core) { return HaveCore(core) ? Over(core, new DDEHandler(MakeDDEServices(*core))) : nullptr; }

DroneCamera* NewDroneCamera(Core* core) {
    return HaveCore(core) ? Over(core, new DroneCamera(MakeDroneCameraServices(*core))) : nullptr;
}

ScreenSaver* NewScreenSaver(Core* core) {
    return HaveCore(core) ? Over(core, new ScreenSaver(MakeScreenSaverServices(*core))) : nullptr;
}

MaskOctreeRasterExtractor* NewMaskOctreeRasterExtractor(Core* core) {
    if (!HaveCore(core)) return nullptr;
    return Over(core, new MaskOctreeRasterExtractor(std::make_shared<RoomExportProgress>(core->Objects().room)));
}

VoxelProject* NewVoxelProject(Core* core, bool attached) {
    return HaveCore(core) ? Over(core, new VoxelProject(core->GetProjectSession(), attached)) : nullptr;
}

CombinedVolumeReader* NewCombinedVolumeReader(Core* core) {
    if (!HaveCore(core)) return nullptr;
    // Filled in by GetCoreJoinedProjects; when that returns false they are not used, and the
    // reader is built without joined projects.
    JoinedProject open, attached;
    // The reader's drivers ask nothing of a host: it reads blocks and draws nothing.
    if (!GetCoreJoinedProjects(*core->Live().projects, open, attached)) return Over(core, new CombinedVolumeReader(nullptr));
    return Over(core, new CombinedVolumeReader(nullptr, open, attached));
}

ProjectExtractorReader* NewProjectExtractorReader(Core* core) {
    return HaveCore(core) ? Over(core, new ProjectExtractorReader(MakeCoreProjectExtractorSource(core))) : nullptr;
}

CaptureManager* NewCaptureManager(Core* core) {
    return HaveCore(core) ? Over(core, new CaptureManager(MakeCaptureServices(*core))) : nullptr;
}

AudioScene* NewAudioScene(Core* core) {
    return HaveCore(core) ? Over(core, new AudioScene(MakeAudioSceneServices(*core))) : nullptr;
}

KeyFrameManager* NewKeyFrameManager(Core* core) {
    return HaveCore(core) ? Over(core, new KeyFrameManager(MakeKeyFrameServices(*core))) : nullptr;
}

AvatarManager* NewAvatarManager(Core* core) {
    // A null Core stops the test before the thread is checked. Either failure returns null with
    // nothing allocated or recorded.
    if (!HaveCore(core) || !CheckFrameThread("CSharp_new_AvatarManager")) return nullptr;
    return Over(core, new AvatarManager(MakeAvatarServices(*core)));
}

void DeleteAvatarManager(AvatarManager* avatars) {
    // When the thread check fails the manager is not deleted and stays alive; a null pointer is
    // ignored before the thread is checked.
    if (avatars && CheckFrameThread("CSharp_delete_AvatarManager")) delete avatars;
}

PDBManager* NewPDBManager(Core* core) {
    if (!HaveCore(core)) return nullptr;
    // One call supplies both arguments, so the scene and the label textures come from the same
    // answer.
    const SessionObjects objects = core->Objects();
    return Over(core, new PDBManager(objects.objectScene, objects.labelTextures));
}

ROIManager* NewROIManager(Core* core, bool forAttachedProject) {
    if (!HaveCore(core)) return nullptr;
    // The caller gets a plain ROIManager pointer; the virtual destructor makes a delete through it
    // release the session host too.
    return Over(core, new SessionRoiManager(forAttachedProject, std::make_unique<SessionRoiHost>(CoreSessionLink(*core))));
}

}  // namespace QvBindings

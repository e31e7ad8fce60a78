#include "apps/qvistor/viewcapturecheck.h"
#include "apps/qvistor/commandfailure.h"

#include <cstdio>
#include <utility>

#include <glm/geometric.hpp>

#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/snapshotcapturereceiver.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "voxels/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/primativemeshrenderer.h"
#include "application/frame/qvapplication.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/components/cameratool/viewfinder.h"

namespace QvApp {
namespace {

// What an update collects for the frame's drawing (the teleprompter's panel, the hands' lines)
// went with the frame that was captured: a still update gathers it again, as render-project
// updates before its picture; afterwards it goes, as at a frame's end.
void GatherFrame(qvApplication& app) {
    Core& core = *app.GetCorePointer();
    if (GeometryRenderer* geometry = core.GetGeometryRenderer()) geometry->Clear(false);
    app.Update(0.0f);
}

void DropFrame(Core& core) {
    if (GeometryRenderer* geometry = core.GetGeometryRenderer()) geometry->Clear(false);
    if (PrimativeMeshRenderer* spheres = core.GetInstancedMeshRenderer()) spheres->ClearInstances();
    if (DrawingManager* drawings = core.GetDrawingManager()) drawings->ClearRenderLists();
}

}  // namespace

bool CaptureCheck::Write(const Raster& picture, const std::string& path) {
    if (!picture.Valid() || !WritePngFile(picture, path, KZ::Location::WorkingDir, false)) {
        // Said as it happens; the script runs on and its command fails at the end.
        m_allWritten = false;
        return StepFailed(KZ::Status::IOError("cannot write " + path));
    }
    return true;
}

CaptureCheck::CaptureCheck(std::string screenshot) {
    if (screenshot.size() > 4 && screenshot.compare(screenshot.size() - 4, 4, ".png") == 0) screenshot.resize(screenshot.size() - 4);
    m_prefix = std::move(screenshot);
}

std::string CaptureCheck::Path(const char* suffix) const { return m_prefix + suffix + ".png"; }

void CaptureCheck::Frame(qvApplication& app) {
    Core* core = app.GetCorePointer();
    CaptureManager* capture = core ? core->GetCaptureManager() : nullptr;
    if (m_prefix.empty() || !capture || !core->GetCamera() || !core->GetVRWorldTransform()) return;
    // The snapshot stays installed, done, until the next frame's update takes it away.
    const std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver();
    const glm::ivec2 size(CameraToolLogic::k_width, CameraToolLogic::k_height);
    if (!receiver || receiver == m_seen || !dynamic_cast<SnapshotCaptureReceiver*>(receiver.get()) || !receiver->IsDone() ||
        receiver->GetSize() != size)
        return;
    m_seen = receiver;
    GatherFrame(app);
    // The headset's view as the window's eyes draw it: the eye where the world transform puts
    // the tracked pivot, turned as the head.
    const KZ::VRWorldTransform& world = *core->GetVRWorldTransform();
    const glm::mat4 turn = world.GetCombinedMatrix();
    const glm::vec3 eye = world.GetTransformedPivot();
    const glm::vec3 ahead = -glm::normalize(glm::vec3(turn[2]));
    KZ::Camera& camera = *core->GetCamera();
    camera.SetPosition(eye);
    camera.SetUp(glm::normalize(glm::vec3(turn[1])));
    camera.SetDirection(ahead);
    camera.UpdateMatrices();
    const std::string path = Path("-camera");
    const Raster seen = app.OffScreenRender(size, false, Viewfinder::k_fieldOfView);
    DropFrame(*core);
    if (Write(seen, path))
        printf("Camera picture seen again: %s from %.4f %.4f %.4f towards %.4f %.4f %.4f, %.0f degrees\n", path.c_str(), eye.x,
               eye.y, eye.z, ahead.x, ahead.y, ahead.z, double(Viewfinder::k_fieldOfView));
}

void CaptureCheck::End(qvApplication& app) {
    Core* core = app.GetCorePointer();
    CaptureManager* capture = core ? core->GetCaptureManager() : nullptr;
    const DroneCamera* drone = core ? core->GetDroneCamera() : nullptr;
    if (m_prefix.empty() || !capture || !drone || !drone->GetIsDroneEnabled() || !core->GetCamera()) return;
    const Raster taken = capture->GetLastRaster();
    if (!taken.Valid() || !Write(taken, Path("-studio"))) return;
    // Where the studio camera stands and what it looks at, not where it left the camera.
    const glm::vec3 from = drone->GetDronePosition();
    GatherFrame(app);
    const glm::vec3 towards = glm::normalize(drone->GetFocusPoint() - from);
    KZ::Camera& camera = *core->GetCamera();
    camera.SetPosition(from);
    camera.SetDirection(towards);
    camera.UpdateMatrices();
    const glm::ivec2 size(taken.GetSize());
    const std::string path = Path("-studio-seen");
    const Raster seen = app.OffScreenRender(size, false, DiscardCaptureReceiver::k_fieldOfView);
    DropFrame(*core);
    if (Write(seen, path))
        printf("Studio camera seen again: %s, %d x %d, from %.4f %.4f %.4f towards %.4f %.4f %.4f\n", path.c_str(), size.x,
               size.y, from.x, from.y, from.z, towards.x, towards.y, towards.z);
}

}  // namespace QvApp

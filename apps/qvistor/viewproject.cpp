// `qvistor view PROJECT`: the desktop window with a project open.
#include "apps/qvistor/viewproject.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/viewmenu.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <glm/trigonometric.hpp>

#include "apps/qvistor/firstwindow.h"
#include "apps/qvistor/framing.h"
#include "avatarmanager/avatarmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/vrselector.h"
#include "keyframes/keyframemanager.h"
#include "meshes/meshset/meshset.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzresult.h"
#include "rendering/kzvr/nullvr.h"
#include "kzframework/kzvrworldtransform.h"
#include "application/core/executiondriver.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "volume/octreedriver/volumesnapshot.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvApp {

namespace {

// The desktop view looks along +y from the world transform's offset: the offset moves back
// from the volume's centre until its bounding box (with the shown scatter plot beside it)
// fills the middle 80 % of the window.
void FrameForView(Core& core, VoxelProject& project, const KZ::ScreenBufferSizes& window) {
    const ITransformation* transformation = project.GetTransformation();
    if (!transformation || !core.GetVRWorldTransform() || window.m_framebufferHeight <= 0) return;
    std::array<glm::vec3, 8> corners = WorldCorners(*transformation);
    if (std::array<glm::vec3, 8> plot; ShownPlotCorners(project, plot)) corners = EnclosingCorners(corners, plot);
    const glm::vec3 toEye(0.0f, -1.0f, 0.0f);
    // The field of view the frames are drawn with (the camera's last projection), else the
    // desktop back end's.
    float fieldOfView = glm::degrees(2.0f * std::atan(KZ::VR::NullVR::k_halfFovTangent));
    if (const KZ::Camera* camera = core.GetCamera()) {
        const float fy = camera->GetProjectionMatrix()[1][1];
        if (fy > 0.0f && std::isfinite(fy)) fieldOfView = glm::degrees(2.0f * std::atan(1.0f / fy));
    }
    const float aspect = float(window.m_framebufferWidth) / float(window.m_framebufferHeight);
    const float distance = FramingDistance(corners, toEye, fieldOfView, aspect, k_framedShare);
    glm::vec3 centre(0.0f);
    for (const glm::vec3& corner : corners) centre += corner / 8.0f;
    core.GetVRWorldTransform()->SetOffset(centre + distance * toEye);
}

// Counts the releases of the screenshot key (F12) that reach the engine's receivers.
class ScreenshotKey : public KZ::EventReceiver<KZ::BasicEvents::OnKeyEvent> {
public:
    static constexpr int32_t k_keyF12 = 55;
    void EventReceiver_OnEvent(const KZ::BasicEvents::OnKeyEvent& event) override {
        if (event.key == k_keyF12 && event.state == KZ::BasicEvents::k_stateReleased) ++m_pending;
    }
    int m_pending = 0;
};

// The camera of the picture just drawn and the project's model matrix, as the project's
// geometry is drawn with them.
void PrintProjectToClip(const Core& core) {
    const KZ::Camera* camera = core.GetCamera();
    const VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    if (!camera || !project || !project->GetTransformation()) return;
    const glm::mat4 m = camera->GetProjectionMatrix() * camera->GetViewMatrix() *
                        project->GetTransformation()->GetCorrectedTransform();
    printf("Project to clip:");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) printf(" %.9g", double(m[c][r]));
    printf("\n");
    // Room geometry (other users' heads among it) is drawn with the camera alone.
    const glm::mat4 w = camera->GetProjectionMatrix() * camera->GetViewMatrix();
    printf("World to clip:");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) printf(" %.9g", double(w[c][r]));
    printf("\n");
}

// A desktop stand-in for a hand's click: the interactive object at the project point is
// hovered, grabbed and released, then frames run until the project's background geometry
// has been filled twice since (or five seconds passed). False when nothing is there.
bool ClickAt(ExecutionDriver& driver, const glm::vec3& point) {
    Core& core = *driver.GetApp()->GetCorePointer();
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    ObjectScene* scene = core.GetObjectScene();
    if (!project || !project->GetTransformation() || !scene) return false;
    const glm::vec3 world = project->GetTransformation()->TransformPoint(point);
    const std::shared_ptr<InteractiveObject> object = scene->GetClosestObject(world, 0.0f);
    if (!object) return false;
    object->OnHoverBegin(true);
    object->OnGrab();
    object->OnRelease();
    const int64_t filled = project->GetFinishedFillCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (project->GetFinishedFillCount() < filled + 2 && std::chrono::steady_clock::now() < deadline) driver.Update();
    return true;
}

}  // namespace

KZ::Status RunWithScreenshotKey(ExecutionDriver& driver, const std::string& prefix, int frames, bool printProjection,
                          bool inRoom) {
    ScreenshotKey key;
    KZ::EventManager* events = driver.GetApp()->GetCorePointer()->GetEventManager();
    if (events) events->AddReceiver<KZ::BasicEvents::OnKeyEvent>(&key, 0xFF);
    int shots = 0, ran = 0;
    // What the desktop's VR panel shows is said on the output as it changes, for the scripts
    // that drive the window.
    const VRSelector* selector = driver.GetApp()->GetCorePointer()->GetVRSelector();
    bool fullscreen = selector && selector->GetFullscreen();
    std::string status = selector ? selector->GetStatusText() : std::string();
    MenuReporter menus;
    // Every frame is drawn, as fast as it draws where no display paces it (Xvfb has no vsync):
    // in a room, whose other engines live on the wall clock beside it, no faster than a
    // display's 60 frames a second, so that a view that only watches leaves them the processor.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / ExecutionDriver::k_paceHz));
    auto due = std::chrono::steady_clock::now();
    while (!driver.IsGoingToExit() && (frames == 0 || ran < frames)) {
        if (inRoom) {
            // Counted from the last frame's due time; a frame that took longer starts it again.
            const auto now = std::chrono::steady_clock::now();
            if (due > now) std::this_thread::sleep_until(due);
            due = std::max(due, now) + period;
        }
        driver.Update();
        ++ran;
        menus.Report(driver);
        if (selector && selector->GetFullscreen() != fullscreen) {
            fullscreen = !fullscreen;
            printf("Full screen %s\n", fullscreen ? "on" : "off");
        }
        if (selector && selector->GetStatusText() != status) {
            status = selector->GetStatusText();
            printf("VR status: %s\n", status.c_str());
        }
        for (; key.m_pending > 0; --key.m_pending) {
            KZ::Status written = WriteWindowPicture(driver, prefix + "-" + std::to_string(shots++) + ".png");
            if (!written.IsOk()) return written;
            if (printProjection) PrintProjectToClip(driver.GetApp()->GetCore());
        }
        fflush(stdout);
    }
    return KZ::Status::Ok();
}

KZ::Status OpenProjectForView(ExecutionDriver& driver, const std::string& project, const std::string& attached) {
    // The viewer starts where the desktop camera's reset puts it: in front of the room's
    // centre, looking along +y at the fitted project.
    Core* core = driver.GetApp()->GetCorePointer();
    if (core->GetCamera() && core->GetVRWorldTransform()) {
        core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        core->GetVRWorldTransform()->SetRotation(std::atan2(1.0f, 0.0f));
        core->GetVRWorldTransform()->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
    }
    if (!driver.GetApp()->OpenProjectByPath(project, attached)) {
        return Refusal("%s%s%s could not be opened as projects (see the errors above)", project.c_str(),
                       attached.empty() ? "" : " with ", attached.c_str());
    }
    if (!attached.empty() && !driver.GetApp()->GetCore().GetAttachedProject()) {
        return Refusal("%s could not be attached (see the errors above)", attached.c_str());
    }
    if (VoxelProject* opened = BaseProject::ToVoxelProject(core->GetProject()))
        FrameForView(*core, *opened, driver.GetApp()->GetScreenViewportSize());
    return KZ::Status::Ok();
}

KZ::Status ApplyKeyFrameTime(ExecutionDriver& driver, int milliseconds) {
    KeyFrameManager* keyFrames = driver.GetApp()->GetCorePointer()->GetKeyFrameManager();
    if (!keyFrames) return Refusal("this engine has no key-frame animation to apply");
    keyFrames->SetTime(milliseconds, true);
    return KZ::Status::Ok();
}

namespace {

// What is still to arrive: missing and requested blocks, and the stored meshes announced
// but not yet arrived (or dropped). Streamed when nothing is left.
size_t Outstanding(VoxelProject* project) {
    if (!project) return 0;
    const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr();
    OctreeDriver& octree = project->GetOctreeDriver();
    return size_t(std::max(0, octree.GetCountOfMissingBlock())) + octree.GetRequests().size() +
           (meshes ? meshes->GetPendingMeshNames().size() : 0);
}

// The avatars that joined users announced have been fetched and loaded (or given up on for
// now): a picture of a shared room shows them, not the glyphs that stand in meanwhile.
bool AvatarsSettled(const Core& core) {
    const AvatarManager* avatars = core.GetAvatarManager();
    return !avatars || (avatars->GetPendingDownloads() == 0 && avatars->GetPendingLoads() == 0);
}

}  // namespace

KZ::Status StreamProject(ExecutionDriver& driver, bool needsProject, int stallSeconds) {
    qvApplication* app = driver.GetApp();
    // Given up on after that long without progress, not in all: on a loaded machine a large
    // project streams slowly but steadily, and each block that arrives earns more time.
    const auto stall = std::chrono::seconds(stallSeconds);
    auto deadline = std::chrono::steady_clock::now() + stall;
    const auto avatarDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t leastOutstanding = SIZE_MAX;
    int quiet = 0;
    bool streamed = false;
    // The first window is asked for once the blocks have streamed, so that its histogram is
    // the one of the finished view, not of whichever blocks a given run had drawn by then.
    std::optional<FirstWindow> window;
    // Streamed, and the first window served.
    while (quiet < 5 && !driver.IsGoingToExit() && std::chrono::steady_clock::now() < deadline) {
        driver.Update();
        VoxelProject* project = BaseProject::ToVoxelProject(app->GetCore().GetProject());
        const size_t outstanding = Outstanding(project);
        if (outstanding < leastOutstanding) {
            leastOutstanding = outstanding;
            deadline = std::chrono::steady_clock::now() + stall;
        }
        streamed = (project || !needsProject) && outstanding == 0;
        if (streamed && !window) window.emplace(project);
        const bool windowed = window && !window->Pending();
        // A slow avatar server delays the picture by at most 20 seconds; it never fails it.
        const bool avatars = AvatarsSettled(app->GetCore()) || std::chrono::steady_clock::now() > avatarDeadline;
        quiet = streamed && windowed && avatars ? quiet + 1 : 0;
    }
    if (driver.IsGoingToExit()) return Refusal("the window closed before the project had streamed");
    if (!streamed) return Refusal("the project's blocks did not arrive in time");
    return KZ::Status::Ok();
}

void TakeLibraryThumbnailWhenStreamed(ExecutionDriver& driver, bool& taken) {
    if (taken) return;
    Core& core = *driver.GetApp()->GetCorePointer();
    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    if (!project || Outstanding(project) != 0) return;
    taken = true;
    const VolumeLibrary* library = core.GetVolumeLibrary();
    if (library && library->GetEntry(project->GetProjectName()).thumbnail.empty()) project->SetAutoThumbnail();
}

KZ::Status ScreenshotWhenStreamed(ExecutionDriver& driver, const std::string& path, bool printProjection,
                                  std::optional<glm::vec3> click, bool needsProject, int stallSeconds) {
    if (const KZ::Status streamed = StreamProject(driver, needsProject, stallSeconds); !streamed.IsOk())
        return Refusal("%s; no screenshot was written", KZ::UserMessage(streamed).c_str());
    if (click && !ClickAt(driver, *click)) {
        return Refusal("nothing to click at %g,%g,%g; no screenshot was written", double(click->x), double(click->y),
                       double(click->z));
    }
    // The picture is of the project's view: the desktop's VR panel, a control laid over the
    // window's bottom edge, is left out of it (F12 pictures keep it, as the window shows it).
    VRSelector* selector = driver.GetApp()->GetCorePointer()->GetVRSelector();
    const bool wasHidden = selector && selector->GetIsHidden();
    if (selector) selector->SetIsHidden(true);
    KZ::Status written = WriteWindowPicture(driver, path);
    if (selector) selector->SetIsHidden(wasHidden);
    if (!written.IsOk()) return written;
    if (printProjection) PrintProjectToClip(driver.GetApp()->GetCore());
    return KZ::Status::Ok();
}

KZ::Status WriteWindowPicture(ExecutionDriver& driver, const std::string& path) {
    qvApplication* app = driver.GetApp();
    // The picture the window shows: the frame drawn once more, at the size of the window's
    // framebuffer that the last frame was drawn at, into the back buffer and read back from
    // there before any swap. A frame's draw drops the geometry its update collected (scatter
    // plots, annotations), so an update without time passing collects it again first.
    const int width = app->GetScreenViewportSize().m_framebufferWidth;
    const int height = app->GetScreenViewportSize().m_framebufferHeight;
    app->Update(0.0f);
    app->DrawAll();
    VolumeSnapshot picture;
    picture.width = width;
    picture.height = height;
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    picture.rgba.resize(rows.size());
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + size_t(height - 1 - y) * stride, stride, picture.rgba.data() + size_t(y) * stride);
    std::string error;
    if (!WriteSnapshotPNG(picture, path, error)) return KZ::Status::IOError(error);
    printf("Wrote %s (%d x %d)\n", path.c_str(), width, height);
    return KZ::Status::Ok();
}

}  // namespace QvApp

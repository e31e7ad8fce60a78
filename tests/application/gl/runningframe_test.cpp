// The running frame with a project open: each step of the update, the draw and the opening
// checked by what it does to the project, the shared state and the drawn picture, through
// the driver's frames and the application's input rather than the classes alone.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "meshes/meshset/meshset.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/paintstroke.h"
#include "volume/octreedriver/itransformation.h"
#include "voxels/raster.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/primativemeshrenderer.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/cutplanemanager.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace KZ::BasicEvents;

constexpr int32_t k_keyN = 27;
constexpr int32_t k_keyBackspace = 29;
constexpr int32_t k_keyF6 = 49;
constexpr int32_t k_keyF9 = 52;

struct KeyRecorder : KZ::EventReceiver<OnKeyEvent> {
    std::vector<OnKeyEvent> events;
    void EventReceiver_OnEvent(const OnKeyEvent& event) override { events.push_back(event); }
};

// Wants a frame of a fixed size every frame, off-screen or the window's own.
class CountingReceiver : public CaptureReciever {
public:
    CountingReceiver(glm::ivec2 size, bool onScreen) : m_size(size), m_onScreen(onScreen) {}
    void Update(float) override { ++updates; }
    void PushFrame(Raster frame) override { frames.push_back(frame); }
    bool IsFrameNeeded() const override { return true; }
    bool IsDone() const override { return false; }
    bool IsOffscreen() const override { return !m_onScreen; }
    glm::ivec2 GetSize() const override { return m_size; }
    bool IsAlphaNeeded() const override { return false; }
    float GetNextFrameTime() const override { return -1.0f; }
    std::vector<Raster> frames;
    int updates = 0;

private:
    glm::ivec2 m_size;
    bool m_onScreen;
};

bool NearlyEqual(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-4f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > tolerance) return false;
    return true;
}

class RunningFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvTest::ScratchDir();
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_made);
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetBoolVariable("MSAA", false);
        ConfigManager::SetStringVariable("videoCaptureMode", "Mono");
        ConfigManager::SaveConfig();
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_driver.BringForeground();
        m_driver.Update();
        m_app = m_driver.GetApp();
        m_core = m_app->GetCorePointer();
    }
    static std::string PathOf(const std::string& name) { return (s_dir->Path() / name / (name + ".qvg")).string(); }
    VoxelProject* Open(const std::string& name) {
        if (!m_app->OpenProjectByPath(PathOf(name))) return nullptr;
        return BaseProject::ToVoxelProject(m_core->GetProject());
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_driver.Update();
    }
    void Key(int32_t key, int32_t state) {
        OnKeyEvent event;
        event.key = key;
        event.state = state;
        m_app->OnKeyPressed(event);
    }
    std::array<int, 3> CentrePixel() {
        const KZ::ScreenBufferSizes& sizes = m_app->GetScreenViewportSize();
        unsigned char rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(sizes.m_framebufferWidth / 2, sizes.m_framebufferHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // Pixels of the window's picture that are clearly red.
    int RedPixels() {
        const KZ::ScreenBufferSizes& sizes = m_app->GetScreenViewportSize();
        const int w = sizes.m_framebufferWidth, h = sizes.m_framebufferHeight;
        std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int red = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (int(rgb[i]) > int(rgb[i + 1]) + 60 && int(rgb[i]) > int(rgb[i + 2]) + 60) ++red;
        return red;
    }
    // Frames until every block the view wants has arrived (at most `limit`).
    void FramesUntilStreamed(VoxelProject& project, int limit = 400) {
        int quiet = 0;
        for (int i = 0; i < limit && quiet < 3; ++i) {
            Frames(1);
            const OctreeDriver& octree = project.GetOctreeDriver();
            quiet = octree.GetCountOfMissingBlock() == 0 && octree.GetRequests().empty() ? quiet + 1 : 0;
        }
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    ExecutionDriver m_driver;
    qvApplication* m_app = nullptr;
    Core* m_core = nullptr;
};

QvTest::ScratchDir* RunningFrameTest::s_dir = nullptr;
bool RunningFrameTest::s_made = false;

// F6 turns the project in the frames that follow, F9 stops it, Backspace puts it back; the
// releases that act are the project's, while a release without a project goes on to the
// other receivers.
TEST_F(RunningFrameTest, KeysTurnStopAndResetTheOpenProject) {
    KeyRecorder keys;
    m_core->GetEventManager()->AddReceiver<OnKeyEvent>(&keys, 0xFF);
    Key(k_keyF6, k_stateReleased);
    ASSERT_EQ(keys.events.size(), 1u) << "without a project F6 goes on";

    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    Frames(2);
    const glm::mat4 start = project->GetTransformation()->GetTransform();
    Key(k_keyF6, k_statePressed);
    Frames(3);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetTransform(), start)) << "a press turns nothing";
    Key(k_keyF6, k_stateReleased);
    EXPECT_EQ(keys.events.size(), 2u) << "the press went on, the release stays with the project";
    bool turned = false;
    for (int i = 0; i < 200 && !turned; ++i) {
        Frames(1);
        turned = !NearlyEqual(project->GetTransformation()->GetTransform(), start, 1e-3f);
    }
    ASSERT_TRUE(turned);
    // About x through its own position: the position stays.
    EXPECT_NEAR(glm::length(glm::vec3(project->GetTransformation()->GetTransform()[3]) - glm::vec3(start[3])), 0.0f, 1e-4f);

    Key(k_keyF9, k_stateReleased);
    Frames(1);
    const glm::mat4 stopped = project->GetTransformation()->GetTransform();
    Frames(3);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetTransform(), stopped)) << "F9 stops the turn";

    Key(k_keyBackspace, k_stateReleased);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetTransform(), start, 1e-4f)) << "Backspace puts it back";
    Frames(1);
    // The move went to the shared state (offline: straight into the local world state).
    EXPECT_TRUE(NearlyEqual(m_core->GetWorldState()->GetProjectTransform(false),
                            project->GetTransformation()->GetLocalTransform()));
    m_core->GetEventManager()->RemoveReceiver<OnKeyEvent>(&keys);
    (void)m_app->CloseOpenedProject();
}

// N hides the room and shows it again, for the other users too.
TEST_F(RunningFrameTest, NTogglesTheRoom) {
    RoomManager& room = *m_core->GetRoom();
    const uint8_t before = room.GetRoomVisibilityState();
    Key(k_keyN, k_stateReleased);
    EXPECT_NE(room.GetRoomVisibilityState(), before);
    Frames(1);
    Key(k_keyN, k_stateReleased);
    EXPECT_EQ(room.GetRoomVisibilityState(), before);
}

// The project's update writes its status lines on the room's display.
TEST_F(RunningFrameTest, TheRoomDisplayShowsTheProjectsStatusLines) {
    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    Frames(2);
    // The display clears its text at the end of each frame: the project's part of one frame.
    project->Update(0.016f);
    const std::string text = m_core->GetRoom()->GetTextLog();
    EXPECT_NE(text.find("Project name: <c#a0a010ff>grey</c>"), std::string::npos) << text;
    EXPECT_NE(text.find("Current experiment: <c#dd733cff>default</c>"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame: <c#a0a010ff>1</c>"), std::string::npos) << text;
    EXPECT_NE(text.find("Total number of frames: <c#a0a010ff>1</c>"), std::string::npos) << text;
    EXPECT_NE(text.find("Current shader: <c#a0a010ff>"), std::string::npos) << text;
    EXPECT_EQ(text.find("Welcome to Qvistor!"), std::string::npos);
    (void)m_app->CloseOpenedProject();
}

// A changed cut-plane colour is saved with the project and comes back when it opens again.
TEST_F(RunningFrameTest, ACutPlaneColourComesBackAfterReopening) {
    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    CutPlaneManager& colours = *project->GetCutPlaneManager();
    const glm::vec4 first = colours.GetColor(0);
    colours.MoveColorToBack(0);
    const glm::vec4 changed = colours.GetColor(0);
    ASSERT_NE(changed, first);
    project->SaveCutPlanesColorList();
    (void)m_app->CloseOpenedProject();

    project = Open("grey");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetCutPlaneManager()->GetColor(0), changed);
    EXPECT_EQ(project->GetCutPlaneManager()->GetColor(CutPlaneManager::k_colorCount - 1), first);
    // Put back for the other tests of this program.
    project->GetCutPlaneManager()->MoveColorToBack(CutPlaneManager::k_colorCount - 1);
    for (int i = 0; i < CutPlaneManager::k_colorCount - 2; ++i) project->GetCutPlaneManager()->MoveColorToBack(0);
    project->SaveCutPlanesColorList();
    (void)m_app->CloseOpenedProject();
}

// Every drawn frame gives an installed receiver its frame: an off-screen render of the size
// it asks for before the window's views, or the window's own picture after them.
TEST_F(RunningFrameTest, ACaptureReceiverGetsAFrameEveryFrame) {
    ASSERT_NE(Open("grey"), nullptr);
    CaptureManager& capture = *m_core->GetCaptureManager();
    auto offScreen = std::make_shared<CountingReceiver>(glm::ivec2(64, 48), false);
    capture.SetReciever(offScreen);
    Frames(3);
    ASSERT_EQ(offScreen->frames.size(), 3u);
    EXPECT_EQ(offScreen->frames.back().GetSize(), glm::ivec3(64, 48, 1));
    EXPECT_EQ(capture.GetLastRaster().GetSize(), glm::ivec3(64, 48, 1));

    EXPECT_EQ(offScreen->updates, 3);

    auto onScreen = std::make_shared<CountingReceiver>(glm::ivec2(32, 24), true);
    capture.SetReciever(onScreen);
    Frames(2);
    ASSERT_EQ(onScreen->frames.size(), 2u);
    EXPECT_EQ(onScreen->frames.back().GetSize(), glm::ivec3(32, 24, 1));
    EXPECT_EQ(offScreen->frames.size(), 3u) << "a replaced receiver gets nothing more";

    capture.SetReciever(nullptr);
    Frames(1);
    EXPECT_EQ(onScreen->frames.size(), 2u);
    (void)m_app->CloseOpenedProject();
}

// Saving a shader preset of a project without a library thumbnail takes one from the next
// drawn frame, framed on the project; the framing is undone after that pass.
TEST_F(RunningFrameTest, ASavedPresetTakesTheLibraryThumbnailFromTheNextFrame) {
    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    Frames(1);
    VolumeLibrary::LibraryEntry entry = m_core->GetVolumeLibrary()->GetEntry("grey");
    entry.thumbnail.clear();
    m_core->GetVolumeLibrary()->PutEntry(entry, "", true);
    const glm::mat4 placement = project->GetTransformation()->GetTransform();
    project->SaveShaderSettings();
    CaptureManager& capture = *m_core->GetCaptureManager();
    ASSERT_TRUE(capture.GetIsThumbnailCapture());
    Frames(1);
    EXPECT_FALSE(capture.GetIsThumbnailCapture());
    ASSERT_NE(capture.GetCaptureReceiver(), nullptr);
    EXPECT_TRUE(capture.GetCaptureReceiver()->IsDone());
    Frames(1);
    EXPECT_EQ(capture.GetCaptureReceiver(), nullptr) << "the finished snapshot was removed";
    EXPECT_EQ(capture.GetLastRaster().GetSize(), glm::ivec3(VoxelProject::k_thumbnailSize, VoxelProject::k_thumbnailSize, 1));
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetTransform(), placement));
    for (int i = 0; i < 100 && m_core->GetVolumeLibrary()->GetEntry("grey").thumbnail.empty(); ++i) {
        TaskManager::GetInstance().WaitUntilIdle();
        Frames(1);
    }
    EXPECT_FALSE(m_core->GetVolumeLibrary()->GetEntry("grey").thumbnail.empty());
    (void)m_app->CloseOpenedProject();
}

// Another user's state: a pair of clients, each with its world state, the peer's moves
// carried over as a received state. The frame applies the peer's project transform, and a
// local move made in the same frame wins over it.
TEST_F(RunningFrameTest, APeersProjectTransformIsAppliedWhenItsStateArrives) {
    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    Frames(2);
    StateSync::WorldState& local = *m_core->GetWorldState();
    StateSync::WorldState peerState = local.Copy();
    MultiplayerClient peer(&peerState);
    // The peer has the same project open.
    peer.UpdateOpenedProject("grey");
    peer.UpdateAttachedProject("\n");
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.2f, 1.1f)) *
                            glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(0.01f));
    peer.UpdateProjectTransform(moved);
    peer.UpdateMeshTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f, 0.0f)));

    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetLocalTransform(), moved, 1e-4f));
    EXPECT_TRUE(NearlyEqual(project->GetMeshSetPtr()->GetTransform(),
                            glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f, 0.0f))));
    EXPECT_FALSE(project->GetMeshSetPtr()->IsTransformDirty()) << "taken from the peer, not sent back";
    EXPECT_FALSE(local.GetReceived()) << "a received state is acted on once";

    // An all-zero transform is nothing shared; a dirty local transform wins.
    peer.UpdateProjectTransform(glm::mat4(0.0f));
    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetLocalTransform(), moved, 1e-4f));
    project->ResetPositionInRoom();
    const glm::mat4 reset = project->GetTransformation()->GetLocalTransform();
    peer.UpdateProjectTransform(moved);
    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    EXPECT_TRUE(NearlyEqual(project->GetTransformation()->GetLocalTransform(), reset, 1e-4f));
    EXPECT_TRUE(NearlyEqual(local.GetProjectTransform(false), reset, 1e-4f));
    (void)m_app->CloseOpenedProject();
}

// A received state that names another project opens it here from the library; one that
// names none closes the open project.
TEST_F(RunningFrameTest, TheProjectAnotherUserOpenedOpensHere) {
    ASSERT_NE(Open("rgb"), nullptr);  // in the library from now on
    ASSERT_NE(Open("grey"), nullptr);
    Frames(1);
    StateSync::WorldState& local = *m_core->GetWorldState();
    StateSync::WorldState peerState = local.Copy();
    MultiplayerClient peer(&peerState);
    peer.UpdateOpenedProject("rgb");
    peer.UpdateAttachedProject("\n");
    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    ASSERT_NE(m_core->GetProject(), nullptr);
    EXPECT_EQ(m_core->GetProject()->GetProjectName(), "rgb");

    peer.UpdateOpenedProject("");
    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    EXPECT_EQ(m_core->GetProject(), nullptr);
}

// The instanced spheres queued in a frame are drawn in its views and emptied after them.
TEST_F(RunningFrameTest, QueuedSpheresAreDrawnAndEmptiedEachFrame) {
    PrimativeMeshRenderer* spheres = m_core->GetInstancedMeshRenderer();
    ASSERT_NE(spheres, nullptr);
    ASSERT_TRUE(spheres->IsLoaded());
    Frames(1);
    const std::array<int, 3> before = CentrePixel();
    // In front of the desktop camera, which looks along +y from (0, -1.5, 1.5).
    spheres->AddInstance(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.5f, 1.5f)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(0.4f)),
                         glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    Frames(1);
    const std::array<int, 3> with = CentrePixel();
    EXPECT_EQ(spheres->GetInstanceCount(), 0u);
    EXPECT_GT(with[0], with[1] + 60) << "red over the view's centre (before: " << before[0] << "," << before[1] << ")";
    Frames(1);
    const std::array<int, 3> after = CentrePixel();
    EXPECT_LT(std::abs(after[0] - before[0]) + std::abs(after[1] - before[1]), 12) << "gone in the next frame";
}

// With mirror mode shared, every user's view is placed at the round's view point, facing
// it; other users are labelled however near they are.
TEST_F(RunningFrameTest, MirrorModePutsTheViewAtTheSharedViewPoint) {
    StateSync::WorldState& local = *m_core->GetWorldState();
    StateSync::WorldState peerState = local.Copy();
    MultiplayerClient peer(&peerState);
    KZ::VRWorldTransform& world = *m_core->GetVRWorldTransform();
    world.SetOffset(glm::vec3(2.0f, 1.0f, 0.0f));
    world.SetRotation(0.7f);
    Frames(1);
    EXPECT_EQ(world.GetOffset(), glm::vec3(2.0f, 1.0f, 0.0f)) << "without mirror mode the view stays";

    peer.UpdateIsMirrorModeEnabled(true);
    local = peerState.Copy();
    local.SetReceived(true);
    Frames(1);
    EXPECT_LT(glm::length(world.GetOffset() - (glm::vec3(0.0f, -0.9f, 1.3f) - world.GetPivot())), 1e-5f);
    EXPECT_EQ(world.GetRotation(), 0.0f);

    peer.UpdateIsMirrorModeEnabled(false);
    local = peerState.Copy();
    Frames(1);
}

// The project list and the help menu as the host opens them: the list closes the project
// and stands on the start-up state; the help menu replaces the open menus; closing a
// project returns to the start-up state alone.
TEST_F(RunningFrameTest, TheProjectListAndTheHelpMenuOpenFromTheApplication) {
    MenuStateMachine& menus = *m_core->GetMenuStateMachine();
    ASSERT_NE(Open("grey"), nullptr);
    Frames(1);
    m_app->OpenProjectList();
    EXPECT_EQ(m_core->GetProject(), nullptr);
    ASSERT_EQ(menus.GetStateCount(), 2u);
    EXPECT_EQ(menus.GetCurrentState()->GetMenuId(), MainMenuState::k_menuId);
    EXPECT_TRUE(menus.IsMenuOpen());
    Frames(1);

    m_app->OpenHelpMenu();
    ASSERT_EQ(menus.GetStateCount(), 2u) << "the main menu was open: it made way";
    EXPECT_EQ(menus.GetCurrentState()->GetMenuId(), HelpMenuState::k_menuId);
    m_app->OpenHelpMenu();
    EXPECT_EQ(menus.GetStateCount(), 2u) << "help replaces help";
    Frames(1);

    ASSERT_NE(Open("grey"), nullptr);
    (void)m_app->CloseOpenedProject();
    ASSERT_EQ(menus.GetStateCount(), 1u);
    EXPECT_EQ(menus.GetCurrentState()->GetMenuId(), StartupMenuState::k_menuId);
    EXPECT_FALSE(menus.IsMenuOpen());
    // Without a project, closing leaves the menus alone.
    m_app->OpenHelpMenu();
    (void)m_app->CloseOpenedProject();
    EXPECT_EQ(menus.GetCurrentState()->GetMenuId(), HelpMenuState::k_menuId);
    (void)m_core->ReturnToStart();
}

// A stroke into the project's mask octree is painted by the next frame's draw, shows from
// the frame after it, is saved when the project closes and shows again once it is reopened.
TEST_F(RunningFrameTest, APaintedOctreeMaskShowsAndComesBackAfterReopening) {
    VoxelProject* project = Open("grey");
    ASSERT_NE(project, nullptr);
    EXPECT_FALSE(project->IsOctreeMaskMode()) << "no mask octree yet";
    const std::filesystem::path maskFile(project->GetOctreeDriver().GetMaskOctreePath());
    FramesUntilStreamed(*project);
    const int before = RedPixels();

    PaintStroke stroke;
    stroke.centre = glm::vec3(0.5f);
    stroke.radius = 1e6f;
    stroke.flags = 1u | 0x1000u;  // mask 1, also where the data does not show
    project->PaintOctreeMask(stroke);
    Frames(1);
    EXPECT_TRUE(project->IsOctreeMaskMode());
    EXPECT_FALSE(project->GetOctreeDriver().GetMaskOctree()->GetUpdatedMaskIDs().empty()) << "blocks painted";
    Frames(1);
    const int painted = RedPixels();
    EXPECT_GT(painted, before + 500) << "the mask shows in mask 1's colour";
    (void)m_app->CloseOpenedProject();
    ASSERT_TRUE(std::filesystem::is_regular_file(maskFile));

    project = Open("grey");
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->IsOctreeMaskMode()) << "the stored masks show";
    FramesUntilStreamed(*project);
    EXPECT_GT(RedPixels(), before + 500);
    (void)m_app->CloseOpenedProject();
    // The other tests see the project unpainted.
    std::filesystem::remove(maskFile);
}

}  // namespace

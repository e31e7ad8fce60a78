// A voxel project opened from generated projects: the store, the library entry, the order in
// which the managers bind to the database, streaming and drawing, playback and destruction.
#include "projects/voxelproject/voxelproject.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "geometryrenderer/geometryrenderer.h"
#include "inputmanager/inputmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "projectfileio/dbaccessor.h"
#include "projecttestsupport.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

using QvTest::RecordingSession;

// Generates three projects once per suite and lets every test open them through its own session.
// Their databases persist between tests, so a test that changes a stored value must put it back,
// or later openings of the same project will see it.
class VoxelProjectTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        // s_made is true only if all three projects were generated: "grey" and "rgb" with one
        // frame, and "movie" with one channel and five frames.
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1) &&
                 QvTest::MakeProject(s_dir->Path(), "movie", 1, 5);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        QvTest::GLTest::TearDownTestSuite();
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(s_made);
        QvTest::LoadShippedRenders();
        // Stops the test here when no render scheme was loaded, instead of letting it fail later
        // as a picture without lit pixels.
        ASSERT_FALSE(RenderSchemes::GetRenders().empty());
    }
    void TearDown() override {
        // The folder belongs to a singleton shared by the whole process, so it is cleared before
        // the next test.
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    static std::string PathOf(const std::string& name) { return (*s_dir / name / (name + ".qvg")).string(); }

    // The creators' order: construct, Init, (register), ResetFrameHz, OpenProjectFile.
    static std::unique_ptr<VoxelProject> Open(ProjectSession& session, const std::string& name, bool& opened) {
        // The project keeps the session's address, so callers declare the session before the
        // project and it is destroyed after it.
        auto project = std::make_unique<VoxelProject>(&session, false);
        project->Init();
        project->ResetFrameHz();
        opened = project->OpenProjectFile(PathOf(name).c_str(), false, true);
        // Frame 0 is loaded only when there is a store to load it from. The result goes back
        // through opened because a function returning a value cannot use ASSERT; the caller makes
        // the fatal check.
        if (opened) project->LoadFrame(0, true);
        return project;
    }

    // Updates and draws until nothing is missing (and `until` holds), at most 20 seconds.
    static int StreamAndDraw(VoxelProject& project, QvTest::DrawTarget& target, const std::function<bool()>& until = {}) {
        KZ::Camera camera;
        camera.SetPerspective(40.0f, 1.0f);
        camera.SetNearFar(0.05f, 20.0f);
        // Looks straight at the room's centre from 2.5 units away with z up. A 40 degree angle
        // shows 2.5 * tan(20°), about 0.91 units, to each side of the centre, and that distance
        // lies well inside the near and far planes at 0.05 and 20.
        camera.SetPosition(glm::vec3(0.0f, -2.5f, 1.2f));
        camera.SetTarget(glm::vec3(0.0f, 0.0f, 1.2f));
        camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        // Projection and matrices are derived from the values above, so both are updated after the
        // last setter.
        camera.UpdateProjection();
        camera.UpdateMatrices();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quiet = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each turn is one frame: project time advances by 0.1 seconds, then the volume is
            // drawn. Both are repeated because blocks arrive over several frames.
            project.Update(0.1f);
            target.Begin();
            project.OnNonUIRender(int(target.GetDepthTexture()), false, camera);
            // A frame counts as settled only if no block is missing, no request is outstanding and
            // the caller's own condition, if given, holds.
            const bool done = project.GetOctreeDriver().GetCountOfMissingBlock() == 0 &&
                              project.GetOctreeDriver().GetRequests().empty() && (!until || until());
            // Any unsettled frame starts the count again, so a short lull between two batches of
            // requests does not end the loop: settled, settled, missing still needs three more
            // settled frames.
            quiet = done ? quiet + 1 : 0;
            if (quiet >= 3) break;
        }
        // Leaves the default framebuffer bound for the code that follows. Reaching the deadline is
        // not reported here, so callers check the state they waited for themselves.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Counts the pixels of the last frame drawn.
        return target.CountLitPixels();
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
};

QvTest::ScratchDir* VoxelProjectTest::s_dir = nullptr;
bool VoxelProjectTest::s_made = false;

TEST_F(VoxelProjectTest, OneAndThreeChannelProjectsStreamAndDraw) {
    QvTest::ScratchHome home;
    // Owns the volume library that the session points to, so it is declared first and outlives
    // both the session and the projects.
    Core core;
    RecordingSession session;
    session.m_library = core.GetVolumeLibrary();
    for (const auto& [name, channels] : {std::pair<std::string, int>{"grey", 1}, {"rgb", 3}}) {
        SCOPED_TRACE(name);
        bool opened = false;
        std::unique_ptr<VoxelProject> project = Open(session, name, opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(project->GetProjectName(), name);
        // The third colour switch is on only for the three-channel project. Likewise a single
        // channel is shown in white, while the first of three is red.
        EXPECT_EQ(project->GetColorSwitches()[2], channels == 3);
        EXPECT_EQ(project->GetChannelColorIds()[0], channels == 1 ? VoxelProject::White : VoxelProject::Red);
        // The local box is the volume in voxels, fitted into the room at (0, 0, 1.2).
        const aabbf box = project->GetTransformation()->GetBoundingBox();
        // The generated volumes are 64 voxels along each axis, and local space is measured in
        // voxels.
        EXPECT_EQ(box.max - box.min, glm::vec3(64.0f));
        const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
        // The local origin is the middle of the volume, and it lands at the height the test camera
        // looks at.
        EXPECT_NEAR(centre.z, 1.2f, 1e-4f);
        QvTest::DrawTarget target(128, 128);
        const int lit = StreamAndDraw(*project, target);
        EXPECT_EQ(project->GetOctreeDriver().GetCountOfMissingBlock(), 0);
        EXPECT_GE(project->GetOctreeDriver().GetCachedBlockCount(), 1);
        // A tenth of the 128 x 128 target is 1638 pixels.
        EXPECT_GT(lit, 128 * 128 / 10) << "the volume covers the middle of the view";
        EXPECT_EQ(project->GetFrameLoadState(), 2);
        // With a single frame there is nothing to play, unlike the five-frame project further
        // down.
        EXPECT_FALSE(project->GetIsPlaying());
    }
}

// The channels are drawn in the colours the project gives them (a colour switch shows at once):
// with every channel in one primary colour, or the others black, the volume's pixels (the
// middle of the view; the room's axes lie outside it) hold that primary only.
TEST_F(VoxelProjectTest, ChannelsAreDrawnInTheProjectsColours) {
    QvTest::ScratchHome home;
    Core core;
    RecordingSession session;
    session.m_library = core.GetVolumeLibrary();
    bool opened = false;
    std::unique_ptr<VoxelProject> project = Open(session, "rgb", opened);
    ASSERT_TRUE(opened);
    using C = VoxelProject::Colors;
    // In every row the first id names the colour that must appear. The last row turns two channels
    // black, so blue may come from the first channel alone.
    const std::array<int, 3> cases[] = {
        {C::Green, C::Green, C::Green}, {C::Red, C::Red, C::Red}, {C::Blue, C::Black, C::Black}};
    constexpr int k_size = 96;
    for (const std::array<int, 3>& ids : cases) {
        // Changes the colours on the open project without loading it again, so each case also
        // shows that a switch takes effect on blocks already streamed.
        for (int channel = 0; channel < 3; ++channel) project->SetColorIdForChannel(channel, ids[size_t(channel)]);
        const glm::vec3 primary = VoxelProject::GetColorRGB(ids[0]);
        SCOPED_TRACE(VoxelProject::GetColorNameStr(ids[0]));
        QvTest::DrawTarget target(k_size, k_size);
        StreamAndDraw(*project, target);
        const std::vector<uint8_t> rgba = target.ReadPixels();
        // lit counts pixels that show the primary, off those with too much of another component,
        // and worst keeps the largest such value for the failure message.
        int lit = 0;
        int off = 0;
        int worst = 0;
        // Scans the central half of each axis, pixels 24 to 71 of 96, which makes 48 * 48 = 2304
        // pixels.
        for (int y = k_size / 4; y < 3 * k_size / 4; ++y)
            for (int x = k_size / 4; x < 3 * k_size / 4; ++x) {
                const uint8_t* p = &rgba[size_t(y * k_size + x) * 4];
                int on = 0, other = 0;
                // Sorts each component by whether the primary contains it and keeps the larger
                // value on each side. With green as the primary, a pixel (2, 200, 1) gives on =
                // 200 and other = 2: lit, and not counted as off.
                for (int k = 0; k < 3; ++k) (primary[k] > 0.5f ? on : other) = std::max(primary[k] > 0.5f ? on : other, int(p[k]));
                if (on > 8) ++lit;
                // 8-bit rounding leaves a level or two in the other components at most.
                if (other > 6) ++off;
                worst = std::max(worst, other);
            }
        // 96 * 96 / 8 = 1152, half of the scanned pixels. Without this lower limit an entirely
        // black picture would pass the colour check below.
        EXPECT_GT(lit, k_size * k_size / 8);
        EXPECT_EQ(off, 0) << "largest other component " << worst;
    }
}

TEST_F(VoxelProjectTest, ManagersBindToTheDatabaseInOrder) {
    QvTest::ScratchHome home;
    RecordingSession session;
    // Opening clears the local user's strokes (offline: into the undo buffer).
    EmptyDrawingHost offline;
    // The manager is built on the host above it, so the host has to be declared first and be
    // destroyed last.
    DrawingManager drawings(offline);
    // One stroke is enough to tell clearing from losing: after opening it must be gone from the
    // list and be the single entry in the undo buffer.
    drawings.AddStroke({DrawingNode{}});
    session.m_drawings = &drawings;
    bool opened = false;
    std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(drawings.GetStrokes(0).empty());
    EXPECT_EQ(drawings.GetUndoBuffer().size(), 1u);
    // The session's records bind to this project's database, the narration's first.
    EXPECT_EQ(session.m_steps, (std::vector<std::string>{"narration", "key frames"}));
    // Both records must be open and already on the "default" experiment, since their keys are read
    // and written under the current experiment's name.
    for (const ProjectIO::DBAccessor* database : {&session.m_narrationDatabase, &session.m_keyFrameDatabase}) {
        EXPECT_TRUE(database->IsOpen());
        EXPECT_EQ(database->GetCurrentExperiment(), "default");
    }
    // A project whose metadata names no DVID volume has a grabber that fetches nothing.
    ASSERT_NE(project->GetDVIDGrabber(), nullptr);
    EXPECT_FALSE(project->GetDVIDGrabber()->IsConfigured());
    EXPECT_NE(project->GetCountingPointManager(), nullptr);
    // The decorations, mesh review markers, labels and molecules are the project's own and
    // bind directly.
    EXPECT_NE(project->GetDecoratorToolManager(), nullptr);
    EXPECT_NE(project->GetMeshReviewPointManager(), nullptr);
    EXPECT_NE(project->GetLabelManager(), nullptr);
    EXPECT_NE(project->GetPDBManager(), nullptr);
    EXPECT_EQ(session.m_transforms, std::vector<bool>{false});
    EXPECT_EQ(session.m_annotationsPublished, 1) << "the loaded annotations are shared once";
    EXPECT_EQ(project->GetCurrentExperiment(), "default");

    // Destroyed, the project publishes its emptied state once, as the main project.
    project.reset();
    EXPECT_EQ(session.m_emptied, std::vector<bool>{false});
}

TEST_F(VoxelProjectTest, AProjectNamingADvidVolumeOpensWithAConfiguredGrabber) {
    QvTest::ScratchHome home;
    RecordingSession session;
    bool opened = false;
    {
        // The first opening only serves to bind the session's database to this project. It ends
        // with the inner scope, so the second opening has to read the keys from the store again.
        std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
        ASSERT_TRUE(opened);
        ProjectIO::DBAccessor& database = session.m_narrationDatabase;
        // All three keys get the same text, because the test asks only whether the grabber counts
        // as configured, not whether a volume can be fetched.
        for (const char* key : {"dvid_server", "dvid_uuid", "dvid_datatypename"})
            ASSERT_TRUE(database.PutString("default::" + std::string(key), "http://127.0.0.1:9"));
    }
    std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
    ASSERT_TRUE(opened);
    ASSERT_NE(project->GetDVIDGrabber(), nullptr);
    EXPECT_TRUE(project->GetDVIDGrabber()->IsConfigured());
    project->Update(0.016f);
    // The "grey" project is shared by the suite, and ManagersBindToTheDatabaseInOrder expects its
    // grabber not to be configured, so the keys are blanked again.
    for (const char* key : {"dvid_server", "dvid_uuid", "dvid_datatypename"})
        session.m_narrationDatabase.PutString("default::" + std::string(key), "");
}

TEST_F(VoxelProjectTest, AStoreThatDoesNotOpenStopsTheOpening) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    RecordingSession session;
    // Three ways a path can fail: it is empty, it names a file that does not exist, or it names a
    // folder.
    for (const std::string& path : {std::string(), (*s_dir / "absent.qvg").string(), s_dir->Path().string()}) {
        VoxelProject project(&session, false);
        project.Init();
        project.ResetFrameHz();
        EXPECT_FALSE(project.OpenProjectFile(path.c_str(), false, true)) << path;
        EXPECT_FALSE(project.GetIsOpen());
        // The session is shared by the three attempts, so a step recorded by any earlier failure
        // would show here as well.
        EXPECT_TRUE(session.m_steps.empty()) << "nothing after the store ran";
        EXPECT_TRUE(session.m_transforms.empty());
        // The unopened project still updates and draws nothing.
        project.Update(0.016f);
    }
    EXPECT_TRUE(log.Contains("could not be opened"));
}

TEST_F(VoxelProjectTest, AFiveFrameProjectStartsPlaying) {
    QvTest::ScratchHome home;
    RecordingSession session;
    bool opened = false;
    std::unique_ptr<VoxelProject> project = Open(session, "movie", opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(project->GetIsPlaying());
    EXPECT_EQ(session.m_playStates, std::vector<bool>{true});
    EXPECT_EQ(project->GetFrameHz(), 15.0f);
    QvTest::DrawTarget target(64, 64);
    // The extra condition keeps the loop going after the first frame's blocks are in. Each turn
    // advances 0.1 seconds, more than the 1/15 second a frame lasts at this rate.
    StreamAndDraw(*project, target, [&] { return project->GetCurrentFrameId() >= 2; });
    EXPECT_GE(project->GetCurrentFrameId(), 2) << "playback moves on once each frame's blocks are in";
    project->SetPlayState(false, true);
    const int stopped = project->GetCurrentFrameId();
    for (int i = 0; i < 5; ++i) project->Update(0.2f);
    EXPECT_EQ(project->GetCurrentFrameId(), stopped);
}

TEST_F(VoxelProjectTest, AStoredPlaybackRateOutsideTheTableIsRefused) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    RecordingSession session;
    // The first number is the stored index and the second the index expected after opening. 7 is
    // accepted as it is, while 9, -1 and 1000000 lie outside the table and fall back to 5.
    for (const auto& [stored, expected] : {std::pair<int, int>{7, 7}, {9, 5}, {-1, 5}, {1000000, 5}}) {
        {
            // The inner scope releases this handle before the project is opened, so the value is
            // written first and then read by the opening.
            ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf("grey"));
            ASSERT_FALSE(store.IsEmpty());
            ProjectIO::DBAccessor db = store.GetDBAccessor();
            ASSERT_TRUE(db.WriteExperimentValue<int32_t>(VoxelProject::PlaybackHzKey(0), stored));
        }
        bool opened = false;
        std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(project->GetFrameHzIndex(), expected) << stored;
    }
    ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf("grey"));
    ProjectIO::DBAccessor db = store.GetDBAccessor();
    // Puts a valid index back, since the last case left 1000000 in the database that the other
    // tests share.
    db.WriteExperimentValue<int32_t>(VoxelProject::PlaybackHzKey(0), 5);
}

TEST_F(VoxelProjectTest, ALiveFolderMustBeAFolder) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    RecordingSession session;
    const std::filesystem::path file = *s_dir / "not-a-folder.txt";
    QvTest::WriteFileBytes(file, "x");
    // One path does not exist and the other is an ordinary file; both have to be turned down as
    // live folders without failing the opening itself.
    for (const std::string& live : {(*s_dir / "missing-folder").string(), file.string()}) {
        {
            ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf("movie"));
            ASSERT_TRUE(store.GetDBAccessor().PutString("liveDirectory", live));
        }
        bool opened = false;
        std::unique_ptr<VoxelProject> project = Open(session, "movie", opened);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(project->GetIsLive()) << live;
        EXPECT_TRUE(project->GetIsPlaying()) << "a project that is not live plays its frames";
    }
    ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf("movie"));
    // Clears the entry in the shared "movie" project, so later openings do not meet the bad folder
    // again.
    store.GetDBAccessor().PutString("liveDirectory", "");
    EXPECT_TRUE(log.Contains("is not a folder"));
}

TEST_F(VoxelProjectTest, TheLibraryEntryIsFoundByItsFullPath) {
    QvTest::ScratchHome home;
    Core core;
    RecordingSession session;
    session.m_library = core.GetVolumeLibrary();
    VolumeLibrary::LibraryEntry entry;
    entry.name = "grey";
    entry.path = PathOf("grey");
    // The entry is stored before the opening and carries only a name and a path. The data type
    // checked at the end can therefore only have been filled in when the opening matched this
    // entry by its path.
    ASSERT_TRUE(core.GetVolumeLibrary()->PutEntry(entry, "", true));
    bool opened = false;
    std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(core.GetVolumeLibrary()->GetEntry("grey").dataType, "8-Bit");
}

}  // namespace

namespace {

TEST_F(VoxelProjectTest, TheFadingBoundingBoxIsOutlinedInTheFrontRenderer) {
    QvTest::ScratchHome home;
    RecordingSession session;
    // These settings belong to the process and not to the project, so the old values are kept and
    // written back at the end.
    const bool shown = ConfigManager::GetBoolVariable("showBoundingBox");
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    // The scale bar draws into the same renderer.
    const bool scaleBar = ConfigManager::GetBoolVariable("scaleBar");
    ConfigManager::SetBoolVariable("scaleBar", false);
    bool opened = false;
    std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
    ASSERT_TRUE(opened);
    // Starts the fade; a single 0.1 second step is then enough to bring the alpha below 255 while
    // the outline is still drawn.
    project->FadeBoundingBox();
    project->Update(0.1f);
    ASSERT_NE(project->GetGrFront(), nullptr);
    // Twelve edges, dashed: many more vertices than the sixteen of a solid box.
    EXPECT_GT(project->GetGrFront()->GetVertexCount(), 16);
    EXPECT_LT(project->GetBoundingBoxColor().a, 255);
    // Sixty steps of 0.1 seconds give the fade 6 seconds to finish. After that the box must be
    // disabled, not merely transparent, and add no vertices.
    for (int i = 0; i < 60; ++i) project->Update(0.1f);
    EXPECT_FALSE(project->GetIsBoundingBoxEnabled());
    EXPECT_EQ(project->GetGrFront()->GetVertexCount(), 0) << "a faded box is no longer outlined";
    ConfigManager::SetBoolVariable("showBoundingBox", shown);
    ConfigManager::SetBoolVariable("scaleBar", scaleBar);
}

// The session's input manager, as Core hands it to every project it opens.
class InputSession : public RecordingSession {
public:
    InputManager* GetInputManager() override { return &m_input; }
    // Lives in the session and so outlasts each project, which makes a binding that was not
    // removed visible after the project is gone.
    InputManager m_input;
};

TEST_F(VoxelProjectTest, MAndF5ReachOnlyTheOpenProjectThroughAHundredOpenings) {
    constexpr int32_t k_keyM = 28, k_keyF5 = 48;
    InputSession session;
    // One session serves all cycles, so leaked bindings would pile up: a single one left behind
    // would make the count 2 in the second cycle.
    for (int cycle = 0; cycle < 100; ++cycle) {
        bool opened = false;
        std::unique_ptr<VoxelProject> project = Open(session, "grey", opened);
        ASSERT_TRUE(opened) << "cycle " << cycle;
        ASSERT_EQ(session.m_input.GetBindingCount(k_keyM), 1u);
        const bool foveated = project->GetIsFoveatedEnabled();
        // The press must change nothing. If both press and release acted, the setting would flip
        // twice and end where it began.
        session.m_input.Dispatch(k_keyM, InputManager::Pressed);  // M acts on release
        EXPECT_EQ(project->GetIsFoveatedEnabled(), foveated);
        session.m_input.Dispatch(k_keyM, InputManager::Released);
        EXPECT_NE(project->GetIsFoveatedEnabled(), foveated);
        // Alone, the project stays current whatever F5 does.
        session.m_input.Dispatch(k_keyF5, InputManager::Released);
        EXPECT_TRUE(project->GetIsCurrent());
        // Destroys the project while the input manager is still alive, which is the moment its
        // callbacks have to be unregistered.
        project.reset();
        // Closed: its keys reach nothing (a call would touch freed memory).
        EXPECT_EQ(session.m_input.GetBindingCount(k_keyM), 0u);
        EXPECT_EQ(session.m_input.GetBindingCount(k_keyF5), 0u);
        // Even with no bindings left, dispatching the keys has to be harmless; a stale callback
        // would run on the destroyed project.
        session.m_input.Dispatch(k_keyM, InputManager::Released);
        session.m_input.Dispatch(k_keyF5, InputManager::Released);
    }
}

}  // namespace

namespace {

// Outside mask-block mode a trim of the dense mask ends with the region's mask stored in the
// project: the driver's pass reaches the project's region manager.
TEST_F(VoxelProjectTest, ATrimmedDenseMaskIsStoredAsTheRegionsMask) {
    ConfigManager::SetBoolVariable("demoMode", false);
    RecordingSession session;
    bool opened = false;
    auto project = Open(session, "grey", opened);
    ASSERT_TRUE(opened);
    // Selects the dense mask path, in which the mask is one raster held by the renderer.
    project->SetOctreeMaskMode(false);
    const std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ROIManager* roi = project->GetROIManager();
    ASSERT_TRUE(dvr && roi);
    const uint16_t id = 3;
    // The mask id is the label value that the loop at the end looks for in the stored raster.
    project->SetMaskID(id, false);
    dvr->ResetMaskTexture(false);
    dvr->SetHasMask(true);
    ProjectIO::Project file = project->GetProjectFile();
    const glm::ivec3 size = dvr->GetMaskRaster()->GetSize();
    // Nothing may be stored for this region beforehand, or finding a valid raster afterwards would
    // not prove that the trim wrote it.
    ASSERT_FALSE(file.GetMaskRaster(project->GetCurrentExperiment(), size, roi->GetSelectedRoiID()).Valid());

    // Only raises the request; the trim runs in the driver while frames are drawn, and the flag
    // drops when it is finished.
    project->GetOctreeDriver().SetCullMask(true);
    QvTest::DrawTarget target(64, 64);
    StreamAndDraw(*project, target, [&] { return !project->GetOctreeDriver().GetCullMask(); });
    // StreamAndDraw returns quietly when its time runs out, so the finished trim has to be
    // confirmed before going on.
    ASSERT_FALSE(project->GetOctreeDriver().GetCullMask());
    // The raster is stored by the region manager's tasks after the pass, so frames keep running,
    // with no time added, until none is left or 20 seconds are over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (roi->GetHasRunningTasks() && std::chrono::steady_clock::now() < deadline) project->Update(0.0f);

    const Raster stored = file.GetMaskRaster(project->GetCurrentExperiment(), size, roi->GetSelectedRoiID());
    ASSERT_TRUE(stored.Valid());
    // A fatal check, because the loops below index the stored raster with this size.
    ASSERT_EQ(stored.GetSize(), size);
    long marked = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            // Each mask voxel is a 16-bit label, so the scan line is read as uint16_t rather than
            // as bytes.
            const auto* row = reinterpret_cast<const uint16_t*>(stored.GetScanLinePtr(y, z));
            for (int x = 0; x < size.x; ++x) marked += row[x] == id;
        }
    EXPECT_GT(marked, 0);
}

}  // namespace

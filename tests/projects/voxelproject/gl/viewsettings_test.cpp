// What a user changes about how an open project looks, on generated LevelDB projects: frame
// steps and playback, channel colours, shader presets (with the older colour records), and
// two projects that share one world state.
#include <chrono>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshset.h"
#include <glm/gtc/matrix_transform.hpp>
#include "projects/cutplanemanager.h"
#include "projects/projectsession.h"
#include "voxels/raster.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/renderschemes/renderschemes.h"
#include "volume/renderschemes/transferfunction.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzcommon.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/dbaccessor.h"
#include "projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// A key-frame clock whose end time the test sets; the time is what the movie last set.
class TestClock : public KeyFrameClock {
public:
    int GetTime() override { return m_time; }
    int GetEndTime() override { return m_endTime; }
    bool GetPlayIntroSequence() override { return false; }
    bool GetPlayKeyFrameSequence() override { return false; }
    bool GetIsCapturing() override { return false; }
    // The one place in the class that moves the time; Update leaves it alone, so a test's clock
    // stands still between calls.
    void SetTime(int milliseconds, bool) override { m_time = milliseconds; }
    void SetAreMenusDirty(bool, bool) override {}
    // The test stores no key frames and plays none: nothing.
    void StoreWorldStateKeyFrame() override {}
    void Update(float) override {}
    int m_time = 0;
    // Milliseconds. Zero means no key-frame track outlasts the movie.
    int m_endTime = 0;
};

// One world state and an offline client that writes it, as every project of the session sees them.
class SharedSession : public EmptyProjectSession {
public:
    // The client is given the address of m_state, so m_state has to be declared before m_client to
    // be constructed first and destroyed last.
    SharedSession() : m_client(&m_state) { m_state.Reset(); }
    StateSync::WorldState* GetWorldState() override { return &m_state; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    // With m_useClock off the project gets a null clock, which lets a test run playback without
    // key-frame tracks.
    KeyFrameClock* GetKeyFrameClock() override { return m_useClock ? &m_clock : nullptr; }
    int GetNarrationPlayerState() override { return m_narrationState; }
    // Notes the frame and then still calls the base version, so a test can check both the list of
    // calls and the world state.
    void PublishTimepoint(bool attached, int frame) override {
        m_timepoints.push_back(frame);
        ProjectSession::PublishTimepoint(attached, frame);
    }

    StateSync::WorldState m_state;
    MultiplayerClient m_client;
    TestClock m_clock;
    bool m_useClock = true;
    int m_narrationState = 0;
    std::vector<int> m_timepoints;
};

// The generated projects are made once and kept for the whole suite, so what one test stores in a
// project is there for the tests after it. A test that needs a fresh project has to run before
// those that save into it, or clean up behind them.
class ViewSettingsTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        // The chain stops at the first project that fails. s_made then stays false and SetUp fails
        // every test, instead of each one failing on a missing project.
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1) &&
                 QvTest::MakeProject(s_dir->Path(), "rgb2", 3, 1) && QvTest::MakeProject(s_dir->Path(), "movie", 1, 5) &&
                 QvTest::MakeProject(s_dir->Path(), "three", 1, 3);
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
        // The sharing test switches between renders 0 and 1, so one render would not be enough.
        ASSERT_GT(RenderSchemes::GetRenders().size(), 1u);
        ConfigManager::SetBoolVariable("useColorBlindMode", false);
    }
    void TearDown() override {
        // Reset here as well, so a test that turns the mode on does not have to turn it off, even
        // when an assertion ends it early.
        ConfigManager::SetBoolVariable("useColorBlindMode", false);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    // The name is used twice: "grey" gives <scratch>/grey/grey.qvg.
    static std::string PathOf(const std::string& name) { return (*s_dir / name / (name + ".qvg")).string(); }

    // Gives a project that stands on frame 0, or null when opening failed, which callers assert
    // on. The project keeps using the session, so the session must be declared before it and
    // outlive it.
    static std::unique_ptr<VoxelProject> Open(ProjectSession& session, const std::string& name, bool attached = false) {
        auto project = std::make_unique<VoxelProject>(&session, attached);
        project->Init();
        project->ResetFrameHz();
        if (!project->OpenProjectFile(PathOf(name).c_str(), attached, true)) return nullptr;
        project->LoadFrame(0, true);
        return project;
    }

    // Writes to the store while no project holds it.
    static void WithDatabase(const std::string& name, const std::function<void(ProjectIO::DBAccessor&)>& work) {
        // The store stays open until this helper returns. Callers therefore close their
        // VoxelProject first, by reset() or by the end of a scope. A failed assertion below leaves
        // just this helper, without running the work; the calling test goes on.
        ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf(name));
        ASSERT_FALSE(store.IsEmpty());
        ProjectIO::DBAccessor db = store.GetDBAccessor();
        work(db);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    static std::string FullKey(ProjectIO::DBAccessor& db, const std::string& key) {
        std::string full;
        EXPECT_TRUE(db.MakeExperimentKey(key, full));
        return full;
    }

    // Static because gtest builds a new fixture object for each test, while the projects are made
    // once.
    static QvTest::ScratchDir* s_dir;
    static bool s_made;
};

QvTest::ScratchDir* ViewSettingsTest::s_dir = nullptr;
bool ViewSettingsTest::s_made = false;

TEST_F(ViewSettingsTest, FrameStepsLoopHoldAndWrap) {
    QvTest::ScratchHome home;
    struct Case {
        const char* what;
        bool looping;
        // At 1000000 ms the tracks are far from their end, since the test clock stands still. That
        // holds the last frame even though looping is on.
        int endTime;  // of the key-frame tracks, ms
        int start;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {"looping past the last frame", true, 0, 4, true, 0},
        {"not looping past the last frame", false, 0, 4, true, 4},
        {"looping back from the first frame", true, 0, 0, false, 4},
        {"not looping back from the first frame", false, 0, 0, false, 0},
        {"key-frame tracks still running hold the last frame", true, 1000000, 4, true, 4},
        {"an inner step", true, 0, 2, false, 1},
    };
    for (const Case& c : cases) {
        // A new session and project for each case, so the loop switch, clock and frame of one case
        // cannot leak into the next.
        SharedSession session;
        std::unique_ptr<VoxelProject> project = Open(session, "movie");
        ASSERT_TRUE(project);
        project->SetPlayState(false, true);
        // The loop switch can just be flipped, so the current value is compared first.
        if (project->IsLooping() != c.looping) project->ToggleLoop();
        session.m_clock.m_endTime = c.endTime;
        project->LoadFrame(c.start, true);
        // Read after the starting frame is loaded, so any difference below comes from the single
        // step.
        const float position = project->GetFramePosition();
        c.forward ? project->LoadNextFrame() : project->LoadPreviousFrame();
        EXPECT_EQ(project->GetCurrentFrameId(), c.expected) << c.what;
        // Also holds for the cases that stay put: stepping on from frame 4 without looping keeps
        // frame 4, but the position must still differ.
        EXPECT_EQ(project->GetFramePosition() == position, false) << c.what << ": the frame clock moves every step";
    }
}

TEST_F(ViewSettingsTest, ProjectsWithoutFramesToStepChangeNothing) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    SharedSession session;
    // Not opened: no frames at all, so no step may divide by the frame count.
    VoxelProject empty(&session, false);
    // Initialised but never given a file, so the id stays at -1 through all three steps.
    empty.Init();
    empty.LoadNextFrame();
    empty.LoadPreviousFrame();
    empty.LoadFirstFrame();
    EXPECT_EQ(empty.GetCurrentFrameId(), -1);
    std::unique_ptr<VoxelProject> single = Open(session, "grey");
    ASSERT_TRUE(single);
    single->LoadNextFrame();
    // With a single frame the step is refused and logged, and frame 0 stays current.
    EXPECT_EQ(single->GetCurrentFrameId(), 0);
    EXPECT_TRUE(log.Contains("Can not load next frame! There only one frame."));
}

TEST_F(ViewSettingsTest, RatesWrapAndFramesAreSharedOnlyWhenStopped) {
    QvTest::ScratchHome home;
    SharedSession session;
    std::unique_ptr<VoxelProject> project = Open(session, "movie");
    ASSERT_TRUE(project);
    // Indexes wrap over nine rates, 0 to 8: -1 becomes 8 (60 Hz), 9 becomes 0 (0.5 Hz), and -10
    // plus two rounds of nine is 8 again.
    for (const auto& [index, hz] : {std::pair<int, float>{-1, 60.0f}, {9, 0.5f}, {3, 5.0f}, {-10, 60.0f}}) {
        project->SetFrameHzIndex(index, true);
        EXPECT_EQ(project->GetFrameHzValue(), hz) << index;
        // The world state must hold the wrapped index, not the one passed in: 8 after a call with
        // -1.
        EXPECT_EQ(session.m_state.GetFrameHz(false), project->GetFrameHzIndex()) << index;
    }
    ASSERT_TRUE(project->IsPlaying()) << "a time series starts playing when opened";
    // Opening has already loaded frame 0, so earlier entries are dropped before counting.
    session.m_timepoints.clear();
    project->LoadFrame(3, true);
    EXPECT_TRUE(session.m_timepoints.empty()) << "a playing movie sends no single frames";
    project->SetPlayState(false, true);
    EXPECT_FALSE(session.m_state.GetIsMoviePlaying(false));
    // Frame 3 was loaded while playing and not sent then; stopping is what makes it known to the
    // others.
    EXPECT_EQ(session.m_state.GetTimepointID(false), 3u) << "stopping publishes the frame";
    session.m_timepoints.clear();
    project->LoadFrame(3, true);
    EXPECT_TRUE(session.m_timepoints.empty()) << "the current frame is not loaded again";
    project->LoadFrame(1, true);
    // Compares the whole list, so a second publication of the same frame would fail too.
    EXPECT_EQ(session.m_timepoints, std::vector<int>{1});
    EXPECT_EQ(project->GetFrameLoadState(), 1);
    // No update or draw has run since frame 1 was asked for, so the project still counts as busy.
    EXPECT_TRUE(project->IsBusy());
}

TEST_F(ViewSettingsTest, PlaybackBouncesAndLoopsOnlyOverCompleteFrames) {
    QvTest::ScratchHome home;
    QvTest::DrawTarget target(64, 64);
    KZ::Camera camera;
    camera.SetPerspective(40.0f, 1.0f);
    camera.SetNearFar(0.05f, 20.0f);
    // Stands 2.5 units from the target on the y axis at the same height, looking straight along
    // +y.
    camera.SetPosition(glm::vec3(0.0f, -2.5f, 1.2f));
    camera.SetTarget(glm::vec3(0.0f, 0.0f, 1.2f));
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.UpdateProjection();
    camera.UpdateMatrices();
    for (const bool looping : {false, true}) {
        SharedSession session;
        // Takes the key-frame clock out, so the end time of its tracks cannot hold the last frame.
        session.m_useClock = false;
        std::unique_ptr<VoxelProject> project = Open(session, "three");
        ASSERT_TRUE(project);
        if (project->IsLooping() != looping) project->ToggleLoop();
        project->SetFrameHzIndex(8, true);  // 60 per second: every update below passes a period
        // Starts with the frame that Open loaded, so six changes fill the seven entries expected
        // below.
        std::vector<int> visited{project->GetCurrentFrameId()};
        // A frame shown for the first time still streams when the next period comes.
        bool stalled = false;
        // An upper bound on the wait: a frame that never completes ends in a failed comparison and
        // not in a hanging test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (visited.size() < 7 && std::chrono::steady_clock::now() < deadline) {
            const int before = project->GetCurrentFrameId();
            // 0.1 s covers six periods of 1/60 s, yet the expected lists have no gaps: one update
            // may move the movie by one frame at most.
            project->Update(0.1f);
            target.Begin();
            project->OnNonUIRender(int(target.GetDepthTexture()), false, camera);
            // Passes in which the movie waits on the same frame add nothing, so the list does not
            // depend on how long loading takes.
            if (project->GetCurrentFrameId() != before) visited.push_back(project->GetCurrentFrameId());
            // Remembers a stall from any pass, since the movie may have moved on by the last one.
            stalled = stalled || project->IsMovieStalling();
        }
        // Seven entries cover both ends. Looping jumps from 2 to 0 twice; bouncing turns at 2 and
        // again at 0, and shows neither end frame twice in a row.
        const std::vector<int> expected = looping ? std::vector<int>{0, 1, 2, 0, 1, 2, 0} : std::vector<int>{0, 1, 2, 1, 0, 1, 2};
        EXPECT_EQ(visited, expected) << (looping ? "loop" : "bounce");
        EXPECT_TRUE(stalled) << "the movie waits for frames that are not complete";
        project->SetPlayState(false, true);
        project->Update(0.1f);
        EXPECT_FALSE(project->IsMovieStalling()) << "a stopped movie does not stall";
    }
}

TEST_F(ViewSettingsTest, ColourNamesAndIdsAreCheckedAndSwitchesOnlyMaskTheRenderer) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    EXPECT_EQ(VoxelProject::GetColorTypeFromStr("light blue"), VoxelProject::LightBlue);
    // An unknown name gives Black and no error.
    EXPECT_EQ(VoxelProject::GetColorTypeFromStr("Red"), VoxelProject::Black) << "names compare exactly";
    EXPECT_EQ(VoxelProject::GetColorNameStr(10), "");
    EXPECT_EQ(VoxelProject::GetColorNameStr(-1), "");
    EXPECT_EQ(VoxelProject::GetColorNameStr(6), "violet");
    EXPECT_EQ(VoxelProject::GetColorRGB(VoxelProject::Orange), glm::vec3(1.0f, 0.4f, 0.0f));

    SharedSession session;
    std::unique_ptr<VoxelProject> project = Open(session, "rgb");
    ASSERT_TRUE(project);
    project->SetColorIdForChannel(1, VoxelProject::Orange);
    EXPECT_EQ(project->GetColorIdForChannel(1), VoxelProject::Orange);
    EXPECT_EQ(project->GetColorForChannel(1), glm::vec3(1.0f, 0.4f, 0.0f));
    // Red, Orange, Blue and Violet in numbers. The fourth entry is shared as well, although this
    // project has three channels.
    EXPECT_EQ(session.m_state.GetColorMatrix(false), glm::ivec4(0, 1, 5, 6)) << "all four ids are shared";
    // Channels 4 and -1 and colours 10 and -1 each miss their range. Every refusal must leave all
    // four ids as they were.
    for (const auto& [channel, id] : {std::pair<int, int>{4, 1}, {-1, 1}, {0, 10}, {0, -1}}) {
        project->SetColorIdForChannel(channel, id);
        EXPECT_EQ(project->GetChannelColorIds(), (std::array<int, 4>{0, 1, 5, 6})) << channel << " " << id;
    }
    EXPECT_TRUE(log.Contains("cannot take colour"));

    std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_TRUE(dvr);
    // Read before the switch, as the reference for the colour being kept and later for its return
    // to the renderer.
    const glm::vec4 row2 = project->GetColorMatrix()[2];
    project->ToggleColorChannelSwitch(2);
    EXPECT_EQ(project->GetColorIdForChannel(2), VoxelProject::Blue);
    EXPECT_EQ(project->GetColorMatrix()[2], row2) << "the channel keeps its colour";
    // There are two matrices: the project's holds the chosen colours, the renderer's the same rows
    // with those of switched-off channels set to zero. Switching on again can therefore restore
    // the colour.
    EXPECT_EQ(dvr->GetColorMatrix()[2], glm::vec4(0.0f)) << "only the renderer's matrix loses the row";
    EXPECT_EQ(dvr->GetColorMatrix()[1], project->GetColorMatrix()[1]);
    project->ToggleColorChannelSwitch(7);  // ignored, still pushes the matrix
    project->ToggleColorChannelSwitch(2);
    EXPECT_EQ(dvr->GetColorMatrix()[2], row2);

    // A playing narration keeps its recorded colours.
    session.m_narrationState = 2;
    // Channel 0 is still Red here, because both attempts on it above were refused; this one must
    // be refused as well.
    project->SetColorIdForChannel(0, VoxelProject::Grey);
    EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::Red);
}

TEST_F(ViewSettingsTest, ColourBlindModeReplacesTheColoursOfPresentChannels) {
    QvTest::ScratchHome home;
    // Has to be on before the projects are opened, since the colours are replaced during opening.
    ConfigManager::SetBoolVariable("useColorBlindMode", true);
    SharedSession session;
    std::unique_ptr<VoxelProject> rgb = Open(session, "rgb");
    ASSERT_TRUE(rgb);
    // The first three ids are the replacements. The last is the ordinary fourth id, 6, which
    // happens to be Violet too; the project has no fourth channel to replace.
    EXPECT_EQ(rgb->GetChannelColorIds(),
              (std::array<int, 4>{VoxelProject::Violet, VoxelProject::Yellow, VoxelProject::LightBlue, VoxelProject::Violet}));
    std::unique_ptr<VoxelProject> grey = Open(session, "grey");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->GetColorIdForChannel(0), VoxelProject::White) << "a single channel keeps its colour";
}

TEST_F(ViewSettingsTest, PresetKeysAndTheOlderColourRecords) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    for (const auto& [preset, colour, rate] :
         {std::tuple<int, const char*, const char*>{0, "colorSwitch::", "playbackHz"}, {1, "olorSwitch::", "laybackHz"},
          {2, "lorSwitch::", "aybackHz"}, {9, "ch::", "z"}}) {
        // Preset n drops the first n characters of the key. Preset 9 leaves "ch::" and, of the ten
        // characters of "playbackHz", just "z", so a tenth preset would have no key left. These
        // strings are stored in projects and must not change.
        EXPECT_EQ(VoxelProject::ColorSwitchKey(preset), colour);
        EXPECT_EQ(VoxelProject::PlaybackHzKey(preset), rate);
    }
    EXPECT_EQ(VoxelProject::LegacyColorKey(2), "lorMatrix");

    // A single-channel project with only the older record of preset 0 and a damaged one of preset 1.
    WithDatabase("grey", [&](ProjectIO::DBAccessor& db) {
        // Four ids, so this record can be migrated; the next has two and cannot.
        ProjectIO::DBAccessor::PutIntList(db, FullKey(db, "colorMatrix").c_str(), {2, 3, 5, 6});
        ProjectIO::DBAccessor::PutIntList(db, FullKey(db, "olorMatrix").c_str(), {2, 3});
    });
    SharedSession session;
    {
        // The inner scope closes the project before WithDatabase opens the same store.
        std::unique_ptr<VoxelProject> project = Open(session, "grey");
        ASSERT_TRUE(project);
        // The stored list was {2, 3, 5, 6}. The first id becomes 7, White, because the project has
        // a single channel; the other three are carried over.
        EXPECT_EQ(project->GetChannelColorIds(), (std::array<int, 4>{7, 3, 5, 6})) << "migrated, first channel white";
    }
    EXPECT_TRUE(log.Contains("is not carried over"));
    WithDatabase("grey", [&](ProjectIO::DBAccessor& db) {
        // The migrated list is written under the newer key during opening, with the white first
        // channel already in it.
        EXPECT_EQ(ProjectIO::DBAccessor::GetIntList(db, FullKey(db, "colorSwitch::").c_str(), {}),
                  (std::vector<int>{7, 3, 5, 6}));
        std::string value;
        EXPECT_FALSE(db.Get(FullKey(db, "colorMatrix"), value)) << "the older record is removed";
        EXPECT_TRUE(db.Get(FullKey(db, "olorMatrix"), value)) << "an unusable record is left where it was";
        // The two-id record must not leave a partial newer record for preset 1 either.
        EXPECT_FALSE(db.Get(FullKey(db, "olorSwitch::"), value));
        // A stored list of the wrong length is ignored with a log line.
        ProjectIO::DBAccessor::PutIntList(db, FullKey(db, "colorSwitch::").c_str(), {1, 2, 3});
    });
    // Cleared so that the check below cannot be met by a line from the first opening.
    log.Clear();
    {
        std::unique_ptr<VoxelProject> project = Open(session, "grey");
        ASSERT_TRUE(project);
        // None of the three stored ids is used, not even for the first three channels.
        EXPECT_EQ(project->GetChannelColorIds(), (std::array<int, 4>{7, 3, 5, 6})) << "the defaults stay";
        EXPECT_TRUE(log.Contains("not four colour ids"));
    }
    // The store outlives this test, so the bad list is taken out again.
    WithDatabase("grey", [&](ProjectIO::DBAccessor& db) { db.Delete("colorSwitch::"); });
}

TEST_F(ViewSettingsTest, AReadOnlyProjectRefusesToSaveItsSettingsAndSaysWhy) {
    QvTest::ScratchHome home;
    SharedSession session;
    auto project = std::make_unique<VoxelProject>(&session, false);
    project->Init();
    // The mode has to be set before the file is opened, which is why this test does not use Open.
    project->SetOpenMode(ProjectIO::OpenMode::ReadOnly);
    ASSERT_TRUE(project->OpenProjectFile(PathOf("rgb").c_str(), false, true));
    std::string why;
    EXPECT_FALSE(project->SaveShaderSettings(&why));
    EXPECT_EQ(why, "the project is open read-only");
    // Closes the read-only project before the same store is opened for writing.
    project.reset();
    // Nothing reached the store.
    std::unique_ptr<VoxelProject> writable = Open(session, "rgb");
    ASSERT_TRUE(writable);
    // Relies on no earlier test having saved preset 0 in "rgb"; the next test does so.
    EXPECT_FALSE(writable->HasShaderPreset(0));
}

TEST_F(ViewSettingsTest, PresetsSaveAndSelectTheLook) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    SharedSession session;
    std::unique_ptr<VoxelProject> project = Open(session, "rgb");
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->HasShaderPreset(0));
    project->SetColorIdForChannel(0, VoxelProject::Yellow);
    // The playback rate belongs to a preset too, so each preset gets its own: 2 here, 7 for preset
    // 1.
    project->SetFrameHzIndex(2, false);
    // Saves into the selected preset, which is 0 until another is chosen.
    project->SaveShaderSettings();
    EXPECT_TRUE(project->HasShaderPreset(0));
    EXPECT_FALSE(project->HasShaderPreset(1));

    // Preset 1 was never saved: selected, nothing loaded, the colours stay.
    project->SetColorIdForChannel(0, VoxelProject::Grey);
    // Selecting an empty preset still moves the selection, so the next save goes to preset 1.
    project->SetShaderPreset(1);
    EXPECT_EQ(project->GetShaderPreset(), 1);
    EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::Grey);
    project->SetFrameHzIndex(7, false);
    project->SaveShaderSettings();
    EXPECT_TRUE(project->HasShaderPreset(1));

    project->SetShaderPreset(0);
    // Grey was set after preset 0 was saved, so Yellow can come only from the store.
    EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::Yellow);
    EXPECT_EQ(project->GetFrameHzIndex(), 2);
    EXPECT_EQ(session.m_state.GetColorMatrix(false).x, VoxelProject::Yellow) << "selecting a preset shares it";
    project->SetShaderPreset(1);
    EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::Grey);
    EXPECT_EQ(project->GetFrameHzIndex(), 7);

    // A refused number must leave preset 1 selected, and asking whether such a preset exists gives
    // false.
    for (int bad : {10, -1, 1000}) {
        project->SetShaderPreset(bad);
        EXPECT_EQ(project->GetShaderPreset(), 1) << bad;
        EXPECT_FALSE(project->HasShaderPreset(bad)) << bad;
    }
    EXPECT_TRUE(log.Contains("presets are 0..9"));

    // With colour-blind mode on, stored colours are not applied.
    ConfigManager::SetBoolVariable("useColorBlindMode", true);
    // Preset 0 holds Yellow; Grey remaining shows that the stored ids were skipped.
    project->SetShaderPreset(0);
    EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::Grey);

    // Only planes in use are saved.
    OctreeDriver& driver = project->GetOctreeDriver();
    driver.ResetCutplane(false);
    // An all-zero plane marks a slot as unused. The first slot gets one and the second a real
    // plane, so the saved list must close the gap and hold one entry.
    driver.SetCutPlaneObject(glm::vec4(0.0f), false);
    driver.NextCutplane();
    driver.SetCutPlaneObject(glm::vec4(0.0f, 1.0f, 0.0f, -5.0f), false);
    project->SaveCutPlanes();
    // Releases the store, which WithDatabase opens next.
    project.reset();
    WithDatabase("rgb", [&](ProjectIO::DBAccessor& db) {
        EXPECT_EQ(db.GetVec4List(FullKey(db, "cutPlaneList"), {}), (std::vector<glm::vec4>{{0.0f, 1.0f, 0.0f, -5.0f}}));
    });
}

TEST_F(ViewSettingsTest, TwoProjectsSharingOneWorldStateConverge) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    SharedSession session;
    std::unique_ptr<VoxelProject> a = Open(session, "rgb");
    // A second project file, because both projects are open at the same time. They meet only
    // through the session's world state.
    std::unique_ptr<VoxelProject> b = Open(session, "rgb2");
    ASSERT_TRUE(a && b);
    RenderSchemes& sa = *a->GetRenderSchemes();
    RenderSchemes& sb = *b->GetRenderSchemes();

    // The sender changes render, a colour, the palette (one the receiver does not know), the
    // transfer function and the cut planes.
    const int render = sa.GetCurrentRenderID() == 1 ? 0 : 1;
    // Picks whichever of renders 0 and 1 is not current, so the receiver has a real change to take
    // over.
    sa.ActivateRender(render, false);
    a->SetColorIdForChannel(2, VoxelProject::Orange);
    Raster palette = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 1, 1));
    // Byte 5 is the green of the second texel, at four bytes each. It marks the palette, so the
    // check below shows that the pixels arrived and not just the name.
    palette.GetScanLinePtr(0, 0)[5] = 200;
    const std::string paletteName = std::string(40, 'p');
    sa.AddPalette(paletteName, palette);
    sa.GetTransferFunction()->SetStops({{0.0f, glm::vec3(1, 0, 0)}, {1.0f, glm::vec3(0, 0, 1)}}, {{0.25f, 0.5f}});
    OctreeDriver& da = a->GetOctreeDriver();
    da.ResetCutplane(false);
    da.SetCutPlaneObject(glm::vec4(0.0f, 0.0f, 1.0f, 0.1f), false);
    da.NextCutplane();
    da.SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, -0.2f), false);
    RenderSchemes::Render* ra = sa.GetCurrentRender();
    ASSERT_TRUE(ra);
    ASSERT_FALSE(ra->GetFloatVect().empty());
    // 0.375 is exact in binary, so it can be compared for equality after travelling through the
    // shared uniform text.
    ra->GetFloatVect()[0].value = 0.375f;
    const glm::mat4 meshTransform = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 0.0f));
    ASSERT_TRUE(a->GetMeshSetPtr());
    a->GetMeshSetPtr()->SetTransform(meshTransform);
    // Everything above was changed locally; this call writes it to the world state in one go.
    a->ShareProjectSettings();
    EXPECT_EQ(session.m_state.GetMeshTransform(false), meshTransform);

    // The selected slot is the receiver's own affair: taking over two planes must not move it from
    // 3.
    b->GetOctreeDriver().SelectCutplaneIndex(3);
    // The pending flag is what makes the next Update read the shared settings. The test sets and
    // clears it itself, in place of a room.
    session.m_state.SetSharedSettingsPending(true);
    b->Update(0.016f);
    session.m_state.SetSharedSettingsPending(false);

    EXPECT_EQ(sb.GetCurrentRenderID(), render);
    EXPECT_EQ(b->GetChannelColorIds(), a->GetChannelColorIds());
    EXPECT_EQ(b->GetColorMatrix(), a->GetColorMatrix());
    EXPECT_EQ(sb.GetCurrentPaletteID(), paletteName);
    EXPECT_EQ(sb.GetRaster().GetSize(), glm::ivec3(256, 1, 1));
    EXPECT_EQ(sb.GetRaster().GetScanLinePtr(0, 0)[5], 200);
    EXPECT_EQ(sb.GetTransferFunction()->GetColorStops(), sa.GetTransferFunction()->GetColorStops());
    EXPECT_EQ(sb.GetTransferFunction()->GetAlphaStops(), sa.GetTransferFunction()->GetAlphaStops());
    EXPECT_EQ(b->GetOctreeDriver().GetCutPlaneList(), da.GetCutPlaneList());
    EXPECT_EQ(b->GetOctreeDriver().GetCutPlaneCount(), 2);
    EXPECT_EQ(b->GetOctreeDriver().GetCutplaneIndex(), 3) << "the selected slot is kept";
    ASSERT_TRUE(sb.GetCurrentRender());
    EXPECT_EQ(sb.GetCurrentRender()->GetFloatVect()[0].value, 0.375f);

    // Ten shared planes of which only the third is in use leave one plane.
    std::vector<glm::vec4> planes(10, glm::vec4(0.0f));
    planes[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    // Written straight into the world state, past the sender, as a peer would. The nine zero
    // planes are unused slots.
    session.m_client.UpdateCutplanes(planes);
    b->ReceiveSharedProjectSettings();
    EXPECT_EQ(b->GetOctreeDriver().GetCutPlaneCount(), 1);

    // What a peer may send wrong: a variant beyond range, colour ids outside the table, a
    // parameter document with bad members, a palette raster whose header lies.
    const int variant = sb.GetCurrentRender()->GetActiveVariant();
    session.m_client.UpdateShaderVariant(100000);
    // Id 12 lies outside the colour table. The whole list is refused, not just the third entry, as
    // the unchanged ids below show.
    session.m_client.UpdateColorMatrix(glm::ivec4(0, 1, 12, 3));
    RenderSchemes::Render::FloatParameter& first = sb.GetCurrentRender()->GetFloatVect()[0];
    const std::string name = first.uniform;
    // Three kinds of bad member: a known uniform whose value is not a usable number, an unknown
    // name, and an array in place of text. The known uniform must keep 0.375.
    session.m_client.UpdateShaderUniforms("{\"" + name + "\": \"nan\", \"noSuchUniform\": \"1\", \"x\": [1]}");
    Raster lying = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(100000, 1, 1));
    session.m_client.UpdateRasterPalette(lying);
    // The receiver does not know this name, so it would need the shared raster, which is 100000
    // texels wide and refused. The former palette stays.
    session.m_client.UpdateNewColorPalette(std::string(40, 'q'));
    // Taken before the bad values are received, to compare against afterwards.
    const std::array<int, 4> colours = b->GetChannelColorIds();
    b->ReceiveSharedProjectSettings();
    EXPECT_EQ(sb.GetCurrentRender()->GetActiveVariant(), variant);
    EXPECT_EQ(session.m_state.GetShaderRenderID(false), 0) << "a refused variant resets the shared render";
    EXPECT_EQ(b->GetChannelColorIds(), colours);
    EXPECT_EQ(sb.GetCurrentRender()->GetFloatVect()[0].value, 0.375f);
    EXPECT_EQ(sb.GetCurrentPaletteID(), paletteName) << "an unreadable palette is not taken";
    EXPECT_TRUE(log.Contains("refused"));

    // With no transfer function shared, the receiver's loses its stops.
    session.m_client.UpdateTransferFunctionColors({});
    session.m_client.UpdateTransferFunctionOpacity({});
    // Empty lists are a valid state and are applied, unlike the bad values above.
    b->ReceiveSharedProjectSettings();
    EXPECT_TRUE(sb.GetTransferFunction()->GetColorStops().empty());
}

// A room's state that arrives after this engine sent a change, but before the room took it,
// still holds the values from before: it must not undo the change. Once the room's state
// holds the change, later states (another user's changes) apply again.
TEST_F(ViewSettingsTest, OwnChangesAreNotUndoneByTheRoomsOlderStates) {
    QvTest::ScratchHome home;
    SharedSession session;
    std::unique_ptr<VoxelProject> a = Open(session, "rgb");
    ASSERT_TRUE(a);
    RenderSchemes& schemes = *a->GetRenderSchemes();
    ASSERT_TRUE(schemes.GetCurrentRender());
    // Refers into the render's own parameter list, so writing it is a local change and reading it
    // shows what was received. The current render must not change while it is in use.
    float& value = schemes.GetCurrentRender()->GetFloatVect()[0].value;
    TransferFunction& function = *schemes.GetTransferFunction();
    // Copies what is shared at this moment, so the same states can be sent back later as if a room
    // had delivered them.
    auto shared = [&session] {
        SharedProjectValues values;
        EXPECT_TRUE(session.ReadSharedProjectValues(values));
        return values;
    };
    value = 0.25f;
    function.SetStops({}, {{0.5f, 0.25f}});
    a->ShareProjectSettings();
    const SharedProjectValues older = shared();
    value = 0.375f;
    function.SetStops({}, {{0.5f, 0.75f}});
    a->ShareProjectSettings();
    const SharedProjectValues newer = shared();
    // Were both snapshots equal, the rest of the test would prove nothing.
    ASSERT_NE(older.main.uniforms, newer.main.uniforms);

    // The room's older state arrives: nothing is undone.
    session.m_client.UpdateShaderUniforms(older.main.uniforms);
    session.m_client.UpdateTransferFunctionOpacity(older.transferFunctionOpacity);
    a->ReceiveSharedProjectSettings();
    EXPECT_EQ(value, 0.375f);
    EXPECT_EQ(function.GetAlphaStops(), newer.transferFunctionOpacity);
    // The room's state holds the change; then another user's change applies.
    session.m_client.UpdateShaderUniforms(newer.main.uniforms);
    session.m_client.UpdateTransferFunctionOpacity(newer.transferFunctionOpacity);
    // Receiving its own latest values confirms that the room has the change. It alters nothing
    // visible, but without it the next state would still count as an old one.
    a->ReceiveSharedProjectSettings();
    EXPECT_EQ(value, 0.375f);
    // The same values as in the first round, which were ignored then. They apply now because the
    // change has been confirmed in between.
    session.m_client.UpdateShaderUniforms(older.main.uniforms);
    session.m_client.UpdateTransferFunctionOpacity(older.transferFunctionOpacity);
    a->ReceiveSharedProjectSettings();
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(function.GetAlphaStops(), older.transferFunctionOpacity);

    // During a local drag (the function locked) the room's unchanged state is no function of
    // another user: nothing waits for the release. A changed one does.
    function.SetLocked(true);
    // The local stop goes to 0.5 while the room still holds 0.25. That differs from the local
    // value but not from what was last received, so nothing is put aside.
    function.SetAlphaStopValue(0, 0.5f);
    a->ReceiveSharedProjectSettings();
    EXPECT_FALSE(function.HasPendingStops());
    session.m_client.UpdateTransferFunctionOpacity(newer.transferFunctionOpacity);
    a->ReceiveSharedProjectSettings();
    // The room's value is now 0.75, a real change. It is put aside because the function is locked.
    EXPECT_TRUE(function.HasPendingStops());
    function.SetLocked(false);
    // Unlocking applies the waiting stops, so the room's 0.75 replaces the 0.5 set during the
    // drag.
    EXPECT_EQ(function.GetAlphaStops(), newer.transferFunctionOpacity);
}

}  // namespace

namespace {

// Hands a fixed picture to the thumbnail request at once.
class CapturingSession : public SharedSession {
public:
    VolumeLibrary* GetVolumeLibrary() override { return &m_library; }
    // Calls the receiver before it returns, so no later frame is needed to deliver the picture.
    // The size asked for is noted but not used.
    bool RequestThumbnailCapture(int width, int height, std::function<void(const Raster&)> receiver) override {
        m_requested.emplace_back(width, height);
        // Wider than high on purpose: a square result below shows that the picture was fitted and
        // not stored as it came.
        Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(300, 200, 1));
        receiver(picture);
        return true;
    }
    VolumeLibrary m_library;
    std::vector<std::pair<int, int>> m_requested;
};

TEST_F(ViewSettingsTest, SavingAPresetGivesALibraryProjectItsThumbnail) {
    QvTest::ScratchHome home;
    CapturingSession session;
    std::unique_ptr<VoxelProject> outside = Open(session, "rgb2");
    ASSERT_TRUE(outside);
    outside->SaveShaderSettings();
    // The order matters: background work has to finish first, so that whatever it queues for the
    // main thread is there to be run next.
    TaskManager::GetInstance().WaitUntilIdle();
    TaskManager::GetInstance().ProcessMainThreadTasks();
    EXPECT_FALSE(session.m_library.HasEntry("rgb2")) << "a project outside the library gets no thumbnail";

    VolumeLibrary::LibraryEntry entry;
    entry.name = "rgb";
    entry.path = PathOf("rgb");
    // The project must be in the library before it saves, since that is what makes it eligible for
    // a thumbnail.
    ASSERT_TRUE(session.m_library.PutEntry(entry, "", true));
    std::unique_ptr<VoxelProject> project = Open(session, "rgb");
    ASSERT_TRUE(project);
    project->SaveShaderSettings();
    TaskManager::GetInstance().WaitUntilIdle();
    TaskManager::GetInstance().ProcessMainThreadTasks();
    const std::string thumbnail = session.m_library.GetEntry("rgb").thumbnail;
    ASSERT_FALSE(thumbnail.empty());
    const std::string png = Base64Decode(thumbnail);
    // The size fields read below end at byte 23: an 8-byte signature, a 4-byte chunk length, a
    // 4-byte chunk type, then width and height.
    ASSERT_GT(png.size(), 24u);
    // Starts at 1 because the first byte of the PNG signature is not a letter.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height in the header chunk: 135 x 135.
    auto be32 = [&](size_t at) {
        // Each byte goes through uint8_t first. Where char is signed, the byte 135 would be -121
        // and its sign bits would spoil the sum.
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 135u);
    EXPECT_EQ(be32(20), 135u);
    // A project that has its thumbnail asks for no other.
    const size_t requests = session.m_requested.size();
    project->SaveShaderSettings();
    // Counts the requests, since a second capture would give the same picture and could not be
    // seen in the entry.
    EXPECT_EQ(session.m_requested.size(), requests);
}

TEST_F(ViewSettingsTest, CutPlaneColoursAreSavedInOrder) {
    QvTest::ScratchHome home;
    SharedSession session;
    std::unique_ptr<VoxelProject> project = Open(session, "rgb2");
    ASSERT_TRUE(project);
    CutPlaneManager* colours = project->GetCutPlaneManager();
    ASSERT_TRUE(colours);
    // Changes the order first, so a list that was merely the default one would not match.
    colours->MoveColorToBack(0);
    std::vector<glm::vec4> expected;
    // Read after the move, in slot order, which is the order the saved list must have.
    for (int i = 0; i < CutPlaneManager::k_colorCount; ++i) expected.push_back(colours->GetColor(i));
    project->SaveCutPlanesColorList();
    // The store has to be free before it is read back.
    project.reset();
    WithDatabase("rgb2", [&](ProjectIO::DBAccessor& db) {
        EXPECT_EQ(db.GetVec4List(FullKey(db, "cutPlanesColorList"), {}), expected);
        db.Delete("cutPlanesColorList");
    });
}

TEST(SharedPalette, OnlySmallPicturesWhoseBytesMatchTheirSizeAreDecoded) {
    QvTest::LogRecorder log;
    // Lays out a shared palette by hand: four 32-bit numbers for type, width, height and depth,
    // then the pixel bytes. The payload size is given separately so that it can disagree with the
    // header.
    auto serialised = [](int32_t type, int32_t width, int32_t height, int32_t depth, size_t payload) {
        std::string bytes(16, '\0');
        const int32_t header[4] = {type, width, height, depth};
        std::memcpy(bytes.data(), header, 16);
        return bytes + std::string(payload, '\x7f');
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    // RGBA needs 256 * 4 = 1024 bytes, so 1023 and 1025 fail. An RGB line of 3 texels takes 9
    // bytes padded to 12, so two lines make 24. The wide, volume and 16-bit cases carry exactly
    // the bytes their headers call for (400000, 32 and 32), so it is the width, depth or type that
    // refuses them.
    const Case cases[] = {
        {"RGBA 256 x 1", serialised(Raster::RGBA8, 256, 1, 1, 1024), true},
        {"RGB 3 x 2 with padded lines", serialised(Raster::RGB8, 3, 2, 1, 24), true},
        {"one byte short", serialised(Raster::RGBA8, 256, 1, 1, 1023), false},
        {"one byte over", serialised(Raster::RGBA8, 256, 1, 1, 1025), false},
        {"too wide", serialised(Raster::RGBA8, 100000, 1, 1, 400000), false},
        {"a volume", serialised(Raster::RGBA8, 4, 1, 2, 32), false},
        {"negative size", serialised(Raster::RGBA8, -4, 1, 1, 0), false},
        {"16-bit", serialised(Raster::RGBA16, 4, 1, 1, 32), false},
        {"header cut", std::string(7, '\x09'), false},
        {"empty", std::string(), false},
    };
    for (const Case& c : cases) {
        // A new raster for each case, so the validity check cannot see the result of an earlier
        // one.
        Raster raster;
        EXPECT_EQ(VoxelProject::DecodeSharedPalette(c.bytes, raster), c.accepted) << c.what;
        // A refusal must also leave the raster invalid, not half filled.
        EXPECT_EQ(raster.Valid(), c.accepted) << c.what;
    }
}

}  // namespace

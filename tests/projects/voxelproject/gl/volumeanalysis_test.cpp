// A voxel project's volume analysis and mask editing: which passes it asks of the octree
// driver and when, the mask-statistics rows, the grey-value estimate in the project database,
// mask selection, dilation and mesh creation from the project.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "pointannotations/autocounting/autocounterdisfield.h"
#include "meshes/meshset/meshmanager.h"
#include "storage/conversiondriver/maskprojectfixture.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "scene/scatterplot/visualization.h"
#include "regions/roimanager/roimanager.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "projecttestsupport.h"
#include "support/gltestsupport.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// The menus, tablet and plot a test sets up.
class AnalysisSession : public QvTest::RecordingSession {
public:
    // The default m_menu of -1 matches no ordinary menu id, so a test that sets nothing behaves as
    // if no menu were current.
    bool IsMenuCurrent(int id) override { return id == m_menu; }
    bool IsTabletShown() override { return m_tabletShown; }
    int GetTabletTab() override { return m_tab; }
    // The plot's source lives in the world state, written through the client.
    StateSync::WorldState* GetWorldState() override { return &m_world; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }
    void ShowVolumeStatistics(const std::vector<glm::vec4>& histogram, const glm::vec4& averages, float,
                              const glm::mat4& colours) override {
        // Histograms are appended, so the vector's size counts the calls, while averages and
        // colours keep only the latest call's values.
        m_histograms.push_back(histogram);
        m_averages = averages;
        m_colours = colours;
    }
    void ShowColocalization(const glm::vec2& coefficients) override { m_coloc.push_back(coefficients); }

    std::vector<std::vector<glm::vec4>> m_histograms;
    glm::vec4 m_averages{0.0f};
    glm::mat4 m_colours{0.0f};
    std::vector<glm::vec2> m_coloc;
    int m_menu = -1;
    bool m_tabletShown = false;
    int m_tab = 0;
    // Has to stay above m_client, which takes its address: members are built in declaration order
    // and destroyed in reverse, so the client never outlives the world state it points to.
    StateSync::WorldState m_world;
    MultiplayerClient m_client{&m_world};
};

// Runs each test against generated projects that are made once for the suite, while the session
// and the scratch home are new for every test. The project folders outlive a single test, so
// whatever a test writes into a project's database is still there for the next test that opens the
// same name.
class VolumeAnalysisTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        // The second project is made only if the first one succeeded, so s_made is true only when
        // both exist: "grey" with one channel and "rgb" with three.
        s_made = QvTest::MakeProject(s_dir->Path(), "grey", 1, 1) && QvTest::MakeProject(s_dir->Path(), "rgb", 3, 1);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        QvTest::GLTest::TearDownTestSuite();
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a project that could not
        // be generated is reported here and not as a puzzling failure to open.
        ASSERT_TRUE(s_made);
        QvTest::LoadShippedRenders();
    }
    void TearDown() override {
        // The shader manager is a singleton, so a folder left set here would carry over into the
        // next test.
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }
    // Each project sits in a folder of its own name: "grey" gives grey/grey.qvg below the scratch
    // folder.
    static std::string PathOf(const std::string& name) { return (*s_dir / name / (name + ".qvg")).string(); }

    // Builds a project on the fixture's session, and with open set also loads frame 0 of the named
    // project. The project keeps using m_session, so it must be destroyed before the fixture; a
    // local in the test body is. With open false it is initialised but has no store, which is
    // enough to see what it requests of the driver.
    std::unique_ptr<VoxelProject> Make(bool open, const std::string& name = "grey") {
        auto project = std::make_unique<VoxelProject>(&m_session, false);
        project->Init();
        project->ResetFrameHz();
        if (open) {
            // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_TRUE(project->OpenProjectFile(PathOf(name).c_str(), false, false));
            project->LoadFrame(0, false);
        }
        return project;
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    QvTest::ScratchHome m_home;
    AnalysisSession m_session;
};

QvTest::ScratchDir* VolumeAnalysisTest::s_dir = nullptr;
bool VolumeAnalysisTest::s_made = false;

TEST_F(VolumeAnalysisTest, HistogramIsRequestedOnlyWhileItIsShown) {
    // One row per screen state. The two expected flags differ only in the transfer-function row,
    // where creating the histogram makes a request and updating it does not.
    struct Case {
        const char* name;
        int menu;
        bool tablet;
        int tab;
        bool create, update;
    };
    const Case cases[] = {
        {"tablet hidden, another menu", 3, false, 0, false, false},
        {"transfer-function menu", 5, false, 0, true, false},
        {"tablet on the histogram", -1, true, 0, true, true},
        {"tablet on colocalisation", -1, true, 1, false, false},
    };
    for (const Case& c : cases) {
        m_session.m_menu = c.menu;
        m_session.m_tabletShown = c.tablet;
        m_session.m_tab = c.tab;
        auto created = Make(false);
        created->CreateHistogram();
        EXPECT_EQ(created->GetOctreeDriver().GetHistogramRequested(), c.create) << c.name;
        // A second project is needed because a request stays pending on its driver: the flag
        // raised by CreateHistogram would otherwise pass for one raised by UpdateHistogram.
        auto updated = Make(false);
        updated->UpdateHistogram();
        EXPECT_EQ(updated->GetOctreeDriver().GetHistogramRequested(), c.update) << c.name;
    }
    // Window and threshold are asked for whatever is shown; the window with its saturation.
    auto project = Make(false);
    project->AutoWindow();
    EXPECT_EQ(project->GetOctreeDriver().GetHistogramMode(), 1);
    EXPECT_EQ(project->GetOctreeDriver().GetAutoWindowSaturatedPercentage(), glm::vec2(0.3f, 0.0f));
    // Called while the window's request is still pending, so the mode stays at the 1 that
    // AutoWindow set.
    project->AutoThreshold();
    EXPECT_EQ(project->GetOctreeDriver().GetHistogramMode(), 1) << "a pending request is not replaced";
}

TEST_F(VolumeAnalysisTest, ColocalisationNeedsTwoChannelsAndItsTab) {
    // The tablet and the right tab are set first, so the channel count is the only thing that can
    // refuse the grey project. The rgb project is then refused by the tab alone, and accepted once
    // the tab is back.
    m_session.m_tabletShown = true;
    m_session.m_tab = 1;
    auto grey = Make(true, "grey");
    grey->CalculateColoc();
    EXPECT_FALSE(grey->GetOctreeDriver().GetCalculateColoc());
    auto rgb = Make(true, "rgb");
    // The tab changes after the project is open; the session is asked at the moment of the call,
    // so no reopening is needed.
    m_session.m_tab = 0;
    rgb->CalculateColoc();
    EXPECT_FALSE(rgb->GetOctreeDriver().GetCalculateColoc());
    m_session.m_tab = 1;
    rgb->CalculateColoc();
    EXPECT_TRUE(rgb->GetOctreeDriver().GetCalculateColoc());
}

TEST_F(VolumeAnalysisTest, MaskRowsGoToTheMaskStatisticsAndTheLastReloadsThePlot) {
    auto project = Make(true);
    // The x component carries the first channel. Half of the weight goes to bin 10 and half to bin
    // 20, so columns 2 and 3 of the row must hold those two bins, printed with six decimals; an
    // average would read 15 and be noticed.
    std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
    bins[10].x = 0.5f;
    bins[20].x = 0.5f;
    project->UpdateMaskMVD(6, bins);
    const auto& rows = project->GetMaskStatisticsRows();
    // Checked fatally because at() below throws for a missing key. Rows are keyed by the mask id
    // as text, here "6".
    ASSERT_EQ(rows.count("6"), 1u);
    const std::vector<std::string>& row = rows.at("6");
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], "6");
    EXPECT_EQ(row[2], "10.000000");
    EXPECT_EQ(row[3], "20.000000");
    // No pass runs, so this row was the last: the plot shows it as its one point.
    EXPECT_EQ(project->GetMultivariateDataMap().at(VoxelProject::k_maskStatisticsPlotSource)->GetPoints().size(), 1u);
}

TEST_F(VolumeAnalysisTest, GreyValueEstimateIsStoredOnceForTheProject) {
    auto project = Make(true);
    // Opening reads the coarsest block in the background and stores the estimate only when the
    // block has come, so the database must not be looked at before this wait succeeds.
    ASSERT_TRUE(project->WaitForCoarsestBlockRead(std::chrono::seconds(20)));
    ProjectIO::Project file = project->GetProjectFile();
    // The coarsest block summed independently of the project's code.
    Raster block = file.GetBlockSynchronous(0, 0, MemoryReservation(), false);
    ASSERT_TRUE(block.Valid());
    uint64_t sum = 0;
    // Adds up every voxel of the block, one byte each, since "grey" holds a single 8-bit channel.
    // The 64-bit sum leaves room for the scaling below.
    for (int z = 0; z < block.GetSize().z; ++z)
        for (int y = 0; y < block.GetSize().y; ++y)
            for (int x = 0; x < block.GetSize().x; ++x) sum += block.GetScanLinePtr(y, z)[x];
    // Each pyramid level halves all three axes, so one coarsest voxel stands for 8 voxels per
    // level, and shifting by 3 bits multiplies by 8. With a height of 2, a sum of 1000 becomes
    // 1000 << 6 = 64000.
    const uint64_t expected = sum << (3 * file.GetPyramidHeight());
    // Guards against an all-black block, whose expected value of 0 would equal the fallback passed
    // to the read below and prove nothing.
    ASSERT_GT(expected, 0u);
    ProjectIO::DBAccessor db = file.GetDBAccessor();
    EXPECT_EQ(db.ReadExperimentValue("estimatedGrayLevelCh1", uint64_t(0)), expected);
    // The fallback is 7, so reading 0 shows that a zero was really stored for the channel this
    // project lacks.
    EXPECT_EQ(db.ReadExperimentValue("estimatedGrayLevelCh2", uint64_t(7)), 0u);
    EXPECT_EQ(file.GetTotalGrayLevelEstimate(0), expected) << "the ray caster's reading finds it";
    // Already stored: not read again.
    EXPECT_FALSE(project->EstimateTotalGrayValue());
}

TEST_F(VolumeAnalysisTest, EstimateGivesUpWhenTheCoarsestBlockNeverArrives) {
    // A project whose store has no block at all.
    const std::filesystem::path folder = *s_dir / "empty";
    {
        // The inner scope drops this handle before the project is opened. Finish is called without
        // any block having been written, which leaves the coarsest block absent for good.
        ProjectIO::Project empty = QvTest::CreatedOrRefused(ProjectIO::CreateProject(s_dir->Path(), "empty"));
        empty.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(16), 1, 0);
        empty.Finish();
    }
    auto project = std::make_unique<VoxelProject>(&m_session, false);
    project->Init();
    // A wait far longer than the bound below: waiting for the block at all shows, however
    // loaded the machine is.
    project->SetBlockWaitMs(8000);
    const bool opened = project->OpenProjectFile((folder / "empty.qvg").string().c_str(), false, false);
    // Either outcome is acceptable: a refused store never reaches the estimate, so there is
    // nothing left to time.
    if (!opened) GTEST_SKIP() << "a store without blocks does not open";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(project->EstimateTotalGrayValue());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "a block never written is not waited for";
    // Getting the fallback 7 back shows that giving up wrote nothing, not even a zero that would
    // later count as a stored estimate.
    EXPECT_EQ(project->GetProjectFile().GetDBAccessor().ReadExperimentValue("estimatedGrayLevelCh1", uint64_t(7)), 7u);
}

// A project file whose reads wait until the test lets them through (at most a few seconds,
// so that a read made on the test's own thread shows as a stall rather than a hang).
class GatedFile : public KZ::MemoryFile {
public:
    using KZ::MemoryFile::MemoryFile;
    // Waits for the gate, then reads in any case: after 3 seconds the wait ends and the data is
    // delivered although the gate is still shut. The inner scope releases the mutex before the
    // real read, so reads do not hold each other or Open up.
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate is tested before sleeping and after each wake-up, so a read that
            // starts after Open passes straight through and a spurious wake-up does not let one
            // slip by early.
            m_opened.wait_for(lock, std::chrono::seconds(3), [this] { return m_open; });
        }
        return KZ::MemoryFile::Read(data, size, bytesRead);
    }
    void Open() {
        {
            // Setting the flag under the mutex closes the gap in which a reader has just seen it
            // false but is not asleep yet; the notification would otherwise be lost and that
            // reader would sit out its 3 seconds.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        // Wakes every waiting reader, as several reads can be held at once. The gate never shuts
        // again.
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

TEST_F(VolumeAnalysisTest, AProjectWhoseBlocksStallOpensWithoutStallingTheFrameThread) {
    using Clock = std::chrono::steady_clock;
    // The longest the frame thread is busy in opening a project and its first frames.
    auto longestFrameStep = [&](const std::string& name, std::unique_ptr<VoxelProject>& project) {
        // The project is handed back through the reference, so it stays alive after the
        // measurement and the test can go on using it.
        project = std::make_unique<VoxelProject>(&m_session, false);
        project->Init();
        // Longer than the gate's 3 seconds, so a frame thread that waited for the block would be
        // held for the gate's full time and not be released early by its own limit.
        project->SetBlockWaitMs(10000);
        auto start = Clock::now();
        EXPECT_TRUE(project->OpenProjectFile(PathOf(name).c_str(), false, false));
        // The longest single step is kept, not the total: one stalled frame must show, while
        // several short steps must not add up to a false stall.
        Clock::duration longest = Clock::now() - start;
        for (int frame = 0; frame < 5; ++frame) {
            start = Clock::now();
            project->Update(0.016f);
            longest = std::max(longest, Clock::now() - start);
        }
        return longest;
    };
    // Both projects are new, so neither has a stored estimate. A project that already has one is
    // not read again, and the shared "grey" could therefore open without needing the block.
    ASSERT_TRUE(QvTest::MakeProject(s_dir->Path(), "flowing", 1, 1));
    ASSERT_TRUE(QvTest::MakeProject(s_dir->Path(), "stalling", 1, 1));
    // The same work over a store whose reads flow: what a busy machine costs anyway.
    std::unique_ptr<VoxelProject> flowing;
    const Clock::duration baseline = longestFrameStep("flowing", flowing);

    // The store the project will open (this process shares an open project), reading from a
    // copy of its file that stalls every read.
    ProjectIO::Project store = QvTest::OpenProjectLogged(PathOf("stalling"));
    ASSERT_FALSE(store.IsEmpty());
    const std::string bytes = QvTest::ReadFileBytes(PathOf("stalling"));
    ASSERT_FALSE(bytes.empty());
    auto gated = std::make_shared<GatedFile>(bytes.data(), bytes.size());
    // Must happen before the project opens. Because store stays in scope, the opening finds this
    // shared instance with its file already swapped. The cast is unchecked and relies on the
    // implementation being the standard one.
    static_cast<ProjectIO::ProjectImplStandard&>(*store.GetImpl()).SetFile(KZ::FileHandle(gated, PathOf("stalling")));
    std::unique_ptr<VoxelProject> project;
    const Clock::duration longest = longestFrameStep("stalling", project);
    // Subtracting the flowing run removes the machine's own cost: 3040 ms against a baseline of 40
    // ms leaves 3000 ms and fails, while 240 ms leaves 200 ms and passes.
    const auto stall = std::chrono::duration_cast<std::chrono::microseconds>(longest - baseline);
    // Recorded properties go into the test report even when the test passes, so the timing can be
    // followed between runs.
    RecordProperty("longestFrameThreadMicroseconds",
                   int(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    RecordProperty("stallOverFlowingMicroseconds", int(stall.count()));
    // A frame thread that waited for a read would wait the gate's 3 s; a loaded machine alone
    // can cost a few hundred milliseconds over the flowing run.
    EXPECT_LT(stall, std::chrono::milliseconds(1000)) << "opening and frames while every block read stalls";
    // Shows that the read was truly held back during the measurement; without this the timing
    // could pass simply because no block was being waited for. It has to come before the gate
    // opens.
    EXPECT_EQ(store.GetBlockHash(), "") << "the block has not come yet";

    // Once the reads go through, the opening's work finishes on the frame thread.
    gated->Open();
    ASSERT_TRUE(project->WaitForCoarsestBlockRead(std::chrono::seconds(20)));
    EXPECT_EQ(store.GetBlockHash().size(), 64u);
    EXPECT_GT(store.GetDBAccessor().ReadExperimentValue("estimatedGrayLevelCh1", uint64_t(0)), 0u);
}

TEST_F(VolumeAnalysisTest, SelectingAnUnpaintedMaskShowsTheEmptyHistogramAtOnce) {
    auto project = Make(true);
    project->SetMaskID(4, false);
    // The id has to reach both the region manager and the driver, or editing and rendering would
    // work on different masks.
    EXPECT_EQ(project->GetROIManager()->GetMaskID(), 4);
    EXPECT_EQ(project->GetOctreeDriver().GetMaskID(), 4);
    EXPECT_TRUE(project->GetOctreeDriver().GetIsHistogramReady());
    EXPECT_FALSE(project->GetOctreeDriver().GetHistogramRequested()) << "no GPU pass";
    // With the second argument true the driver is also asked to count the volume, unlike the call
    // above.
    project->SetMaskID(5, true);
    EXPECT_TRUE(project->GetOctreeDriver().GetCountVolume());
}

TEST_F(VolumeAnalysisTest, FinishedStatisticsReachTheTabletOnce) {
    auto project = Make(true, "rgb");
    // An unpainted mask has its (empty) histogram at once; a colocalisation result arrives.
    project->SetMaskID(4, false);
    // Raises the flag by hand in place of a finished GPU pass, so the next Update has both results
    // to deliver.
    project->GetOctreeDriver().SetIsColocReady(true);
    project->Update(0.016f);
    ASSERT_EQ(m_session.m_histograms.size(), 1u);
    // Delivery clears only the ready flag; the driver still holds the histogram, which is why it
    // can be compared afterwards.
    EXPECT_EQ(m_session.m_histograms[0], project->GetOctreeDriver().GetHistogram());
    EXPECT_EQ(m_session.m_colours, project->GetColorMatrix());
    EXPECT_EQ(m_session.m_coloc.size(), 1u);
    // The cleared flags are what keep the second Update from sending the same results again.
    EXPECT_FALSE(project->GetOctreeDriver().GetIsHistogramReady());
    EXPECT_FALSE(project->GetOctreeDriver().GetIsColocReady());
    // Nothing new: nothing sent again.
    project->Update(0.016f);
    EXPECT_EQ(m_session.m_histograms.size(), 1u);
    EXPECT_EQ(m_session.m_coloc.size(), 1u);
}

TEST_F(VolumeAnalysisTest, DilationStartsOnlyForAFreshEditAndNotTwice) {
    auto project = Make(true);
    // The project hands out a weak pointer, so the renderer must be locked before use. Declared
    // after the project, this reference is released before the project is destroyed.
    std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_TRUE(dvr);
    project->DilateMasks(true);
    EXPECT_EQ(dvr->GetDilationState(), 0) << "nothing painted";
    // An edit is what makes a dilation possible: the same call that did nothing above moves the
    // state from 0 to 1 after this stroke.
    dvr->PaintAt(glm::vec3(0.5f), 0.1f, false, 0);
    project->DilateMasks(true);
    EXPECT_EQ(dvr->GetDilationState(), 1);
    dvr->PaintAt(glm::vec3(0.5f), 0.1f, false, 0);
    project->DilateMasks(true);
    // The second stroke is still pending, which shows that the running dilation neither took it up
    // nor started over. Passing false then ends the dilation and returns the state to 0.
    EXPECT_TRUE(dvr->HasPendingMaskEdit()) << "a running dilation is left alone";
    project->DilateMasks(false);
    EXPECT_EQ(dvr->GetDilationState(), 0);
}

TEST_F(VolumeAnalysisTest, MeshCreationRunsOnlyForTheCurrentProject) {
    // 8-bit levels are scaled by 256 into the 16-bit range: 12 * 256 = 3072 and 255 * 256 = 65280.
    // 16-bit levels are used as they are.
    EXPECT_EQ(VoxelProject::IntensityLevelsAsTags({12, 255}, ProjectIO::UINT8), (std::vector<uint16_t>{3072, 65280}));
    EXPECT_EQ(VoxelProject::IntensityLevelsAsTags({12}, ProjectIO::UINT16), std::vector<uint16_t>{12});

    auto project = Make(true);
    MeshManager* meshes = project->GetMeshManager();
    ASSERT_NE(meshes, nullptr);
    project->SetIsCurrent(false);
    project->CreateMeshByIntensity();
    EXPECT_FALSE(project->GetOctreeDriver().GetHistogramRequested());
    project->SetIsCurrent(true);
    // Without the intensity list, the list is asked for first.
    project->CreateMeshByIntensity();
    EXPECT_TRUE(project->GetOctreeDriver().GetHistogramRequested());
    EXPECT_EQ(project->GetOctreeDriver().GetHistogramMode(), 3);
    // The first call only asks for the intensity list, so no mesh work may have started yet.
    EXPECT_FALSE(meshes->IsBusy());
}

TEST_F(VolumeAnalysisTest, PaintedMaskBecomesAMeshThroughTheProjectsMaskOctree) {
    // A 40^3 project with a ball of label 2 painted into its .qvk.
    const glm::vec3 centre(20.0f, 18.0f, 22.0f);
    int painted = 0;
    {
        ProjectIO::Project file =
            QvTest::MakePatternProject(s_dir->Path(), "painted", glm::ivec3(40), ProjectIO::UINT8, 1, 32 * 32 * 32);
        ASSERT_FALSE(file.IsEmpty());
        // The counter is raised inside the callback, so painted holds the exact number of labelled
        // voxels, the reference for the mesh volume further down. A ball of radius 8 comes to
        // roughly 2100 voxels.
        QvTest::PaintMasks(file, [&](int x, int y, int z) -> uint16_t {
            const bool in = glm::length(glm::vec3(x, y, z) - centre) <= 8.0f;
            painted += in ? 1 : 0;
            return in ? 2 : 0;
        });
    }
    auto project = std::make_unique<VoxelProject>(&m_session, false);
    project->Init();
    ASSERT_TRUE(project->OpenProjectFile((*s_dir / "painted" / "painted.qvg").string().c_str(), false, false));
    MeshManager* meshes = project->GetMeshManager();
    // The labels pass the renderer's GPU mask program on the frame thread before they are marched.
    const std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_TRUE(dvr && dvr->GetMeshMaskShader());
    ASSERT_TRUE(meshes->CreateMeshes(project->GetMeshSet(), project->GetProjectFile(), dvr->GetMeshMaskShader(), {2}, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waiting alone would not finish the job, because part of the work is done by Update on this
    // thread. Each turn gives the background work up to 100 ms and then runs one frame; the
    // deadline turns a stuck creation into a failure.
    while (meshes->IsBusy() && std::chrono::steady_clock::now() < deadline) {
        meshes->WaitForCreation(100);
        project->Update(0.016f);
    }
    ASSERT_FALSE(meshes->IsBusy());
    ASSERT_EQ(project->GetMeshSet()->GetMeshes().size(), 1u) << meshes->GetLastCreationError();
    const SurfaceMesh& surface = *project->GetMeshSet()->GetMeshes()[0];
    struct {
        std::vector<glm::vec3> positions;
        std::vector<uint32_t> indices;
    } mesh{surface.GetPositions(), surface.GetIndices()};
    // Voxel i spans i..i+1, so the painted ball's centre lies half a voxel up.
    double enclosed = 0.0;
    // Sums signed tetrahedra between the origin and each triangle, a·(b×c)/6, which for a closed
    // surface adds up to the enclosed volume. The corners (1,0,0), (0,1,0) and (0,0,1) give 1/6.
    // Doubles are used because large terms of opposite sign cancel.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        enclosed += glm::dot(glm::dvec3(mesh.positions[mesh.indices[i]]),
                             glm::cross(glm::dvec3(mesh.positions[mesh.indices[i + 1]]),
                                        glm::dvec3(mesh.positions[mesh.indices[i + 2]]))) / 6.0;
    // The sign depends only on the triangles' winding, so the magnitude is compared. Eight per
    // cent leaves about 170 voxels of play on a ball of some 2100, enough for the surface cutting
    // across voxels.
    EXPECT_NEAR(std::fabs(enclosed), double(painted), 0.08 * painted);
    // A painted voxel's centre is at most 8 away and its corner at most 0.87 further (half the
    // diagonal of a unit cube), so a correct surface stays within 8.87.
    for (const glm::vec3& p : mesh.positions) EXPECT_LE(glm::length(p - centre - 0.5f), 9.0f);
}

TEST_F(VolumeAnalysisTest, OneAutomaticCountAtATime) {
    auto project = Make(true);
    EXPECT_TRUE(project->AreClimbersDone());
    // Created before the count starts, because the message looked for below is logged during the
    // start.
    QvTest::LogRecorder log;
    project->TiledConvolution(true);
    // Holding the first counter keeps it alive, so a later pointer comparison really means the
    // same object and its progress can still be read.
    const std::shared_ptr<AutoCounter> first = project->GetAutoCounter();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsAsync());
    project->TiledConvolution(false);
    EXPECT_EQ(project->GetAutoCounter(), first) << "a second count is refused while one exists";
    EXPECT_TRUE(log.Contains("========== Auto counter running. =========="));
    // The asynchronous count advances through Update, so the loop keeps running frames until it is
    // done or 60 seconds have passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!project->AreClimbersDone() && std::chrono::steady_clock::now() < deadline) project->Update(0.016f);
    EXPECT_TRUE(project->AreClimbersDone());
    EXPECT_EQ(first->GetProgress(), 1.0f);
    // A finished counter still occupies the slot; only dropping it lets the next TiledConvolution
    // start a count.
    project->ResetAutoCounter();
    EXPECT_FALSE(project->GetAutoCounter());
    project->TiledConvolution(false);
    EXPECT_TRUE(project->GetAutoCounter()) << "a new count starts once the last one was dropped";
    // No Update has run since the call, so being done already shows that the whole count took
    // place inside it.
    EXPECT_TRUE(project->AreClimbersDone()) << "a synchronous count ends inside the call";
}

}  // namespace

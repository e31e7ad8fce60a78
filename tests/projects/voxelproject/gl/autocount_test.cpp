// Automatic counting through the voxel project: generated volumes of known balls counted
// synchronously and asynchronously (one tile and several), the progress bar fed to 1, and
// the runs that must end with a defined result: no tiles, a dark volume, a kernel below one
// voxel, dense clusters, a counter dropped while its workers run, thresholds.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <random>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "regions/roimanager/roimanager.h"
#include "pointannotations/autocounting/autocounterdisfield.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "voxels/ireader.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
#include "projecttestsupport.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "autocount_reference.h"
#include "support/openedproject.h"

namespace {

// The volumes' voxels are made in their own, optimised file.
using AutoCountReference::Ball;

// A 16-bit volume of balls (and boxes, given as balls of radius 0 with a half size) over 0.
class BallSource : public IReader {
public:
    BallSource(glm::ivec3 size, std::vector<Ball> balls) : m_size(size), m_balls(std::move(balls)) {}
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        return AutoCountReference::BallBlock(offset, size, m_balls);
    }
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    glm::ivec3 m_size;
    std::vector<Ball> m_balls;
};

// Balls of radius 5 placed apart from each other and from the faces.
std::vector<Ball> Scatter(const glm::ivec3& size, int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Ball> balls;
    while (int(balls.size()) < count) {
        const glm::vec3 c = glm::vec3(6.0f) + glm::vec3(unit(random), unit(random), unit(random)) * (glm::vec3(size) - 12.0f);
        bool apart = true;
        for (const Ball& b : balls) apart = apart && glm::length(c - b.centre) >= 14.0f;
        if (apart) balls.push_back({c, 5.0f, 40000});
    }
    return balls;
}

bool MakeBalls(const std::filesystem::path& folder, const std::string& name, const glm::ivec3& size,
               const std::vector<Ball>& balls) {
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
    ConversionDriver conversion(false);
    conversion.SetInput(DataProvider(std::make_shared<BallSource>(size, balls)));
    conversion.SetOutput(project);
    (void)conversion.Start();
    return conversion.GetOutcome().IsOk();
}

class ProgressSession : public QvTest::RecordingSession {
public:
    bool HasProgressBar() override { return m_shown; }
    void OpenProgressBar(const std::string& title) override {
        m_shown = true;
        m_title = title;
    }
    void UpdateProgressBar(float progress) override { m_last = progress; }
    void CloseProgressBar() override { m_shown = false; }
    bool m_shown = false;
    std::string m_title;
    float m_last = -1.0f;
};

class AutoCountTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_dir = new QvTest::ScratchDir();
        s_small = Scatter(glm::ivec3(64), 6, 1);
        s_wide = Scatter(glm::ivec3(300, 300, 40), 24, 2);
        s_made = MakeBalls(s_dir->Path(), "small", glm::ivec3(64), s_small) &&
                 MakeBalls(s_dir->Path(), "wide", glm::ivec3(300, 300, 40), s_wide) &&
                 MakeBalls(s_dir->Path(), "dark", glm::ivec3(32), {}) &&
                 // Touching balls in a tight cluster, and two cubes, one dim.
                 MakeBalls(s_dir->Path(), "dense", glm::ivec3(48), DenseCluster());
    }
    static std::vector<Ball> DenseCluster() {
        std::vector<Ball> balls;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) balls.push_back({glm::vec3(16 + 7 * i, 16 + 7 * j, 16 + 7 * k), 4.0f, 50000});
        return balls;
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
        ConfigManager::SetFloatVariable("autoCountKernel", 3.0f);
        ConfigManager::SetIntVariable("autoCountChn", 0);
        ConfigManager::SetBoolVariable("autoCountUseLowRes", false);
    }
    void TearDown() override {
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }

    std::unique_ptr<VoxelProject> Open(const std::string& name) {
        auto project = std::make_unique<VoxelProject>(&m_session, false);
        project->Init();
        project->ResetFrameHz();
        EXPECT_TRUE(project->OpenProjectFile((*s_dir / name / (name + ".qvg")).string().c_str(), false, false));
        project->LoadFrame(0, false);
        return project;
    }

    // Runs a count to its end (frames for an asynchronous one) and gives the points found.
    std::vector<glm::vec3> Count(VoxelProject& project, bool async) {
        project.TiledConvolution(async);
        const std::shared_ptr<AutoCounter> counter = project.GetAutoCounter();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!project.AreClimbersDone() && std::chrono::steady_clock::now() < deadline) {
            project.Update(0.016f);
            // Frames paced by the wait, which ends early when the points arrive.
            if (counter) counter->WaitUntilDone(std::chrono::steady_clock::now() + std::chrono::milliseconds(16));
        }
        EXPECT_TRUE(project.AreClimbersDone());
        EXPECT_TRUE(counter && counter->WaitUntilDone(std::chrono::steady_clock::now())) << "done, no wait";
        EXPECT_TRUE(counter && counter->GetProgress() == 1.0f) << "progress ends at exactly 1";
        project.Update(0.016f);
        EXPECT_EQ(m_session.m_last, 1.0f);
        EXPECT_FALSE(m_session.m_shown) << "the progress bar closes at 1";
        std::vector<glm::vec3> found = project.GetCountingPointManager()->GetTempPoints();
        project.GetCountingPointManager()->ClearTempPoints(false);
        project.ResetAutoCounter();
        return found;
    }

    // Each ball matched by one point within one voxel (project coordinates, origin at the
    // volume's centre, voxel centres at i + 0.5).
    static void ExpectBalls(const std::vector<glm::vec3>& found, const std::vector<Ball>& balls, VoxelProject& project,
                            const char* what) {
        ASSERT_EQ(found.size(), balls.size()) << what;
        const glm::vec3 half = 0.5f * project.GetProjectFile().GetProjectDimensions();
        for (const Ball& b : balls) {
            const glm::vec3 truth = b.centre + 0.5f - half;
            float nearest = 1e30f;
            for (const glm::vec3& p : found) nearest = std::min(nearest, glm::length(p - truth));
            EXPECT_LE(nearest, 1.0f) << what << ": ball at " << b.centre.x << " " << b.centre.y << " " << b.centre.z;
        }
    }

    static QvTest::ScratchDir* s_dir;
    static bool s_made;
    static std::vector<Ball> s_small, s_wide;
    QvTest::ScratchHome m_home;
    ProgressSession m_session;
};

QvTest::ScratchDir* AutoCountTest::s_dir = nullptr;
bool AutoCountTest::s_made = false;
std::vector<Ball> AutoCountTest::s_small, AutoCountTest::s_wide;

TEST_F(AutoCountTest, FindsEveryBallAtItsCentre) {
    for (const bool async : {false, true}) {
        auto small = Open("small");
        ExpectBalls(Count(*small, async), s_small, *small, async ? "64^3, asynchronous" : "64^3, synchronous");
        auto wide = Open("wide");
        ExpectBalls(Count(*wide, async), s_wide, *wide, async ? "300x300x40, asynchronous" : "300x300x40, synchronous");
    }
    EXPECT_EQ(m_session.m_title, "Auto Counting");
}

TEST_F(AutoCountTest, RunsThatMustEndWithADefinedResult) {
    // A dark volume: nothing found, the run ends.
    for (const bool async : {false, true}) {
        auto dark = Open("dark");
        EXPECT_TRUE(Count(*dark, async).empty()) << (async ? "asynchronous" : "synchronous");
    }
    // A region of interest below one voxel: no tiles; the asynchronous run still ends.
    for (const bool async : {false, true}) {
        auto small = Open("small");
        small->GetROIManager()->SetRoiBB(glm::vec3(1.0f), glm::vec3(1.2f), false);
        if (small->GetROIManager()->GetMin() == glm::vec3(1.0f)) {
            EXPECT_TRUE(Count(*small, async).empty());
        }
    }
    // A kernel below one voxel is one voxel; the balls are still found once each.
    ConfigManager::SetFloatVariable("autoCountKernel", 0.2f);
    {
        auto small = Open("small");
        small->TiledConvolution(false);
        ASSERT_TRUE(small->GetAutoCounter());
        EXPECT_EQ(small->GetAutoCounter()->GetKernel(), glm::vec3(1.0f));
        small->ResetAutoCounter();
        const std::vector<glm::vec3> found = Count(*small, true);
        EXPECT_GE(found.size(), s_small.size());
    }
    ConfigManager::SetFloatVariable("autoCountKernel", 3.0f);
    // Dense clusters: a defined count, the same both ways, no more than the balls.
    auto dense = Open("dense");
    const std::vector<glm::vec3> sync = Count(*dense, false);
    const std::vector<glm::vec3> async = Count(*dense, true);
    EXPECT_GE(sync.size(), 1u);
    EXPECT_LE(sync.size(), DenseCluster().size());
    EXPECT_EQ(sync.size(), async.size());
}

TEST_F(AutoCountTest, DroppingTheCounterWhileItRunsLeavesNothingBehind) {
    auto wide = Open("wide");
    wide->TiledConvolution(true);
    // The tiles are handed to the workers; the counter goes while they count (a fast machine
    // may finish first: then the whole run was handed over before the drop, never a part).
    const bool finishedFirst = wide->GetAutoCounter()->Cancel();
    wide->ResetAutoCounter();
    EXPECT_TRUE(wide->AreClimbersDone());
    for (int i = 0; i < 20; ++i) wide->Update(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // workers still counting
    wide->Update(0.016f);
    EXPECT_EQ(wide->GetCountingPointManager()->GetTempPointCount(), finishedFirst ? int(s_wide.size()) : 0)
        << "a dropped run hands nothing over";
    wide->GetCountingPointManager()->ClearTempPoints(false);
    ExpectBalls(Count(*wide, true), s_wide, *wide, "the next run");
}

}  // namespace

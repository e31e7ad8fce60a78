// Meshes cut from a project block by block by the mesh manager: the blocks chosen, the border
// that lets neighbouring blocks' surfaces meet, names and colours per label or component, and
// the ends of a creation that finds nothing or cannot read.
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "kzframework/kzconstants.h"
#include "rendering/kzshader/kzshader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// A 16-bit project of `size` voxels cut into blocks of at most `blockVoxels`; with labels its
// voxels hold 7, 1007 and 2007 in runs.
ProjectIO::Project MakeProject(const QvTest::ScratchDir& dir, const std::string& name, int size, int blockVoxels,
                               int labels) {
    {
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), name));
        ConversionDriver conversion(false);
        conversion.SetMaxBlockVoxels(blockVoxels);
        conversion.SetInput(DataProvider(
            std::make_shared<QvTest::SyntheticSource>(glm::ivec3(size), 1, ProjectIO::UINT16, true, labels)));
        conversion.SetOutput(project);
        (void)conversion.Start();
        if (!conversion.GetOutcome().IsOk()) return ProjectIO::Project(nullptr);
    }
    return QvTest::OpenProjectLogged((dir / name / (name + ".qvg")).string());
}

bool Finish(MeshManager& manager) { return manager.WaitForCreation(60000) && !manager.IsBusy(); }

struct Ball {
    glm::vec3 centre;
    float radius;
    uint16_t label;
};

// Painted labels of balls given in finest voxels, answered for any box of any level; records
// every request and can refuse the box that starts at `refused`.
struct BallReader {
    std::vector<Ball> balls;
    int height = 0;
    std::mutex mutex;
    std::map<std::tuple<int, int, int>, int> requests;
    glm::vec3 refused{-1.0f};
    Raster operator()(ProjectIO::Project&, int, int level, const glm::vec3& o, const glm::vec3& s) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requests[{int(o.x), int(o.y), int(o.z)}];
        }
        if (o == refused) return Raster();
        const float scale = std::ldexp(1.0f, height - level);
        Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(s));
        for (int z = 0; z < int(s.z); ++z)
            for (int y = 0; y < int(s.y); ++y)
                for (int x = 0; x < int(s.x); ++x) {
                    const glm::vec3 p = (o + glm::vec3(x, y, z) + 0.5f) * scale;
                    uint16_t v = 0;
                    for (const Ball& b : balls)
                        if (glm::length(p - b.centre) <= b.radius) v = b.label;
                    std::memcpy(r.GetScanLinePtr(y, z) + 2 * x, &v, 2);
                }
        return r;
    }
};

// Every directed edge has its reverse exactly once: the surface is closed, also across the
// seams between blocks.
bool IsClosed(const SurfaceMesh& mesh) {
    const std::vector<uint32_t> indices = mesh.GetIndices();
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) ++directed[{indices[i + k], indices[i + (k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) return false;
    }
    return !directed.empty();
}

bool HasMeshRecord(ProjectIO::Project& project, const std::string& name) {
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    std::string key, value;
    return db.MakeExperimentKey("meshes::" + name, key) && db.Get(key, value) && !value.empty();
}

class MeshCreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 64^3 in blocks of 8^3: a tree of height 3.
        m_project = MakeProject(m_dir, "blocks", 64, 8 * 8 * 8, 0);
        ASSERT_FALSE(m_project.IsEmpty());
        ASSERT_EQ(m_project.GetPyramidHeight(), 3);
        ASSERT_EQ(m_project.GetBlockSize(), glm::ivec3(8));
        m_manager.LoadTagOpacities(m_project.GetDBAccessor());
        m_reader->height = 3;
        auto reader = m_reader;
        m_manager.SetLabelReader([reader](ProjectIO::Project& p, int f, int l, const glm::vec3& o, const glm::vec3& s) {
            return (*reader)(p, f, l, o, s);
        });
        ConfigManager::SetBoolVariable("mcHighestRes", true);
        ConfigManager::SetBoolVariable("mcConnectedComponents", false);
        ConfigManager::SetBoolVariable("positiveMask", false);
        ConfigManager::SetBoolVariable("watertight", false);
    }
    void TearDown() override {
        ConfigManager::SetBoolVariable("mcHighestRes", false);
        ConfigManager::SetBoolVariable("mcConnectedComponents", false);
    }
    std::string Base() const { return m_manager.GetLastCreatedNames().empty() ? "" : m_manager.GetLastCreatedNames()[0]; }
    QvTest::ScratchDir m_dir;
    ProjectIO::Project m_project{nullptr};
    MeshManager m_manager;
    std::shared_ptr<MeshSet> m_set = std::make_shared<MeshSet>();
    std::shared_ptr<BallReader> m_reader = std::make_shared<BallReader>();
};

TEST_F(MeshCreationTest, LabelsBecomeClosedMeshesAcrossBlockSeamsNamedAndColouredByLabel) {
    // Both balls straddle block faces (multiples of 8).
    m_reader->balls = {{glm::vec3(24.0f, 24.0f, 24.0f), 7.0f, 3}, {glm::vec3(44.0f, 40.0f, 47.0f), 6.0f, 7}};
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {3, 7, 9}, 0));
    EXPECT_TRUE(m_manager.IsBusy());
    // A second request while the first runs is refused, not queued.
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {3}, 0));
    ASSERT_TRUE(Finish(m_manager)) << m_manager.GetLastCreationError();

    const MeshManager::BlockPlan plan = m_manager.GetLastBlockPlan();
    EXPECT_EQ(plan.level, 3);
    EXPECT_EQ(plan.first, 73);
    EXPECT_EQ(plan.count, 512);
    EXPECT_FLOAT_EQ(plan.cellSize, 0.125f);
    // Every block once, with its border: 9^3 voxels from its own first voxel.
    EXPECT_EQ(m_reader->requests.size(), 512u);
    for (const auto& [origin, count] : m_reader->requests) EXPECT_EQ(count, 1);

    ASSERT_EQ(m_set->GetMeshes().size(), 2u);
    std::map<std::string, std::shared_ptr<SurfaceMesh>> byName;
    for (const auto& mesh : m_set->GetMeshes()) byName[mesh->GetName()] = mesh;
    const std::string base = m_project.GetProjectName() + "_";
    std::map<int, std::shared_ptr<SurfaceMesh>> byLabel;
    for (const auto& [name, mesh] : byName) {
        ASSERT_EQ(name.rfind(base, 0), 0u) << name;
        ASSERT_GE(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".obj");
        byLabel[std::stoi(name.substr(name.rfind('_') + 1))] = mesh;
    }
    ASSERT_EQ(byLabel.count(3), 1u);
    ASSERT_EQ(byLabel.count(7), 1u);
    for (const auto& [label, mesh] : byLabel) {
        EXPECT_TRUE(IsClosed(*mesh)) << label;
        EXPECT_TRUE(mesh->IsNew());
        EXPECT_EQ(m_manager.GetMeshColor(mesh), GetIndexedColor(label));
        const Ball& ball = m_reader->balls[label == 3 ? 0 : 1];
        for (const glm::vec3& p : mesh->GetPositions()) EXPECT_LE(std::abs(glm::length(p - ball.centre) - ball.radius), 1.0f);
    }
    EXPECT_EQ(m_set->GetNewMeshCount(), 2u);
    // Not stored until the set's new meshes are saved.
    EXPECT_FALSE(HasMeshRecord(m_project, byLabel[3]->GetName()));
    m_manager.QueueMeshSetTask(m_set);
    m_manager.WaitForTasks();
    m_manager.WaitForCreation(1000);
    EXPECT_TRUE(HasMeshRecord(m_project, byLabel[3]->GetName()));
    EXPECT_TRUE(HasMeshRecord(m_project, byLabel[7]->GetName()));
}

// A project of one large block is marched in pieces on the workers; its meshes equal those of
// the same labels in small blocks, closed also where they touch the volume's faces.
TEST_F(MeshCreationTest, ALargeBlockIsMarchedInPiecesIntoTheSameClosedMeshes) {
    ProjectIO::Project large = MakeProject(m_dir, "large", 144, 144 * 144 * 144, 0);
    ASSERT_FALSE(large.IsEmpty());
    ASSERT_EQ(large.GetBlockSize(), glm::ivec3(144));
    // Across the pieces' seams at 64 and 128, and against the volume's face x = 0.
    const std::vector<Ball> balls = {{glm::vec3(64.0f, 70.0f, 120.0f), 20.0f, 3}, {glm::vec3(4.0f, 100.0f, 100.0f), 12.0f, 7}};
    std::map<int, size_t> triangles[2];
    for (int kind = 0; kind < 2; ++kind) {
        ProjectIO::Project project = kind == 0 ? large : MakeProject(m_dir, "small", 144, 48 * 48 * 48, 0);
        ASSERT_FALSE(project.IsEmpty());
        MeshManager manager;
        manager.LoadTagOpacities(project.GetDBAccessor());
        auto reader = std::make_shared<BallReader>();
        reader->balls = balls;
        reader->height = project.GetPyramidHeight();
        manager.SetLabelReader([reader](ProjectIO::Project& p, int f, int l, const glm::vec3& o, const glm::vec3& s) {
            return (*reader)(p, f, l, o, s);
        });
        auto set = std::make_shared<MeshSet>();
        ASSERT_TRUE(manager.CreateMeshes(set, project, nullptr, {3, 7}, 0));
        ASSERT_TRUE(Finish(manager)) << manager.GetLastCreationError();
        EXPECT_EQ(manager.GetLastBlockPlan().count, kind == 0 ? 1 : 64);
        ASSERT_EQ(set->GetMeshes().size(), 2u);
        for (const auto& mesh : set->GetMeshes()) {
            EXPECT_TRUE(IsClosed(*mesh)) << mesh->GetName();
            triangles[kind][std::stoi(mesh->GetName().substr(mesh->GetName().rfind('_') + 1))] = mesh->GetIndexCount() / 3;
        }
    }
    EXPECT_EQ(triangles[0], triangles[1]);
    EXPECT_GT(triangles[0][3], 1000u);
}

TEST_F(MeshCreationTest, PaintedLabelsWithoutAListAreTheLabelsTheBlocksHold) {
    // Without a view nothing has counted the painted labels: the blocks say which there are.
    m_reader->balls = {{glm::vec3(24.0f, 24.0f, 24.0f), 7.0f, 3}, {glm::vec3(44.0f, 40.0f, 47.0f), 6.0f, 7}};
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {}, 0));
    ASSERT_TRUE(Finish(m_manager)) << m_manager.GetLastCreationError();
    std::set<std::string> endings;
    for (const std::string& name : m_manager.GetLastCreatedNames()) endings.insert(name.substr(name.rfind('_')));
    EXPECT_EQ(endings, (std::set<std::string>{"_3.obj", "_7.obj"}));
    for (const auto& mesh : m_set->GetMeshes()) EXPECT_TRUE(IsClosed(*mesh)) << mesh->GetName();
}

TEST_F(MeshCreationTest, AWatertightRegionClosesItsCutsAlsoOnBlockSeams) {
    ConfigManager::SetBoolVariable("watertight", true);
    // A ball across the seams at 24 (blocks of 8 voxels).
    m_reader->balls = {{glm::vec3(24.0f), 7.0f, 3}};
    const float seam = 24.0f / 64.0f;
    struct Case {
        glm::vec3 low, high;
        const char* what;
    };
    const Case cases[] = {
        {glm::vec3(0.0f), glm::vec3(seam, 1.0f, 1.0f), "the maximum face on a seam"},
        {glm::vec3(seam, 0.0f, 0.0f), glm::vec3(1.0f), "the minimum face on a seam"},
        {glm::vec3(0.3f, seam, 0.3f), glm::vec3(seam, 0.45f, 0.45f), "faces on seams on two axes"},
        {glm::vec3(0.0f), glm::vec3(25.0f / 64.0f, 1.0f, 1.0f), "a face inside a block"},
    };
    for (const Case& c : cases) {
        m_manager.SetRoi({c.low, c.high});
        ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {3}, 0)) << c.what;
        ASSERT_TRUE(Finish(m_manager)) << c.what << ": " << m_manager.GetLastCreationError();
        ASSERT_EQ(m_manager.GetLastCreatedNames().size(), 1u) << c.what;
        const std::string name = m_manager.GetLastCreatedNames()[0];
        ASSERT_EQ(m_set->GetMeshes().size(), 1u) << c.what;
        const std::shared_ptr<SurfaceMesh> mesh = m_set->GetMeshes()[0];
        EXPECT_TRUE(IsClosed(*mesh)) << c.what;
        // The cut lies at the region's faces, within a voxel.
        for (const glm::vec3& p : mesh->GetPositions())
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(p[a], c.low[a] * 64.0f - 1.0f) << c.what;
                EXPECT_LE(p[a], c.high[a] * 64.0f + 1.0f) << c.what;
            }
        m_set->RemoveMesh(name);
    }
}

TEST_F(MeshCreationTest, TheRegionChoosesTheBlocksOfItsNode) {
    ConfigManager::SetBoolVariable("mcHighestRes", false);
    m_reader->balls = {{glm::vec3(24.0f), 3.0f, 2}};
    struct Case {
        glm::vec3 low, high;
        int depth;
        int level;
        int32_t first, count;
        size_t reads;
    };
    const Case cases[] = {
        // Inside level-2 node 16 (octant 7 of node 1): its eight children.
        {glm::vec3(0.26f), glm::vec3(0.45f), 1, 3, 16 * 8 + 1, 8, 8},
        // The whole volume two levels down: 64 blocks of level 2.
        {glm::vec3(0.0f), glm::vec3(1.0f), 2, 2, 9, 64, 64},
        // A region across the middle stays with the root; only the blocks it meets are read.
        {glm::vec3(0.4f, 0.4f, 0.4f), glm::vec3(0.6f, 0.45f, 0.45f), 1, 1, 1, 8, 2},
    };
    for (const Case& c : cases) {
        m_reader->requests.clear();
        m_manager.SetRoi({c.low, c.high});
        m_manager.SetDepth(c.depth);
        ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
        ASSERT_TRUE(Finish(m_manager));
        const MeshManager::BlockPlan plan = m_manager.GetLastBlockPlan();
        EXPECT_EQ(plan.level, c.level) << c.first;
        EXPECT_EQ(plan.first, c.first);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_EQ(m_reader->requests.size(), c.reads) << c.first;
    }
}

TEST_F(MeshCreationTest, ComponentsAreNumberedAndColouredInOrder) {
    ConfigManager::SetBoolVariable("mcConnectedComponents", true);
    m_reader->balls = {{glm::vec3(12.0f), 6.0f, 2}, {glm::vec3(40.0f, 12.0f, 12.0f), 6.0f, 2},
                       {glm::vec3(30.0f, 44.0f, 40.0f), 6.0f, 2}};
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    ASSERT_TRUE(Finish(m_manager)) << m_manager.GetLastCreationError();
    ASSERT_EQ(m_set->GetMeshes().size(), 3u);
    std::set<int> numbers;
    for (const auto& mesh : m_set->GetMeshes()) {
        const std::string& name = mesh->GetName();
        const int i = std::stoi(name.substr(name.rfind('_') + 1));
        numbers.insert(i);
        EXPECT_EQ(m_manager.GetMeshColor(mesh), GetIndexedColor(i));
        EXPECT_TRUE(IsClosed(*mesh));
    }
    EXPECT_EQ(numbers, (std::set<int>{0, 1, 2}));
}

TEST_F(MeshCreationTest, ValuesOfTheVolumeAreLabelsOrALevel) {
    ProjectIO::Project labelled = MakeProject(m_dir, "labels", 48, 16 * 16 * 16, 3);
    ASSERT_FALSE(labelled.IsEmpty());
    m_manager.SetTagSource(MeshManager::TagSource::IntensityLevels);
    // Label mode: one mesh per value present.
    m_manager.SetSegmentation(true);
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, labelled, nullptr, {7, 2007, 5000}, 0));
    ASSERT_TRUE(Finish(m_manager)) << m_manager.GetLastCreationError();
    std::set<std::string> endings;
    for (const std::string& name : m_manager.GetLastCreatedNames()) endings.insert(name.substr(name.rfind('_')));
    EXPECT_EQ(endings, (std::set<std::string>{"_7.obj", "_2007.obj"}));
    // Without label mode the voxels at or above the level form one mesh, numbered 1.
    m_manager.SetSegmentation(false);
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, labelled, nullptr, {2007}, 0));
    ASSERT_TRUE(Finish(m_manager)) << m_manager.GetLastCreationError();
    ASSERT_EQ(m_manager.GetLastCreatedNames().size(), 1u);
    const std::string name = m_manager.GetLastCreatedNames()[0];
    EXPECT_EQ(name.substr(name.rfind('_')), "_1.obj");
}

TEST_F(MeshCreationTest, CreationsThatFindNothingOrCannotReadEnd) {
    m_reader->balls = {{glm::vec3(20.0f), 5.0f, 2}};
    // A flat region meets no block: the creation ends at once.
    m_manager.SetRoi({glm::vec3(0.5f, 0.1f, 0.1f), glm::vec3(0.5f, 0.9f, 0.9f)});
    EXPECT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.IsBusy());
    EXPECT_EQ(m_manager.GetLastCreationError(), "No mesh was found.");
    EXPECT_TRUE(m_reader->requests.empty());
    // Blocks without the label: "No mesh was found." after all were read.
    m_manager.SetRoi({glm::vec3(0.0f), glm::vec3(1.0f)});
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {4}, 0));
    ASSERT_TRUE(Finish(m_manager));
    EXPECT_EQ(m_manager.GetLastCreationError(), "No mesh was found.");
    EXPECT_EQ(m_manager.GetLastCreatedCount(), 0);
    // A block that never reads is tried a bounded number of times and skipped; the rest mesh.
    m_reader->requests.clear();
    m_reader->refused = glm::vec3(56.0f);
    ASSERT_TRUE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    ASSERT_TRUE(Finish(m_manager));
    EXPECT_EQ((m_reader->requests[{56, 56, 56}]), MeshManager::k_blockReadAttempts);
    EXPECT_EQ(m_manager.GetLastCreatedCount(), 1);
    EXPECT_TRUE(m_set->GetMeshes().size() == 1u);
}

TEST_F(MeshCreationTest, RefusalsLeaveTheManagerFree) {
    // An empty list with a positive mask does nothing at all.
    ConfigManager::SetBoolVariable("positiveMask", true);
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {}, 0));
    ConfigManager::SetBoolVariable("positiveMask", false);
    EXPECT_TRUE(m_reader->requests.empty());
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, ProjectIO::Project(nullptr), nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.CreateMeshes(nullptr, m_project, nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {0}, 0));
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, nullptr, {2}, 3));
    EXPECT_NE(m_manager.GetLastCreationError().find("frame 3"), std::string::npos);
    // A mask program asks for the GPU pass, which this thread (no context) cannot run.
    KZ::Shader program;
    EXPECT_FALSE(m_manager.CreateMeshes(m_set, m_project, &program, {2}, 0));
    EXPECT_NE(m_manager.GetLastCreationError().find("OpenGL 4.5"), std::string::npos) << m_manager.GetLastCreationError();
    MeshManager unread;
    EXPECT_FALSE(unread.CreateMeshes(m_set, m_project, nullptr, {2}, 0));
    EXPECT_FALSE(m_manager.IsBusy());
    EXPECT_TRUE(m_set->GetMeshes().empty());
    EXPECT_TRUE(m_reader->requests.empty());
}

}  // namespace

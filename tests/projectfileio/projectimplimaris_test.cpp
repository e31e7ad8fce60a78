/*
 * The tests write small Imaris files with known voxels, spots and filaments, open them as projects
 * and compare what the project serves with the file and with the fixture's own formulas. Blocks
 * are first requested, then waited for, then read from the cache; spots and filaments are checked
 * as records in the project's metadata database. Other tests cover refused files, the cache's
 * request, eviction and budget rules, and what an open leaves on disk. The shared checks assume a
 * freshly opened project, since they expect the first request for a block to miss.
 */
#include "projectfileio/projectimplimaris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <limits>
#include <fstream>

#include "voxels/imarisfixture.h"
#include "voxels/rastertestutil.h"
#include "application/services/projects/annotationformats.h"
#include "voxels/hdf5reader.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;
using QvTest::ImarisFixture;

class ImarisProjectTest : public ::testing::Test {
protected:
    // Opens as the running program does: the file's filaments come in through its formats.
    static ProjectIO::Project OpenWithFormats(const fs::path& path) {
        // A failed open is recorded but does not stop the test, so callers that go on to use the
        // project assert that it is not empty first.
        ProjectIO::Project project;
        const auto formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
        const KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadWrite, project, formats);
        EXPECT_TRUE(opened.IsOk()) << opened.GetMessage();
        return project;
    }

    fs::path Write(const ImarisFixture& fixture, const std::string& name = "scan") {
        const fs::path path = m_dir / (name + ".ims");
        fixture.Write(path.string());
        return path;
    }

    static ProjectIO::ProjectImplImaris& Imaris(const ProjectIO::Project& p) {
        // The reference cast throws std::bad_cast for another kind of project. The result does not
        // keep the project alive, so it must not outlast the handle, and the handle must not be
        // empty.
        return dynamic_cast<ProjectIO::ProjectImplImaris&>(*p.GetImpl());
    }

    // Requests every block of every frame, waits for the reads and checks each block
    // against the same box read straight from the file, and channel 0 against the
    // fixture's formula.
    template <typename T>
    void ExpectStreamsEqualToSource(ProjectIO::Project& p, const fs::path& file, const ImarisFixture& fixture) {
        ProjectIO::ProjectImplImaris& impl = Imaris(p);
        const int blocks = impl.GetBlocksPerFrame();
        // Each block is asked for once with queueing on, and the first request must miss even if
        // its read finishes quickly. A block cached earlier would fail here, so this runs before
        // anything else reads blocks.
        for (int t = 0; t < p.GetFrameCount(); ++t)
            for (int b = 0; b < blocks; ++b) EXPECT_FALSE(p.GetBlock(t, b, true).Valid());
        p.Wait();
        DataProvider direct = OpenHDF5(file.string()).ValueOr({});
        const glm::ivec3 block = p.GetBlockSize();
        for (int t = 0; t < p.GetFrameCount(); ++t)
            for (int b = 0; b < blocks; ++b) {
                // Queueing is off in this pass, so a block that the first pass failed to load
                // shows up as invalid instead of being requested again.
                const Raster got = p.GetBlock(t, b, false);
                ASSERT_TRUE(got.Valid()) << "frame " << t << " block " << b;
                ASSERT_EQ(got.GetSize(), block);
                const glm::ivec4 pos = impl.GetBlockPosition(b);
                // Tree depth and file level run in opposite directions: the root has depth 0,
                // while level 0 is the full resolution. With height 2, the root reads level 2 and
                // the leaves read level 0.
                const int level = p.GetPyramidHeight() - pos.w;
                const glm::ivec3 offset = glm::ivec3(pos) * block;
                const Raster source = direct.ReadBlockAtResolution(offset, block, t, level);
                ASSERT_TRUE(QvTest::SameBytes(got, source)) << "frame " << t << " block " << b;
                // Voxels of a block that lie past the stored size of its level must be zero, so
                // the size is needed to tell data from padding.
                const glm::ivec3 stored = ImarisFixture::LevelSize(fixture.size, level);
                for (int z = 0; z < block.z; ++z)
                    for (int y = 0; y < block.y; ++y)
                        for (int x = 0; x < block.x; ++x) {
                            const glm::ivec3 q = offset + glm::ivec3(x, y, z);
                            const bool inside = q.x < stored.x && q.y < stored.y && q.z < stored.z;
                            // HDF5 saturates the fixture's values to the stored type.
                            const uint32_t v = ImarisFixture::Value(level, t, 0, q.x, q.y, q.z);
                            // The clamp must come before the cast: a value of 300 is stored as 255
                            // in an 8-bit file, whereas casting alone would wrap it to 44.
                            const T expected = inside ? T(std::min<uint32_t>(v, std::numeric_limits<T>::max())) : T(0);
                            ASSERT_EQ(QvTest::Sample<T>(got, x, y, z), expected)
                                << "frame " << t << " block " << b << " voxel " << x << "," << y << "," << z;
                        }
            }
    }

    // The file's spots and filaments, read back from the project's records of the current
    // experiment: positions in voxels about the volume's centre, radii in mean voxels.
    static void ExpectImported(ProjectIO::Project& p, const ImarisFixture& fixture) {
        // The voxel size is the extent divided by the voxel count. The octree test gives 32 / 64,
        // 24 / 48 and 64 / 32, so 0.5, 0.5 and 2.
        const glm::vec3 voxel = (fixture.extMax - fixture.extMin) / glm::vec3(fixture.size);
        const glm::vec3 half = glm::vec3(Imaris(p).GetProjectExtent()) * 0.5f;
        // In the octree test half the volume is (32, 24, 16), so the spot at (1, 2, 3) becomes (5
        // / 0.5 - 32, 0 / 0.5 - 24, 3 / 2 - 16) = (-22, -24, -14.5).
        auto centred = [&](float x, float y, float z) { return (glm::vec3(x, y, z) - fixture.extMin) / voxel - half; };
        const std::string experiment = p.GetCurrentExperiment();
        int n = 0;
        for (size_t series = 0; series < fixture.spots.size(); ++series)
            for (const auto& spot : fixture.spots[series]) {
                // The fallback holds values that no spot here can have, so a missing record fails
                // the checks below. The number in the key runs on across series and does not
                // restart.
                const auto point = p.GetDBAccessor().ReadValue(experiment + "::countingPoints::" + std::to_string(n),
                                                               ProjectIO::ColorPointRecord{glm::vec3(-1e9f), -1, -1});
                const glm::vec3 want = centred(spot[0], spot[1], spot[2]);
                for (int a = 0; a < 3; ++a) EXPECT_NEAR(point.position[a], want[a], 1e-4f) << "spot " << n;
                // The colour is the index of the series, and an empty series still uses up its
                // index: the octree test's last spot has id 2 and colour 2 because the second
                // series is empty.
                EXPECT_EQ(point.color, int(series)) << "spot " << n;
                EXPECT_EQ(point.uniqueID, n) << "spot " << n;
                ++n;
            }
        EXPECT_EQ(p.GetNumberOfCounts(experiment), n);

        // A radius is one number while voxels may be anisotropic, so it is divided by the mean
        // edge: (0.5 + 0.5 + 2) / 3 = 1 leaves a radius of 0.5 unchanged.
        const float meanVoxel = (voxel.x + voxel.y + voxel.z) / 3.0f;
        int64_t first = 0;
        int edges = 0;
        for (const ImarisFixture::Filament& filament : fixture.filaments) {
            // A filament without graphs is not imported and takes no ids. In the octree test the
            // first filament has ids 0 to 2, the second is skipped, and the third gets 3 and 4
            // with the edge key ending in 3-4.
            if (!filament.withGraphs) continue;
            for (size_t v = 0; v < filament.vertices.size(); ++v) {
                const auto& in = filament.vertices[v];
                const int64_t id = first + int64_t(v);
                const auto vertex = p.GetDBAccessor().ReadValue(experiment + "::swcVertices::" + std::to_string(id),
                                                                ProjectIO::SwcVertexRecord{-1});
                EXPECT_EQ(vertex.id, id);
                const glm::vec3 want = centred(in[0], in[1], in[2]);
                EXPECT_NEAR(vertex.x, want.x, 1e-4) << "vertex " << id;
                EXPECT_NEAR(vertex.y, want.y, 1e-4) << "vertex " << id;
                EXPECT_NEAR(vertex.z, want.z, 1e-4) << "vertex " << id;
                EXPECT_NEAR(vertex.radius, in[3] / meanVoxel, 1e-4f) << "vertex " << id;
            }
            for (const auto& [a, b] : filament.segments) {
                const std::string key = experiment + "::edge::" + std::to_string(first + a) + "-" + std::to_string(first + b);
                const auto edge = p.GetDBAccessor().ReadValue(key, ProjectIO::SwcEdgeRecord{-1, -1});
                EXPECT_EQ(edge.idParent, first + a) << key;
                EXPECT_EQ(edge.idChild, first + b) << key;
                ++edges;
            }
            // Vertex numbers in a file's segments start again at 0 for each filament, so the
            // offset moves on by the vertices already imported.
            first += int64_t(filament.vertices.size());
        }
        EXPECT_EQ(p.GetNumberOfSkeletonNodes(experiment), int(first));
        EXPECT_GT(n + first + edges, 0) << "the fixture holds no spots or filaments";
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ImarisProjectTest, OctreeFileOpensAndStreamsEveryBlock) {
    ImarisFixture fixture;
    fixture.size = {64, 48, 32};
    fixture.levels = 3;
    fixture.frames = 2;
    fixture.channels = 2;
    fixture.sampleType = H5T_STD_U16LE;
    fixture.extMin = {-4.0f, 2.0f, 0.0f};
    fixture.extMax = {28.0f, 26.0f, 64.0f};
    fixture.spots = {{{1.0f, 2.0f, 3.0f, 0.5f}, {-3.5f, 25.0f, 60.0f, 0.5f}}, {}, {{10.0f, 10.0f, 10.0f, 2.0f}}};
    fixture.filaments = {{{{0, 3, 4, 1, 0}, {1, 3, 4, 2, 0}, {2, 5, 8, 0.5f, 0}}, {{0, 1}, {1, 2}}, true},
                         {{{20, 20, 20, 3, 0}}, {}, false},
                         {{{-2, 6, 30, 1, 0}, {-1, 7, 31, 1, 0}}, {{0, 1}}, true}};
    const fs::path file = Write(fixture);
    ProjectIO::Project p = OpenWithFormats(file);
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.GetTreeK(), 8);
    // The coarsest level sets the block: three levels halve twice, so 64, 48 and 32 become 16, 12
    // and 8. The height is one less than the level count, and the tree holds 1 + 8 + 64 = 73
    // blocks.
    EXPECT_EQ(p.GetBlockSize(), glm::ivec3(16, 12, 8));
    EXPECT_EQ(p.GetPyramidHeight(), 2);
    EXPECT_EQ(Imaris(p).GetBlocksPerFrame(), 73);
    EXPECT_EQ(Imaris(p).GetProjectExtent(), glm::ivec3(64, 48, 32));
    EXPECT_EQ(p.GetFrameCount(), 2);
    EXPECT_EQ(p.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(p.GetPathToQvgFile(), fs::absolute(file));
    // Exact comparison works because 0.5 and 2 have exact float forms; extents that divide
    // unevenly would need a tolerance.
    EXPECT_EQ(p.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(p.GetProjectName(), "scan");
    EXPECT_TRUE(p.DoesBlockExist(0, 5));
    ExpectStreamsEqualToSource<uint16_t>(p, file, fixture);
    ExpectImported(p, fixture);

    // The data is never written, and a second open of the same file shares the project.
    EXPECT_FALSE(p.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(1)), 0, 0, MemoryReservation(), false).IsOk());
    // Refused even though block 0 was served just before, so this kind of project gives blocks
    // only through GetBlock here.
    EXPECT_FALSE(p.GetBlockSynchronous(0, 0, MemoryReservation(), false).Valid());
    // This time the folder is given instead of the file. Because p is still open, both handles
    // must lead to the same implementation object.
    ProjectIO::Project again = OpenWithFormats(m_dir.Path());
    EXPECT_EQ(again.GetImpl(), p.GetImpl());
}

TEST_F(ImarisProjectTest, ThinStackIsCutAsQuadtreeOfFullDepthBlocks) {
    ImarisFixture fixture;
    fixture.size = {128, 96, 6};
    fixture.levels = 4;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.sampleType = H5T_STD_U8LE;
    fixture.histogramTop = -1;
    fixture.extMax = {64.0f, 48.0f, 12.0f};
    fixture.spots = {{{0.5f, 0.5f, 0.5f, 1.0f}, {63.0f, 47.0f, 11.0f, 1.0f}}};
    // The segment runs from vertex 1 to vertex 0, so its record must sit under 1-0 with parent 1:
    // the file's direction is kept and the ends are not sorted.
    fixture.filaments = {{{{1, 2, 3, 1, 0}, {30, 20, 6, 0.5f, 0}}, {{1, 0}}, true}};
    const fs::path file = Write(fixture);
    ProjectIO::Project p = OpenWithFormats(file);
    ASSERT_FALSE(p.IsEmpty());
    // With only 6 slices the depth is not divided, so each block has 4 children instead of 8. Four
    // levels halve the width and height three times, 128 to 16 and 96 to 12, and the tree holds 1
    // + 4 + 16 + 64 = 85 blocks.
    EXPECT_EQ(p.GetTreeK(), 4);
    EXPECT_EQ(p.GetBlockSize(), glm::ivec3(16, 12, 6));
    EXPECT_EQ(p.GetPyramidHeight(), 3);
    EXPECT_EQ(Imaris(p).GetBlocksPerFrame(), 85);
    EXPECT_EQ(Imaris(p).GetProjectExtent(), glm::ivec3(128, 96, 6));
    EXPECT_EQ(p.GetProjectDimensionsInUnitVoxels(), glm::ivec3(128, 96, 6));
    ExpectStreamsEqualToSource<uint8_t>(p, file, fixture);
    ExpectImported(p, fixture);
}

TEST_F(ImarisProjectTest, SpotsAndFilamentsAreReadAtOpenAndVoxelSizeIsSeeded) {
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.spots = {{{1.0f, 2.0f, 3.0f, 0.5f}, {4.0f, 5.0f, 6.0f, 0.5f}}, {{7.0f, 8.0f, 9.0f, 1.0f}}};
    fixture.filaments = {{{{0, 0, 0, 1, 9}, {1, 0, 0, 2, 9}}, {{0, 1}}, true}};
    const fs::path file = Write(fixture);
    {
        // The scope ends the only handle, which closes the project and lets the checks below see
        // the archived file and a true second open.
        ProjectIO::Project p = OpenWithFormats(file);
        ASSERT_FALSE(p.IsEmpty());
        const auto counts = Imaris(p).GetCounts();
        ASSERT_EQ(counts.size(), 2u);
        ASSERT_EQ(counts[0].size(), 2u);
        // GetCounts gives positions in the file's own coordinates, unlike the database records,
        // which are centred and measured in voxels.
        EXPECT_EQ(counts[0][1], glm::vec3(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(counts[1].size(), 1u);
        const SWCP::Graph graph = Imaris(p).GetSWCGraph();
        EXPECT_EQ(graph.vertices.size(), 2u);
        EXPECT_EQ(graph.edges.size(), 1u);
        ExpectImported(p, fixture);
        // Seeded from the file once; a stored size is left alone by later selections.
        EXPECT_EQ(p.GetDBAccessor().ReadValue("voxelSize", glm::vec3(0.0f)), glm::vec3(1.0f));
        EXPECT_EQ(p.GetVoxelUnit(), "\xCE\xBCm");
        p.GetDBAccessor().WriteValue("voxelSize", glm::vec3(3.0f));
        // Selecting an experiment is the step that could seed the size again, so the stored 3 is
        // checked straight after it.
        p.SetExperiment("anything");
        EXPECT_EQ(p.GetDBAccessor().ReadValue("voxelSize", glm::vec3(0.0f)), glm::vec3(3.0f));
        EXPECT_EQ(p.GetImpl()->GetCoordinateFrame().GetOrigin(), ProjectIO::CoordinateFrame::BottomLeft);
    }
    // Closing archived the metadata beside the file, which was left untouched.
    EXPECT_TRUE(fs::exists(m_dir / "scan.qvm"));
    // Opening again imports the same records over themselves: nothing is doubled.
    ProjectIO::Project p = OpenWithFormats(file);
    ASSERT_FALSE(p.IsEmpty());
    // The experiment is named outright because the earlier session had switched to another one.
    // Two spots plus one give 3; a second set of records would give 6.
    EXPECT_EQ(p.GetNumberOfCounts("default"), 3);
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 2);
    ExpectImported(p, fixture);
}

TEST_F(ImarisProjectTest, MissingTruncatedAndForeignFilesAreRefusedClearly) {
    // Bad input on purpose: refused with its reason, and no assertion line beside it.
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    const fs::path good = Write(fixture, "good");
    const auto bytes = fs::file_size(good);
    fs::copy_file(good, m_dir / "cut.ims");
    // Half the file keeps its valid HDF5 start but lacks the data its header accounts for, while
    // the text file has no HDF5 signature at all. Both must end in the same message.
    fs::resize_file(m_dir / "cut.ims", bytes / 2);
    QvTest::WriteFileBytes(m_dir / "text.ims", "this is not an HDF5 file");
    // This file is sound HDF5 and opens as such, so it reaches the later check for the group. The
    // fixture is changed only after the good file has been written.
    fixture.omit = {"DataSet"};
    Write(fixture, "nodata");
    const std::pair<const char*, const char*> cases[] = {{"absent.ims", "does not exist; it cannot be opened"},
                                                         {"cut.ims", "cut.ims: cannot be opened as an HDF5 file"},
                                                         {"text.ims", "text.ims: cannot be opened as an HDF5 file"},
                                                         {"nodata.ims", "the group \"DataSet\" is missing"}};
    for (const auto& [name, words] : cases) {
        // A recorder for each case keeps one file's message from satisfying the next, and the
        // non-fatal checks let the remaining files run after a failure.
        QvTest::LogRecorder log;
        ProjectIO::Project p = QvTest::OpenProjectLogged(m_dir / name);
        EXPECT_TRUE(p.IsEmpty()) << name;
        EXPECT_NE(log.Text().find(words), std::string::npos) << name << ": " << log.Text();
    }
}

TEST_F(ImarisProjectTest, UnwantedReadLeavesTheBlockUncachedAndAskableAgain) {
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    fixture.channels = 1;
    ProjectIO::Project p = OpenWithFormats(Write(fixture));
    ASSERT_FALSE(p.IsEmpty());
    // A second request while the first is queued queues nothing.
    // The read waits (bounded) until the second request has been made.
    std::atomic<int> asked{0};
    std::promise<void> secondMade;
    std::shared_future<void> second = secondMade.get_future().share();
    // Returning false tells the read that its block is no longer wanted. Without the wait, the
    // first read could be dropped before the second request, which would then queue a read of its
    // own and make the count 2. The time limit turns a callback run on the requesting thread into
    // a delay instead of a hang.
    auto counted = [&asked, second] {
        ++asked;
        second.wait_for(std::chrono::seconds(5));
        return false;
    };
    EXPECT_FALSE(p.GetBlock(0, 1, true, counted).Valid());
    EXPECT_FALSE(p.GetBlock(0, 1, true, counted).Valid());
    secondMade.set_value();
    // The callback refers to a local counter that is destroyed before the project, so its reads
    // must be finished before the test ends.
    p.Wait();
    EXPECT_EQ(asked.load(), 1);
    // The dropped read must clear the block's pending mark as well; otherwise the next request
    // would be taken for a duplicate and never queued.
    EXPECT_EQ(Imaris(p).GetUseStamp(0, 1), ProjectIO::k_stampNotCached);
    EXPECT_FALSE(p.GetBlock(0, 1, true).Valid());
    p.Wait();
    EXPECT_TRUE(p.GetBlock(0, 1, false).Valid());
    EXPECT_EQ(Imaris(p).GetCachedBlockCount(), 1u);
    // Eviction takes the block back out of the budget.
    p.GetImpl()->FreeBlock();
    EXPECT_EQ(Imaris(p).GetCachedBlockCount(), 0u);
}

TEST_F(ImarisProjectTest, BlockLargerThanTheBudgetIsNotRead) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ImarisFixture fixture;
    fixture.levels = 1;  // the whole 40 x 30 x 20 volume is the root block
    fixture.frames = 1;
    ProjectIO::Project p = OpenWithFormats(Write(fixture));
    ASSERT_FALSE(p.IsEmpty());
    // The block has 40 * 30 * 20 = 24000 voxels at 4 bytes each. The limit is smaller than even
    // one such block, so evicting others could not make room.
    p.SetMaxCacheSize(50000);  // below twice the block's 96000 bytes
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // An invalid result here looks like any first request; the refusal shows only after Wait, when
    // the block is still uncached and the log gives the reason.
    EXPECT_FALSE(p.GetBlock(0, 0, true).Valid());
    p.Wait();
    EXPECT_FALSE(p.GetBlock(0, 0, false).Valid());
    EXPECT_EQ(Imaris(p).GetUseStamp(0, 0), ProjectIO::k_stampNotCached);
    EXPECT_EQ(Imaris(p).GetCachedBlockCount(), 0u);
    EXPECT_TRUE(log.Contains("does not fit in the memory budget")) << log.Text();
    // With room again the same block is read.
    p.SetMaxCacheSize(uint64_t(1) << 30);
    EXPECT_FALSE(p.GetBlock(0, 0, true).Valid());
    p.Wait();
    EXPECT_TRUE(p.GetBlock(0, 0, false).Valid());
}

}  // namespace

// A read-only open (what describe-project does) leaves the file's folder byte for byte as it
// was, first open or not; a writing first open finds no metadata yet, which is no loss.
TEST_F(ImarisProjectTest, ReadOnlyOpensWriteNothingAndAFirstOpenLosesNothing) {
    ImarisFixture fixture;
    const fs::path file = Write(fixture);
    // Taken after the fixture is written and before any open, so every later difference comes from
    // opening the project.
    const auto before = QvTest::FolderContents(m_dir.Path());
    // The second pass shows that the first left nothing behind: the origin is still unknown,
    // although a value was written in between.
    for (int open = 0; open < 2; ++open) {
        ProjectIO::Project project;
        ASSERT_TRUE(ProjectIO::OpenProject(file, ProjectIO::OpenMode::ReadOnly, project).IsOk());
        EXPECT_EQ(project.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Unknown);
        project.GetDBAccessor().WriteValue("noted", 1.0f);  // lands in the private copy only
        // Assigning an empty project lets go of the handle, so the folder is compared after
        // closing and a write made at close would be caught too.
        project = ProjectIO::Project();
        EXPECT_EQ(QvTest::FolderContents(m_dir.Path()), before) << "open " << open;
    }
    ProjectIO::Project project;
    ASSERT_TRUE(ProjectIO::OpenProject(file, ProjectIO::OpenMode::ReadWrite, project).IsOk());
    EXPECT_EQ(project.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Unknown);
    // No archive existed to be read, so the lost-metadata note must stay unset; an open that
    // mistook a first visit for a loss would fail here.
    EXPECT_TRUE(project.GetDBAccessor().GetString(ProjectIO::k_metadataLostKey).empty());
}

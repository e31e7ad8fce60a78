// The automatic counter on a project of known bright cubes: objects found at their centres,
// the threshold and the diagonal joining respected, the count run on the task manager.
#include "foundation/countingpointmanager/autocounter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/ireader.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

// The box runs from low up to, but not including, low + size: low 2 with size 4 fills voxels 2 to
// 5. Where boxes overlap, the later one in the list wins.
struct Cube {
    glm::ivec3 low, size;
    uint16_t value;
};

// A 16-bit volume, 0 outside the cubes.
class CubeSource : public IReader {
public:
    CubeSource(glm::ivec3 size, std::vector<Cube> cubes) : m_size(size), m_cubes(std::move(cubes)) {}
    // Voxels are tested by their absolute position, so a voxel has the same value whichever block
    // it is read in. The last argument is ignored.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(Raster::R16, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                    uint16_t v = 0;
                    for (const Cube& c : m_cubes)
                        if (glm::all(glm::greaterThanEqual(p, c.low)) && glm::all(glm::lessThan(p, c.low + c.size)))
                            v = c.value;
                    // The offset is in bytes, two for each 16-bit sample.
                    std::memcpy(r.GetScanLinePtr(y, z) + 2 * x, &v, 2);
                }
        return r;
    }
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    glm::ivec3 m_size;
    std::vector<Cube> m_cubes;
};

// Writes the volume through a conversion, then reopens it from disk. The inner braces end the
// conversion and the writing handle before OpenProject reads the file. A failed conversion gives
// an empty project, which the caller has to check.
ProjectIO::Project MakeCubes(const QvTest::ScratchDir& dir) {
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "cubes");
        ConversionDriver conversion(false);
        // The volume has 40 * 40 * 40 = 64000 voxels, more than this limit of 32768.
        conversion.SetMaxBlockVoxels(32 * 32 * 32);
        // Two bright cubes, one dim one, and two bright cubes that meet only at an edge.
        conversion.SetInput(DataProvider(std::make_shared<CubeSource>(
            glm::ivec3(40), std::vector<Cube>{{{2, 2, 2}, {4, 4, 4}, 60000},
                                              {{30, 30, 30}, {6, 6, 6}, 50000},
                                              {{20, 2, 2}, {3, 3, 3}, 1000},
                                              {{10, 20, 20}, {3, 3, 3}, 60000},
                                              {{13, 23, 20}, {3, 3, 3}, 60000}})));
        conversion.SetOutput(project);
        conversion.Start();
        if (conversion.HasFailed()) return ProjectIO::Project(nullptr);
    }
    return ProjectIO::OpenProject((dir / "cubes" / "cubes.qvg").string());
}

// Runs one count to its end and checks that progress goes from 0 to 1. With null tasks the loop
// has nothing to wait on and just polls IsDone.
std::vector<glm::vec3> Count(ProjectIO::Project project, TaskManager* tasks, float threshold, bool diagonal) {
    AutoCounter counter(project, tasks, threshold, diagonal);
    EXPECT_EQ(counter.GetProgress(), 0.0f);
    counter.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // An idle task manager is not taken as the end of the count: IsDone decides, and the deadline
    // stops the loop if it stays false.
    while (!counter.IsDone() && std::chrono::steady_clock::now() < deadline)
        if (tasks) tasks->WaitUntilIdle();
    EXPECT_TRUE(counter.IsDone());
    EXPECT_EQ(counter.GetProgress(), 1.0f);
    std::vector<glm::vec3> centres = counter.GetCentres();
    // Sorting by x gives front and back a fixed meaning for the caller.
    std::sort(centres.begin(), centres.end(), [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x; });
    return centres;
}

TEST(AutoCounter, FindsTheObjectsAboveTheThresholdAtTheirCentres) {
    QvTest::ScratchDir dir;
    ProjectIO::Project project = MakeCubes(dir);
    ASSERT_FALSE(project.IsEmpty());
    TaskManager tasks("count");
    struct Case {
        const char* name;
        float threshold;
        bool diagonal;
        size_t objects;
    };
    // The edge pair spans x 10 to 12, y 20 to 22 and x 13 to 15, y 23 to 25, so (12, 22) and (13,
    // 23) touch only diagonally. The dim value 1000 passes 0.01 whether that is taken of 60000
    // (600) or of 65535 (655), and fails 0.5 on both scales.
    const Case cases[] = {
        {"face neighbours only: the edge pair is two objects", 0.5f, false, 4},
        {"diagonal joining: the edge pair is one object", 0.5f, true, 3},
        {"low threshold takes the dim cube too", 0.01f, false, 5},
        {"nothing reaches the top", 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<glm::vec3> centres = Count(project, &tasks, c.threshold, c.diagonal);
        EXPECT_EQ(centres.size(), c.objects) << c.name;
    }
    const std::vector<glm::vec3> centres = Count(project, &tasks, 0.5f, false);
    ASSERT_EQ(centres.size(), 4u);
    // Voxels 2 to 5 average 3.5 and voxels 30 to 35 average 32.5. The edge pair lies between them
    // at x 11 and 14, so these two are first and last.
    EXPECT_EQ(centres.front(), glm::vec3(3.5f));
    EXPECT_EQ(centres.back(), glm::vec3(32.5f));
}

TEST(AutoCounter, EmptyProjectEndsWithoutObjects) {
    const std::vector<glm::vec3> centres = Count(ProjectIO::Project(nullptr), nullptr, 0.5f, false);
    EXPECT_TRUE(centres.empty());
}

}  // namespace

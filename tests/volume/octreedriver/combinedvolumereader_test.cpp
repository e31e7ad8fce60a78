// Runs without a GL context, as a conversion's block tasks do.
#include "volume/octreedriver/combinedvolumereader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "voxels/channelfilters.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "volume/octreedriver/gl/octreefakes.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

using QvTest::SyntheticSource;

// Writes the source into a new project below folder. A 32^3 source exceeds the limit of 16^3
// voxels per block, so it is stored as several blocks.
void Convert(const std::filesystem::path& folder, const std::string& name, DataProvider source) {
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
    ConversionDriver conversion(false);
    conversion.SetMaxBlockVoxels(16 * 16 * 16);
    conversion.SetInput(source);
    conversion.SetOutput(project);
    (void)conversion.Start();
    // A failed ASSERT leaves this helper but not its caller: the failure is recorded and the
    // suite's set-up goes on.
    ASSERT_FALSE(!conversion.GetOutcome().IsOk()) << conversion.GetOutcome().GetMessage();
}

// Works for three-channel blocks alone, because the sample size is a third of the voxel. In RGB16
// a voxel has 6 bytes, so channel 2 starts at byte 4. The copy fills the low bytes of a zeroed
// integer, which relies on little-endian order.
uint32_t Sample(const Raster& r, int x, int y, int z, int channel) {
    const size_t voxel = r.GetBytesPerVoxel();
    const size_t sample = voxel / 3;
    uint32_t v = 0;
    std::memcpy(&v, r.GetScanLinePtr(y, z) + x * voxel + channel * sample, sample);
    return v;
}

class CombinedVolumeReaderTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share the converted projects on disk and must
    // not change them.
    static void SetUpTestSuite() {
        s_dir = new QvTest::ScratchDir;
        // First: 8-bit, one channel, 5 frames. Second: 16-bit, two channels, 3 frames.
        Convert(s_dir->Path(), "first", DataProvider(std::make_shared<SyntheticSource>(glm::ivec3(32), 5, ProjectIO::UINT8, true)));
        Convert(s_dir->Path(), "second",
                Combine2(DataProvider(std::make_shared<SyntheticSource>(glm::ivec3(32), 3, ProjectIO::UINT16, true)),
                         DataProvider(std::make_shared<SyntheticSource>(glm::ivec3(32), 3, ProjectIO::UINT16, true, 5))));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Every project is placed in the same cube of 32 units around the origin, whatever its voxel
    // count: a voxel of a 32^3 project is 1 unit wide, one of a 16^3 project 2 units.
    static JoinedProject Joined(const std::string& name) {
        const aabbf bounds{glm::vec3(-16.0f), glm::vec3(16.0f)};
        return {s_dir->Path() / name, std::make_shared<QvTest::BoxTransformation>(bounds)};
    }

    static QvTest::ScratchDir* s_dir;
    QvTest::ScratchHome m_home;
    // Built with the same arguments as the sources converted in SetUpTestSuite, so that Value()
    // gives the expected samples. A change there has to be made here too.
    SyntheticSource m_first{glm::ivec3(32), 5, ProjectIO::UINT8, true};
    SyntheticSource m_second0{glm::ivec3(32), 3, ProjectIO::UINT16, true};
    SyntheticSource m_second1{glm::ivec3(32), 3, ProjectIO::UINT16, true, 5};
};
QvTest::ScratchDir* CombinedVolumeReaderTest::s_dir = nullptr;

TEST_F(CombinedVolumeReaderTest, ChannelsFollowInOrderInTheLargerTypeAndShorterSeriesHoldTheirLastFrame) {
    CombinedVolumeReader reader(nullptr, Joined("first"), Joined("second"));
    ASSERT_FALSE(reader.IsEmpty());
    EXPECT_EQ(reader.GetChannelsCount(), 3);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader.GetFrameCount(), 5);
    const glm::ivec3 size = reader.GetSize();
    const glm::vec3 step = reader.GetStep();
    // Twice the samples: every odd output voxel falls on a voxel centre of both projects.
    reader.SetSampleMagnitude(reader.GetSampleMagnitude() * 2.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(reader.GetSize()[k], 2 * size[k], 1);
        EXPECT_FLOAT_EQ(reader.GetStep()[k] * 2.0f, step[k]);
    }

    const glm::ivec3 offset(21, 9, 33), extent(6, 5, 4);
    // Source voxel under an odd output voxel: x 21 gives (21 - 1) / 2 = 10, x 23 gives 11, z 33
    // gives 16.
    auto source = [&](int x, int y, int z) { return glm::ivec3((offset.x + x - 1) / 2, (offset.y + y - 1) / 2, (offset.z + z - 1) / 2); };
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        const Raster block = reader.ReadBlock(offset, extent, frame);
        ASSERT_TRUE(block.Valid());
        ASSERT_EQ(block.GetDataType(), Raster::RGB16);
        // The second project ends at frame 2, so frames 3 and 4 are compared with frame 2 again.
        const int held = std::min(frame, 2);
        for (int z = 0; z < extent.z; ++z)
            for (int y = 0; y < extent.y; ++y)
                for (int x = 0; x < extent.x; ++x) {
                    // A voxel with an even coordinate lies between source centres, where no single
                    // source value can be expected.
                    if ((offset.x + x) % 2 == 0 || (offset.y + y) % 2 == 0 || (offset.z + z) % 2 == 0) continue;
                    const glm::ivec3 v = source(x, y, z);
                    ASSERT_EQ(Sample(block, x, y, z, 0), m_first.Value(v.x, v.y, v.z, frame));
                    ASSERT_EQ(Sample(block, x, y, z, 1), m_second0.Value(v.x, v.y, v.z, held));
                    ASSERT_EQ(Sample(block, x, y, z, 2), m_second1.Value(v.x, v.y, v.z, held));
                }
    }
    // The grid starts on both volumes' lower bound, which the strict inside test excludes.
    const Raster corner = reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Sample(corner, 0, 0, 0, c), 0u);
}

TEST_F(CombinedVolumeReaderTest, WithoutBothProjectsTheReaderStaysEmpty) {
    QvTest::FakeHost host;  // offers no joined projects
    CombinedVolumeReader fromHost(&host);
    EXPECT_TRUE(fromHost.IsEmpty());
    EXPECT_EQ(fromHost.GetSize(), glm::ivec3(0));
    EXPECT_FALSE(fromHost.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0).Valid());
    QvTest::LogRecorder log;
    // One readable project is not enough: the reader stays empty and reports no frames, not those
    // of the first.
    CombinedVolumeReader missing(nullptr, Joined("first"), Joined("nothing-here"));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.GetFrameCount(), 0);
}

TEST_F(CombinedVolumeReaderTest, ABlockTheProjectNeverWroteReadsAsZeroAtOnce) {
    // A project of the same extent of which only the coarsest block was written.
    {
        ProjectIO::Project sparse = QvTest::CreatedOrRefused(ProjectIO::CreateProject(s_dir->Path(), "sparse"));
        sparse.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(16), 1, 1);
        Raster root = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16));
        // A non-zero fill tells the two outcomes apart: if the coarsest block stood in for the
        // missing ones, the second channel would read 9 instead of 0.
        std::memset(root.GetBuffer().get(), 9, root.GetDataSize());
        // Twice the raw size plus 64 bytes: for 4096 one-byte voxels, 8256 bytes.
        const uint64_t bytes = 2 * root.GetDataSize() + 64;
        ASSERT_TRUE(sparse.AddBlock(root, 0, 0, sparse.GetReserver().MakeReservation(bytes), false).IsOk());
        sparse.FinilizeConversion();
        // The project must be finished, and its object gone at the end of this scope, before the
        // reader opens it by path.
        ASSERT_TRUE(sparse.Finish());
    }
    CombinedVolumeReader reader(nullptr, Joined("first"), Joined("sparse"));
    ASSERT_FALSE(reader.IsEmpty());
    // Far above the one second allowed below, so a reader that waited out this time for a block
    // that does not exist would fail the test.
    reader.SetBlockWaitMs(10000);
    const glm::ivec3 offset(3, 5, 7), extent(4, 4, 4);
    const auto start = std::chrono::steady_clock::now();
    const Raster block = reader.ReadBlock(offset, extent, 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    RecordProperty("readMicroseconds", int(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    ASSERT_TRUE(block.Valid());
    // Two one-channel projects give two channels, hence the half; Sample() divides by three and
    // cannot be used here.
    const size_t voxel = block.GetBytesPerVoxel(), sample = voxel / 2;
    int firstNonZero = 0;
    for (int z = 0; z < extent.z; ++z)
        for (int y = 0; y < extent.y; ++y)
            for (int x = 0; x < extent.x; ++x) {
                uint32_t first = 0, second = 0;
                std::memcpy(&first, block.GetScanLinePtr(y, z) + x * voxel, sample);
                std::memcpy(&second, block.GetScanLinePtr(y, z) + x * voxel + sample, sample);
                EXPECT_EQ(second, 0u);
                firstNonZero += first != 0 ? 1 : 0;
            }
    // Zeros in the second channel prove little if the whole block is zero, so the first channel
    // must show some data.
    EXPECT_GT(firstNonZero, 0) << "the written project still reads";
}

}  // namespace

// The region reader over a real project: its size, where boxes are read from, channel picks,
// a region converted into a project of its own, and the colour and render carry-over.
#include "storage/conversiondriver/projectextractorreader.h"

#include <gtest/gtest.h>

#include "maskprojectfixture.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/dbaccessor.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// The getters hand out the current fields, so a test can move the region or change the parameters
// after a reader has been built on the source.
struct FakeSource : ProjectExtractorSource {
    ProjectIO::Project project;
    std::string path;
    glm::vec3 roiMin{0.0f};
    glm::vec3 roiSize{0.0f};
    std::string renderName = "Volume";
    std::map<std::string, std::string> parameters;

    ProjectIO::Project GetProject() override { return project; }
    glm::vec3 GetROIMin() override { return roiMin; }
    glm::vec3 GetROIDimensions() override { return roiSize; }
    std::string GetPathToProjectFile() override { return path; }
    std::string GetCurrentRenderName() override { return renderName; }
    std::map<std::string, std::string> GetCurrentRenderParameters() override { return parameters; }
};

// Reads one channel of one voxel from interleaved data. In an RG16 raster a voxel is 4 bytes and a
// channel 2, so x = 1 and channel = 1 start at byte (1 * 2 + 1) * 2 = 6 of the line.
double Sample(const Raster& r, int x, int y, int z, int channel, int channels) {
    const size_t bytes = r.GetBytesPerVoxel() / size_t(channels);
    // Zeroed because memcpy may fill only the low bytes (on a little-endian machine); a channel
    // must not be wider than 4 bytes.
    uint32_t v = 0;
    std::memcpy(&v, r.GetScanLinePtr(y, z) + (size_t(x) * channels + size_t(channel)) * bytes, bytes);
    return double(v);
}

class ProjectExtractor : public ::testing::Test {
protected:
    // Must run before SetBox, which needs m_dims and m_voxel. A failed ASSERT in here returns from
    // Make alone; the test body goes on.
    void Make(const std::string& name, glm::ivec3 dims, int channels, glm::vec3 voxel = glm::vec3(1.0f)) {
        m_source = std::make_shared<FakeSource>();
        m_source->project = QvTest::MakePatternProject(m_dir.Path(), name, dims, ProjectIO::UINT16, channels, 1200);
        ASSERT_FALSE(m_source->project.IsEmpty());
        m_source->project.SetVoxelSize(voxel);
        m_source->path = (m_dir / name).string();
        m_dims = m_source->project.GetProjectDimensionsInUnitVoxels();
        m_voxel = voxel;
    }
    // The region from corner voxel `low`, `size` voxels wide.
    void SetBox(glm::vec3 low, glm::vec3 size) {
        // Region positions are in world units from the volume's centre, hence the shift by half
        // the extent. With m_dims.x = 24 and a voxel 0.5 wide, low.x = 5 gives (5 - 12) * 0.5 =
        // -3.5.
        m_source->roiMin = (low - glm::vec3(m_dims) * 0.5f) * m_voxel;
        m_source->roiSize = size * m_voxel;
    }

    // Members are destroyed in reverse order, so m_source lets go of its project before m_dir and
    // m_home are destroyed.
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    std::shared_ptr<FakeSource> m_source;
    glm::ivec3 m_dims{0};
    glm::vec3 m_voxel{1.0f};
};

TEST_F(ProjectExtractor, SizeRoundsUpAndBoxesAreReadFromTheRegionCorner) {
    Make("p", glm::ivec3(24, 20, 12), 1, glm::vec3(0.5f, 2.0f, 1.0f));
    ProjectExtractorReader reader(m_source);
    // Set after the reader is built, so the reader must ask the source for the region on demand.
    // The width is 10.5 * 0.5 = 5.25 in world units, which is 10.5 voxels and rounds up to 11.
    SetBox(glm::vec3(0.0f), glm::vec3(10.5f, 10.0f, 3.0f));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(11, 10, 3));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_TRUE(reader.HasSupportOfArbitraryReads());

    // At minus half the extent, offset 0 is voxel 0 of the volume.
    const Raster corner = reader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 0);
    ASSERT_TRUE(corner.Valid());
    EXPECT_EQ(Sample(corner, 1, 1, 1, 0, 1), QvTest::PatternValue(1, 1, 1, 0, ProjectIO::UINT16));

    SetBox(glm::vec3(5, 3, 2), glm::vec3(8));
    // Offsets count from the region's corner: (5, 3, 2) + (1, 2, 3) = (6, 5, 5) is the first voxel
    // expected below.
    const Raster moved = reader.ReadBlock(glm::ivec3(1, 2, 3), glm::ivec3(4, 3, 2), 0);
    ASSERT_TRUE(moved.Valid());
    EXPECT_EQ(moved.GetSize(), glm::ivec3(4, 3, 2));
    // Mismatches are counted, so a wrong block gives one failure rather than one for each voxel.
    int wrong = 0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                wrong += Sample(moved, x, y, z, 0, 1) !=
                         QvTest::PatternValue(6 + x, 5 + y, 5 + z, 0, ProjectIO::UINT16);
    EXPECT_EQ(wrong, 0);

    // A time point the project does not have is an error, not a read out of range.
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(2), 1).Valid());
    EXPECT_FALSE(reader.GetLastError().empty());
}

TEST_F(ProjectExtractor, IncludedChannelsArePickedInOrder) {
    Make("rgb", glm::ivec3(10, 8, 6), 3);
    SetBox(glm::vec3(1), glm::vec3(6));
    ProjectExtractorReader reader(m_source);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
    const Raster whole = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    ASSERT_TRUE(whole.Valid());
    ASSERT_EQ(whole.GetDataType(), Raster::RGB16);

    reader.SetIncludedChannels({0, 1, 2});
    const Raster natural = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    // Naming all channels in their own order must give the same bytes as setting no list.
    EXPECT_EQ(std::memcmp(natural.GetBuffer().get(), whole.GetBuffer().get(), whole.GetDataSize()), 0);

    reader.SetIncludedChannels({2, 0});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
    const Raster picked = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    ASSERT_EQ(picked.GetDataType(), Raster::RG16);
    // The list maps output to source: output channel 0 is source channel 2, and output channel 1
    // is source channel 0.
    EXPECT_EQ(Sample(picked, 1, 2, 3, 0, 2), Sample(whole, 1, 2, 3, 2, 3));
    EXPECT_EQ(Sample(picked, 1, 2, 3, 1, 2), Sample(whole, 1, 2, 3, 0, 3));

    // A full list in another order is picked too, not returned as it came.
    reader.SetIncludedChannels({2, 1, 0});
    const Raster reversed = reader.ReadBlock(glm::ivec3(0), glm::ivec3(4), 0);
    EXPECT_EQ(Sample(reversed, 3, 0, 1, 0, 3), Sample(whole, 3, 0, 1, 2, 3));

    // Channels the project does not have are refused and the list stays.
    QvTest::LogRecorder log;
    reader.SetIncludedChannels({0, 3});
    reader.SetIncludedChannels({-1});
    // Each index here exists, so the length or the repeats must be what gets the list refused.
    reader.SetIncludedChannels({0, 1, 2, 0, 1});
    EXPECT_EQ(reader.GetIncludedChannels(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
}

TEST_F(ProjectExtractor, ARegionConvertsIntoAProjectOfItsOwn) {
    Make("source", glm::ivec3(30, 26, 14), 2);
    const glm::ivec3 low(7, 4, 3), box(17, 13, 9);
    SetBox(glm::vec3(low), glm::vec3(box));
    DataProvider provider = GetProjectExtractorDataProvider(m_source);
    // The one kept channel is source channel 1, which is why the comparison below asks
    // PatternValue for channel 1 while it samples channel 0.
    provider.SetIncludedChannels({1});
    ASSERT_EQ(provider.GetSize(), box);
    {
        // This handle and the driver end with the inner scope, so the check below goes through a
        // newly opened project and not through their state.
        ProjectIO::Project roi = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "roi"));
        ConversionDriver driver;
        // The box has 17 * 13 * 9 = 1989 voxels, so it does not fit into one block of 1000.
        driver.SetMaxBlockVoxels(1000);
        driver.SetInput(provider);
        driver.SetOutput(roi);
        (void)driver.Start();
        ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    }
    ProjectIO::Project roi = QvTest::OpenProjectLogged(m_dir / "roi");
    ASSERT_FALSE(roi.IsEmpty());
    const glm::ivec3 roiSize = roi.GetProjectDimensionsInUnitVoxels();
    // The project may be larger than the region it was made from, so only a lower bound is checked
    // and the read below is limited to `box`.
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(roiSize, box)));
    EXPECT_EQ(roi.GetChannelCount(), ProjectIO::SingleChannel);
    const Raster all = ProjectIO::GetCustomBlock(roi, 0, roi.GetPyramidHeight(), glm::vec3(0), glm::vec3(box), true);
    ASSERT_TRUE(all.Valid());
    int wrong = 0;
    for (int z = 0; z < box.z; ++z)
        for (int y = 0; y < box.y; ++y)
            for (int x = 0; x < box.x; ++x)
                wrong += Sample(all, x, y, z, 0, 1) !=
                         QvTest::PatternValue(low.x + x, low.y + y, low.z + z, 1, ProjectIO::UINT16);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ProjectExtractor, ColoursAndRenderParametersFollowTheKeptChannels) {
    Make("colours", glm::ivec3(8, 8, 4), 4);
    ProjectIO::DBAccessor sourceDb = m_source->project.GetDBAccessor();
    const std::string exp = sourceDb.GetCurrentExperiment();
    // The colours of preset n are expected under the key colorSwitch:: with its first n characters
    // cut off: preset 0 uses the whole key and preset 2 uses lorSwitch::.
    ASSERT_TRUE(ProjectIO::DBAccessor::PutIntList(sourceDb, (exp + "::colorSwitch::").c_str(), {11, 12, 13, 14}));
    ASSERT_TRUE(ProjectIO::DBAccessor::PutIntList(sourceDb, (exp + "::lorSwitch::").c_str(), {21, 22, 23, 24}));
    m_source->parameters = {{"u_channelContrasts", "c0 c1 c2 c3"},
                            {"u_channelThresholdsLow", "l0 l1 l2 l3"},
                            {"u_channelThresholdsHigh", "h0 h1 h2 h3"},
                            {"u_intensity_rgb", "i0 i1 i2"},
                            {"u_intensity_alpha", "a3"},
                            {"u_gamma", "g0 g1"},
                            {"u_colors", "p0 p1 p2 p3"}};

    ProjectIO::Project roi = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "roi"));
    ProjectIO::DBAccessor roiDb = roi.GetDBAccessor();
    const std::string roiExp = roiDb.GetCurrentExperiment();
    auto key = [&](const std::string& k) { return roiExp + "::" + k; };

    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 2, {2, 0}));
    EXPECT_EQ(ProjectIO::DBAccessor::GetIntList(roiDb, key("lorSwitch::").c_str(), {}), (std::vector<int>{23, 21}));
    // The kept entries overwrite the front of the list and the rest stays: p0 p1 p2 p3 with
    // channels 2 and 0 becomes p2 p0, followed by the old p2 p3.
    EXPECT_EQ(roiDb.GetString(key("renders2::Volume::u_colors")), "p2 p0 p2 p3");
    EXPECT_EQ(roiDb.GetString(key("renders2::Volume::u_intensity_rgb")), "i2 i0 i2");
    // Channel 2 has no entry in g0 g1, so the parameter is expected to read back empty, although
    // channel 0 does have one.
    EXPECT_EQ(roiDb.GetString(key("renders2::Volume::u_gamma")), "");
    EXPECT_EQ(roiDb.GetString(key("renders2::Volume::u_intensity_alpha")), "");

    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 0, {3}));
    EXPECT_EQ(ProjectIO::DBAccessor::GetIntList(roiDb, key("colorSwitch::").c_str(), {}), (std::vector<int>{14}));
    // With one kept channel the values go to single-channel names. Channel 3 takes its intensity
    // from the alpha parameter; channel 1, further down, takes it from the rgb list.
    EXPECT_EQ(roiDb.GetString(key("renders::Volume::u_intensity")), "a3");
    EXPECT_EQ(roiDb.GetString(key("renders::Volume::u_contrast")), "c3");
    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 0, {1}));
    // Low and high thresholds are joined into one value, low first.
    EXPECT_EQ(roiDb.GetString(key("renders::Volume::u_threshold")), "l1 h1");
    EXPECT_EQ(roiDb.GetString(key("renders::Volume::u_intensity")), "i1");

    // Presets beyond the key's length, no kept channels and negative channels are refused;
    // channels beyond a list are left out of it.
    QvTest::LogRecorder log;
    // The key colorSwitch:: has 13 characters, so 13 is the highest preset accepted and 14 the
    // first refused.
    EXPECT_FALSE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 14, {0}));
    EXPECT_FALSE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, -1, {0}));
    EXPECT_FALSE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 0, {}));
    EXPECT_FALSE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 0, {-2}));
    // Channel 9 has no entry in p0 p1 p2 p3, yet the copy itself succeeds.
    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 1, {9, 1}));
    EXPECT_EQ(roiDb.GetString(key("renders1::Volume::u_colors")), "");
    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(*m_source, roi, 13, {0}));
}

TEST_F(ProjectExtractor, WithoutAnOpenProjectTheReaderIsEmpty) {
    // The reader must accept a null source: its size is zero and a read gives an invalid raster.
    ProjectExtractorReader reader(nullptr);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(1), 0).Valid());
}

}  // namespace

// Mask statistics against numpy on the same volumes (every sample format family, one to four
// channels), the small cases worked by hand, region-of-interest masks, and the lifecycle:
// a second start, a stop while running, unwritable CSV files.
#include "storage/conversiondriver/maskstatscalculator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "kzframework/kzassert.h"
#include "maskprojectfixture.h"
#include "maskstatsreference.h"
#include "platform/childprocess.h"
#include "projectfileio/dbvalues.h"
#include "support/testsupport.h"

namespace {

using QvTest::HaveNumpy;
using QvTest::NumpyReference;
using QvTest::ParseCsv;
using QvTest::StatsLabel;

// Compares with a relative tolerance that never drops below 1e-9, so an expected 0, or a relative
// tolerance of 0, still leaves room for rounding. An expected 2000 at 5e-6 may be off by 0.01.
void ExpectNear(double expected, double got, double relative, const std::string& what) {
    EXPECT_NEAR(got, expected, std::max(1e-9, std::abs(expected) * relative)) << what;
}

// GoogleTest builds a fresh fixture for each test, so project names need to be unique only within
// one test, as the case names are.
class MaskStats : public ::testing::Test {
protected:
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

// Runs each sample format through the whole path, from converted project and painted masks to held
// records and CSV, and checks both outputs against the same reference rows.
TEST_F(MaskStats, MaskOctreeStatisticsAndTheirCsvMatchNumpy) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed (scripts/install-deps.sh)";
    struct Case {
        const char* name;
        ProjectIO::DataType type;
        int channels;
    };
    const Case cases[] = {{"u16", ProjectIO::UINT16, 1}, {"u8x4", ProjectIO::UINT8, 4},
                          {"f32x3", ProjectIO::FLOAT, 3}, {"half2", ProjectIO::HALF_FLOAT, 2},
                          {"u32", ProjectIO::UINT32, 1}};
    // 26 x 19 x 11 is 5434 voxels, well above the limit of 1500 voxels per block passed below, so
    // labels have to be gathered across blocks.
    const glm::ivec3 dims(26, 19, 11);
    // The three edges differ so that swapped axes change the centroids. All are powers of two, so
    // they and the voxel volume of 0.25 are exact in floating point.
    const glm::vec3 voxel(0.5f, 0.25f, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), c.name, dims, c.type, c.channels, 1500);
        ASSERT_FALSE(project.IsEmpty());
        project.SetVoxelSize(voxel);
        // The unit goes in as UTF-8: the two escaped bytes are the Greek letter mu, followed by a
        // plain m.
        project.SetVoxelUnit("\xce\xbcm");
        QvTest::PaintMasks(project, StatsLabel);
        // The block-rounded size, not dims. The calculation also counts the padding, where the
        // stored intensity is 0 but painted labels can still occur, so the reference is given both
        // sizes.
        const glm::ivec3 full = project.GetProjectDimensionsInUnitVoxels();

        MaskStatsCalculator stats;
        stats.SetProject(project);
        ASSERT_TRUE(stats.Calculate("", true));
        EXPECT_EQ(stats.GetMaskStatisticsStatus(), MaskStatsStatus::Finished);
        EXPECT_EQ(stats.GetTotalVoxelCount(), uint64_t(full.x) * full.y * full.z);
        EXPECT_EQ(stats.GetNumVoxelsProcessed(), stats.GetTotalVoxelCount());
        const std::filesystem::path csv = m_dir / (std::string(c.name) + " stats.csv");
        ASSERT_TRUE(stats.ExportResultsToCSV(csv.string()));

        const auto expected = NumpyReference(m_dir.Path(), full, dims, c.type, c.channels, voxel);
        const std::string text = QvTest::ReadFileBytes(csv);
        // The heading is in a single-byte encoding: b5 is the Latin-1 micro sign and b3 the
        // superscript three, so the two-byte mu of the project's unit has to be converted on
        // export.
        EXPECT_EQ(text.substr(0, text.find('\n')).find("Mask,Volume (\xb5m\xb3),Centroid X (\xb5m)"), 0u);
        const auto written = ParseCsv(text, true);
        ASSERT_EQ(written.size(), expected.size());
        const std::vector<MaskStat>& results = stats.GetResults();
        ASSERT_EQ(results.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Five columns for label, volume and the three centroid axes, then minimum, maximum,
            // sum, mean and standard deviation for each channel. One channel gives 10 columns,
            // four give 25.
            ASSERT_EQ(written[i].size(), size_t(5 + 5 * c.channels));
            ASSERT_EQ(expected[i].size(), written[i].size());
            // The CSV has six significant digits; the held records are compared more tightly.
            for (size_t f = 0; f < expected[i].size(); ++f)
                ExpectNear(expected[i][f], written[i][f], 5e-6, "row " + std::to_string(i) + " field " + std::to_string(f));
            // Records and columns differ in form: the record's centroid is in voxels and has to be
            // scaled by the voxel edge, and it holds a variance where the file has a standard
            // deviation. Columns 5, 7 and 9 belong to the first channel.
            const MaskStat& r = results[i];
            EXPECT_EQ(r.numChannels, c.channels);
            ExpectNear(expected[i][0], r.maskId, 0, "label");
            ExpectNear(expected[i][1], r.voxelVolumes, 1e-9, "volume");
            ExpectNear(expected[i][2], r.centroidX * voxel.x, 1e-9, "centroid x");
            ExpectNear(expected[i][5], r.minR, 1e-12, "min");
            ExpectNear(expected[i][7], r.sumR, 1e-12, "sum");
            ExpectNear(expected[i][9], std::sqrt(r.varianceR), 1e-9, "standard deviation");
        }
    }
}

TEST_F(MaskStats, SmallCasesWorkedByHand) {
    // Two voxels of label 3 with values 10 and 20, one voxel of label 5: a row of a 3x1x1 box.
    Raster piece = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 1, 1));
    Raster labels = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 1, 1));
    // Label 3 owns 10 and 20, label 5 owns 7 and label 9 owns 1, hence three records from four
    // voxels.
    const uint16_t values[4] = {10, 20, 7, 1};
    const uint16_t ids[4] = {3, 3, 5, 9};
    std::memcpy(piece.GetScanLinePtr(0, 0), values, sizeof(values));
    std::memcpy(labels.GetScanLinePtr(0, 0), ids, sizeof(ids));
    std::vector<MaskStat> results;
    std::atomic<uint64_t> processed{0};
    std::atomic<MaskStatsStatus> status{MaskStatsStatus::Running};
    ASSERT_TRUE(MaskStatsCalculator::AccumulateBlock(false, piece, labels, glm::ivec3(0), glm::dvec3(1.5, 0, 0),
                                                     glm::ivec3(0), glm::ivec3(0), 1.0, results, processed, status));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(processed.load(), 4u);
    EXPECT_EQ(results[0].maskId, 3);
    EXPECT_DOUBLE_EQ(results[0].meanR, 15.0);
    // This is the sample variance: the deviations from 15 are -5 and 5, their squares add up to
    // 50, and the divisor is n - 1 = 1. Dividing by n would give 25.
    EXPECT_DOUBLE_EQ(results[0].varianceR, 50.0);
    // Positions 0 and 1 about the centre 1.5 of a four-voxel axis.
    EXPECT_DOUBLE_EQ(results[0].centroidX, -1.0);
    // A single voxel makes n - 1 zero; the variance must then be 0, not the result of a division
    // by zero.
    EXPECT_DOUBLE_EQ(results[1].varianceR, 0.0);

    // A stopped status ends the piece before its first row.
    std::vector<MaskStat> none;
    std::atomic<uint64_t> counted{0};
    std::atomic<MaskStatsStatus> stopped{MaskStatsStatus::Stopped};
    MaskStatsCalculator::AccumulateBlock(false, piece, labels, glm::ivec3(0), glm::dvec3(0), glm::ivec3(0),
                                         glm::ivec3(0), 1.0, none, counted, stopped);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(counted.load(), 0u);
}

TEST_F(MaskStats, CsvOfTheWorkedCaseAndOfNoResults) {
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "p", glm::ivec3(4, 1, 1), ProjectIO::UINT8, 1);
    ASSERT_FALSE(project.IsEmpty());
    project.SetVoxelUnit("");
    MaskStatsCalculator stats;
    stats.SetProject(project);
    // With no results the file is empty, without a heading.
    ASSERT_TRUE(stats.ExportResultsToCSV((m_dir / "empty.csv").string()));
    EXPECT_EQ(QvTest::ReadFileBytes(m_dir / "empty.csv"), "");

    // No mask file: one record of label 0 over every voxel.
    ASSERT_TRUE(stats.Calculate("", true));
    ASSERT_EQ(stats.GetResults().size(), 1u);
    EXPECT_EQ(stats.GetResults()[0].maskId, 0);
    const glm::ivec3 full = project.GetProjectDimensionsInUnitVoxels();
    // Compared with the padded size, since even this 4 x 1 x 1 source may be stored in a larger
    // block.
    EXPECT_EQ(stats.GetResults()[0].voxelCount, uint64_t(full.x) * full.y * full.z);
    ASSERT_TRUE(stats.ExportResultsToCSV((m_dir / "one.csv").string()));
    const std::string text = QvTest::ReadFileBytes(m_dir / "one.csv");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Mask,Volume (voxels\xb3),Centroid X (voxels),Centroid Y (voxels),Centroid Z (voxels),Min Intensity,"
              "Max Intensity,Sum Intensity,Mean Intensity,Standard Deviation Intensity");
    // Line breaks separate the rows and do not end the last one, so a reader that counts line
    // breaks finds one fewer than there are lines.
    EXPECT_NE(text.back(), '\n');

    // A second start without Clear is refused and keeps the results.
    EXPECT_FALSE(stats.Calculate("", true));
    EXPECT_EQ(stats.GetResults().size(), 1u);
    stats.Clear();
    EXPECT_EQ(stats.GetMaskStatisticsStatus(), MaskStatsStatus::Idle);
    EXPECT_TRUE(stats.GetResults().empty());

    // An unwritable target: false, and neither the file nor a temporary appears.
    QvTest::LogRecorder log;
    // The parent folder is missing, so the write fails whatever the user's rights, even for root,
    // where permission bits would not stop it.
    const std::filesystem::path missing = m_dir / "no such folder" / "s.csv";
    EXPECT_FALSE(stats.ExportResultsToCSV(missing.string()));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST_F(MaskStats, RegionOfInterestMaskIsReadAtTheBox) {
    const glm::ivec3 dims(20, 16, 10);
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "roi", dims, ProjectIO::UINT16, 1, 600);
    ASSERT_FALSE(project.IsEmpty());
    const std::string experiment = project.GetCurrentExperiment();
    // Box from voxel (3, 2, 1) to (15, 11, 8) in corner coordinates, stored centred.
    const glm::vec3 half = glm::vec3(project.GetProjectDimensionsInUnitVoxels()) * 0.5f;
    ProjectIO::RoiMeta meta;
    meta.id = 7;
    // The small shifts put the corners inside their voxels: in corner coordinates x runs from 3.3
    // to 14.6 and must come back as 3 and 15. Truncating the upper end would give 14 and a box one
    // voxel too narrow.
    meta.min = glm::vec3(3, 2, 1) - half + glm::vec3(0.3f);
    meta.max = glm::vec3(15, 11, 8) - half - glm::vec3(0.4f);
    ASSERT_TRUE(project.GetDBAccessor().WriteExperimentValue("roiMeta::7", meta));
    // The differences of the corners above: 15 - 3, 11 - 2 and 8 - 1.
    const glm::ivec3 box(12, 9, 7);
    Raster mask = Raster::ConstructEmpty(Raster::R16, box);
    for (int z = 0; z < box.z; ++z)
        for (int y = 0; y < box.y; ++y)
            for (int x = 0; x < box.x; ++x)
                reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z))[x] = uint16_t((x + y + z) % 3);
    ASSERT_TRUE(project.SetMaskRaster(mask, 7, experiment));

    MaskStatsCalculator stats;
    stats.SetProject(project);
    // With false the labels come from the mask stored for region 7, and the total below is the
    // box's 756 voxels instead of the whole volume.
    ASSERT_TRUE(stats.Calculate(experiment, false, 7));
    EXPECT_EQ(stats.GetTotalVoxelCount(), uint64_t(box.x) * box.y * box.z);
    // Region masks are kept at block resolution: the labels are those read back.
    const Raster stored = project.GetMaskRaster(experiment, box, 7);
    ASSERT_EQ(stored.GetSize(), box);
    std::map<int, std::pair<uint64_t, double>> expected;  // label -> count, sum
    for (int z = 0; z < box.z; ++z)
        for (int y = 0; y < box.y; ++y)
            for (int x = 0; x < box.x; ++x) {
                auto& e = expected[reinterpret_cast<const uint16_t*>(stored.GetScanLinePtr(y, z))[x]];
                e.first += 1;
                // The box starts at voxel (3, 2, 1), so intensities read from the wrong offset
                // change the sums. The values are whole numbers and their total stays far below
                // 2^53, so the sums are exact in a double.
                e.second += QvTest::PatternValue(x + 3, y + 2, z + 1, 0, ProjectIO::UINT16);
            }
    // The sizes are compared first because the lookups in the loop would insert an empty entry for
    // a label that is not expected.
    ASSERT_EQ(stats.GetResults().size(), expected.size());
    for (const MaskStat& r : stats.GetResults()) {
        EXPECT_EQ(r.voxelCount, expected[r.maskId].first) << r.maskId;
        EXPECT_DOUBLE_EQ(r.sumR, expected[r.maskId].second) << r.maskId;
    }

    // A box outside the volume is refused before anything of its size is made.
    meta.id = 8;
    // An extent of about 1e9 on each axis gives some 1e27 voxels, more than a 64-bit count can
    // hold.
    meta.max = glm::vec3(1.0e9f);
    ASSERT_TRUE(project.GetDBAccessor().WriteExperimentValue("roiMeta::8", meta));
    MaskStatsCalculator outside;
    outside.SetProject(project);
    QvTest::LogRecorder log;
    EXPECT_FALSE(outside.Calculate(experiment, false, 8));
    // A refused start leaves the status at Idle, whereas a stopped run keeps its status until
    // Clear.
    EXPECT_EQ(outside.GetMaskStatisticsStatus(), MaskStatsStatus::Idle);
}

TEST_F(MaskStats, StopEndsARunningCalculation) {
    const glm::ivec3 dims(96, 96, 64);
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "big", dims, ProjectIO::UINT8, 1, 32768);
    ASSERT_FALSE(project.IsEmpty());
    MaskStatsCalculator stats;
    stats.SetProject(project);
    // Starts as true so that the false expected below must come from the worker. It is read only
    // after the join, which makes the plain bool free of a data race.
    bool result = true;
    // Calculate blocks its caller, so it runs on a second thread while this one polls the counter.
    // No assertion that could return early may stand before the join: destroying a joinable thread
    // ends the process.
    std::thread worker([&] { result = stats.Calculate("", true); });
    // Stop as soon as the first row is counted (bounded wait, no sleep).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stats.GetNumVoxelsProcessed() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    stats.Stop();
    worker.join();
    // The calculation can win the race and count every voxel before the stop takes effect; the
    // checks below would then have nothing to show.
    if (stats.GetNumVoxelsProcessed() == stats.GetTotalVoxelCount()) GTEST_SKIP() << "finished before the stop";
    EXPECT_FALSE(result);
    EXPECT_EQ(stats.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    EXPECT_LT(stats.GetNumVoxelsProcessed(), stats.GetTotalVoxelCount());
    // Stopped stays until cleared.
    EXPECT_FALSE(stats.Calculate("", true));
    stats.Clear();
    // After Clear the same object can run again to the end, so the earlier stop request does not
    // linger.
    EXPECT_TRUE(stats.Calculate("", true));
}

}  // namespace

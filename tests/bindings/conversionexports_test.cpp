// The long data jobs through the exports: a conversion a host drives and polls, mask
// statistics against numpy with their states, registration of a shifted pair by the elastix
// program, a project grown by the live folder and by data frames, and the records' fields.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "storage/conversiondriver/maskstatsreference.h"
#include "storage/conversiondriver/projectlevels.h"
#include "voxels/imageprocessing/registration/blobstacks.h"
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "storage/conversiondriver/maskstatscalculator.h"
#include "hostfixture.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = std::filesystem;

// Polls `done` (and runs what the jobs posted for the frame thread) until it holds.
bool PollUntil(const std::function<bool()>& done, int seconds = 120) {
    // The limit is measured on the steady clock, so a change of the system time can neither cut
    // the wait short nor stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Posted work runs before the condition is tested, so a condition that depends on it can
        // hold in the same pass. Any `done` passed here is called again on every pass, about 10 ms
        // apart, so one with side effects must cope with repeated calls.
        TaskManager::GetInstance().ProcessMainThreadTasks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A timeout shows only as this false; no failure is recorded here, which is why the callers
    // wrap the call in ASSERT_TRUE.
    return false;
}

// Gives each test its own scratch folder and turns project names into handles. The handles are raw
// pointers that the fixture does not track, so each test deletes what it gets.
class ConversionExportsTest : public ExportHost {
protected:
    // Creates the project inside the scratch folder. The path handle is needed only for the call
    // and is released here; the project handle passes to the caller, who ends it with
    // CSharp_delete_Project.
    void* NewProject(const std::string& name) {
        void* folder = CSharp_new_path(m_dir.Path().string().c_str());
        void* project = CSharp_CreateProject__SWIG_1(folder, name.c_str());
        CSharp_delete_path(folder);
        return project;
    }
    // Opens by the name given to NewProject, since both resolve it against m_dir. The tests use it
    // to get a second handle that reads what an earlier one left on disk.
    void* Open(const std::string& name) {
        void* path = CSharp_new_path((m_dir / name).string().c_str());
        void* project = CSharp_OpenProject(path);
        CSharp_delete_path(path);
        return project;
    }
    // An unchecked cast that gives access to the C++ object behind a handle. The reference is good
    // only until that handle is deleted.
    static ProjectIO::Project& AsProject(void* handle) { return *static_cast<ProjectIO::Project*>(handle); }

    // Members are destroyed in reverse order, so the project folder goes before the scratch home.
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ConversionExportsTest, AHostConvertsAPatternAndPollsItsBlocks) {
    const glm::ivec3 size(37, 29, 21);
    // The driver gets the address of this stack object, so it has to outlive the driver, which is
    // deleted further down in this same scope.
    DataProvider source(std::make_shared<QvTest::PatternSource>(size, ProjectIO::UINT16, 1));
    void* project = NewProject("pattern");
    void* driver = CSharp_new_ConversionDriver__SWIG_0(false);
    // Unset arguments are refused before anything starts.
    CSharp_ConversionDriver_SetInput(driver, nullptr);
    CSharp_ConversionDriver_SetOutput(driver, nullptr);
    // Taking the reports also empties the list, so the later check sees only what the valid calls
    // add.
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null DataProvider");
    EXPECT_EQ(reports[1].message, "Attempt to dereference null ProjectIO::Project");

    CSharp_ConversionDriver_SetInput(driver, &source);
    CSharp_ConversionDriver_SetOutput(driver, project);
    EXPECT_EQ(CSharp_ConversionDriver_GetMaxBlockSize(driver), 0x4000000u);
    EXPECT_GT(CSharp_ConversionDriver_GetMinimalNeededRAM(driver), 0u);
    CSharp_ConversionDriver_SetRAMLimit(driver, 64u << 20);
    // ADD_FAILURE does not stop the test; it names every unexpected report, and the conversion
    // still runs.
    for (const auto& report : TakeReports()) ADD_FAILURE() << report.kind << ": " << report.message;
    CSharp_ConversionDriver_StartAsynchronous(driver);
    ASSERT_TRUE(PollUntil([&] { return CSharp_ConversionDriver_GetPercentage(driver) >= 100.0f; }));
    EXPECT_GE(CSharp_ConversionDriver_GetElapsedTime(driver), 0.0f);
    // The driver goes before the project it was pointed at is closed and deleted.
    CSharp_delete_ConversionDriver(driver);
    EXPECT_EQ(CSharp_Project_GetStatus(project), ProjectIO::PS_CONVERSION_DONE);
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    EXPECT_TRUE(TakeReports().empty());

    void* opened = Open("pattern");
    ASSERT_EQ(CSharp_Project_GetStatus(opened), ProjectIO::PS_VALID);
    // Without a load request the block never arrives; with one it does.
    for (int i = 0; i < 20; ++i) {
        // Every call hands back a raster handle, valid or not, so each one has to be deleted even
        // when the block has not arrived.
        void* block = CSharp_Project_GetBlock(opened, 0, 0, false);
        EXPECT_FALSE(CSharp_Raster_Valid(block));
        CSharp_delete_Raster(block);
    }
    void* root = nullptr;
    ASSERT_TRUE(PollUntil([&] {
        // Releases the raster of the previous poll before asking again; on the first pass root is
        // still null. The handle that finally proves valid is kept for the comparison and deleted
        // after it.
        CSharp_delete_Raster(root);
        root = CSharp_Project_GetBlock(opened, 0, 0, true);
        return CSharp_Raster_Valid(root) != 0;
    }));
    const Raster& r = *static_cast<Raster*>(root);
    // The strides divide the extents so that the last voxel of each axis is sampled too: z ends at
    // 20, y at 28 and x at 36. That makes 5 * 5 * 13 = 325 voxels.
    for (int z = 0; z < size.z; z += 5)
        for (int y = 0; y < size.y; y += 7)
            for (int x = 0; x < size.x; x += 3) {
                uint16_t v = 0;
                // The scan line is addressed in bytes, so voxel x of 16-bit data starts at 2 * x,
                // for example byte 6 for x = 3. Copying the two bytes avoids reading them through
                // a pointer of another type.
                std::memcpy(&v, r.GetScanLinePtr(y, z) + 2 * x, 2);
                ASSERT_EQ(v, QvTest::PatternValue(x, y, z, 0, ProjectIO::UINT16)) << x << "," << y << "," << z;
            }
    CSharp_delete_Raster(root);
    CSharp_delete_Project(opened);
}

TEST_F(ConversionExportsTest, MaskStatisticsRunToTheirStatesAndMatchNumpy) {
    if (!QvTest::HaveNumpy()) GTEST_SKIP() << "python3-numpy is not installed (scripts/install-deps.sh)";
    const glm::ivec3 dims(26, 19, 11);
    const glm::vec3 voxel(0.5f, 0.25f, 2.0f);
    {
        // The inner scope ends this project before Open runs, so the voxel size and the painted
        // masks have to come back from disk.
        ProjectIO::Project made = QvTest::MakePatternProject(m_dir.Path(), "stats", dims, ProjectIO::UINT16, 2, 1500);
        ASSERT_FALSE(made.IsEmpty());
        made.SetVoxelSize(voxel);
        QvTest::PaintMasks(made, QvTest::StatsLabel);
    }
    void* project = Open("stats");
    const glm::ivec3 full = AsProject(project).GetProjectDimensionsInUnitVoxels();
    void* stats = CSharp_new_MaskStatsCalculator();
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetMaskStatisticsStatus(stats), 0);
    CSharp_MaskStatsCalculator_SetProject(stats, project);
    // The status is expected to be 2 right after this call, without polling, so the call has to
    // finish the whole run before it returns.
    ASSERT_TRUE(CSharp_MaskStatsCalculator_Calculate__SWIG_1(stats, "", true));
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetMaskStatisticsStatus(stats), 2);
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetTotalVoxelCount(stats), unsigned(full.x * full.y * full.z));
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetNumVoxelsProcessed(stats), CSharp_MaskStatsCalculator_GetTotalVoxelCount(stats));
    // Only an idle calculator starts.
    EXPECT_FALSE(CSharp_MaskStatsCalculator_Calculate__SWIG_0(stats, "", true, 0));
    const fs::path csv = m_dir / "stats.csv";
    ASSERT_TRUE(CSharp_MaskStatsCalculator_ExportResultsToCSV(stats, csv.string().c_str()));
    const auto expected = QvTest::NumpyReference(m_dir.Path(), full, dims, ProjectIO::UINT16, 2, voxel);
    const auto written = QvTest::ParseCsv(QvTest::ReadFileBytes(csv), true);
    ASSERT_EQ(written.size(), expected.size());
    // Guards against a hollow match: two empty or nearly empty tables would agree in size as well.
    ASSERT_GT(expected.size(), 3u);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(written[i].size(), expected[i].size());
        // The tolerance is relative with a floor: an expected 2000 may be off by 0.01, while an
        // expected 0 still allows 1e-9.
        for (size_t f = 0; f < expected[i].size(); ++f)
            EXPECT_NEAR(written[i][f], expected[i][f], std::max(1e-9, std::abs(expected[i][f]) * 5e-6))
                << "row " << i << " field " << f;
    }

    // Clear returns to idle; a stop before the start ends the run short, in its own state.
    CSharp_MaskStatsCalculator_Clear(stats);
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetMaskStatisticsStatus(stats), 0);
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetNumVoxelsProcessed(stats), 0u);
    CSharp_MaskStatsCalculator_Stop(stats);
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetMaskStatisticsStatus(stats), 3);
    EXPECT_FALSE(CSharp_MaskStatsCalculator_Calculate__SWIG_1(stats, "", true));
    EXPECT_EQ(CSharp_MaskStatsCalculator_GetMaskStatisticsStatus(stats), 3);
    CSharp_delete_MaskStatsCalculator(stats);
    CSharp_delete_Project(project);
}

TEST_F(ConversionExportsTest, RecordFieldsAreReachedInsideOrCopiedAsTheyCross) {
    void* frame = CSharp_new_LiveProjectBuilder_DataFrame();
    // The channel list is the record's own.
    CSharp_IntList_Add(CSharp_LiveProjectBuilder_DataFrame_channels_get(frame), 2);
    auto& record = *static_cast<LiveProjectBuilder::DataFrame*>(frame);
    EXPECT_EQ(record.channels, std::vector<int>{2});
    void* list = CSharp_new_IntList__SWIG_0();
    CSharp_IntList_Add(list, 0);
    CSharp_IntList_Add(list, 1);
    CSharp_LiveProjectBuilder_DataFrame_channels_set(frame, list);
    CSharp_IntList_Add(list, 3);
    EXPECT_EQ(record.channels, (std::vector<int>{0, 1}));
    // A null list leaves the channels as they were and files no report; the same holds for the
    // null size below. The null matrix does file one, which is why exactly one report is expected
    // later.
    CSharp_LiveProjectBuilder_DataFrame_channels_set(frame, nullptr);
    EXPECT_EQ(record.channels, (std::vector<int>{0, 1}));
    CSharp_delete_IntList(list);
    // The size is the record's own; the matrix crosses as a copy.
    CSharp_ivec3_x_set(CSharp_LiveProjectBuilder_DataFrame_dataSize_get(frame), 9);
    EXPECT_EQ(record.dataSize.x, 9);
    CSharp_LiveProjectBuilder_DataFrame_dataSize_set(frame, nullptr);
    EXPECT_EQ(record.dataSize.x, 9);
    // The getter allocates a new matrix that the caller must delete. glm indexes by column first,
    // so [3][0] is the x translation, and changing it here must not reach the record until the
    // setter runs.
    auto* matrix = static_cast<glm::mat4*>(CSharp_LiveProjectBuilder_DataFrame_transformation_get(frame));
    (*matrix)[3][0] = 5.0f;
    EXPECT_EQ(record.transformation[3][0], 0.0f);
    CSharp_LiveProjectBuilder_DataFrame_transformation_set(frame, matrix);
    EXPECT_EQ(record.transformation[3][0], 5.0f);
    delete matrix;
    CSharp_LiveProjectBuilder_DataFrame_transformation_set(frame, nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null glm::mat4");
    CSharp_delete_LiveProjectBuilder_DataFrame(frame);

    void* stat = CSharp_new_MaskStat();
    glm::dvec3 sum(1.5, -2.0, 1e12);
    CSharp_MaskStat_voxelPositionsFromCenterSum_set(stat, &sum);
    auto* copy = static_cast<glm::dvec3*>(CSharp_MaskStat_voxelPositionsFromCenterSum_get(stat));
    copy->x = 0.0;
    EXPECT_EQ(static_cast<MaskStat*>(stat)->voxelPositionsFromCenterSum, sum);
    delete copy;
    // 2^40 does not fit in 32 bits; a count narrowed on the way through would read back as 0.
    CSharp_MaskStat_voxelCount_set(stat, 1ull << 40);
    EXPECT_EQ(CSharp_MaskStat_voxelCount_get(stat), 1ull << 40);
    CSharp_MaskStat_voxelPositionsFromCenterSum_set(stat, nullptr);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null glm::dvec3");
    CSharp_delete_MaskStat(stat);
}

TEST_F(ConversionExportsTest, LiveFramesAppearInTheProjectAndDroppedOnesAreCounted) {
    const fs::path live = m_dir / "acquisition";
    fs::create_directories(live);
    void* project = NewProject("live");
    CSharp_Project_SetLiveAcquisitionDirectory(project, live.string().c_str());
    CSharp_Project_SetLiveFilesPerImage(project, 1);
    void* builder = CSharp_new_LiveProjectBuilder(project, nullptr);
    // Three time points at once: the first is converted, the middle one arrived while it
    // was and repeats it, the last is converted.
    const glm::ivec3 plane(24, 16, 1);
    for (int t = 0; t < 3; ++t) {
        std::vector<uint16_t> voxels(size_t(plane.x * plane.y));
        // Each plane has 24 * 16 = 384 voxels, so the frames hold 1000 to 1383, 2000 to 2383 and
        // 3000 to 3383. The ranges do not overlap, and a value tells which file it came from.
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = uint16_t(1000 * (t + 1) + i);
        const std::string name = "img_t" + std::to_string(t) + ".tif";
        ASSERT_TRUE(TIFFWriter::WriteGrey16Plane((m_dir / name).string(), plane.x, plane.y, voxels.data()));
        // The file is written outside the watched folder and then moved in under its final name,
        // so the builder cannot come across a half-written TIFF.
        fs::rename(m_dir / name, live / name);
    }
    ASSERT_TRUE(PollUntil([&] {
        // The builder is driven from the poll itself: every pass calls Update before looking at
        // the frame count.
        CSharp_LiveProjectBuilder_Update(builder);
        return CSharp_Project_GetFrameCount(project) == 3;
    }));
    ASSERT_TRUE(PollUntil([&] { return CSharp_LiveProjectBuilder_GetLastFrameSeconds(builder) >= 0.0f; }));
    EXPECT_EQ(CSharp_LiveProjectBuilder_GetDroppedFramesCount(builder), 1);

    // A host frame placed into frame 2 at (4, 3, 0).
    std::vector<uint16_t> bytes(6 * 5, 0);
    // The values run from 60000 to 60029, far above those of the files, so the patch stands out
    // from the plane around it.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint16_t(60000 + i);
    void* frame = CSharp_new_LiveProjectBuilder_DataFrame();
    CSharp_LiveProjectBuilder_DataFrame_data_set(frame, bytes.data());
    void* size = CSharp_new_ivec3(6, 5, 1);
    CSharp_LiveProjectBuilder_DataFrame_dataSize_set(frame, size);
    CSharp_delete_ivec3(size);
    CSharp_LiveProjectBuilder_DataFrame_timepointIndex_set(frame, 2);
    CSharp_IntList_Add(CSharp_LiveProjectBuilder_DataFrame_channels_get(frame), 0);
    glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(4, 3, 0));
    CSharp_LiveProjectBuilder_DataFrame_transformation_set(frame, &at);
    // The flag starts as true, so the wait below depends on AddDataFrame clearing it before it
    // returns. The flag, the frame and the voxels all stay alive until it is true again.
    bool done = true;
    CSharp_LiveProjectBuilder_AddDataFrame(builder, frame, &done);
    // The flag is a plain bool shared with the job, so it is read through atomic_ref to make each
    // poll an atomic load.
    ASSERT_TRUE(PollUntil([&] { return std::atomic_ref<bool>(done).load(); }));
    CSharp_delete_LiveProjectBuilder_DataFrame(frame);
    CSharp_delete_LiveProjectBuilder(builder);
    // No frame loop runs here: the builder's last handle must have let the project go.
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    EXPECT_TRUE(TakeReports().empty());

    void* opened = Open("live");
    ASSERT_EQ(CSharp_Project_GetFrameCount(opened), 3);
    ProjectIO::Project& p = AsProject(opened);
    const int finest = p.GetPyramidHeight();
    for (int t = 0; t < 3; ++t) {
        const QvTest::Level level = QvTest::ReadProjectLevel(p, t, finest);
        const int source = t == 1 ? 0 : t;  // the dropped time point repeats the one before
        for (int y = 0; y < plane.y; ++y)
            for (int x = 0; x < plane.x; ++x) {
                // For frame 1 at (3, 2) the source is frame 0, which gives 1000 + 2 * 24 + 3 =
                // 1051.
                uint32_t expected = uint32_t(1000 * (source + 1) + y * plane.x + x) & 0xffffu;
                // The 6 by 5 patch covers x 4 to 9 and y 3 to 7 of frame 2 only; at (5, 4) it
                // holds 60000 + 1 * 6 + 1 = 60007.
                if (t == 2 && x >= 4 && x < 10 && y >= 3 && y < 8) expected = 60000u + (y - 3) * 6 + (x - 4);
                ASSERT_EQ(level.At(x, y, 0), expected) << "frame " << t << " at " << x << "," << y;
            }
    }
    CSharp_delete_Project(opened);
}

TEST_F(ConversionExportsTest, RegistrationOfAShiftedPairWritesAlignedFiles) {
    if (!QvTest::HaveElastix()) GTEST_SKIP() << "elastix is not installed (scripts/install-deps.sh)";
    const glm::ivec3 size(40, 36, 20);
    const glm::vec3 centre(16, 15, 8);
    void* registration = CSharp_new_ElastixRegistration();
    // Builds a string list handle from file names; the caller owns it, and all three lists are
    // deleted together after the registration.
    auto series = [](const std::vector<std::string>& files) {
        void* list = CSharp_new_StringList__SWIG_0();
        for (const std::string& f : files) CSharp_StringList_Add(list, f.c_str());
        return list;
    };
    void* fixed = series(QvTest::WriteStack(m_dir / "fixed", "f", size, centre));
    void* moving = series(QvTest::WriteStack(m_dir / "moving", "m", size, centre + glm::vec3(3, -2, 2)));
    EXPECT_TRUE(CSharp_ElastixRegistration_AddImageSeries(registration, fixed));
    EXPECT_TRUE(CSharp_ElastixRegistration_AddImageSeries(registration, moving));
    EXPECT_FALSE(CSharp_ElastixRegistration_AddImageSeries(registration, nullptr));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "std::vector< std::string > const & type is null");
    const std::string fixedOut = (m_dir / "fixed.tif").string();
    const std::string movingOut = (m_dir / "moving.tif").string();
    // The targets are listed in the order in which the series were added, fixed first, then
    // moving.
    void* targets = series({fixedOut, movingOut});
    ASSERT_TRUE(CSharp_ElastixRegistration_WriteRegisteredFiles(registration, targets));
    ASSERT_TRUE(PollUntil([&] { return CSharp_ElastixRegistration_GetProgress(registration) >= 1.0f; }, 240));
    CSharp_delete_ElastixRegistration(registration);
    for (void* list : {fixed, moving, targets}) CSharp_delete_StringList(list);

    glm::ivec3 fixedSize, movedSize;
    const std::vector<double> a = QvTest::ReadTiffStack(fixedOut, fixedSize);
    const std::vector<double> b = QvTest::ReadTiffStack(movingOut, movedSize);
    // Both sizes are asserted before the centres are computed, because BrightCentre is given the
    // expected size and not the one that was read.
    ASSERT_EQ(fixedSize, size);
    ASSERT_EQ(movedSize, size);
    // The pair starts out shifted by (3, -2, 2), at least 2 voxels on every axis, so a moving
    // stack written back unaligned would miss the limit of 1.
    const glm::dvec3 offBy = QvTest::BrightCentre(b, size) - QvTest::BrightCentre(a, size);
    for (int axis = 0; axis < 3; ++axis) EXPECT_LT(std::abs(offBy[axis]), 1.0) << "axis " << axis;
}

}  // namespace

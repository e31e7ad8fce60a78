#include "storage/conversiondriver/liveprojectbuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "storage/conversiondriver/livedataframe.h"
#include "storage/conversiondriver/livefiles.h"
#include "voxels/imagefixtures.h"
#include "projectfileio/projectio.h"
#include "projectlevels.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;
using QvTest::FirstLevelDifference;
using QvTest::Level;

// The acquisition's volume: 40 x 24 x 6 voxels of 16 bits, one file per channel.
const glm::ivec3 k_volume(40, 24, 6);

uint32_t FileValue(int t, int c, int x, int y, int z) { return uint32_t(1000 * t + 300 * c + x + 41 * y + 7 * z) & 0xffffu; }

std::vector<QvTest::TiffPage> TimepointPages(int t, int c) {
    std::vector<QvTest::TiffPage> pages;
    for (int z = 0; z < k_volume.z; ++z) {
        QvTest::TiffPage page;
        page.width = uint32_t(k_volume.x);
        page.height = uint32_t(k_volume.y);
        page.bits = 16;
        for (int y = 0; y < k_volume.y; ++y)
            for (int x = 0; x < k_volume.x; ++x) {
                const uint16_t v = uint16_t(FileValue(t, c, x, y, z));
                page.data.push_back(uint8_t(v & 0xff));
                page.data.push_back(uint8_t(v >> 8));
            }
        pages.push_back(page);
    }
    return pages;
}

// 16-bit samples of the given channels, interleaved, tightly packed.
std::vector<uint8_t> Samples(glm::ivec3 size, int channels, const std::function<uint16_t(int, int, int, int)>& value) {
    std::vector<uint8_t> bytes;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c) {
                    const uint16_t v = value(x, y, z, c);
                    bytes.push_back(uint8_t(v & 0xff));
                    bytes.push_back(uint8_t(v >> 8));
                }
    return bytes;
}

// Counts how often the builder tells it to drop its blocks.
struct CountingBlockCache : RenderedBlockCache {
    void ClearCache() override { ++clears; }
    int clears = 0;
};

class LiveProjectBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_live);
        fs::create_directories(m_staging);
    }

    ProjectIO::Project MakeProject(int filesPerImage, bool setFilesPerImage = true) {
        // A store of an earlier case that never got its header is no project to replace.
        std::filesystem::remove_all(m_dir / "live");
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "live"));
        project.SetLiveAcquisitionDirectory(m_live.string());
        if (setFilesPerImage) project.SetLiveFilesPerImage(filesPerImage);
        return project;
    }

    LiveProjectBuilder MakeBuilder(ProjectIO::Project project) {
        LiveProjectBuilder builder(project, &m_blockCache);
        builder.SetFileSettleSeconds(0.0);
        builder.SetMaxBlockVoxels(2000);
        return builder;
    }

    // Writes the files of time point t elsewhere and moves them into the live folder, as an
    // acquisition that renames finished files does.
    void Drop(int t, int channels, const char* extension = ".tif") {
        for (int c = 0; c < channels; ++c) {
            const std::string name = "img_t" + std::to_string(t) + "_c" + std::to_string(c) + extension;
            ASSERT_TRUE(QvTest::WriteTiff((m_staging / name).string(), TimepointPages(t, c)));
            fs::rename(m_staging / name, m_live / name);
        }
    }

    // Calls Update (and the frame thread's pump) until the condition holds; false after the
    // deadline.
    static bool UpdateUntil(LiveProjectBuilder& builder, const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            builder.Update();
            TaskManager::GetInstance().ProcessMainThreadTasks();
            if (!builder.IsBusy() && condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The finest level of a frame as numbers: channel 0 in the low 16 bits, channel 1 above.
    static Level Expected(ProjectIO::Project& project, const std::function<uint32_t(int, int, int)>& value) {
        Level level;
        level.size = project.GetBlockSize() * (1 << project.GetPyramidHeight());
        level.values.assign(size_t(level.size.x) * level.size.y * level.size.z, 0);
        for (int z = 0; z < k_volume.z; ++z)
            for (int y = 0; y < k_volume.y; ++y)
                for (int x = 0; x < k_volume.x; ++x) level.At(x, y, z) = value(x, y, z);
        return level;
    }
    static std::function<uint32_t(int, int, int)> Files(int t, int channels) {
        return [t, channels](int x, int y, int z) {
            uint32_t v = 0;
            for (int c = 0; c < channels; ++c) v |= FileValue(t, c, x, y, z) << (16 * c);
            return v;
        };
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    const fs::path m_live = m_dir / "acquisition";
    const fs::path m_staging = m_dir / "staging";
    CountingBlockCache m_blockCache;
};

TEST_F(LiveProjectBuilderTest, TimepointsDroppedBetweenUpdatesBecomeFramesAndLateOnesRepeatThePrevious) {
    ProjectIO::Project project = MakeProject(2);
    {
        LiveProjectBuilder builder = MakeBuilder(project);
        EXPECT_EQ(builder.GetLastFrameSeconds(), -1.0f);
        // Not image files, and a time point that is not complete: nothing to convert.
        std::ofstream(m_live / "notes.part") << "x";
        std::ofstream(m_live / "preview.png") << "x";
        for (int i = 0; i < 5; ++i) builder.Update();
        EXPECT_FALSE(builder.IsBusy());
        EXPECT_EQ(project.GetFrameCount(), 0);

        // The first time point fixes the geometry: two files make two channels.
        Drop(0, 2);
        ASSERT_TRUE(UpdateUntil(builder, [&] { return project.GetFrameCount() == 1; }));
        EXPECT_EQ(project.GetChannelCount(), ProjectIO::TwoChannels);
        EXPECT_EQ(project.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(project.GetPyramidHeight(), 1);
        EXPECT_GE(builder.GetLastFrameSeconds(), 0.0f);
        EXPECT_EQ(builder.GetDroppedFramesCount(), 0);

        // Three time points at once: the newest is converted, the two before it repeat frame 0.
        for (int t = 1; t <= 3; ++t) Drop(t, 2);
        ASSERT_TRUE(UpdateUntil(builder, [&] { return project.GetFrameCount() == 4; }));
        EXPECT_EQ(builder.GetDroppedFramesCount(), 2);

        // Upper-case extensions count too.
        Drop(4, 2, ".TIF");
        ASSERT_TRUE(UpdateUntil(builder, [&] { return project.GetFrameCount() == 5; }));
        EXPECT_EQ(builder.GetDroppedFramesCount(), 2);
        // A time point missing its second file waits.
        Drop(5, 1);
        for (int i = 0; i < 5; ++i) builder.Update();
        EXPECT_FALSE(builder.IsBusy());
        EXPECT_EQ(project.GetFrameCount(), 5);
    }
    project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());

    ProjectIO::Project reopened = QvTest::OpenProjectLogged(m_dir / "live");
    ASSERT_FALSE(reopened.IsEmpty());
    ASSERT_EQ(reopened.GetFrameCount(), 5);
    const int L = reopened.GetPyramidHeight();
    const int source[7] = {0, 0, 0, 3, 4, 4, 6};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(FirstLevelDifference(Expected(reopened, Files(source[f], 2)), QvTest::ReadProjectLevel(reopened, f, L)), "")
            << "frame " << f;

    // The acquisition goes on after the project was opened again: time point 5 is late by
    // now and repeats frame 4, time point 6 is converted.
    {
        LiveProjectBuilder builder = MakeBuilder(reopened);
        Drop(5, 2);
        Drop(6, 2);
        ASSERT_TRUE(UpdateUntil(builder, [&] { return reopened.GetFrameCount() == 7; }));
        EXPECT_EQ(builder.GetDroppedFramesCount(), 1);
    }
    reopened = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    reopened = QvTest::OpenProjectLogged(m_dir / "live");
    ASSERT_FALSE(reopened.IsEmpty());
    ASSERT_EQ(reopened.GetFrameCount(), 7);
    for (int f = 0; f < 7; ++f)
        EXPECT_EQ(FirstLevelDifference(Expected(reopened, Files(source[f], 2)), QvTest::ReadProjectLevel(reopened, f, L)), "")
            << "frame " << f << " after reopening";
}

TEST_F(LiveProjectBuilderTest, HalfWrittenFileIsRetriedOnceItChangesAndLosesNothing) {
    ProjectIO::Project project = MakeProject(1);
    auto builder = std::make_unique<LiveProjectBuilder>(MakeBuilder(project));
    Drop(0, 1);
    ASSERT_TRUE(UpdateUntil(*builder, [&] { return project.GetFrameCount() == 1; }));

    // The next file stops half-way, as if its writer were still at it.
    ASSERT_TRUE(QvTest::WriteTiff((m_staging / "whole.tif").string(), TimepointPages(1, 0)));
    const std::string whole = QvTest::ReadFileBytes(m_staging / "whole.tif");
    QvTest::WriteFileBytes(m_live / "img_t1_c0.tif", whole.substr(0, whole.size() / 2));
    {
        QvTest::LogRecorder log;
        ASSERT_TRUE(UpdateUntil(*builder, [&] { return log.Contains("time point 1 was not added"); })) << log.Text();
        // Tried once: until the file changes it is not read again.
        for (int i = 0; i < 5; ++i) builder->Update();
        EXPECT_FALSE(builder->IsBusy());
        EXPECT_EQ(project.GetFrameCount(), 1);
    }
    QvTest::WriteFileBytes(m_live / "img_t1_c0.tif", whole);
    ASSERT_TRUE(UpdateUntil(*builder, [&] { return project.GetFrameCount() == 2; }));
    EXPECT_EQ(builder->GetDroppedFramesCount(), 0);

    // Cut inside its header: the file does not open at all.
    ASSERT_TRUE(QvTest::WriteTiff((m_staging / "whole.tif").string(), TimepointPages(2, 0)));
    const std::string next = QvTest::ReadFileBytes(m_staging / "whole.tif");
    QvTest::WriteFileBytes(m_live / "img_t2_c0.tif", next.substr(0, 6));
    {
        QvTest::LogRecorder log;
        ASSERT_TRUE(UpdateUntil(*builder, [&] { return log.Contains("time point 2 was not added"); })) << log.Text();
        EXPECT_TRUE(log.Contains("could not be read as a TIFF image")) << log.Text();
    }
    QvTest::WriteFileBytes(m_live / "img_t2_c0.tif", next);
    ASSERT_TRUE(UpdateUntil(*builder, [&] { return project.GetFrameCount() == 3; }));

    builder.reset();
    project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    ProjectIO::Project reopened = QvTest::OpenProjectLogged(m_dir / "live");
    ASSERT_FALSE(reopened.IsEmpty());
    ASSERT_EQ(reopened.GetFrameCount(), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(FirstLevelDifference(Expected(reopened, Files(f, 1)),
                                       QvTest::ReadProjectLevel(reopened, f, reopened.GetPyramidHeight())),
                  "");
}

TEST_F(LiveProjectBuilderTest, UnusableSettingsAndFilesAreReportedAndConvertNothing) {
    struct Case {
        const char* name;
        int filesPerImage;
        bool set;
    };
    for (const Case c : {Case{"absent", 0, false}, Case{"zero", 0, true}, Case{"negative", -3, true},
                         Case{"more files than channels", 5, true}}) {
        QvTest::LogRecorder log;
        ProjectIO::Project project = MakeProject(c.filesPerImage, c.set);
        Drop(0, 1);
        LiveProjectBuilder builder = MakeBuilder(project);
        EXPECT_TRUE(log.Contains("\"liveFilesPerImage\" is")) << c.name << ": " << log.Text();
        for (int i = 0; i < 3; ++i) builder.Update();
        EXPECT_FALSE(builder.IsBusy()) << c.name;
        EXPECT_EQ(project.GetFrameCount(), 0) << c.name;
        fs::remove_all(m_live);
        fs::create_directories(m_live);
    }

    // Two files of different sizes cannot be the two channels of one time point.
    QvTest::LogRecorder log;
    ProjectIO::Project project = MakeProject(2);
    LiveProjectBuilder builder = MakeBuilder(project);
    Drop(0, 1);
    std::vector<QvTest::TiffPage> small = {QvTest::MakePage(8, 8, 1, 16, 3)};
    ASSERT_TRUE(QvTest::WriteTiff((m_live / "img_t0_c1.tif").string(), small));
    ASSERT_TRUE(UpdateUntil(builder, [&] { return log.Contains("differs in size or sample type"); })) << log.Text();
    EXPECT_EQ(project.GetFrameCount(), 0);
}

class LiveDataFrameTest : public LiveProjectBuilderTest {
protected:
    // A project whose frame 0 came from the live folder.
    void Start(int channels) {
        m_project = MakeProject(channels);
        m_builder = std::make_unique<LiveProjectBuilder>(MakeBuilder(m_project));
        Drop(0, channels);
        ASSERT_TRUE(UpdateUntil(*m_builder, [&] { return m_project.GetFrameCount() == 1; }));
    }
    // Adds the frame and waits until it is written; whether the data was reported copied.
    bool Add(LiveProjectBuilder::DataFrame frame) {
        bool copied = false;
        m_builder->AddDataFrame(frame, &copied);
        EXPECT_TRUE(UpdateUntil(*m_builder, [] { return true; }));
        // What the last job posted for the frame thread.
        TaskManager::GetInstance().ProcessMainThreadTasks();
        return copied;
    }
    // Closes the builder and the project and opens it again.
    ProjectIO::Project Reopen() {
        m_builder.reset();
        m_project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
        return QvTest::OpenProjectLogged(m_dir / "live");
    }

    ProjectIO::Project m_project{std::shared_ptr<ProjectIO::ProjectImplInterface>()};
    std::unique_ptr<LiveProjectBuilder> m_builder;
};

TEST_F(LiveDataFrameTest, TranslatedAndTurnedFramesLandOnTheirVoxelsAndTheirParentsAreRebuilt) {
    Start(1);
    const int clearsBefore = m_blockCache.clears;
    const glm::ivec3 size(10, 6, 3);
    const auto shiftData = Samples(size, 1, [](int x, int y, int z, int) { return uint16_t(40000 + x + 16 * y + 256 * z); });
    const auto turnData = Samples(size, 1, [](int x, int y, int z, int) { return uint16_t(50000 + x + 16 * y + 256 * z); });
    LiveProjectBuilder::DataFrame shift{shiftData.data(), size, 0, {0}, glm::translate(glm::mat4(1.0f), glm::vec3(15, 9, 1))};
    // A quarter turn about z: voxel (x, y) lands on (29 - y, 10 + x).
    LiveProjectBuilder::DataFrame turn{turnData.data(), size, 0, {0},
                                       glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(30, 10, 2)),
                                                   glm::radians(90.0f), glm::vec3(0, 0, 1))};
    EXPECT_TRUE(Add(shift));
    EXPECT_TRUE(Add(turn));
    EXPECT_EQ(m_blockCache.clears - clearsBefore, 2) << "the renderer's blocks are dropped after each frame";

    ProjectIO::Project project = Reopen();
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetFrameCount(), 1);
    auto inside = [&](glm::ivec3 f) {
        return glm::all(glm::greaterThanEqual(f, glm::ivec3(0))) && glm::all(glm::lessThan(f, size));
    };
    const auto files = Files(0, 1);
    EXPECT_EQ(QvTest::FirstPyramidDifference(project, 0,
                                             [&](int x, int y, int z) -> uint32_t {
                                                 const glm::ivec3 t(y - 10, 29 - x, z - 2);
                                                 if (inside(t)) return 50000u + t.x + 16 * t.y + 256 * t.z;
                                                 const glm::ivec3 s = glm::ivec3(x, y, z) - glm::ivec3(15, 9, 1);
                                                 if (inside(s)) return 40000u + s.x + 16 * s.y + 256 * s.z;
                                                 return glm::all(glm::lessThan(glm::ivec3(x, y, z), k_volume))
                                                            ? files(x, y, z)
                                                            : 0u;
                                             }),
              "");
}

TEST_F(LiveDataFrameTest, BurstsAreWrittenInOrderAndBadFramesAreRefusedWithoutHarm) {
    Start(2);
    // Twelve frames at once over one leaf, each a column of its own, then one over them all:
    // every column must survive and the last frame must win where they overlap.
    const glm::ivec3 column(1, 8, 2);
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < 12; ++i)
        data.push_back(Samples(column, 1, [i](int, int y, int z, int) { return uint16_t(60000 + 100 * i + y + 10 * z); }));
    const auto cover = Samples(glm::ivec3(12, 1, 1), 2, [](int x, int, int, int c) { return uint16_t(20000 + x + 1000 * c); });
    bool flags[13] = {};
    for (int i = 0; i < 12; ++i)
        m_builder->AddDataFrame({data[size_t(i)].data(), column, 0, {1}, glm::translate(glm::mat4(1.0f), glm::vec3(2 + i, 3, 1))},
                                &flags[i]);
    m_builder->AddDataFrame({cover.data(), glm::ivec3(12, 1, 1), 0, {0, 1}, glm::translate(glm::mat4(1.0f), glm::vec3(2, 3, 1))},
                            &flags[12]);
    ASSERT_TRUE(UpdateUntil(*m_builder, [] { return true; }));
    for (bool f : flags) EXPECT_TRUE(f);

    // Refused at once, with the data no longer needed.
    const auto one = Samples(glm::ivec3(2, 2, 2), 2, [](int, int, int, int) { return uint16_t(7); });
    struct Bad {
        const char* name;
        LiveProjectBuilder::DataFrame frame;
        const char* why;
    };
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(20, 20, 2));
    const Bad bad[] = {
        {"channel past the last", {one.data(), {2, 2, 2}, 0, {2}, at}, "not one of the project's 2 channels"},
        {"negative channel", {one.data(), {2, 2, 2}, 0, {-1}, at}, "not one of the project's"},
        {"channel twice", {one.data(), {2, 2, 2}, 0, {1, 1}, at}, "listed twice"},
        {"no channels", {one.data(), {2, 2, 2}, 0, {}, at}, "empty"},
        {"too many channels", {one.data(), {2, 2, 2}, 0, {0, 1, 1}, at}, "names 3 channels"},
        {"frame past the end", {one.data(), {2, 2, 2}, 1, {0, 1}, at}, "frames 0 to 0"},
        {"no data", {nullptr, {2, 2, 2}, 0, {0, 1}, at}, "no voxels"},
        {"no size", {one.data(), {2, 0, 2}, 0, {0, 1}, at}, "holds no voxels"},
    };
    for (const Bad& b : bad) {
        QvTest::LogRecorder log;
        bool flag = false;
        m_builder->AddDataFrame(b.frame, &flag);
        EXPECT_TRUE(flag) << b.name;
        EXPECT_FALSE(m_builder->IsBusy()) << b.name;
        EXPECT_TRUE(log.Contains(b.why)) << b.name << ": " << log.Text();
    }

    ProjectIO::Project project = Reopen();
    ASSERT_FALSE(project.IsEmpty());
    const auto files = Files(0, 2);
    const Level expected = Expected(project, [&](int x, int y, int z) -> uint32_t {
        if (y == 3 && z == 1 && x >= 2 && x < 14) return (20000u + (x - 2)) | ((21000u + (x - 2)) << 16);
        // Columns: channel 1 from the frame, channel 0 left at zero by a frame that lists only channel 1.
        if (x >= 2 && x < 14 && y >= 3 && y < 11 && z >= 1 && z < 3)
            return uint32_t(60000 + 100 * (x - 2) + (y - 3) + 10 * (z - 1)) << 16;
        return files(x, y, z);
    });
    EXPECT_EQ(FirstLevelDifference(expected, QvTest::ReadProjectLevel(project, 0, project.GetPyramidHeight())), "");
}

// The host frees a frame's bytes and its flag once the builder is gone: no queued frame may
// read the one or write the other after the last handle was deleted.
TEST_F(LiveDataFrameTest, DeletingTheBuilderLeavesNoFrameBehindThatTouchesTheHostsMemory) {
    Start(1);
    const glm::ivec3 slab(40, 24, 6);
    constexpr int k_frames = 12;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
    auto flags = std::make_unique<bool[]>(k_frames);
    for (int i = 0; i < k_frames; ++i) {
        data.push_back(std::make_unique<std::vector<uint8_t>>(
            Samples(slab, 1, [i](int x, int y, int, int) { return uint16_t(100 * i + x + y); })));
        m_builder->AddDataFrame({data.back()->data(), slab, 0, {0}, glm::mat4(1.0f)}, &flags[i]);
    }
    m_builder.reset();
    // What a host does next: forget the flags and free the voxels.
    for (int i = 0; i < k_frames; ++i) flags[i] = false;
    for (auto& bytes : data) std::fill(bytes->begin(), bytes->end(), uint8_t(0xEE));
    data.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TaskManager::GetInstance().ProcessMainThreadTasks();
    for (int i = 0; i < k_frames; ++i) EXPECT_FALSE(flags[i]) << "frame " << i << " was still at work";

    // The frames that ran before the deletion are whole; the project opens.
    ProjectIO::Project project = Reopen();
    ASSERT_FALSE(project.IsEmpty());
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
}

TEST(LiveFiles, NamesOrderAndSettling) {
    EXPECT_TRUE(Conversion::IsLiveImageName("a.TIFF"));
    EXPECT_TRUE(Conversion::IsLiveImageName("b.Tif"));
    EXPECT_FALSE(Conversion::IsLiveImageName("c.tif.part"));
    EXPECT_FALSE(Conversion::IsLiveImageName("tif"));
    std::vector<std::string> names = {"t10_c1.tif", "t9_c0.tif", "t10_c0.tif", "t009_c1.tif", "t2_c0.tif"};
    std::sort(names.begin(), names.end(), Conversion::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"t2_c0.tif", "t9_c0.tif", "t009_c1.tif", "t10_c0.tif", "t10_c1.tif"}));

    QvTest::ScratchDir dir;
    const std::string path = (dir / "f.tif").string();
    Conversion::FileSettleWatch watch;
    using Clock = Conversion::FileSettleWatch::Clock;
    const auto t0 = Clock::now();
    const auto second = std::chrono::seconds(1);
    EXPECT_FALSE(watch.IsSettled(path, second, t0));  // missing
    QvTest::WriteFileBytes(path, "");
    EXPECT_FALSE(watch.IsSettled(path, second, t0));  // empty
    QvTest::WriteFileBytes(path, "abc");
    EXPECT_FALSE(watch.IsSettled(path, second, t0));
    EXPECT_FALSE(watch.IsSettled(path, second, t0 + second / 2));
    EXPECT_TRUE(watch.IsSettled(path, second, t0 + second));
    QvTest::WriteFileBytes(path, "abcdef");  // grew: its settle time starts again
    EXPECT_FALSE(watch.IsSettled(path, second, t0 + 2 * second));
    EXPECT_TRUE(watch.IsSettled(path, second, t0 + 3 * second));
}

TEST(LiveDataFrames, ChannelsSpreadIntoTheirPlaces) {
    // [1] of a two-channel 16-bit project: bytes 2 and 3 of every voxel, bytes 0 and 1 zero;
    // a width of 3 voxels leaves each row padded, which the copy must respect.
    const glm::ivec3 size(3, 2, 1);
    const auto data = Samples(size, 1, [](int x, int y, int, int) { return uint16_t(0x0100 * (x + 1) + y); });
    const Raster r = Conversion::CopyDataFrame(data.data(), size, {1}, Raster::RG16, 2);
    ASSERT_TRUE(r.Valid());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint16_t v[2];
            std::memcpy(v, r.GetScanLinePtr(y, 0) + 4 * x, 4);
            EXPECT_EQ(v[0], 0);
            EXPECT_EQ(v[1], 0x0100 * (x + 1) + y);
        }
    EXPECT_FALSE(Conversion::CopyDataFrame(data.data(), size, {1, 1}, Raster::RG16, 2).Valid());
}

}  // namespace

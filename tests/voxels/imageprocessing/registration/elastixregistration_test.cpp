// Registration through the elastix program: a shifted stack comes back in place; the limits
// and messages; a failing or stopped program ends the task cleanly; paths with blanks and
// shell characters reach the program unchanged.
#include "voxels/imageprocessing/registration/elastixregistration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glm/geometric.hpp>

#include "voxels/imageprocessing/registration/metaimage.h"
#include "voxels/tiffwriter.h"
#include "platform/childprocess.h"
#include "blobstacks.h"
#include "support/testsupport.h"

namespace {

// Limit for WaitUntilDone wherever the task should end by itself; the test that stops a run uses a
// smaller one.
constexpr int k_wait = 240000;

using QvTest::BrightCentre;
using QvTest::HaveElastix;
using QvTest::ReadTiffStack;
using QvTest::WriteStack;

// Gives each test its own scratch folders and undoes the one setting that outlives a test, the
// program name.
class ElastixRun : public ::testing::Test {
protected:
    void TearDown() override { ElastixRegistration::SetElastixProgram("elastix"); }
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

// Writes the same blobs twice, the second time with their centre moved from (16, 15, 8) to (19,
// 13, 10), and expects both outputs to have their centre in the same place.
TEST_F(ElastixRun, AShiftedStackIsMovedBackOntoTheFixedOne) {
    if (!HaveElastix()) GTEST_SKIP() << "elastix is not installed (scripts/install-deps.sh)";
    const glm::ivec3 size(40, 36, 20);
    const glm::vec3 centre(16, 15, 8);
    const glm::vec3 shift(3, -2, 2);
    // Blanks and shell characters in every path.
    const std::filesystem::path dir = m_dir / "in put $(touch pwned) 'q';x";
    ElastixRegistration registration;
    // Order matters: the first series is the fixed one, and the target paths below follow the
    // order in which the series were added.
    ASSERT_TRUE(registration.AddImageSeries(WriteStack(dir / "fixed", "f", size, centre)));
    ASSERT_TRUE(registration.AddImageSeries(WriteStack(dir / "moving", "m", size, centre + shift)));
    const std::string fixedOut = (dir / "fixed out.tif").string();
    const std::string movingOut = (dir / "moving;out.tiff").string();
    ASSERT_TRUE(registration.WriteRegisteredFiles({fixedOut, movingOut}));
    // WriteRegisteredFiles only starts the task, so errors, progress and files are looked at after
    // this wait.
    ASSERT_TRUE(registration.WaitUntilDone(k_wait));
    ASSERT_FALSE(registration.HasFailed()) << registration.GetError();
    EXPECT_EQ(registration.GetProgress(), 1.0f);
    // A shell that expanded the folder name would run its touch command and leave this file in its
    // working directory, so both the scratch folder and the current one are checked.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    glm::ivec3 fixedSize, movingSize;
    const std::vector<double> fixed = ReadTiffStack(fixedOut, fixedSize);
    const std::vector<double> moved = ReadTiffStack(movingOut, movingSize);
    // The page count is the z size, so this also finds missing planes. It must be an ASSERT,
    // because BrightCentre below indexes the voxels by size.
    ASSERT_EQ(fixedSize, size);
    ASSERT_EQ(movingSize, size);
    // Stretched to the full 16-bit range.
    EXPECT_EQ(*std::min_element(fixed.begin(), fixed.end()), 0.0);
    // The brightest input voxel is 3102, at the centre: 100 + 3000 + 2.4 from the second blob, cut
    // to a whole number. Only stretching brings it to 65535.
    EXPECT_EQ(*std::max_element(fixed.begin(), fixed.end()), 65535.0);
    const glm::dvec3 before = BrightCentre(fixed, size);
    const glm::dvec3 after = BrightCentre(moved, size);
    std::printf("stack shifted by (%.0f, %.0f, %.0f) voxels; after registration its centre is off by (%.2f, %.2f, %.2f)\n",
                shift.x, shift.y, shift.z, after.x - before.x, after.y - before.y, after.z - before.z);
    // A stack left unmoved would be off by about 3, 2 and 2 voxels, so a limit of 1 fails it on
    // every axis.
    for (int a = 0; a < 3; ++a) EXPECT_LT(std::abs(after[a] - before[a]), 1.0) << "axis " << a;
    // The fixed stack comes out as it went in, not upside down: its blobs stay where they were.
    std::vector<double> input;
    // Rebuilds the input in the order BrightCentre expects: x fastest, then rows, then planes.
    // Comparing the two outputs alone would miss a flip applied to both; a flip in y would take
    // the first blob's centre from 15 to 35 - 15 = 20.
    for (int z = 0; z < size.z; ++z) {
        const std::vector<uint16_t> plane = QvTest::Blobs(size, centre, z);
        input.insert(input.end(), plane.begin(), plane.end());
    }
    const glm::dvec3 written = BrightCentre(input, size);
    for (int a = 0; a < 3; ++a) EXPECT_LT(std::abs(before[a] - written[a]), 1.0) << "axis " << a;
}

// Covers what is refused at the call itself, with the message in the log, and the single image
// that needs no registration.
TEST_F(ElastixRun, LimitsAndTheirMessages) {
    const glm::ivec3 size(8, 6, 3);
    ElastixRegistration registration;
    // Must exist before the refused calls, as the messages are looked up in it afterwards.
    QvTest::LogRecorder log;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(registration.AddImageSeries(WriteStack(m_dir / std::to_string(i), "s", size, glm::vec3(4, 3, 1))));
    EXPECT_FALSE(registration.AddImageSeries(WriteStack(m_dir / "5", "s", size, glm::vec3(4, 3, 1))));
    EXPECT_TRUE(log.Contains("Cannot register more than four images."));
    // Three paths for the four accepted images. The refused call starts no task, so the progress
    // stays at 0.
    EXPECT_FALSE(registration.WriteRegisteredFiles({"a.tif", "b.tif", "c.tif"}));
    EXPECT_TRUE(log.Contains("Number of target paths given for registration must match number of images for registration."));
    EXPECT_EQ(registration.GetProgress(), 0.0f);

    // A new object, since the first is full and would refuse any series for that reason.
    ElastixRegistration unreadable;
    EXPECT_FALSE(unreadable.AddImageSeries({(m_dir / "none.tif").string()}));
    EXPECT_FALSE(unreadable.AddImageSeries({}));

    // One image: nothing is written and the progress goes straight to 1.
    ElastixRegistration single;
    ASSERT_TRUE(single.AddImageSeries(WriteStack(m_dir / "one", "s", size, glm::vec3(4, 3, 1))));
    ASSERT_TRUE(single.WriteRegisteredFiles({(m_dir / "single.tif").string()}));
    ASSERT_TRUE(single.WaitUntilDone(k_wait));
    EXPECT_EQ(single.GetProgress(), 1.0f);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "single.tif"));
}

// These failures happen after WriteRegisteredFiles has returned true, so they show in HasFailed
// and GetError rather than in the return value.
TEST_F(ElastixRun, AFailingProgramEndsTheTaskWithItsReason) {
    const glm::ivec3 size(8, 6, 3);
    QvTest::LogRecorder log;
    struct Case {
        const char* program;
        const char* reason;
    };
    // The standard command false starts and exits with 1, while the second path cannot be started
    // at all; the two must give different reasons.
    for (const Case& c : {Case{"false", "exit status 1"}, Case{"/nonexistent/elastix", "cannot start"}}) {
        SCOPED_TRACE(c.program);
        ElastixRegistration::SetElastixProgram(c.program);
        ElastixRegistration registration;
        ASSERT_TRUE(registration.AddImageSeries(WriteStack(m_dir / "a", "s", size, glm::vec3(4, 3, 1))));
        ASSERT_TRUE(registration.AddImageSeries(WriteStack(m_dir / "b", "s", size, glm::vec3(3, 3, 1))));
        // Each case gets its own target, "moving 1.tif" for false and "moving 2.tif" for the
        // absolute path, so a file left by the first cannot affect the check of the second.
        const std::filesystem::path moving = m_dir / (std::string("moving ") + (c.program[0] == '/' ? "2" : "1") + ".tif");
        ASSERT_TRUE(registration.WriteRegisteredFiles({(m_dir / "fixed.tif").string(), moving.string()}));
        ASSERT_TRUE(registration.WaitUntilDone(k_wait));
        EXPECT_TRUE(registration.HasFailed());
        EXPECT_NE(registration.GetError().find(c.reason), std::string::npos) << registration.GetError();
        EXPECT_FALSE(std::filesystem::exists(moving));
        // The progress stays where the failure found it and does not jump to 1.
        EXPECT_FLOAT_EQ(registration.GetProgress(), 0.1f);
    }
    // An unknown target type fails before the program runs.
    ElastixRegistration::SetElastixProgram("elastix");
    ElastixRegistration typed;
    ASSERT_TRUE(typed.AddImageSeries(WriteStack(m_dir / "a", "s", size, glm::vec3(4, 3, 1))));
    ASSERT_TRUE(typed.AddImageSeries(WriteStack(m_dir / "b", "s", size, glm::vec3(3, 3, 1))));
    // Only the first target has the unknown type, yet the valid second one must not be written
    // either.
    ASSERT_TRUE(typed.WriteRegisteredFiles({(m_dir / "fixed.png").string(), (m_dir / "m.tif").string()}));
    ASSERT_TRUE(typed.WaitUntilDone(k_wait));
    EXPECT_TRUE(typed.HasFailed());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "m.tif"));
}

TEST_F(ElastixRun, StopEndsARunningProgram) {
    // A stand-in program that never finishes by itself, in a folder with shell characters.
    const std::filesystem::path bin = m_dir / "b i n;$x";
    std::filesystem::create_directories(bin);
    const std::filesystem::path program = bin / "slow elastix";
    // With exec the sleep replaces the shell in the same process, so ending that process ends the
    // sleep and leaves no child behind.
    QvTest::WriteFileBytes(program, "#!/bin/sh\nexec sleep 600\n");
    // Without the execute permission the program could not start, and the test would see that
    // failure instead of a stop.
    chmod(program.c_str(), 0755);
    ElastixRegistration::SetElastixProgram(program.string());
    const glm::ivec3 size(8, 6, 3);
    QvTest::LogRecorder log;
    ElastixRegistration registration;
    ASSERT_TRUE(registration.AddImageSeries(WriteStack(m_dir / "a", "s", size, glm::vec3(4, 3, 1))));
    ASSERT_TRUE(registration.AddImageSeries(WriteStack(m_dir / "b", "s", size, glm::vec3(3, 3, 1))));
    ASSERT_TRUE(registration.WriteRegisteredFiles({(m_dir / "f.tif").string(), (m_dir / "m.tif").string()}));
    // A second start while one runs is refused.
    EXPECT_FALSE(registration.WriteRegisteredFiles({(m_dir / "f.tif").string(), (m_dir / "m.tif").string()}));
    // Stops the first run, which the refused second start must have left untouched.
    registration.Stop();
    ASSERT_TRUE(registration.WaitUntilDone(30000));
    EXPECT_TRUE(registration.HasFailed());
    // The exact text tells a stop from a program that failed by itself.
    EXPECT_EQ(registration.GetError(), "stopped");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "m.tif"));
}

TEST(MetaImage, HeadersAreCheckedBeforeAnythingIsRead) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The refused rows each break one rule: two sizes for three dimensions, a negative size, 10^15
    // voxels, an unsupported element type, compressed data, no ElementDataFile, and too many
    // dimensions. The first row is used again below, so it has to stay a valid header with LOCAL
    // data.
    const Case cases[] = {
        {"NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nElementDataFile = LOCAL\n", true},
        {"NDims = 2\nDimSize = 4 3\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n", true},
        {"NDims = 3\nDimSize = 2 2\nElementType = MET_USHORT\nElementDataFile = LOCAL\n", false},
        {"NDims = 3\nDimSize = 2 -2 2\nElementType = MET_USHORT\nElementDataFile = LOCAL\n", false},
        {"NDims = 3\nDimSize = 100000 100000 100000\nElementType = MET_USHORT\nElementDataFile = LOCAL\n", false},
        {"NDims = 3\nDimSize = 2 2 2\nElementType = MET_RGB\nElementDataFile = LOCAL\n", false},
        {"NDims = 3\nDimSize = 2 2 2\nCompressedData = True\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n", false},
        {"NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n", false},
        {"NDims = 7\nDimSize = 2 2 2\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n", false},
    };
    for (const Case& c : cases) {
        Registration::MetaImageHeader header;
        std::string why;
        EXPECT_EQ(Registration::ParseMetaImageHeader(c.text, std::strlen(c.text), header, why), c.ok) << c.text << why;
    }
    // Voxels fewer than the header says are refused; a raw file must lie beside the header.
    QvTest::ScratchDir dir;
    // The header promises 2 * 2 * 2 voxels of 2 bytes, 16 in all, and only 3 bytes follow.
    const std::string shortFile = std::string(cases[0].text) + "abc";
    QvTest::WriteFileBytes(dir / "short.mha", shortFile);
    Registration::Volume volume;
    std::string why;
    EXPECT_FALSE(Registration::ReadMetaImage((dir / "short.mha").string(), volume, why));
    // One voxel of one byte is asked for, so a lack of data is not what refuses this file.
    QvTest::WriteFileBytes(dir / "far.mhd", "NDims = 1\nDimSize = 1\nElementType = MET_UCHAR\nElementDataFile = /etc/passwd\n");
    EXPECT_FALSE(Registration::ReadMetaImage((dir / "far.mhd").string(), volume, why));
    // What is written reads back.
    const uint16_t voxels[6] = {1, 2, 3, 65535, 0, 7};
    // Six voxels for 3 x 2 x 1, with both ends of the 16-bit range among them. A float holds all
    // these values exactly, so the comparison below can be for equality.
    ASSERT_TRUE(Registration::WriteMetaImage((dir / "w.mha").string(), glm::ivec3(3, 2, 1), voxels,
                                             Registration::MetaElementType::UShort, why));
    ASSERT_TRUE(Registration::ReadMetaImage((dir / "w.mha").string(), volume, why)) << why;
    EXPECT_EQ(volume.size, glm::ivec3(3, 2, 1));
    EXPECT_EQ(volume.voxels, (std::vector<float>{1, 2, 3, 65535, 0, 7}));
}

}  // namespace

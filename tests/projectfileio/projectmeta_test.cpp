/*
 * Checks a project's metadata against a real scratch database. A small subclass opens the database
 * and exposes its accessor, and the fixture gives each test a fresh one. The tests write through
 * project setters or straight to keys of the form experiment::family::id, then read back through
 * getters or as raw bytes, so the stored layout is pinned as well as the values. Calls that name
 * an experiment also select it, which makes the order of calls matter within a test.
 */
#include "projectfileio/projectmeta.h"

#include <gtest/gtest.h>

#include "dbtestsupport.h"
#include "projectfileio/dbvalues.h"
#include "support/expectassertion.h"

namespace {

using QvTest::Hex;

// A project's metadata half over a scratch database.
class TestProject : public ProjectIO::ProjectMeta {
public:
    // A gtest ASSERT cannot be used in a constructor, so the outcome is kept in m_opened for SetUp
    // to check. The && skips AddDirectory when Open fails.
    explicit TestProject(const std::filesystem::path& folder) {
        m_dbAccessor.SetPath(folder.wstring());
        m_opened = m_dbAccessor.Open({true, true}) && m_dbAccessor.AddDirectory("default");
    }
    std::string GetProjectName() override { return "test"; }
    ProjectIO::DBAccessor& Db() { return m_dbAccessor; }
    bool Opened() const { return m_opened; }

private:
    bool m_opened = false;
};

class ProjectMetaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_project.Opened()); }
    // The result of Get is dropped, so an absent key and an empty value both come back as an empty
    // string. Tests that expect an empty string here check that nothing is stored.
    std::string Stored(const std::string& key) {
        std::string value;
        m_project.Db().Get(key, value);
        return value;
    }

    // Must stay above m_project: members are built in declaration order and destroyed in reverse,
    // so the folder exists before the database opens in it and outlives the project.
    QvTest::ScratchDir m_dir;
    TestProject m_project{m_dir / "db"};
};

TEST_F(ProjectMetaTest, ExperimentsAddedSelectedCopiedAndDeleted) {
    auto& project = m_project;
    // One name is a prefix of the other, so an operation that matched keys by the letter alone,
    // without the :: separator, would also hit ab.
    project.AddExperiment("a");
    project.AddExperiment("ab");
    EXPECT_EQ(project.GetCurrentExperiment(), "default");  // adding does not select

    // A per-experiment operation selects and persists its experiment.
    EXPECT_TRUE(project.GetCutplanes("a").empty());
    EXPECT_EQ(project.GetCurrentExperiment(), "a");
    EXPECT_EQ(project.Db().GetCurrentExperiment(), "a");

    ASSERT_TRUE(project.SetDVIDFields("a", "http://server", "uuid-1", "grayscale"));
    ASSERT_TRUE(project.Db().WriteValue("a::countingPoints::3", glm::vec3(1, 2, 3)));
    ASSERT_TRUE(project.Db().WriteValue("ab::countingPoints::9", glm::vec3(9)));

    // Annotations copy with their bytes and replace what the target held.
    ASSERT_TRUE(project.CopyAnnotations("countingPoints::", "a", "ab"));
    EXPECT_EQ(Stored("ab::countingPoints::3"), Stored("a::countingPoints::3"));
    EXPECT_EQ(Stored("ab::countingPoints::9"), "");
    EXPECT_EQ(project.GetDVIDServer("ab"), "");  // outside the prefix

    // A whole experiment copies under the new name; a copy onto itself keeps it.
    project.AddExperiment("c");
    ASSERT_TRUE(project.CopyExperiment("a", "c"));
    ASSERT_TRUE(project.CopyExperiment("c", "c"));
    EXPECT_EQ(project.GetDVIDServer("c"), "http://server");
    EXPECT_EQ(project.GetDVIDUUID("c"), "uuid-1");
    EXPECT_EQ(project.GetDVIDDataTypeName("c"), "grayscale");

    // Deleting a leaves ab (same first letter) alone.
    project.DeleteExperiment("a");
    EXPECT_EQ(project.Db().GetDirectories(), (std::vector<std::string>{"ab", "c", "default"}));
    EXPECT_EQ(Stored("a::countingPoints::3"), "");
    EXPECT_NE(Stored("ab::countingPoints::3"), "");

    // SetExperiment of an unknown name changes nothing and does not report.
    QvTest::DialogScript dialogs;
    // Selecting ab first gives the unknown name a known selection that it must leave in place.
    project.SetExperiment("ab");
    project.SetExperiment("missing");
    EXPECT_EQ(project.GetCurrentExperiment(), "ab");
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ProjectMetaTest, UnregisteredExperimentIsReportedAndAnswersFailureValues) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    m_project.AddExperiment("a");
    // Experiment calls select their target, so a is selected first to show that the failing calls
    // below do not move the selection to m.
    m_project.SetExperiment("a");
    EXPECT_FALSE(m_project.SetDVIDFields("m", "s", "u", "d"));
    EXPECT_EQ(m_project.GetDVIDServer("m"), "");
    EXPECT_TRUE(m_project.GetCutplanes("m").empty());
    EXPECT_EQ(m_project.GetMinROIPoint("m", 1), glm::vec3(0));
    EXPECT_EQ(m_project.GetCurrentExperiment(), "a");
    EXPECT_EQ(Stored("m::dvid_server"), "");
    EXPECT_TRUE(log.Contains("Specified dbAccessor directory does not exist"));
    EXPECT_FALSE(dialogs.Requests().empty());
}

TEST_F(ProjectMetaTest, ProjectPropertiesAndTheirDefaults) {
    auto& project = m_project;
    EXPECT_EQ(project.GetCitation(), "");
    EXPECT_EQ(project.GetAcquisitionCoordinate(), glm::vec3(0));
    EXPECT_EQ(project.GetLiveAcquisitionDirectory(), "");
    EXPECT_EQ(project.GetLiveFilesPerImage(), 0);
    EXPECT_EQ(project.GetBlockHash(), "");
    EXPECT_EQ(project.GetSampleWeight(), 0.0f);
    EXPECT_EQ(project.GetTotalGrayLevelEstimate(0), 0u);

    project.SetCitation("Doe 2024");
    project.SetAcquisitionCoordinate({1, 2, 3});
    project.SetLiveAcquisitionDirectory("/data/live");
    project.SetLiveFilesPerImage(3);
    project.SetBlockHash("abc");
    project.SetSampleWeight(0.5f);
    // The channel argument counts from zero but the key counts from one: channel 0 reads Ch1. The
    // value 2^40 does not fit in 32 bits, so a narrowed read would fail the check below.
    ASSERT_TRUE(project.Db().WriteValue("estimatedGrayLevelCh1", uint64_t(1) << 40));

    // Project keys ignore the current experiment.
    project.AddExperiment("other");
    project.SetExperiment("other");
    EXPECT_EQ(project.GetCitation(), "Doe 2024");
    EXPECT_EQ(project.GetAcquisitionCoordinate(), glm::vec3(1, 2, 3));
    EXPECT_EQ(project.GetLiveAcquisitionDirectory(), "/data/live");
    EXPECT_EQ(project.GetLiveFilesPerImage(), 3);
    EXPECT_EQ(Hex(Stored("liveFilesPerImage")), "03 00 00 00");
    // Three little-endian floats with no padding: 1.0 is 3f800000, 2.0 is 40000000 and 3.0 is
    // 40400000.
    EXPECT_EQ(Hex(Stored("acquisitionCoordinate")), "00 00 80 3f 00 00 00 40 00 00 40 40");
    EXPECT_EQ(project.GetBlockHash(), "abc");
    EXPECT_EQ(project.GetSampleWeight(), 0.5f);
    EXPECT_EQ(project.GetTotalGrayLevelEstimate(0), uint64_t(1) << 40);
    EXPECT_EQ(project.GetTotalGrayLevelEstimate(1), 0u);
}

TEST_F(ProjectMetaTest, RoiCornersAndCutPlanesPerExperiment) {
    auto& project = m_project;
    project.AddExperiment("e");
    // The ROI number 4 stands both in the key and in the record. Asking for 5 finds no key and
    // gives the zero vector.
    ASSERT_TRUE(project.Db().WriteValue("e::roiMeta::4", ProjectIO::RoiMeta{4, glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)}));
    ASSERT_TRUE(project.Db().WriteValue("e::cutPlaneList", std::vector<glm::vec4>{glm::vec4(0, 0, 1, 2)}));
    EXPECT_EQ(project.GetMinROIPoint("e", 4), glm::vec3(1, 2, 3));
    EXPECT_EQ(project.GetMaxROIPoint("e", 4), glm::vec3(4, 5, 6));
    EXPECT_EQ(project.GetMaxROIPoint("e", 5), glm::vec3(0));
    EXPECT_EQ(project.GetCutplanes("e"), std::vector<glm::vec4>{glm::vec4(0, 0, 1, 2)});
    EXPECT_TRUE(project.GetCutplanes("default").empty());
}

TEST_F(ProjectMetaTest, CoordinateFrameIsKeptNotStored) {
    ProjectIO::CoordinateFrame frame({2, 2, 2}, {10, 10, 10});
    frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
    m_project.SetCoordinateFrame(frame);
    EXPECT_EQ(m_project.GetCoordinateFrame().GetOrigin(), ProjectIO::CoordinateFrame::BottomLeft);
    EXPECT_EQ(m_project.GetCoordinateFrame().GetVoxelSize(), glm::vec3(2));
}

}  // namespace

namespace {

TEST_F(ProjectMetaTest, MaskRastersAreResampledOnTheWayInAndOut) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    EXPECT_FALSE(m_project.GetMaskRaster("default", {4, 4, 4}, 3).Valid());  // never stored: empty, no resampling

    Raster mask = Raster::ConstructEmpty(Raster::R16, {2, 1, 1});
    reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(0, 0))[0] = 7;
    reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(0, 0))[1] = 9;
    // Doubling the width repeats each voxel, so 7 9 is stored as 7 7 9 9, and halving it on
    // reading restores 7 9. A resampler that blended neighbours would produce values in between
    // and fail.
    ASSERT_TRUE(m_project.SetMaskRaster(mask, 3, "default", {4, 1, 1}));
    // Stored as a raster record: type R16, size (4, 1, 1), the resampled voxels.
    const std::string stored = Stored("default::roiMask::3");
    EXPECT_EQ(Hex(stored), "01 00 00 00 04 00 00 00 01 00 00 00 01 00 00 00 07 00 07 00 09 00 09 00");

    const Raster back = m_project.GetMaskRaster("default", {2, 1, 1}, 3);
    ASSERT_TRUE(back.Valid());
    EXPECT_EQ(back.GetSize(), glm::ivec3(2, 1, 1));
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(back.GetScanLinePtr(0, 0))[0], 7);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(back.GetScanLinePtr(0, 0))[1], 9);

    QvTest::DialogScript dialogs;
    EXPECT_FALSE(m_project.SetMaskRaster(mask, 4, "nowhere", {2, 1, 1}));
    EXPECT_FALSE(m_project.GetMaskRaster("nowhere", {2, 1, 1}, 3).Valid());
}

TEST_F(ProjectMetaTest, DamagedMaskRecordReadsAsEmpty) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    QvTest::DialogScript dialogs;
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. Read by the raster layout of the previous test, the record gives type 1 and an x
    // size of 65535, then stops after 8 bytes, short of the 16-byte header and with no voxels.
    ASSERT_TRUE(m_project.Db().Put("default::roiMask::5", std::string("\x01\x00\x00\x00\xff\xff\x00\x00", 8)));
    EXPECT_FALSE(m_project.GetMaskRaster("default", {4, 4, 4}, 5).Valid());
}

}  // namespace

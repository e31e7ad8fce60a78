// Counting point files: exports in every origin and unit, the proofreading statistics block
// and its way back in, and damaged files that leave the stored points as they were.
#include <gtest/gtest.h>

#include <cstdlib>

#include "configsettings/configmanager.h"
#include "countingtestsupport.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"

namespace {

using QvTest::Hex;
using QvTest::PointBytes;
using QvTest::ReadFileBytes;
using QvTest::WriteFileBytes;
using Frame = ProjectIO::CoordinateFrame;

// Each test starts from a database with a single point, id 0 and colour 4, so a refused import can
// be told from one that replaced it.
class CountingPointFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        // Voxel size and point are written before InjectDB, because that is when the manager loads
        // its points. A voxel size of 2 makes the stored voxel position (1, -2, 3) the scene
        // position (2, -4, 6).
        ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f)));
        ASSERT_TRUE(m_store.Db().Put("default::countingPoints::0", PointBytes({1, -2, 3}, 4, 0)));
        m_manager.InjectDB(m_store.Db());
    }
    std::filesystem::path File(const std::string& name) const { return m_store.Dir() / name; }
    // Voxel size 2 matches the database, and the volume is 10 x 20 x 30 voxels. From the bottom
    // left, half the volume is added: (1, -2, 3) + (5, 10, 15) = (6, 8, 18) voxels, or (12, 16,
    // 36) in physical units.
    static Frame MakeFrame(Frame::Origin origin, Frame::Units units) {
        Frame frame(glm::vec3(2.0f), glm::vec3(10, 20, 30));
        frame.SetOrigin(origin);
        frame.SetUnits(units);
        return frame;
    }
    // A finished session of 2 of 8 regions, 30 seconds.
    void StoreSession() {
        // The numbers agree with each other: 2 of 8 regions is 25 percent, 100 + 3 - 1 gives 102,
        // and a mean of 12 over 8 regions predicts 96.
        ProofSession s;
        s.regionsProofed = 2;
        s.regionCount = 8;
        s.additions = 3;
        s.deletions = 1;
        s.originalCount = 100;
        s.finalCount = 102;
        s.predictedTotal = 96.0f;
        s.totalTime = 30.0f;
        s.percentProofed = 25.0f;
        s.sampleMean = 12.0f;
        s.standardDeviation = 1.5f;
        s.samplingError = 0.25f;
        ASSERT_TRUE(WriteProofSessionToDB(m_store.Db(), "default::proofSession", s));
    }

    QvTest::CountingDatabase m_store;
    CountingPointManager m_manager;
};

TEST_F(CountingPointFilesTest, ExportsWriteEveryOriginAndUnit) {
    // The stored point (1, -2, 3) voxels is (2, -4, 6) in scene units; the volume is 10 x 20 x 30.
    struct Case {
        Frame::Origin origin;
        Frame::Units units;
        const char* row;
    };
    const Case cases[] = {
        {Frame::Center, Frame::PhysicalUnits, "Cyan,2.000000,-4.000000,6.000000\n"},
        {Frame::Center, Frame::Voxels, "Cyan,1.000000,-2.000000,3.000000\n"},
        {Frame::BottomLeft, Frame::Voxels, "Cyan,6.000000,8.000000,18.000000\n"},
        {Frame::BottomLeft, Frame::PhysicalUnits, "Cyan,12.000000,16.000000,36.000000\n"},
    };
    // Each pass leaves the record as it found it, so the four cases can share one database.
    // Reading with the frame used for writing has to undo the conversion exactly, down to the
    // bytes.
    for (const Case& c : cases) {
        const Frame frame = MakeFrame(c.origin, c.units);
        ASSERT_TRUE(m_manager.DumpCSV(File("out.csv"), frame));
        EXPECT_EQ(ReadFileBytes(File("out.csv")), std::string("color,x,y,z\n") + c.row);
        // Back in, the point lands on its own record again.
        ASSERT_TRUE(m_manager.IngestCSV(File("out.csv"), frame));
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({1, -2, 3}, 4, 0)));
        ASSERT_TRUE(m_manager.DumpJSON(File("out.json"), frame));
        ASSERT_TRUE(m_manager.IngestJSON(File("out.json"), frame));
        // The import numbers its points from 0, so the only point gets its old key back.
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({1, -2, 3}, 4, 0)));
    }
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(ReadFileBytes(File("out.json")).rfind("{", 0), 0u) << "without a session the JSON text comes first";
}

TEST_F(CountingPointFilesTest, ExportsCarryTheStatisticsAndReimport) {
    StoreSession();
    const Frame frame = MakeFrame(Frame::Center, Frame::PhysicalUnits);
    ASSERT_TRUE(m_manager.DumpCSV(File("stats.csv"), frame));
    // The whole file is compared, so a changed label, order or number format fails here. The
    // sampling error is not the stored field as it stands: 0.25 in the record appears as 0.500000.
    EXPECT_EQ(ReadFileBytes(File("stats.csv")),
              "/###\n# Proofreading Statistics\n# 2 of 8 Regions Proofed\n# Percent of Volume Proofed: 25.000000\n"
              "# False Positives (Deletions): 1\n# False Negatives (Additions): 3\n# Sample Mean: 12.000000\n"
              "# Sample Standard Deviation: 1.500000\n# Sampling Error: 0.500000\n# Original Count: 100\n"
              "# Final Count: 102\n# 96.000000 +/- 2.000000 points predicted at a 95 percent confidence level\n"
              "# Proofread Time (s): 30.000000\n###\ncolor,x,y,z\nCyan,2.000000,-4.000000,6.000000\n");
    ASSERT_TRUE(m_manager.DumpJSON(File("stats.json"), frame));
    const std::string json = ReadFileBytes(File("stats.json"));
    // The statistics stand in a block comment ahead of the JSON text, so the import below has to
    // get past it before it reaches the object.
    EXPECT_EQ(json.rfind("/**\n* Proofreading Statistics\n* 2 of 8 Regions Proofed\n", 0), 0u);
    EXPECT_NE(json.find("* Proofread Time (s): 30.000000\n**/\n{"), std::string::npos);

    for (const char* name : {"stats.csv", "stats.json"}) {
        // Stored again on each pass, because the import of the previous pass removed it; without
        // this the last check would pass for the second file whatever the import did.
        StoreSession();
        // With the points deleted, the record checked below has to come from the file.
        ASSERT_TRUE(m_store.Db().DeletePrefix("countingPoints::"));
        const bool ok = std::string(name).ends_with(".csv") ? m_manager.IngestCSV(File(name), frame)
                                                            : m_manager.IngestJSON(File(name), frame);
        ASSERT_TRUE(ok) << name;
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({1, -2, 3}, 4, 0))) << name;
        EXPECT_FALSE(m_store.Has("default::proofSession")) << "an import drops the session it no longer matches";
    }
}

TEST_F(CountingPointFilesTest, DamagedFilesLeaveTheStoredPoints) {
    // Kept as raw bytes, so the later comparisons cover position, colour and id together.
    const std::string before = m_store.Stored("default::countingPoints::0");
    // Each refused file names the line at fault, or says it holds no table at all.
    const std::pair<const char*, const char*> csvFiles[] = {
        {"color,x,y,z\nRed,1,2,3\nRed,1,,3\n", "Line 3 of"},          // an empty field
        {"color,x,y,z\nRed,1,2,3\nred,1,2,3\n", "Line 3 of"},         // a lower-case name
        {"color,x,y,z\nRed,1,2,3\n5,1e99,2,3\n", "Line 3 of"},        // out of range
        {"color,x,y,z\nRed,1,2,3\n99999999999,1,2,3\n", "Line 3 of"}, // colour id out of range
        {"color,x,y,z\nRed,1,2,3\n7,1,2,3\n", "none of the seven counting colours"},  // the eraser's id
        {"color,x,y,z\nRed,1,2,3\nEraser,1,2,3\n", "Line 3 of"},      // and its name
        {"color,x,y,z\nRed,1,2,3\nError,1,2,3\n", "Line 3 of"},       // what an export writes for a bad id
        {"color,x,y,z\nRed,1,2,3\nRed,4,4\n", "Line 3 of"},           // three fields
        {"color,x,y,z\nRed;1;2;3\n", "Line 2 of"},                     // another separator
        {"color,x,y,z\r\nRed\t1\t2\t3\r\n", "Line 2 of"},             // tabs, after a Windows line end
        {"color,x,y,z\nRed,\"1,2,3\n", "Line 2 of"},                  // a quote that is not closed
        {"color,x,y,z\nRed,\"1\"2,2,3\n", "Line 2 of"},               // text after a closing quote
        {"Blue,1,1,1\n5,2,2,2\n", "Line 1 of"},                        // no header
        {"hello world\n", "Line 1 of"},
        {"", "holds no \"color,x,y,z\" header"},
        {"# only a comment\n\n", "holds no \"color,x,y,z\" header"},
    };
    for (const auto& [text, message] : csvFiles) {
        WriteFileBytes(File("bad.csv"), text);
        // A new recorder for each file keeps a message about an earlier file from satisfying the
        // checks.
        QvTest::LogRecorder log;
        EXPECT_FALSE(m_manager.IngestCSV(File("bad.csv"), Frame())) << text;
        EXPECT_TRUE(log.Contains("nothing was imported")) << text;
        EXPECT_TRUE(log.Contains(message)) << text;
        // Many of these files have a good row before the bad one. An importer that stored rows as
        // it read them would have replaced point 0 with that row, so the file has to be read to
        // the end before the stored points change.
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(before));
        EXPECT_FALSE(m_store.Has("default::countingPoints::1"));
    }
    // In turn: a coordinate that is text, a colour that is a list, a number where the list of
    // points belongs, broken syntax, and an otherwise complete point with the eraser's id 7.
    const char* jsonFiles[] = {"{\"countingPoints\": [{\"color\": \"Red\", \"x\": \"a\"}]}",
                               "{\"countingPoints\": [{\"color\": [1]}]}", "{\"countingPoints\": 3}", "{ broken",
                               "{\"countingPoints\": [{\"color\": 7, \"x\": 1, \"y\": 2, \"z\": 3}]}"};
    for (const char* text : jsonFiles) {
        WriteFileBytes(File("bad.json"), text);
        QvTest::LogRecorder log;
        EXPECT_FALSE(m_manager.IngestJSON(File("bad.json"), Frame())) << text;
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(before));
    }
    // A file that cannot be opened is reported by the return value, like a damaged one.
    EXPECT_FALSE(m_manager.IngestCSV(File("absent.csv"), Frame()));

    // Comment and blank lines carry no point; a header alone is an empty table.
    WriteFileBytes(File("rows.csv"), "# made by hand\r\ncolor,x,y,z\r\n\r\n#Red,3,3,3\r\n5,2,2,2\r\n");
    // The file has "\r\n" line ends and gives its colour by number. The commented "#Red,3,3,3" row
    // takes no id, so the one real row becomes point 0 and there is no point 1. With the default
    // frame the numbers are stored as they stand.
    ASSERT_TRUE(m_manager.IngestCSV(File("rows.csv"), Frame()));
    EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({2, 2, 2}, 5, 0)));
    EXPECT_FALSE(m_store.Has("default::countingPoints::1"));
    WriteFileBytes(File("header.csv"), "color,x,y,z\n");
    // A header without rows is a valid table with no points, so this import succeeds and empties
    // the stored list, unlike the empty file refused above.
    ASSERT_TRUE(m_manager.IngestCSV(File("header.csv"), Frame()));
    EXPECT_FALSE(m_store.Has("default::countingPoints::0"));

    // Marker lists: a row of fewer than four fields (tabs, a cut line) and a list without a
    // marker are refused.
    for (const char* text : {"#x,y,z,r\n10,20,30,1\n1,2\n", "10\t20\t30\t1\n", "#x,y,z,r\n", ""}) {
        WriteFileBytes(File("markers.csv"), text);
        QvTest::LogRecorder log;
        EXPECT_FALSE(m_manager.IngestCSVFromVaa3D(File("markers.csv"), glm::vec3(100))) << text;
        EXPECT_TRUE(log.Contains("nothing was imported")) << text;
    }
    WriteFileBytes(File("markers.csv"), "#x,y,z,r\n10,20,30,1\n\n");
    ASSERT_TRUE(m_manager.IngestCSVFromVaa3D(File("markers.csv"), glm::vec3(100)));
    // With a volume of 100 the centre is at 50: x is 10 - 50 = -40 and z is 30 - 50 = -20, while y
    // runs the other way, 50 - 20 = 30. The blank last line is skipped, and the marker gets colour
    // 0.
    EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({-40, 30, -20}, 0, 0)));
}

// Files that Python's csv module writes as spreadsheets do: every field quoted, a byte-order
// mark ("CSV UTF-8"), "\r\n" line ends. Each reads as the rows written, and a bad row is
// named by its own line.
TEST_F(CountingPointFilesTest, FilesOfPythonsCsvModuleReadAsTheirRows) {
    // Machines without Python skip the test instead of failing it; importing csv also checks that
    // the module is there.
    if (std::system("/usr/bin/python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string script = R"(
import csv, sys
rows = [('Red', 1.5, -2, 3), ('Blue', 0.25, 4, -6.5), (5, 7, 8, 9)]
def write(name, encoding, quoting, extra=()):
    with open(sys.argv[1] + '/' + name, 'w', newline='', encoding=encoding) as f:
        w = csv.writer(f, quoting=quoting)
        w.writerow(('color', 'x', 'y', 'z'))
        w.writerows(rows[:2] if extra else rows)
        w.writerows(extra)
write('quoted.csv', 'utf-8', csv.QUOTE_ALL)
write('bom.csv', 'utf-8-sig', csv.QUOTE_MINIMAL)
write('quotedbom.csv', 'utf-8-sig', csv.QUOTE_ALL)
write('badrow.csv', 'utf-8', csv.QUOTE_MINIMAL, [('Red', 'abc', 1, 2)])
)";
    WriteFileBytes(File("write.py"), script);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + File("write.py").string() + "' '" + m_store.Dir().Path().string() + "'").c_str()), 0);
    // Checks the input itself: a byte-order mark directly followed by a quoted header. Without it
    // the loop could pass on files that lack the case it is meant to cover.
    ASSERT_NE(ReadFileBytes(File("quotedbom.csv")).find("\xEF\xBB\xBF\"color\",\"x\""), std::string::npos);
    for (const char* name : {"quoted.csv", "bom.csv", "quotedbom.csv"}) {
        SCOPED_TRACE(name);
        // Each import replaces the points of the one before, so the same three keys are checked
        // for every file and a fourth must not appear.
        ASSERT_TRUE(m_manager.IngestCSV(File(name), Frame()));
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::0")), Hex(PointBytes({1.5f, -2, 3}, 0, 0)));
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::1")), Hex(PointBytes({0.25f, 4, -6.5f}, 5, 1)));
        // This row gives its colour as the number 5, which is the same id that the name Blue
        // yields in the row before.
        EXPECT_EQ(Hex(m_store.Stored("default::countingPoints::2")), Hex(PointBytes({7, 8, 9}, 5, 2)));
        EXPECT_FALSE(m_store.Has("default::countingPoints::3"));
    }
    QvTest::LogRecorder log;
    EXPECT_FALSE(m_manager.IngestCSV(File("badrow.csv"), Frame()));
    EXPECT_TRUE(log.Contains("Line 4 of " + File("badrow.csv").string() + ": a coordinate is not a number")) << log.Text();
}

}  // namespace

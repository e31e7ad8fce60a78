// The annotation-record operations of a project: every family counted, deleted, imported
// and exported on a scratch project, the count-list byte layout, and malformed files.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "voxels/swcgraph.h"
#include "metatestsupport.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/openedproject.h"

namespace {

using QvTest::Hex;
using QvTest::ReadFileBytes;
using QvTest::WriteFileBytes;

// Gives each test its own scratch folder with an open project in the db subfolder. The files a
// test imports or exports lie beside that subfolder, so they go away with the folder and do not
// mix with the database.
class ProjectMetaAnnotationsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can take an
    // open database for granted.
    void SetUp() override { ASSERT_TRUE(m_project.Opened()); }
    std::string File(const std::string& name) { return (m_dir / name).string(); }

    // Declared before m_project so that the folder exists when the database opens and is removed
    // only after the project is destroyed.
    QvTest::ScratchDir m_dir;
    QvTest::MetaProject m_project{m_dir / "db"};
};

// Copies the integer in the byte order of the host. The literal hex strings in the tests are
// little-endian, so both forms agree only on a little-endian machine.
std::string Int32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Builds the 20 bytes expected of a stored counting point: three packed floats, then the color
// index, then the id.
std::string PointBytes(glm::vec3 p, int32_t color, int32_t id) {
    std::string bytes(reinterpret_cast<const char*>(&p), 12);
    return bytes + Int32Bytes(color) + Int32Bytes(id);
}

TEST_F(ProjectMetaAnnotationsTest, CountListsWriteTheirByteTable) {
    QvTest::DialogScript dialogs;
    auto& p = m_project;
    // An empty import is refused before anything is written, so even the total stays absent
    // instead of becoming zero.
    EXPECT_FALSE(p.ImportCountLists({}));
    EXPECT_FALSE(p.Has("default::m_count"));

    // The index of the outer list becomes the color, while ids run on across the lists. The point
    // (7, 8, 9) is first in the second list and so gets color 1 and id 2.
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}}));
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::0")), Hex(PointBytes({1, 2, 3}, 0, 0)));
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::1")), Hex(PointBytes({4, 5, 6}, 0, 1)));
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::2")), Hex(PointBytes({7, 8, 9}, 1, 2)));
    // With ids 0 to 2 handed out, the total and the next unused id are both 3.
    EXPECT_EQ(Hex(p.Stored("default::m_count")), "03 00 00 00");
    EXPECT_EQ(Hex(p.Stored("default::m_uniqueID")), "03 00 00 00");
    // A number of entries followed by pairs of color and count: 2 entries, color 0 with 2 points,
    // color 1 with 1 point.
    EXPECT_EQ(Hex(p.Stored("default::m_countmap")), "02 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00");
    EXPECT_FALSE(p.Has("default::countUniqueID"));
    EXPECT_EQ(p.GetNumberOfCounts("default"), 3);
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ProjectMetaAnnotationsTest, MoreThanSevenSeriesAreNotifiedWithoutBlocking) {
    auto& p = m_project;
    // One import with the number of dialogs it should raise and the number of points that should
    // remain.
    struct Case {
        std::vector<std::vector<glm::vec3>> lists;
        size_t notifications;
        int stored;
    };
    const std::vector<glm::vec3> one{{1, 1, 1}};
    // An empty eighth series loses no points, so it raises no dialog.
    std::vector<std::vector<glm::vec3>> eightEmptyLast(8, one);
    eightEmptyLast[7].clear();
    // Here the only point is in the eighth series. The import still returns true, but it notifies
    // once and stores a total of zero.
    std::vector<std::vector<glm::vec3>> onlyEighth(8);
    onlyEighth[7] = one;
    const Case cases[] = {{std::vector<std::vector<glm::vec3>>(8, one), 1, 7}, {eightEmptyLast, 0, 7}, {onlyEighth, 1, 0}};
    for (const Case& c : cases) {
        // Clearing first makes the total after the import depend on this case alone.
        p.DeleteCounts("default");
        QvTest::DialogScript dialogs;  // answers at once, as the default handler does
        ASSERT_TRUE(p.ImportCountLists(c.lists));
        ASSERT_EQ(dialogs.Requests().size(), c.notifications);
        if (c.notifications) {
            // rfind with a start position of 0 can match only at the beginning, so this is a
            // starts-with test. The surrounding if keeps it from indexing an empty request list.
            EXPECT_EQ(dialogs.Requests()[0].text.rfind("Currently Qvistor does not support more than 7 series of counting points.", 0),
                      0u);
        }
        EXPECT_EQ(p.GetNumberOfCounts("default"), c.stored);
        EXPECT_EQ(Hex(p.Stored("default::m_count")), Hex(Int32Bytes(c.stored)));
    }
    // The last case kept no points, so the table is just an entry count of zero.
    EXPECT_EQ(Hex(p.Stored("default::m_countmap")), "00 00 00 00");
}

TEST_F(ProjectMetaAnnotationsTest, CountsRoundTripThroughCsvAndJson) {
    auto& p = m_project;
    // The series index is exported as a color name: 0 becomes Red and 1 becomes Orange. The
    // negative and fractional coordinates show that sign and fraction survive the text formats.
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}, {{-4, 5.5f, 6}}}));
    ASSERT_TRUE(p.ExportCountCSV("default", File("counts.csv")));
    EXPECT_EQ(ReadFileBytes(m_dir / "counts.csv"), "color,x,y,z\nRed,1.000000,2.000000,3.000000\nOrange,-4.000000,5.500000,6.000000\n");
    ASSERT_TRUE(p.ExportCountJSON("default", File("counts.json")));
    EXPECT_NE(ReadFileBytes(m_dir / "counts.json").find("\"countingList\""), std::string::npos);

    p.DeleteCounts("default");
    EXPECT_EQ(p.GetNumberOfCounts("default"), 0);
    // Deleting resets this id counter to zero, and the points imported next are numbered from 0
    // again; the second one is found under id 1.
    EXPECT_EQ(Hex(p.Stored("default::countUniqueID")), "00 00 00 00");

    ASSERT_TRUE(p.ImportCountCSV("default", File("counts.csv")));
    EXPECT_EQ(p.GetNumberOfCounts("default"), 2);
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::1")), Hex(PointBytes({-4, 5.5f, 6}, 1, 1)));
    // The CSV import left the same records the JSON import should make, so they must go first or
    // the next check could pass on old data.
    p.DeleteCounts("default");
    ASSERT_TRUE(p.ImportCountJSON("default", File("counts.json")));
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::1")), Hex(PointBytes({-4, 5.5f, 6}, 1, 1)));

    // The extent of 100 puts the origin at its middle, 50, and flips y: x is 10 - 50 = -40, y is
    // 50 - 20 = 30 and z is 30 - 50 = -20. The line starting with # is not a point.
    WriteFileBytes(m_dir / "vaa3d.csv", "#x,y,z,r\n10,20,30,1\n");
    ASSERT_TRUE(p.ImportCountCSVFromVaa3D("default", File("vaa3d.csv"), glm::vec3(100)));
    EXPECT_EQ(Hex(p.Stored("default::countingPoints::0")), Hex(PointBytes({-40, 30, -20}, 0, 0)));
    // Two points were present before this import, so a total of 1 shows that it replaces the
    // counts and does not add to them.
    EXPECT_EQ(p.GetNumberOfCounts("default"), 1);
}

TEST_F(ProjectMetaAnnotationsTest, OnionSeriesAndTracesRoundTrip) {
    auto& p = m_project;
    // A series has one color, taken from its first row, so the Blue row of series 3 is exported as
    // Red. The unknown color Nope is accepted and comes back as Unknown. The three rows make two
    // series, which is what the count below reports.
    WriteFileBytes(m_dir / "onion.csv", "SERIES,COLOR,FRAME,X,Y,Z\n3,Red,1,0,0,0\n3,Blue,2,1,1,1\n4,Nope,0,1,2,3\n");
    ASSERT_TRUE(p.ImportOnionSeriesCSV("default", File("onion.csv")));
    EXPECT_EQ(p.GetNumberOfOnionSeries("default"), 2);
    ASSERT_TRUE(p.ExportOnionSeriesCSV("default", File("onion-out.csv")));
    EXPECT_EQ(ReadFileBytes(m_dir / "onion-out.csv"),
              "SERIES,COLOR,FRAME,X,Y,Z\n3,Red,1,0.000000,0.000000,0.000000\n3,Red,2,1.000000,1.000000,1.000000\n"
              "4,Unknown,0,1.000000,2.000000,3.000000\n");
    p.DeleteOnionSeries("default");
    EXPECT_EQ(p.GetNumberOfOnionSeries("default"), 0);

    // Green has two rows for frame 7. A trace holds one point per frame and the later row wins, so
    // (1, 1, 1) is exported and the total is 2 + 1 = 3.
    WriteFileBytes(m_dir / "traces.csv", "series,frame,x,y,z\nRed,0,1,2,3\nRed,1,1,2,3\nGreen,7,0,0,0\nGreen,7,1,1,1\n");
    ASSERT_TRUE(p.ImportTraceCSV("default", File("traces.csv")));
    EXPECT_EQ(p.GetNumberOfTraces("default"), 3);  // points over all traces, the repeated frame once
    ASSERT_TRUE(p.ExportTraceJSON("default", File("traces.json")));
    ASSERT_TRUE(p.ExportTraceCSV("default", File("traces-out.csv")));
    EXPECT_EQ(ReadFileBytes(m_dir / "traces-out.csv"),
              "series,frame,x,y,z\nRed,0,1.000000,2.000000,3.000000\nRed,1,1.000000,2.000000,3.000000\n"
              "Green,7,1.000000,1.000000,1.000000\n");
    p.DeleteTraces("default");
    EXPECT_EQ(p.GetNumberOfTraces("default"), 0);
    ASSERT_TRUE(p.ImportTraceJSON("default", File("traces.json")));
    EXPECT_EQ(p.GetNumberOfTraces("default"), 3);
}

TEST_F(ProjectMetaAnnotationsTest, MeasurementsRoundTrip) {
    auto& p = m_project;
    // Has to be set before the import, which uses it to turn the file's physical coordinates into
    // voxels: x = 2 with a voxel size of 2 is stored as 1.
    ASSERT_TRUE(p.Db().WriteValue("voxelSize", glm::vec3(2.0f)));
    // Rows may differ in their number of points and may end with a comma or not: the first has two
    // points and a trailing comma, the second three points and none.
    WriteFileBytes(m_dir / "m.csv", "x1,y1,z1,...,xn,yn,zn\n0,0,0,2,0,0,\n1,1,1,4,5,1,7,9,1\n");
    ASSERT_TRUE(p.ImportMeasurementCSV("default", File("m.csv")));
    EXPECT_EQ(p.GetNumberOfMeasurements("default"), 2);
    // The key names measurement 1 and its anchor 2, both counted from one. The anchor position is
    // in voxels, but totalLength stays in physical units: the distance from (0, 0, 0) to (2, 0, 0)
    // is 2.
    ProjectIO::AnchorRecord anchor = p.Db().ReadValue("default::distanceMeasurements::1::2", ProjectIO::AnchorRecord());
    EXPECT_EQ(anchor.position, glm::vec3(1, 0, 0));  // stored in voxels
    EXPECT_FLOAT_EQ(anchor.totalLength, 2.0f);
    ASSERT_TRUE(p.ExportMeasurementCSV("default", File("m-out.csv")));
    // The export multiplies the voxel size back in, so the first row shows 2.000000 again. Only
    // the header and that row are compared.
    EXPECT_EQ(ReadFileBytes(m_dir / "m-out.csv").rfind(
                  "x1,y1,z1,...,xn,yn,zn\n0.000000,0.000000,0.000000,2.000000,0.000000,0.000000,\n", 0),
              0u);
    ASSERT_TRUE(p.ExportMeasurementJSON("default", File("m.json")));
    p.DeleteMeasurements("default");
    EXPECT_EQ(p.GetNumberOfMeasurements("default"), 0);
    ASSERT_TRUE(p.ImportMeasurementJSON("default", File("m.json")));
    EXPECT_EQ(p.GetNumberOfMeasurements("default"), 2);
}

TEST_F(ProjectMetaAnnotationsTest, SkeletonsRoundTrip) {
    auto& p = m_project;
    // Two trees: vertex 1 has children 2 and 3, and 4 hangs below 2, while vertex 10 stands alone.
    // The comment and the blank line are skipped, leaving five nodes.
    WriteFileBytes(m_dir / "cell.swc", "# a neuron\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n3 3 0 1 0 1 1\n4 3 2 0 0 1 2\n\n10 1 5 5 5 1 -1\n");
    ASSERT_TRUE(p.ImportSkeletonSWC("default", {File("cell.swc")}));
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 5);
    // Each tree goes to its own file, with a five-digit number from zero put before the extension:
    // out.swc becomes out00000.swc and out00001.swc.
    ASSERT_TRUE(p.ExportSkeletonSWC("default", File("out.swc")));
    const std::string first = ReadFileBytes(m_dir / "out00000.swc");
    EXPECT_NE(first.find("#|    Project = test\n"), std::string::npos);
    // Rows in depth-first order: vertex 1, 2, 4, then 3.
    EXPECT_NE(first.find("\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n3 3 2 0 0 1 2\n4 3 0 1 0 1 1\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out00001.swc"));
    ASSERT_TRUE(p.ExportSkeletonCSV("default", File("skel.csv")));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "skel (1).csv"));
    // Only the last extension is cut off before the suffixes are added, so the dot inside a.b
    // stays.
    ASSERT_TRUE(p.ExportAdjacencyListCSV("default", File("a.b.csv")));
    // Node IDs here are one higher than in the imported file: vertex 1 with neighbours 2 and 3 is
    // written as 2, 3, 4. The isolated vertex has no neighbours and gets no row.
    EXPECT_EQ(ReadFileBytes(m_dir / "a.b_adjacency.csv"), "Node ID, Adjacent Node IDs\n2, 3, 4\n3, 2, 5\n4, 2\n5, 3\n");
    // The header with its line break is 26 characters long, so the rows themselves are not
    // compared.
    EXPECT_EQ(ReadFileBytes(m_dir / "a.b_positions.csv").substr(0, 26), "ID, X, Y, Z, Radius, Type\n");

    // Has to be written while the skeletons are still stored; it is read back further down, after
    // they have been deleted.
    ASSERT_TRUE(p.ExportSkeletonHOC("default", File("cell.hoc")));

    p.DeleteSkeletons("default");
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 0);
    // Both files go in with one call and their trees add up: four nodes and one.
    ASSERT_TRUE(p.ImportSkeletonSWC("default", {File("out00000.swc"), File("out00001.swc")}));
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 5);

    // HOC: the isolated vertex has no section; the branched tree comes back whole.
    ASSERT_TRUE(p.ImportSkeletonHOC("default", {File("cell.hoc")}));
    // Five nodes were stored before, so a total of 4 also shows that the import replaces the
    // earlier skeletons.
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 4);
    std::vector<std::pair<std::string, ProjectIO::SectionMappingRecord>> sections;
    p.Db().ReadAllWithPrefix("default::sectionMapping::", sections);
    EXPECT_EQ(sections.size(), 4u);

    WriteFileBytes(m_dir / "vaa3d.swc", "#n type x y z r parent\n1 1 10 20 30 3 -1\n");
    ASSERT_TRUE(p.ImportSkeletonSWCFromVaa3D("default", File("vaa3d.swc"), glm::vec3(100)));
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 1);
    const auto vertex = p.Db().ReadValue("default::swcVertices::1", ProjectIO::SwcVertexRecord());
    // The same centring and y flip as for the Vaa3D counts: (10, 20, 30) in an extent of 100
    // becomes (-40, 30, -20).
    EXPECT_EQ(glm::dvec3(vertex.x, vertex.y, vertex.z), glm::dvec3(-40, 30, -20));
    EXPECT_EQ(Hex(p.Stored("default::edge::1-2")), "");
    // An odd size means that the record is stored without the padding a C++ struct of numbers
    // would normally carry at its end.
    EXPECT_EQ(p.Stored("default::swcVertices::1").size(), 41u);
}

TEST_F(ProjectMetaAnnotationsTest, AGraphAddsToTheCurrentExperiment) {
    auto& p = m_project;
    p.AddExperiment("e");
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("e"), 0);  // selects "e"
    SWCP::Graph graph;
    graph.vertices = {{7, 1, 1.0, 2.0, 3.0, 0.5f}, {8, 3, 0.0, 0.0, 0.0, 1.0f}};
    // A flag left over from walking the graph must not reach the database, so it is set here and
    // expected to be 0 in the stored record.
    graph.vertices[0].visited = true;
    graph.edges = {{7, 8}};
    // The call takes no experiment name and writes to the selected one, which is why e was
    // selected above and default must stay empty.
    ASSERT_TRUE(p.ImportSWCGraph(graph));
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("e"), 2);
    const auto vertex = p.Db().ReadValue("e::swcVertices::7", ProjectIO::SwcVertexRecord());
    EXPECT_EQ(vertex.visited, 0);
    EXPECT_EQ(vertex.type, 1);
    // The vertex ids of the graph are kept as they are. They appear in the edge key and again in
    // its value as two 64-bit integers.
    EXPECT_EQ(Hex(p.Stored("e::edge::7-8")), "07 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00");
    EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 0);
}

TEST_F(ProjectMetaAnnotationsTest, LabelsAndMultivariateData) {
    auto& p = m_project;
    ASSERT_TRUE(p.CreateLabel("default", "A"));
    // The key has a space before the label. The value carries four bytes ahead of the text, which
    // substr skips.
    EXPECT_EQ(p.Stored("default::labels:: A").substr(4), "A");
    EXPECT_EQ(p.GetLabels("default"), std::vector<std::string>{"A"});
    EXPECT_TRUE(p.DeleteLabel("default", "A"));
    EXPECT_TRUE(p.GetLabels("default").empty());

    // The header fixes three columns, so the last line with its four fields is left out without
    // failing the import. The letters in column b show that a column need not be numeric.
    WriteFileBytes(m_dir / "data.csv", "a,b,c\n1,x,3\n2,y,4\n1,2,3,4\n");
    ASSERT_TRUE(p.ImportMultivariateDataCSV("default", File("data.csv")));
    // The table is named after the file without its extension, and mvdName records which table is
    // the current one. Deleting has to remove both the table and this name.
    EXPECT_EQ(p.Db().ReadExperimentValue("mvdName", std::string()), "data");
    EXPECT_EQ(p.GetNumberOfMVDPoints("default"), 2);  // neither the final line break nor the long line is a row
    EXPECT_TRUE(p.Has("default::multivariateData::data"));
    p.DeleteMultivariateData("default");
    EXPECT_EQ(p.GetNumberOfMVDPoints("default"), 0);
    EXPECT_FALSE(p.Has("default::multivariateData::data"));
    EXPECT_FALSE(p.Has("default::mvdName"));

    QvTest::DialogScript dialogs;
    WriteFileBytes(m_dir / "narrow.csv", "a,b\n1,2\n");
    EXPECT_FALSE(p.ImportMultivariateDataCSV("default", File("narrow.csv")));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].text.rfind("CSV must contain at least 3 columns, delimited by commas.", 0), 0u);
    EXPECT_FALSE(p.Has("default::mvdName"));  // a refused table does not replace the shown one
}

TEST_F(ProjectMetaAnnotationsTest, MalformedFilesAreRefusedByLineOrMemberAndChangeNothing) {
    auto& p = m_project;
    // One record of each family is stored first, so that a refused import which cleared or added
    // anything would change one of the totals checked in the loop.
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}}));
    WriteFileBytes(m_dir / "onion.csv", "SERIES,COLOR,FRAME,X,Y,Z\n1,Red,1,0,0,0\n");
    ASSERT_TRUE(p.ImportOnionSeriesCSV("default", File("onion.csv")));
    WriteFileBytes(m_dir / "traces.csv", "series,frame,x,y,z\nRed,0,1,2,3\n");
    ASSERT_TRUE(p.ImportTraceCSV("default", File("traces.csv")));
    // The first line of a measurement file is passed over as a header whatever it says, so a
    // single letter will do.
    WriteFileBytes(m_dir / "m.csv", "h\n0,0,0,1,1,1\n");
    ASSERT_TRUE(p.ImportMeasurementCSV("default", File("m.csv")));
    WriteFileBytes(m_dir / "cell.swc", "1 1 0 0 0 1 -1\n");
    ASSERT_TRUE(p.ImportSkeletonSWC("default", {File("cell.swc")}));

    using Import = std::function<bool(const std::string&)>;
    // A file to write, the import to run on it and a part of the message that must appear in the
    // log.
    struct Case {
        const char* name;
        std::string content;
        Import import;
        std::string report;
    };
    const Case cases[] = {
        {"c.csv", "color,x,y,z\nRed,1,2,3\nRed,1,x,3\n", [&](auto f) { return p.ImportCountCSV("default", f); }, "Line 3 of"},
        {"c2.csv", "color,x,y,z\npurple,1,2,3\n", [&](auto f) { return p.ImportCountCSV("default", f); }, "Line 2 of"},
        {"c.json", "{\"countingPoints\": [{\"color\": \"Red\", \"x\": 1}, {\"color\": \"Red\", \"y\": \"two\"}]}",
         [&](auto f) { return p.ImportCountJSON("default", f); }, "member countingPoints[1].y is not a number"},
        {"c2.json", "{\"countingPoints\": [1, 2", [&](auto f) { return p.ImportCountJSON("default", f); },
         "Error parsing json file"},
        {"c3.json", "[true]", [&](auto f) { return p.ImportCountJSON("default", f); }, "member (root) is not an object"},
        {"o.csv", "SERIES,COLOR,FRAME,X,Y,Z\n1,Red,1,0,0\n", [&](auto f) { return p.ImportOnionSeriesCSV("default", f); },
         "Invalid number of fields in line 2 of imported onion tracking CSV."},
        {"o2.csv", "1,Red,1,0,0,0\r\n2,Red,one,0,0,0\r\n", [&](auto f) { return p.ImportOnionSeriesCSV("default", f); },
         "line 3 of imported onion tracking CSV"},
        {"t.csv", "series,frame,x,y,z\nRed,0,1,2,3\nEraser,1,1,2,3\n", [&](auto f) { return p.ImportTraceCSV("default", f); },
         "Line 3 of"},
        {"t.json", "{\"traceList\": {\"Red\": [{\"frame\": -1}]}}", [&](auto f) { return p.ImportTraceJSON("default", f); },
         "member traceList.Red[0].frame is not an unsigned integer"},
        {"m.csv", "h\n1,2,3\n1,2\n", [&](auto f) { return p.ImportMeasurementCSV("default", f); }, "Line 3 of"},
        {"m.json", "{\"angles\": [{\"ref1\": [1, 2]}]}", [&](auto f) { return p.ImportMeasurementJSON("default", f); },
         "member angles[0].ref1 is not an object"},
        {"s.swc", "1 1 0 0 0 1 -1\n2 1 0 0 0 1\n", [&](auto f) { return p.ImportSkeletonSWC("default", {f}); }, "Line 2 of"},
        {"d.csv", "a,b,c\n1,2,3\n1" + std::string(50, '0') + ",2,3\n", [&](auto f) { return p.ImportMultivariateDataCSV("default", f); },
         "Line 3, column 1 of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(m_dir / c.name, c.content);
        // A new recorder for each case, so that a message logged by an earlier case cannot satisfy
        // this one.
        QvTest::LogRecorder log;
        EXPECT_FALSE(c.import(File(c.name)));
        EXPECT_TRUE(log.Contains(c.report)) << log.Text();
        EXPECT_EQ(p.GetNumberOfCounts("default"), 1);
        EXPECT_EQ(p.GetNumberOfOnionSeries("default"), 1);
        EXPECT_EQ(p.GetNumberOfTraces("default"), 1);
        EXPECT_EQ(p.GetNumberOfMeasurements("default"), 1);
        EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 1);
        EXPECT_EQ(p.GetNumberOfMVDPoints("default"), 0);
    }
}

TEST_F(ProjectMetaAnnotationsTest, UnregisteredExperimentsFailWithoutTouchingAnything) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    auto& p = m_project;
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}}));
    QvTest::DialogScript dialogs;
    // A count has no separate way to report failure, so an unregistered experiment reads as 0,
    // just like an empty one.
    EXPECT_EQ(p.GetNumberOfCounts("missing"), 0);
    EXPECT_FALSE(p.ExportCountCSV("missing", File("never.csv")));
    EXPECT_FALSE(p.ImportCountCSV("missing", File("never.csv")));
    // DeleteCounts returns nothing to check. That it did not fall back to the current experiment
    // shows in the last line, where default still has its point.
    p.DeleteCounts("missing");
    EXPECT_TRUE(p.GetLabels("missing").empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "never.csv"));
    EXPECT_GE(dialogs.Requests().size(), 1u);
    EXPECT_EQ(p.GetCurrentExperiment(), "default");
    EXPECT_EQ(p.GetNumberOfCounts("default"), 1);
}

// A format whose entry the table lacks fails with a message and touches neither the records
// nor the disk; the entries installed beside it still run.
TEST_F(ProjectMetaAnnotationsTest, AFormatMissingFromTheTableFailsCleanly) {
    auto& p = m_project;
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}}));
    // The table is edited as a local copy and then handed over as a shared constant object, so a
    // change of formats is made by installing a new table.
    ProjectIO::AnnotationFormats formats = EngineAnnotationFormats();
    // Removes a single entry, so the JSON export of the same family must still work further down.
    formats.countingPoints.dumpCSV = nullptr;
    // Removes a whole family at once, which must be caught as well as a single empty entry.
    formats.meshes = nullptr;
    p.SetAnnotationFormats(std::make_shared<const ProjectIO::AnnotationFormats>(std::move(formats)));
    EXPECT_FALSE(p.ExportCountCSV("default", File("counts.csv")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "counts.csv"));
    // A complete one-triangle mesh, so the refusal comes from the missing format and not from the
    // content.
    WriteFileBytes(m_dir / "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_FALSE(p.ImportMeshOBJs("default", File("tri.obj")));
    EXPECT_EQ(p.GetNumberOfCounts("default"), 1);
    EXPECT_TRUE(p.ExportCountJSON("default", File("counts.json")));

    // A null table is accepted and then behaves like one without entries: the JSON export that
    // worked a moment ago now fails.
    p.SetAnnotationFormats(nullptr);
    EXPECT_FALSE(p.ExportCountJSON("default", File("empty.json")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "empty.json"));
}

// An import that fails or throws after it began writing leaves every record as it was: its
// writes are stored only when it succeeds.
TEST_F(ProjectMetaAnnotationsTest, AnImportThatFailsHalfwayWritesNothing) {
    auto& p = m_project;
    // Creates vertices 1 and 2, so the importer below has something to delete and its vertex 9 is
    // a new key. Losing either part of the rollback would change the key list.
    WriteFileBytes(m_dir / "cell.swc", "1 1 0 0 0 1 -1\n2 1 1 0 0 1 1\n");
    ASSERT_TRUE(p.ImportSkeletonSWC("default", {File("cell.swc")}));
    const auto before = QvTest::AllKeys(p.Db());
    // Both ways out of an importer are covered, a false result and an exception.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "fails");
        ProjectIO::AnnotationFormats formats = EngineAnnotationFormats();
        // The flag is captured by value because the table that holds this lambda can outlive the
        // loop iteration.
        formats.skeletons.ingestSWCs = [throws](ProjectIO::DBAccessor db, const ProjectIO::AnnotationFileRequest&) {
            db.DeletePrefix("swcVertices::");
            db.WriteExperimentValue("swcVertices::9", ProjectIO::SwcVertexRecord{});
            // The exception has to be caught inside the import and turned into false; if it
            // escaped, the EXPECT_FALSE below would fail.
            if (throws) throw std::runtime_error("cut short");
            return false;
        };
        p.SetAnnotationFormats(std::make_shared<const ProjectIO::AnnotationFormats>(std::move(formats)));
        QvTest::LogRecorder log;
        EXPECT_FALSE(p.ImportSkeletonSWC("default", {File("cell.swc")}));
        EXPECT_EQ(QvTest::AllKeys(p.Db()), before);
    }
}

TEST_F(ProjectMetaAnnotationsTest, AnExportThatCannotBeWrittenFailsAndLeavesNoFile) {
    auto& p = m_project;
    ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}}));
    std::filesystem::create_directory(m_dir / "taken.csv");  // a folder where the file should go
    EXPECT_FALSE(p.ExportCountCSV("default", File("taken.csv")));
    // The parent folder does not exist, and the export must fail without creating it.
    EXPECT_FALSE(p.ExportTraceCSV("default", (m_dir / "nofolder" / "t.csv").string()));
    // A failed export must not leave a partly written temporary file behind either, so the folder
    // is searched for names containing .tmp.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// File names are bytes: a folder named in UTF-8 or in Latin-1 is read and written at exactly
// its bytes, under the C locale (where the C++ library cannot widen such names) and UTF-8.
TEST_F(ProjectMetaAnnotationsTest, NonAsciiPathsKeepTheirBytesWhateverTheLocale) {
    auto& p = m_project;
    const std::string swc = "1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n";
    for (const char* locale : {"C", "C.UTF-8"}) {
        // The first name is valid UTF-8. The second uses single Latin-1 bytes, which are not valid
        // UTF-8, so it survives only if the path is passed on without conversion.
        for (const std::string folderName : {"pr\xC3\xB8ve \xC3\xBC", "pr\xF8ve \xFC"}) {
            SCOPED_TRACE(std::string(locale) + " " + folderName);
            // The locale is part of the folder name, so the four combinations do not share a
            // folder and the file list at the end is exact for each.
            const std::filesystem::path folder = m_dir / (folderName + " " + locale);
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            auto in = [&](const std::string& name) { return (folder / name).string(); };
            QvTest::ScopedLocale scoped(locale);
            // The C locale exists on any conforming system, so failing to set it is an error. Only
            // C.UTF-8 may be missing.
            ASSERT_TRUE(scoped.Ok() || std::string(locale) != "C");
            if (!scoped.Ok()) continue;  // a system without C.UTF-8
            // All passes share one project, so the records of the previous pass are cleared before
            // the totals are checked again.
            p.DeleteSkeletons("default");
            p.DeleteCounts("default");

            WriteFileBytes(folder / "s\xC3\xA4mple.swc", swc);
            EXPECT_NO_THROW(EXPECT_TRUE(p.ImportSkeletonSWC("default", {in("s\xC3\xA4mple.swc")})));
            EXPECT_EQ(p.GetNumberOfSkeletonNodes("default"), 2);
            EXPECT_NO_THROW(EXPECT_TRUE(p.ExportSkeletonSWC("default", in("\xC3\xBCt.swc"))));
            EXPECT_NE(ReadFileBytes(folder / "\xC3\xBCt00000.swc").find("\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n"), std::string::npos);
            // The literal is split because a hex escape takes in as many hex digits as follow, and
            // the d of dj would otherwise become part of it.
            EXPECT_NO_THROW(EXPECT_TRUE(p.ExportAdjacencyListCSV("default", in("\xE4" "dj.csv"))));
            EXPECT_EQ(ReadFileBytes(folder / "\xE4" "dj_adjacency.csv"), "Node ID, Adjacent Node IDs\n2, 3\n3, 2\n");
            EXPECT_TRUE(std::filesystem::exists(folder / "\xE4" "dj_positions.csv"));

            ASSERT_TRUE(p.ImportCountLists({{{1, 2, 3}}}));
            EXPECT_NO_THROW(EXPECT_TRUE(p.ExportCountCSV("default", in("z\xC3\xA4hlung.csv"))));
            EXPECT_EQ(ReadFileBytes(folder / "z\xC3\xA4hlung.csv"), "color,x,y,z\nRed,1.000000,2.000000,3.000000\n");
            p.DeleteCounts("default");
            EXPECT_NO_THROW(EXPECT_TRUE(p.ImportCountCSV("default", in("z\xC3\xA4hlung.csv"))));
            EXPECT_EQ(p.GetNumberOfCounts("default"), 1);

            WriteFileBytes(folder / "d\xC3\xA4t\xC3\xA4.csv", "a,b,c\n1,2,3\n");
            EXPECT_NO_THROW(EXPECT_TRUE(p.ImportMultivariateDataCSV("default", in("d\xC3\xA4t\xC3\xA4.csv"))));
            // The table name comes from the file name, so its bytes must pass unchanged into the
            // database too.
            EXPECT_EQ(p.Db().ReadExperimentValue("mvdName", std::string()), "d\xC3\xA4t\xC3\xA4");
            p.DeleteMultivariateData("default");

            // Nothing was written at a mangled name beside the expected ones.
            std::set<std::string> names;
            // native() gives the name as stored, without the conversion that could fail or alter
            // it under the C locale.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().native());
            const std::set<std::string> expected{"s\xC3\xA4mple.swc", "\xC3\xBCt00000.swc", "\xE4" "dj_adjacency.csv",
                                                 "\xE4" "dj_positions.csv", "z\xC3\xA4hlung.csv", "d\xC3\xA4t\xC3\xA4.csv"};
            EXPECT_EQ(names, expected);
        }
    }
}

// The same operations on a real project made by the project functions.
TEST(ProjectMetaAnnotationsOnProject, CountsOnACreatedProject) {
    QvTest::ScratchDir dir;
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(dir.Path(), "brain"));
    ASSERT_FALSE(project.IsEmpty());
    auto impl = project.GetImpl();
    // The formats are installed before the first import or export, since a project without an
    // entry for a format refuses that operation.
    impl->SetAnnotationFormats(QvTest::EngineFormats());
    ASSERT_TRUE(impl->ImportCountLists({{{1, 2, 3}, {4, 5, 6}}}));
    EXPECT_EQ(impl->GetNumberOfCounts("default"), 2);
    ASSERT_TRUE(impl->ExportCountJSON("default", (dir / "c.json").string()));
    impl->DeleteCounts("default");
    ASSERT_TRUE(impl->ImportCountJSON("default", (dir / "c.json").string()));
    EXPECT_EQ(impl->GetNumberOfCounts("default"), 2);
    ASSERT_TRUE(impl->CreateTag("default", "cells"));
    EXPECT_EQ(impl->GetTags("default"), std::vector<std::string>{"cells"});

    // Through the facade: the Vaa3D extent is the project's own, whatever is passed.
    WriteFileBytes(dir / "v.csv", "10,20,30,1\n");
    // If the passed extent of 1000 were used, x would be 10 - 500 = -490. The expected position is
    // worked out from the project's own dimensions instead, with y flipped as before.
    ASSERT_TRUE(project.ImportCountCSVFromVaa3D("default", (dir / "v.csv").string(), glm::vec3(1000)));
    EXPECT_EQ(project.GetNumberOfCounts("default"), 1);
    const glm::vec3 d = impl->GetProjectDimensions(glm::vec3(1.0f));
    // The import went through the facade and this reads through its accessor, while the dimensions
    // come from impl; the two are views of the same project.
    const auto point = project.GetDBAccessor().ReadValue("default::countingPoints::0", ProjectIO::ColorPointRecord());
    EXPECT_EQ(point.position, glm::vec3(10 - d.x / 2, d.y / 2 - 20, 30 - d.z / 2));
    EXPECT_TRUE(project.CreateLabel("default", "Nucleus"));
    EXPECT_EQ(project.GetLabels("default"), std::vector<std::string>{"Nucleus"});
}

}  // namespace

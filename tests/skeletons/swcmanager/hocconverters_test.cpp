/*
 * Checks how HOCExporter cuts a graph into sections and that HOCImporter reads the written file
 * back. Chain builds the small graphs and Ids reduces a section to its point order. The importer
 * fills the graph it was given by reference, so the tests look at that graph after refused imports
 * as well as after good ones.
 */
#include "skeletons/swcmanager/hocconverters.h"

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "support/testsupport.h"

namespace {

// Each vertex lies at x = id with radius 0.5, so a written point can be foretold from its id
// alone.
SWCP::Graph Chain(std::initializer_list<std::pair<int64_t, int>> vertices, std::initializer_list<SWCP::Edge> edges) {
    SWCP::Graph graph;
    for (const auto& [id, type] : vertices) graph.vertices.emplace_back(id, type, double(id), 0.0, 0.0, 0.5f);
    graph.edges = edges;
    return graph;
}

std::vector<int64_t> Ids(const HOCSection& section) {
    std::vector<int64_t> ids;
    for (const auto& point : section.points) ids.push_back(point.id);
    return ids;
}

TEST(HOCConverters, AChainIsOneSectionFromTheLastEndPoint) {
    HOCExporter exporter(Chain({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}));
    ASSERT_EQ(exporter.GetSections().size(), 1u);
    EXPECT_EQ(Ids(*exporter.GetSections()[0]), (std::vector<int64_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(exporter.GetSections()[0]->parent, nullptr);
    EXPECT_EQ(exporter.GetTypeName(42), "Unknown");
}

TEST(HOCConverters, ABranchEndsTheSectionThatReachedIt) {
    // 1 - 2 - 3 with 2 also joined to 4: the branch point closes the first section.
    HOCExporter exporter(Chain({{1, 3}, {2, 3}, {3, 3}, {4, 3}}, {{1, 2}, {2, 3}, {2, 4}}));
    // The end points are 1, 3 and 4. The walk starts from the last, 4, and stops at 2; the arms to
    // 1 and 3 then become children of that section.
    const auto& sections = exporter.GetSections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(Ids(*sections[0]), (std::vector<int64_t>{4, 2}));
    EXPECT_EQ(sections[1]->parent, sections[0]);
    EXPECT_EQ(sections[2]->parent, sections[0]);
}

TEST(HOCConverters, WrittenFilesReadBack) {
    QvTest::ScratchDir dir;
    const SWCP::Graph graph = Chain({{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {{1, 2}, {2, 3}, {2, 4}});
    HOCExporter exporter(graph);
    ASSERT_TRUE(exporter.Write(dir / "cell.hoc", "brain", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    const std::string text = QvTest::ReadFileBytes(dir / "cell.hoc");
    EXPECT_NE(text.find("//    Project = brain\r\n"), std::string::npos);
    EXPECT_NE(text.find("create sections[3]\r\n"), std::string::npos);
    EXPECT_NE(text.find("connect sections[1](0), sections[0](1)\r\n"), std::string::npos);
    // Vertex 4 has x = 4, and the last value is the diameter, 2 * 0.5 = 1.
    EXPECT_NE(text.find("\tpt3dadd(4, 0, 0, 1) // SWC ID = 4\r\n"), std::string::npos);

    SWCP::Graph read;
    HOCImporter importer(read);
    QvTest::LogRecorder missing;
    // The first file is readable, but one bad file refuses the whole list and leaves the graph
    // empty.
    EXPECT_FALSE(importer.Import({dir / "cell.hoc", dir / "missing.hoc"})) << "a file that cannot be read is refused";
    EXPECT_TRUE(missing.Contains("missing.hoc cannot be read"));
    EXPECT_TRUE(read.vertices.empty());
    ASSERT_TRUE(importer.Import({dir / "cell.hoc"}));
    EXPECT_EQ(read.vertices.size(), 4u);  // 4-2, 1, 3: one point each beyond the branch
    EXPECT_EQ(read.edges.size(), 3u);
    EXPECT_EQ(read.vertices.front().radius, 0.5f);
    // The mapping has an entry per point, not per section: 4 against 3.
    EXPECT_EQ(importer.GetSectionMapping().size(), 4u);

    // A lone minus sign looks like part of a number but is none.
    QvTest::WriteFileBytes(dir / "bad.hoc", "sections[0] {\n\tpt3dadd(-, 1, 2, 3)\n}\n");
    QvTest::LogRecorder log;
    SWCP::Graph untouched = graph;
    HOCImporter bad(untouched);
    EXPECT_FALSE(bad.Import({dir / "bad.hoc"}));
    EXPECT_TRUE(log.Contains("Line 2 of"));
    EXPECT_EQ(untouched.vertices.size(), graph.vertices.size());
}

}  // namespace

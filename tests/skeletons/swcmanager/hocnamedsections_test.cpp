// HOC files in NEURON's own dialect (sections created under names, connect in both forms,
// points in section blocks) and connections part-way along a parent, read into a graph and
// compared with the points and parents the file gives.
#include "skeletons/swcmanager/hocconverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "support/testsupport.h"

namespace {

std::string At(const SWCP::Vertex& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%g %g %g)", v.x, v.y, v.z);
    return text;
}

// Each edge as "parent position > child position", sorted: what the file joins, whatever the ids.
std::vector<std::string> Joins(const SWCP::Graph& graph) {
    std::map<int64_t, SWCP::Vertex> byId;
    for (const SWCP::Vertex& v : graph.vertices) byId[v.id] = v;
    std::vector<std::string> joins;
    for (const SWCP::Edge& e : graph.edges) joins.push_back(At(byId.at(e.idParent)) + ">" + At(byId.at(e.idChild)));
    std::sort(joins.begin(), joins.end());
    return joins;
}

std::vector<std::string> Sorted(std::vector<std::string> joins) {
    std::sort(joins.begin(), joins.end());
    return joins;
}

// As NEURON's CellBuilder exports a cell: sections created under names, the topology and
// the 3-D points in procedures that the file then calls, SectionLists filled by loops.
constexpr const char* k_neuronCell = R"(// NEURON cell export
proc celldef() {
  topol()
  subsets()
  geom()
}

create soma
create dend[4], axon

proc topol() { local i
  connect dend(0), soma(1)
  for i = 1, 2 connect dend[i](0), dend(1)
  soma connect dend[3](0), 0.5
  connect axon(0), soma(0)
  basic_shape()
}
proc basic_shape() {
  soma {pt3dclear() pt3dadd(0, 0, 0, 10) pt3dadd(5, 0, 0, 10) pt3dadd(10, 0, 0, 10)}
  dend[0] {pt3dclear() pt3dadd(10, 0, 0, 2) pt3dadd(40, 5, 0, 1.5)}
  dend[1] {pt3dclear()
	pt3dadd(40, 5, 0, 1.5)
	pt3dadd(60, 20, -3.5e-1, 1)
  }
  dend[2] { pt3dclear() pt3dadd(40, 5, 0, 1) pt3dadd(50, -5, 1, 1) }
  dend[3] { pt3dclear() pt3dadd(5, 0, 0, 2) pt3dadd(5, -30, 0, 1) }
  access axon
  pt3dclear()
  pt3dadd(0, 0, 0, 1)
  pt3dadd(-50, 0, 0, 0.5)
}

objref all
proc subsets() { local i
  objref all
  all = new SectionList()
    soma all.append()
    for i=0, 3 dend[i] all.append()
    axon all.append()
}
proc geom() {
  forsec all { nseg = 1 }  /* one segment each */
}
celldef()
)";

TEST(HOCNamedSections, ANeuronExportReadsAsOneTree) {
    ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;2:axon;3:basal dendrite;4:apical dendrite");
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "cell.hoc", k_neuronCell);
    SWCP::Graph graph;
    HOCImporter importer(graph);
    ASSERT_TRUE(importer.Import({dir / "cell.hoc"}));
    ASSERT_EQ(graph.vertices.size(), 13u);
    // One tree: every point but the first joined once, and each section's start hangs from
    // the parent's point where the connect statement joins it (dend[2] half-way along the soma).
    EXPECT_EQ(Joins(graph), Sorted({
                                "(0 0 0)>(5 0 0)", "(5 0 0)>(10 0 0)",          // soma
                                "(10 0 0)>(10 0 0)", "(10 0 0)>(40 5 0)",       // dend[0] at soma(1)
                                "(40 5 0)>(40 5 0)", "(40 5 0)>(60 20 -0.35)",  // dend[1] at dend(1), dend being dend[0]
                                "(40 5 0)>(40 5 0)", "(40 5 0)>(50 -5 1)",      // dend[2] the same, by the loop
                                "(5 0 0)>(5 0 0)", "(5 0 0)>(5 -30 0)",         // dend[3] at soma(0.5)
                                "(0 0 0)>(0 0 0)", "(0 0 0)>(-50 0 0)",         // axon at soma(0)
                            }));
    // Types follow the section names; radii are half the diameters.
    std::map<std::string, std::pair<int32_t, float>> points;
    for (const SWCP::Vertex& v : graph.vertices) points[At(v)] = {v.type, v.radius};
    EXPECT_EQ(points.at("(5 0 0)").first, 1);
    EXPECT_EQ(points.at("(5 0 0)").second, 5.0f);
    EXPECT_EQ(points.at("(60 20 -0.35)"), (std::pair<int32_t, float>{3, 0.5f}));
    EXPECT_EQ(points.at("(-50 0 0)"), (std::pair<int32_t, float>{2, 0.25f}));
    EXPECT_EQ(importer.GetSectionMapping().size(), 13u);
}

TEST(HOCNamedSections, ConnectionsAlongTheParentOfTheProgramsOwnLayout) {
    QvTest::ScratchDir dir;
    // A connection at a fraction of its parent once dropped the child's tree.
    const std::string text = "create sections[3]\r\n"
                             "sections[0] {\r\n\tpt3dadd(0, 0, 0, 2)\r\n\tpt3dadd(10, 0, 0, 2)\r\n\tpt3dadd(30, 0, 0, 2)\r\n}\r\n"
                             "connect sections[1](0), sections[0](0.5)\r\n"
                             "sections[1] {\r\n\tpt3dadd(10, 5, 0, 1)\r\n}\r\n"
                             "connect sections[2](1), sections[0](0)\r\n"
                             "sections[2] {\r\n\tpt3dadd(0, -5, 0, 1)\r\n\tpt3dadd(0, -1, 0, 1)\r\n}\r\n";
    QvTest::WriteFileBytes(dir / "along.hoc", text);
    SWCP::Graph graph;
    HOCImporter importer(graph);
    ASSERT_TRUE(importer.Import({dir / "along.hoc"}));
    EXPECT_EQ(Joins(graph), Sorted({"(0 0 0)>(10 0 0)", "(10 0 0)>(30 0 0)", "(10 0 0)>(10 5 0)", "(0 -5 0)>(0 -1 0)",
                                    "(0 0 0)>(0 -1 0)"}));
}

TEST(HOCNamedSections, StatementsTheReaderCannotFollowAreRefusedWithTheirLine) {
    const std::string cell = "create soma, dend[2]\nsoma { pt3dadd(0, 0, 0, 1) pt3dadd(1, 0, 0, 1) }\n"
                             "dend[0] { pt3dadd(1, 0, 0, 1) pt3dadd(2, 0, 0, 1) }\n";
    const struct Case {
        const char* what;
        std::string text;
        const char* reason;
        int line = 0;  // of the refusal, when the reason names one
    } cases[] = {
        {"a section number by an expression", cell + "for i = 0, 0 connect dend[i+1](0), soma(1)\n",
         "a section number is a variable or an expression", 4},
        {"a section number by an unknown variable", cell + "dend[k] { pt3dadd(0, 0, 0, 1) }\n",
         "a section number is a variable or an expression", 4},
        {"a loop of another form", cell + "for (i = 0; i < 2; i += 1) { }\n", "a for statement this reader cannot follow", 4},
        {"a loop too long to run", cell + "for i = 0, 100000000 x = i\n", "statements", 4},
        {"a child joined part-way", cell + "connect dend[0](0.5), soma(1)\n", "joins with its end 0 or 1", 4},
        {"a position past the parent's end", cell + "connect dend[0](0), soma(1.5)\n", "lies from 0 to 1"},
        {"a point held by variables", cell + "x = 2\ndend[1] { pt3dadd(x, 0, 0, 1) }\n", "four numbers"},
        {"a loop of connections", cell + "connect dend[0](0), soma(1)\nconnect soma(0), dend[0](1)\n", "a loop of sections"},
        {"a section past the array", cell + "dend[2] { pt3dadd(0, 0, 0, 1) }\n", "dend[2] is past the 2 sections"},
        {"a point outside any section", "create soma\npt3dadd(0, 0, 0, 1)\n", "pt3dadd outside any section"},
        {"sections without 3-D points", "create soma, dend\nsoma { L = 10 diam = 10 }\nconnect dend(0), soma(1)\n",
         "holds no HOC section with points"},
        {"a connection of the own layout in another form",
         "create sections[2]\nsections[0] {\n\tpt3dadd(0, 0, 0, 1)\n}\nconnect sections[1](0), sections[0](x)\n",
         "a connect statement this reader cannot follow", 5},
        {"a position past the end in the own layout",
         "create sections[2]\nsections[0] {\n\tpt3dadd(0, 0, 0, 1)\n}\nconnect sections[1](0), sections[0](1.5)\n",
         "lies from 0 to 1", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::ScratchDir dir;
        QvTest::WriteFileBytes(dir / "bad.hoc", c.text);
        SWCP::Graph graph;
        graph.vertices.emplace_back(7, 1, 0.0, 0.0, 0.0, 1.0f);
        HOCImporter importer(graph);
        QvTest::LogRecorder log;
        EXPECT_FALSE(importer.Import({dir / "bad.hoc"}));
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        if (c.line) {
            EXPECT_TRUE(log.Contains("Line " + std::to_string(c.line) + " of " + (dir / "bad.hoc").string())) << log.Text();
        }
        EXPECT_TRUE(log.Contains("the skeleton was not imported"));
        EXPECT_EQ(graph.vertices.size(), 1u);
    }
}

}  // namespace

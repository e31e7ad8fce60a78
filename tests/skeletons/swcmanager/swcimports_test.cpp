// Skeleton imports: SWC files numbered on from file to file, the offset header, Vaa3D files,
// files that are refused with the stored skeleton and the proofreading file as they were,
// MouseLight neurons and voltage series; and an SWC import that reopens and exports as the
// same trees.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "voxels/swcparser.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "skeletontestsupport.h"

namespace {

using QvTest::VertexIds;
using QvTest::WriteFileBytes;
using Frame = ProjectIO::CoordinateFrame;

class SkeletonImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        ConfigManager::SetBoolVariable("demoMode", false);
        // The imports write to this store. The tests call InjectDB again afterwards, so that their
        // checks see the stored records and not leftovers in memory.
        m_manager.InjectDB(m_store.Db());
    }
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        // The file is written when the call is evaluated, so calls placed inside a case table have
        // all their files on disk before the loop starts.
        WriteFileBytes(m_store.Dir() / name, text);
        return m_store.Dir() / name;
    }
    // Voxel size 1 and the file's origin at the centre in voxels: positions as written.
    static Frame Plain() {
        Frame frame(glm::vec3(1.0f), glm::vec3(100.0f));
        frame.SetUnits(Frame::Voxels);
        return frame;
    }
    // The edges come back in the text order of their keys, not in number order: `10-11` sorts
    // before `7-8`. Expected lists have to be written that way.
    std::vector<std::pair<int64_t, int64_t>> StoredEdges() {
        std::vector<std::pair<std::string, ProjectIO::SwcEdgeRecord>> records;
        m_store.Db().ReadAllWithPrefix("default::edge::", records);
        std::vector<std::pair<int64_t, int64_t>> edges;
        for (const auto& [key, e] : records) edges.emplace_back(e.idParent, e.idChild);
        return edges;
    }
    // One file for each project name, in the configuration folder; a successful import removes it
    // and a refused one must leave it alone.
    std::filesystem::path ProofreadingFile(const std::string& project) const {
        return KZ::FileSystem::GetAbsolutePath(project + "_proofread.json", KZ::Location::LocalAppData);
    }

    QvTest::SkeletonDatabase m_store;
    SWCManager m_manager;
};

TEST_F(SkeletonImportTest, FilesAreNumberedOnFromEachOther) {
    const auto a = Write("a.swc", "# a\n1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n\n3 3 2 0 0 1 2\n");
    // This file uses tabs and Windows line ends and starts again at id 1. Its ids move up by 3,
    // the highest id of the first file, and its parent references move along, which gives the
    // edges 4-5 and 4-6.
    const auto b = Write("b.swc", "1\t1\t5\t0\t0\t1\t-1\r\n2 3 6 0 0 1 1\n3 3 7 0 0 1 1\n");
    ASSERT_TRUE(m_manager.IngestSWCs({a, b}, "brain", Plain()));
    m_manager.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(m_manager), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {4, 5}, {4, 6}}));
    // The two files stay separate trees, one component for each.
    EXPECT_EQ(m_manager.GetComponentMembers().size(), 2u);

    // Ids that do not run 1..n: the next file's ids still follow the highest before them, so
    // none is taken twice (a count would give 4..6 and overwrite 7 and 8... of the first).
    const auto gaps = Write("g.swc", "1 1 0 0 0 1 -1\n7 3 1 0 0 1 1\n8 3 2 0 0 1 7\n");
    // Here the ids start at 0. After the highest id 8 the file's 0, 1 and 2 become 9, 10 and 11.
    const auto zero = Write("z.swc", "0 1 5 0 0 1 -1\n1 3 6 0 0 1 0\n2 3 7 0 0 1 1\n");
    ASSERT_TRUE(m_manager.IngestSWCs({gaps, zero}, "brain", Plain()));
    m_manager.InjectDB(m_store.Db());
    // The ids 2 to 6 of the earlier import are gone as well, so an import replaces the stored
    // skeleton and does not add to it.
    EXPECT_EQ(VertexIds(m_manager), (std::vector<int64_t>{1, 7, 8, 9, 10, 11}));
    EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 7}, {10, 11}, {7, 8}, {9, 10}}));
}

TEST_F(SkeletonImportTest, TheOffsetLineMovesTheFile) {
    const auto file = Write("o.swc", "# OFFSET 10 20 30\n1 2 3.5 4 5 0.5 -1\n");
    ASSERT_TRUE(m_manager.IngestSWCs({file}, "brain", Plain()));
    m_manager.InjectDB(m_store.Db());
    ASSERT_EQ(m_manager.GetGraph().vertices.size(), 1u);
    const SWCP::Vertex& v = m_manager.GetGraph().vertices[0];
    // The header is added to the position: 3.5 + 10 = 13.5, 4 + 20 = 24 and 5 + 30 = 35. Type and
    // radius stay as written.
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(13.5, 24.0, 35.0));
    EXPECT_EQ(v.type, 2);
    EXPECT_EQ(v.radius, 0.5f);
    // A parent of -1 marks a root and writes no edge record.
    EXPECT_TRUE(m_manager.GetGraph().edges.empty());
}

TEST_F(SkeletonImportTest, Vaa3DFilesAreCentredAndMirrored) {
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f)));
    const auto file = Write("v.swc", "#x\n1 0 10 10 0 2 -1\n2 0 0 0 0 2 1\n");
    ASSERT_TRUE(m_manager.IngestSWCFromVaa3D(file, glm::vec3(100.0f), "brain"));
    ProjectIO::SwcVertexRecord stored = m_store.Db().ReadValue("default::swcVertices::1", ProjectIO::SwcVertexRecord{});
    // With voxel size 2 the 10 in the file is 5 voxels, and less half the extent of 100 that is
    // -45. The y axis is mirrored as well, so the same 10 ends at +45. The radius is only scaled,
    // from 2 to 1.
    EXPECT_EQ(stored.x, -45.0);
    EXPECT_EQ(stored.y, 45.0);
    EXPECT_FLOAT_EQ(stored.radius, 1.0f);
    EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}}));
}

// SWC files as other programs and editors leave them: a byte-order mark, comments between
// and after the samples, columns aligned with several blanks, Windows line ends. Each reads
// as the samples it holds: ids, types, positions, radii and parents.
TEST_F(SkeletonImportTest, FilesOfOtherWritersReadAsTheirSamples) {
    // The values are short binary fractions, so they can be compared exactly after reading and
    // storing. Sample 4 hangs from sample 1 and not from its predecessor, which shows that parents
    // are read and not assumed.
    const std::string samples[] = {"1 1 0.5 -1.25 3 4.5 -1", "2 3 2 -1 3.5 1.25 1", "3 3 4 0 4 1 2", "4 2 -1 0.5 2 0.75 1"};
    const std::string bom = "\xEF\xBB\xBF";
    const struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a byte-order mark before a header", bom + "# from Windows\n" + samples[0] + "\n" + samples[1] + "\n" + samples[2] + "\n" + samples[3] + "\n"},
        {"a byte-order mark before the first sample", bom + samples[0] + "\n" + samples[1] + "\n" + samples[2] + "\n" + samples[3] + "\n"},
        {"comments between and after the samples", "# soma\n" + samples[0] + "\n# dendrite\n" + samples[1] + "\n  # still\n" +
                                                        samples[2] + "\n\n# axon\n" + samples[3] + "\n# end\n"},
        {"aligned columns and Windows line ends", bom + "#  n T x y z R P\r\n 1  1  0.5  -1.25  3    4.5   -1\r\n"
                                                      " 2  3  2    -1     3.5  1.25   1\r\n # branch\r\n"
                                                      " 3  3  4     0     4    1      2\r\n 4  2 -1     0.5   2    0.75   1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases go through the same file name and the same store; each import replaces the one
        // before, so the checks below see the current case alone.
        ASSERT_TRUE(m_manager.IngestSWCs({Write("other.swc", c.text)}, "brain", Plain()));
        // A new manager for each case keeps state from an earlier load out of the comparison.
        SWCManager reopened;
        reopened.InjectDB(m_store.Db());
        const SWCP::Graph& graph = reopened.GetGraph();
        ASSERT_EQ(graph.vertices.size(), 4u);
        const struct {
            int64_t id;
            int32_t type;
            glm::dvec3 position;
            float radius;
        } expected[] = {{1, 1, {0.5, -1.25, 3}, 4.5f}, {2, 3, {2, -1, 3.5}, 1.25f}, {3, 3, {4, 0, 4}, 1.0f}, {4, 2, {-1, 0.5, 2}, 0.75f}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(graph.vertices[i].id, expected[i].id);
            EXPECT_EQ(graph.vertices[i].type, expected[i].type);
            EXPECT_EQ(glm::dvec3(graph.vertices[i].x, graph.vertices[i].y, graph.vertices[i].z), expected[i].position);
            EXPECT_EQ(graph.vertices[i].radius, expected[i].radius);
        }
        EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {1, 4}, {2, 3}}));
    }
    // The Vaa3D import skips the same lines.
    ASSERT_TRUE(m_manager.IngestSWCFromVaa3D(Write("v.swc", bom + "# v\n1 0 10 20 30 1 -1\n# between\n2 0 11 20 30 1 1\n"),
                                             glm::vec3(100.0f), "brain"));
    // Two vertices and no more: the byte-order mark, the header and the comment between the
    // samples left nothing behind.
    m_manager.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(m_manager), (std::vector<int64_t>{1, 2}));
}

TEST_F(SkeletonImportTest, RefusedFilesChangeNothing) {
    // A stored skeleton with ids that the test files do not use, so any change made by a refused
    // import would show at once.
    m_store.PutGraph({7, 8}, {{7, 8}});
    // Put in front of a bad file in several cases: all files must be read and checked before the
    // first record is written, or this vertex would replace the stored skeleton.
    const auto good = Write("good.swc", "1 1 0 0 0 1 -1\n");
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        bool vaa3d;
    };
    // The cases cover lines that do not parse, files without a single sample, files that cannot be
    // read, and samples that do not form trees. In the loop case sample 1 is a proper root while
    // 2, 4 and 3 lead to each other in a ring, so finding a root is not enough to accept a file.
    const Case cases[] = {
        {"an id that is no number", {Write("i.swc", "a 1 0 0 0 1 -1\n")}, false},
        {"a short line", {Write("s.swc", "1 1 0 0 0 1\n")}, false},
        {"a decimal comma", {Write("d.swc", "1 1 0,5 0 0 1 -1\n")}, false},
        {"a bad second file", {good, Write("p.swc", "2 1 0 0 0 1 x\n")}, false},
        {"an unreadable file", {good, m_store.Dir() / "missing.swc"}, false},
        {"an empty file", {Write("empty.swc", "")}, false},
        {"a file of comments and blank lines", {good, Write("only.swc", "# one\n# two\n\n  \n")}, false},
        {"an id used twice", {Write("twice.swc", "1 1 0 0 0 1 -1\n2 1 0 0 0 1 1\n2 1 5 0 0 1 1\n")}, false},
        {"a loop", {Write("loop.swc", "1 1 0 0 0 1 -1\n2 1 0 0 0 1 4\n3 1 0 0 0 1 2\n4 1 0 0 0 1 3\n")}, false},
        {"its own parent", {Write("self.swc", "1 1 0 0 0 1 1\n")}, false},
        {"a Vaa3D id used twice", {Write("vt.swc", "1 0 1 2 3 1 -1\n1 0 1 2 3 1 -1\n")}, true},
        {"a Vaa3D loop", {Write("vl.swc", "1 0 1 2 3 1 2\n2 0 1 2 3 1 1\n")}, true},
        {"an empty Vaa3D file", {Write("e.swc", "")}, true},
        {"a Vaa3D file of comments", {Write("h.swc", "# only\n")}, true},
        {"a bad Vaa3D line", {Write("b.swc", "1 0 1 2 3 1 -1\n2 0 1 2 3 r 1\n")}, true},
        {"an unreadable Vaa3D file", {m_store.Dir() / "missing.swc"}, true},
    };
    // The configuration folder exists only once something was saved there: a fresh home has none.
    std::filesystem::create_directories(ProofreadingFile("brain").parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, so its presence afterwards speaks for this import alone.
        WriteFileBytes(ProofreadingFile("brain"), "{}");
        // The Vaa3D import takes a single file, so those cases list one and only the front of the
        // list is used.
        const bool imported = c.vaa3d ? m_manager.IngestSWCFromVaa3D(c.files.front(), glm::vec3(10.0f), "brain")
                                      : m_manager.IngestSWCs(c.files, "brain", Plain());
        EXPECT_FALSE(imported);
        EXPECT_TRUE(std::filesystem::exists(ProofreadingFile("brain")));
        // Loading again compares what the store holds, not what the manager kept in memory.
        m_manager.InjectDB(m_store.Db());
        EXPECT_EQ(VertexIds(m_manager), (std::vector<int64_t>{7, 8}));
        EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{7, 8}}));
    }
    // Collisions and loops name the line that shows them.
    const std::pair<const char*, const char*> named[] = {
        {"twice.swc", "Line 3 of " }, {"loop.swc", "lead back to it (a loop)"}, {"empty.swc", "holds no skeleton line"}};
    // The files were written by the case table above, so they are only named here. In the first
    // one id 2 returns on the third line, which is the line the message must give.
    for (const auto& [file, text] : named) {
        QvTest::LogRecorder log;
        EXPECT_FALSE(m_manager.IngestSWCs({m_store.Dir() / file}, "brain", Plain()));
        EXPECT_TRUE(log.Contains(text)) << file;
    }
    {
        QvTest::LogRecorder log;
        // The same refusal again with its own recorder, this time for the earlier of the two
        // clashing lines.
        EXPECT_FALSE(m_manager.IngestSWCs({m_store.Dir() / "twice.swc"}, "brain", Plain()));
        EXPECT_TRUE(log.Contains("the id 2 is already used on line 2")) << "the first use is named too";
    }

    // A good import replaces the skeleton and its proofreading file; a project name that
    // would climb out of the configuration folder removes nothing there.
    const std::filesystem::path outside = ProofreadingFile("brain").parent_path().parent_path() / "x_proofread.json";
    // With the project name `../x` a plain join of folder, name and suffix would lead to exactly
    // this file, one level above the configuration folder.
    WriteFileBytes(outside, "{}");
    ASSERT_TRUE(m_manager.IngestSWCs({good}, "brain", Plain()));
    EXPECT_FALSE(std::filesystem::exists(ProofreadingFile("brain")));
    // The odd name does not make the import fail; only the removal of the proofreading file is
    // held back.
    ASSERT_TRUE(m_manager.IngestSWCs({good}, "../x", Plain()));
    EXPECT_TRUE(std::filesystem::exists(outside));
    m_manager.InjectDB(m_store.Db());
    // The stored 7 and 8 that outlived every refusal are replaced by the one vertex of the good
    // file.
    EXPECT_EQ(VertexIds(m_manager), std::vector<int64_t>{1});
}

// HOC files that yield no point: not HOC at all, sections without points, a missing file.
TEST_F(SkeletonImportTest, HOCFilesWithoutPointsChangeNothing) {
    m_store.PutGraph({7, 8}, {{7, 8}});
    const auto good = Write("good.hoc", "create sections[1]\nsections[0] {\n\tpt3dadd(1, 2, 3, 4)\n}\n");
    // The fifth case uses the file that the first one writes. Entries of a braced list are
    // evaluated from first to last, so it exists by then.
    const std::pair<const char*, std::vector<std::filesystem::path>> cases[] = {
        {"a greeting", {Write("hello.hoc", "hello world\n")}},
        {"a CSV table", {Write("table.hoc", "id,x,y,z\n1,2,3,4\n")}},
        {"an empty file", {Write("empty.hoc", "")}},
        {"sections without points", {Write("bare.hoc", "create sections[1]\nsections[0] {\n}\n")}},
        {"a good file and a greeting", {good, m_store.Dir() / "hello.hoc"}},
        {"a good file and a missing one", {good, m_store.Dir() / "missing.hoc"}},
    };
    for (const auto& [name, files] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::string> paths;
        // This import takes its paths as strings, unlike the SWC one, hence the conversion.
        for (const auto& file : files) paths.push_back(file.string());
        QvTest::LogRecorder log;
        EXPECT_FALSE(m_manager.IngestHOCs(paths, "brain", Plain()));
        EXPECT_TRUE(log.Contains("the skeleton was not imported"));
        // A separate manager reads the store, so the result does not depend on what the failed
        // import left in the importing manager.
        SWCManager fresh;
        fresh.InjectDB(m_store.Db());
        EXPECT_EQ(VertexIds(fresh), (std::vector<int64_t>{7, 8}));
        EXPECT_EQ(StoredEdges(), (std::vector<std::pair<int64_t, int64_t>>{{7, 8}}));
    }
    ASSERT_TRUE(m_manager.IngestHOCs({good.string()}, "brain", Plain()));
    SWCManager fresh;
    fresh.InjectDB(m_store.Db());
    // The file holds one pt3dadd line, so one vertex is expected; the stored 7 and 8 have been
    // replaced.
    EXPECT_EQ(fresh.GetGraph().vertices.size(), 1u);
}

TEST_F(SkeletonImportTest, AnImportReopensAndExportsAsTheSameTrees) {
    // The z size differs from x and y, so a scale that is missed on one of the two ways, or
    // applied to the wrong axis, changes the exported positions.
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f, 2.0f, 0.5f)));
    // Depth-first order from the first vertex is the file's order, so the rows match it.
    const std::string first = "1 1 0 0 0 2 -1\n2 3 2 4 -6 1.5 1\n3 3 4 8 -12 1 2\n4 2 -2 0 1 1 1\n";
    const std::string second = "1 2 10 10 10 0.5 -1\n2 2 12 10 10 0.5 1\n";
    const auto a = Write("a.swc", first);
    const auto b = Write("b.swc", second);
    Frame frame(glm::vec3(2.0f, 2.0f, 0.5f), glm::vec3(64.0f));  // centre, physical units
    ASSERT_TRUE(m_manager.IngestSWCs({a, b}, "brain", frame));
    SWCManager reopened;
    reopened.InjectDB(m_store.Db());
    // Both files share one numbering in the store, so the second tree holds ids 5 and 6 until the
    // export.
    EXPECT_EQ(VertexIds(reopened), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reopened.GetGraph().edges.size(), 4u);
    EXPECT_EQ(reopened.GetComponentMembers().size(), 2u);

    // The export writes one file for each tree, with a five-digit number before the extension:
    // `out00000.swc` and `out00001.swc`.
    ASSERT_TRUE(reopened.DumpSWC(m_store.Dir() / "out.swc", frame, "brain"));
    SWCP::Parser parser;
    const std::string texts[] = {first, second};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        SWCP::Graph exported, original;
        ASSERT_TRUE(parser.ReadSWCFromFile((m_store.Dir() / ("out0000" + std::to_string(k) + ".swc")).string().c_str(), exported));
        // The source text goes through the same parser as the exported file, so both sides are
        // compared in the same form.
        ASSERT_TRUE(parser.ReadSWC(texts[k].c_str(), original));
        ASSERT_EQ(exported.vertices.size(), original.vertices.size());
        for (size_t i = 0; i < original.vertices.size(); ++i) {
            const SWCP::Vertex &e = exported.vertices[i], &o = original.vertices[i];
            // Ids start again at 1 in each exported file: the stored 5 and 6 of the second tree
            // come back as 1 and 2.
            EXPECT_EQ(e.id, o.id);
            EXPECT_EQ(e.type, o.type);
            EXPECT_EQ(glm::dvec3(e.x, e.y, e.z), glm::dvec3(o.x, o.y, o.z));
            EXPECT_FLOAT_EQ(e.radius, o.radius);
        }
        ASSERT_EQ(exported.edges.size(), original.edges.size());
        for (size_t i = 0; i < original.edges.size(); ++i) EXPECT_EQ(exported.edges[i].idParent, original.edges[i].idParent);
    }
}

TEST_F(SkeletonImportTest, MouseLightNeuronsReplaceTheSkeletonInMemory) {
    // Only a marker: the record must still be there after the import, although the vertex leaves
    // the memory.
    m_store.PutGraph({7}, {});
    m_manager.InjectDB(m_store.Db());
    // Only the number, the parent and x vary. The radius 99 is there to show that the file's radii
    // are not used.
    auto sample = [](int number, int parent, int x) {
        return R"({"sampleNumber": )" + std::to_string(number) + R"(, "structureIdentifier": 2, "x": )" + std::to_string(x) +
               R"(, "y": 4001, "z": 6802, "radius": 99, "parentNumber": )" + std::to_string(parent) + "}";
    };
    const std::string neuron = R"({"soma": {"x": 5900, "y": 4000, "z": 6800}, "dendrite": [)" + sample(1, -1, 5900) + "," +
                               sample(2, 1, 5901) + R"(], /* comments are allowed */ "axon": [)" + sample(1, -1, 5910) +
                               "," + sample(2, 1, 5911) + "," + sample(3, 2, 5912) + "]}";
    const auto file = Write("n.json", R"({"neurons": [)" + neuron + "," + neuron + "]}");
    ASSERT_TRUE(m_manager.ImportDragAndDroppedMouseLightJSON(file.string()));
    // Members in key order: axon ids from 0, dendrite ids after the 3 axon samples, the soma
    // after all 5; the second neuron starts at 9, its dendrites after the 9 samples so far.
    EXPECT_EQ(VertexIds(m_manager), (std::vector<int64_t>{1, 2, 3, 4, 5, 8, 10, 11, 12, 19, 20, 29}));
    const SWCP::Vertex& first = m_manager.GetGraph().vertices[0];
    // This is the first axon sample at (5910, 4001, 6802). The result equals its distance from
    // (5900, 4000, 6800), where the soma lies.
    EXPECT_EQ(glm::dvec3(first.x, first.y, first.z), glm::dvec3(10.0, 1.0, 2.0));
    // Axon, dendrite and soma points get radii 10, 14 and 22. Index 3 is the first dendrite point
    // and index 5 the soma.
    EXPECT_EQ(first.radius, 10.0f);
    EXPECT_EQ(m_manager.GetGraph().vertices[3].radius, 14.0f);
    EXPECT_EQ(m_manager.GetGraph().vertices[5].radius, 22.0f);
    EXPECT_TRUE(m_store.Has("default::swcVertices::7"));  // no record is written
    EXPECT_FALSE(m_store.Has("default::swcVertices::8"));

    const std::vector<int64_t> before = VertexIds(m_manager);
    // The three inputs are a sample number given as text, a document that breaks off, and a neuron
    // that is no object. The skeleton may be replaced only once the whole file has been read, so
    // the ids must stay as they were.
    for (const std::string& bad : {std::string("{\"neurons\": [ {\"axon\": [{\"sampleNumber\": \"1\"}]}]}"), std::string("{"),
                                  std::string("{\"neurons\": [3]}")}) {
        EXPECT_FALSE(m_manager.ImportDragAndDroppedMouseLightJSON(Write("bad.json", bad).string()));
        EXPECT_EQ(VertexIds(m_manager), before);
    }
    EXPECT_FALSE(m_manager.ImportDragAndDroppedMouseLightJSON((m_store.Dir() / "none.json").string()));
    // Valid JSON without neurons counts as a successful import of nothing and so empties the
    // skeleton, unlike the failures before it.
    ASSERT_TRUE(m_manager.ImportDragAndDroppedMouseLightJSON(Write("empty.json", "{\"other\": 1}").string()));
    EXPECT_TRUE(m_manager.GetGraph().vertices.empty());
}

TEST_F(SkeletonImportTest, VoltageSeriesLoadFromTheirFolder) {
    const std::filesystem::path folder = m_store.Dir() / "voltages";
    ConfigManager::SetStringVariable("voltagesFolder", folder.string());
    // The folder is named in the settings but not yet created, and that is a failure, not an empty
    // series.
    EXPECT_FALSE(m_manager.ImportVoltageData());  // no folder yet
    std::filesystem::create_directories(folder);
    // The number in the file name is the key of the series and each line is one time step. The
    // next file shows that neither an extension nor a final line end is needed.
    WriteFileBytes(folder / "7.txt", "1.5\n2.5\n");
    WriteFileBytes(folder / "9", "-3");
    ASSERT_TRUE(m_manager.ImportVoltageData());
    EXPECT_TRUE(m_manager.HasVoltages());
    // There are as many steps as the longest series has lines. Series 9 has a single value, so the
    // second step holds only 7 and no filler for 9.
    const std::vector<std::map<int32_t, float>> steps{{{7, 1.5f}, {9, -3.0f}}, {{7, 2.5f}}};
    EXPECT_EQ(m_manager.GetVoltageSteps(), steps);
    EXPECT_EQ(m_manager.GetVoltageMin(), -3.0f);
    EXPECT_EQ(m_manager.GetVoltageMax(), 2.5f);

    // The first line is valid and the second is not. The import must fail as a whole and keep the
    // earlier steps, with nothing of series 10 mixed in.
    WriteFileBytes(folder / "10", "1\nvolts\n");
    EXPECT_FALSE(m_manager.ImportVoltageData());
    EXPECT_EQ(m_manager.GetVoltageSteps(), steps);
    // Removed before the next attempt, so that the failure there can come only from the file name
    // `v11`, whose content is valid.
    std::filesystem::remove(folder / "10");
    WriteFileBytes(folder / "v11", "1\n");
    EXPECT_FALSE(m_manager.ImportVoltageData());
    EXPECT_EQ(m_manager.GetVoltageSteps(), steps);
    // The setting outlives the test, so it is put back to a plain folder name and no longer points
    // into the scratch directory.
    ConfigManager::SetStringVariable("voltagesFolder", "voltages");
}

}  // namespace

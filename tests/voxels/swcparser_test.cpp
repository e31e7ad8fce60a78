// SWC text: the reader's grammar, its messages and line numbers, the writer's re-rooting and
// loop report, and random graphs that go out and come back unchanged.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "voxels/swcparser.h"
#include "support/testsupport.h"

namespace {

// The values of one sample in a form that can be compared. The radius is a float as in the graph,
// so no conversion comes between the values compared.
struct Row {
    int64_t id;
    int type;
    double x, y, z;
    float radius;
};

// Keeps the order of the vertices, so comparing two lists also checks that samples were neither
// moved nor lost.
std::vector<Row> Rows(const SWCP::Graph& g) {
    std::vector<Row> rows;
    for (const SWCP::Vertex& v : g.vertices) rows.push_back({v.id, v.type, v.x, v.y, v.z, v.radius});
    return rows;
}

std::vector<std::pair<int64_t, int64_t>> Edges(const SWCP::Graph& g) {
    std::vector<std::pair<int64_t, int64_t>> edges;
    for (const SWCP::Edge& e : g.edges) edges.emplace_back(e.idParent, e.idChild);
    return edges;
}

// Compares exactly, without tolerance: numbers must survive the text unchanged. It has to live in
// the namespace of Row for the comparison of vectors to find it.
bool operator==(const Row& a, const Row& b) {
    return a.id == b.id && a.type == b.type && a.x == b.x && a.y == b.y && a.z == b.z && a.radius == b.radius;
}

TEST(SWCParser, ReadsTheGrammar) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int64_t> ids;
        std::vector<std::pair<int64_t, int64_t>> edges;
        std::vector<int64_t> roots;
        std::vector<std::string> meta;
    };
    // A record is seven fields: id, type, x, y, z, radius and parent. Line breaks separate fields
    // just as blanks do, so a record may span lines or share one. A parent of -1 makes a root and
    // no edge; any other parent makes an edge, even when no sample has that id. Prefixes set the
    // base of an id: 0x10 is 16 and 010 is 8.
    const Case cases[] = {
        {"empty", "", {}, {}, {}, {}},
        {"comments and blanks", "#\n  # a b\n\n\r\n#x", {}, {}, {}, {"", " a b", "x"}},
        {"no final break, tabs, several spaces", "1\t2  0 0 0 1 -1\n2 3 1 1 1 1 1", {1, 2}, {{1, 2}}, {1}, {}},
        {"hex and octal ids", "0x10 1 0 0 0 1 -1\n010 1 0 0 0 1 0x10\n", {16, 8}, {{16, 8}}, {16}, {}},
        {"a parent of -2 is an edge", "5 1 0 0 0 1 -2\n", {5}, {{-2, 5}}, {}, {}},
        {"fields continue on the next line", "1 2\n3 4 5 6 -1\n", {1}, {}, {1}, {}},
        {"two records on one line", "1 1 0 0 0 1 -1 2 1 0 0 0 1 1\n", {1, 2}, {{1, 2}}, {1}, {}},
        {"carriage returns", "1 1 0 0 0 1 -1\r2 1 0 0 0 1 1\r\n", {1, 2}, {{1, 2}}, {1}, {}},
        {"a byte-order mark and a comment between samples", "\xEF\xBB\xBF# made on Windows\r\n1 1 0 0 0 1 -1\r\n# axon\r\n2 2 1 0 0 1 1\r\n",
         {1, 2}, {{1, 2}}, {1}, {" made on Windows", " axon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWCP::Parser parser;
        SWCP::Graph g;
        // Left over from an imagined earlier read. It must be gone afterwards even when the text
        // has no comment of its own.
        g.meta = {"stale"};
        ASSERT_TRUE(parser.ReadSWC(c.text, g)) << parser.GetErrorMessage();
        std::vector<int64_t> ids;
        for (const SWCP::Vertex& v : g.vertices) ids.push_back(v.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(Edges(g), c.edges);
        EXPECT_EQ(g.rootIDs, c.roots);
        EXPECT_EQ(g.meta, c.meta);
        EXPECT_EQ(parser.GetErrorMessage(), "");
    }
}

TEST(SWCParser, ReportsTheFieldAndLineOfAnError) {
    // The vertex count states how many complete records stay in the graph when the read fails; the
    // record that broke off is not among them.
    struct Case {
        const char* name;
        const char* text;
        size_t vertices;
        std::string message;
    };
    const Case cases[] = {
        {"a letter", "1 1 0 0 0 1 -1\n\nabc\n", 1, "Error at line: 3, unexpected symbol:a\n"},
        {"ends after z", "1 1 0 0 0", 0, "Error at line: 1, wrong radius. You need to specify a radius as a float value.\n"},
        {"bad coordinate", "1 1 0 y 0 1 -1\n", 0,
         "Error at line: 1, wrong coordinates. You need to specify coordinates as three double values.\n"
         "Error at line: 1, unexpected symbol:y\n"},
        {"bad parent", "1 1 0 0 0 1 p\n", 0,
         "Error at line: 1, wrong parent. You need to specify an id of a perent, or -1 if there is no parent.\n"
         "Error at line: 1, unexpected symbol:p\n"},
        {"bad type", "1 t\n", 0,
         "Error at line: 1, wrong type. You need to specify a type as an integer value.\nError at line: 1, unexpected symbol:t\n"},
        // A break that a number conversion passed over counts; "\r\n" is one break.
        {"split record", "1 1\r\n0 0 0 1 -1\nx", 1, "Error at line: 3, unexpected symbol:x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWCP::Parser parser;
        SWCP::Graph g;
        EXPECT_FALSE(parser.ReadSWC(c.text, g));
        EXPECT_EQ(g.vertices.size(), c.vertices);
        EXPECT_EQ(parser.GetErrorMessage(), c.message);
    }
}

TEST(SWCParser, KeepsEveryMessageAndReadsStreamsAndFiles) {
    SWCP::Parser parser;
    SWCP::Graph g;
    EXPECT_FALSE(parser.ReadSWC("a", g));
    EXPECT_FALSE(parser.ReadSWC("\n1 b", g));
    EXPECT_EQ(parser.GetErrorMessage(),
              "Error at line: 1, unexpected symbol:a\nError at line: 2, wrong type. You need to specify a type as an integer "
              "value.\nError at line: 2, unexpected symbol:b\n");

    std::istringstream in(std::string(5000, ' ') + "7 1 0 0 0 1 -1\n");  // longer than one read block
    // Messages from earlier failures do not make a later good read fail.
    ASSERT_TRUE(parser.ReadSWC(in, g));
    ASSERT_EQ(g.vertices.size(), 1u);

    QvTest::ScratchDir dir;
    const std::string missing = (dir / "none.swc").string();
    // A file that cannot be opened leaves the graph alone, whereas a read that starts replaces the
    // comments.
    g.meta = {"kept"};
    EXPECT_FALSE(parser.ReadSWCFromFile(missing.c_str(), g));
    EXPECT_EQ(g.meta, std::vector<std::string>{"kept"});
    // Searched for, not compared, because this parser still carries the messages from the reads
    // above.
    EXPECT_NE(parser.GetErrorMessage().find("Error: Can not open file: " + missing + "\n"), std::string::npos);
}

TEST(SWCParser, ReadsNumbersAsTheCLocaleWritesThem) {
    // A locale whose decimal point is a comma must not change what a file means.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    SWCP::Parser parser;
    SWCP::Graph g;
    // The result is held back until the locale is restored, because a failing ASSERT leaves the
    // test at once and setlocale acts on the whole process. The numbers cover plain, exponent and
    // hexadecimal forms; 0x1p1 is 1 * 2 = 2.
    const bool read = parser.ReadSWC("1 1 0.5 1e-1 0x1p1 2.25 -1\n", g);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(read) << parser.GetErrorMessage();
    EXPECT_EQ(g.vertices[0].x, 0.5);
    EXPECT_EQ(g.vertices[0].y, 0.1);
    EXPECT_EQ(g.vertices[0].z, 2.0);
    EXPECT_EQ(g.vertices[0].radius, 2.25f);
}

// A graph in which only ids and links matter: each vertex sits at the origin with radius 1. Pairs
// are parent first, then child.
SWCP::Graph Graph(std::vector<int64_t> ids, std::vector<std::pair<int64_t, int64_t>> edges) {
    SWCP::Graph g;
    for (int64_t id : ids) g.vertices.emplace_back(id, 0, 0.0, 0.0, 0.0, 1.0f);
    for (auto [p, c] : edges) g.edges.emplace_back(p, c);
    return g;
}

// The parent written for each vertex, in vertex order.
std::vector<int64_t> WrittenParents(SWCP::Generator& generator, const SWCP::Graph& g) {
    // Writes the graph and reads the text back with the parser, so both have to work. A vertex
    // that is no edge's child counts as a root and gets -1. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::string text;
    EXPECT_TRUE(generator.Write(text, g));
    SWCP::Parser parser;
    SWCP::Graph back;
    EXPECT_TRUE(parser.ReadSWC(text.c_str(), back));
    std::map<int64_t, int64_t> parentOf;
    for (const SWCP::Edge& e : back.edges) parentOf[e.idChild] = e.idParent;
    std::vector<int64_t> parents;
    for (const SWCP::Vertex& v : back.vertices) parents.push_back(parentOf.count(v.id) ? parentOf[v.id] : -1);
    return parents;
}

TEST(SWCGenerator, TurnsSecondParentsOverAndReportsLoops) {
    struct Case {
        const char* name;
        SWCP::Graph graph;
        std::vector<int64_t> parents;
        bool loop;
    };
    // A written sample has room for one parent, so a second edge into a vertex has to be reversed.
    // In the chain, 2 already hangs below 1, so 4 -> 2 turns round and 4 hangs below 2; then 3 ->
    // 4 must turn as well, and 3 hangs below 4. In the loop, 3 -> 2 would close a circle: it is
    // left out and reported, but Write still succeeds.
    const Case cases[] = {
        {"second edge into a child", Graph({1, 2, 3}, {{1, 2}, {3, 2}}), {-1, 1, 2}, false},
        {"chain turned over", Graph({1, 2, 3, 4}, {{1, 2}, {3, 4}, {4, 2}}), {-1, 1, 4, 2}, false},
        {"loop", Graph({1, 2, 3}, {{1, 2}, {2, 3}, {3, 2}}), {-1, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator for each case, so the message compared below belongs to this graph
        // alone.
        SWCP::Generator generator;
        EXPECT_EQ(WrittenParents(generator, c.graph), c.parents);
        EXPECT_EQ(generator.GetErrorMessage(), c.loop ? "Loop detected!\n" : "");
    }
}

TEST(SWCGenerator, WritesTheLineFormatAndFiles) {
    SWCP::Graph g = Graph({3}, {});
    g.vertices[0] = SWCP::Vertex(3, 2, 0.1, -1.5, 1e20, 0.3f);
    g.meta = {" made by hand"};
    SWCP::Generator generator;
    std::string text;
    ASSERT_TRUE(generator.Write(text, g));
    // The comment text keeps its own leading blank after the hash, and a sample line starts with a
    // blank. Numbers come out short: the float 0.3 is written as 0.3, without the extra digits it
    // would show as a double.
    EXPECT_EQ(text, "# made by hand\n 3 2 0.1 -1.5 1e+20 0.3 -1\n");

    QvTest::ScratchDir dir;
    const std::string file = (dir / "out.swc").string();
    ASSERT_TRUE(generator.WriteToFile(file.c_str(), g));
    EXPECT_EQ(QvTest::ReadFileBytes(file), text);
    // The directories in this path do not exist, and the generator does not create them.
    const std::string blocked = (dir / "no" / "such" / "out.swc").string();
    EXPECT_FALSE(generator.WriteToFile(blocked.c_str(), g));
    EXPECT_EQ(generator.GetErrorMessage(), "Error: Can not open file: " + blocked + "\n");
}

TEST(SWCGenerator, RandomForestsComeBackUnchanged) {
    // A fixed seed, so a failing round can be run again.
    std::mt19937_64 random(63);
    for (int round = 0; round < 50; ++round) {
        SWCP::Graph g;
        const int count = 1 + int(random() % 200);
        // Values with fewer digits than the written ones hold, so the text is exact.
        std::uniform_real_distribution<double> uniform(-1e4, 1e4);
        // Six decimals on values up to 10000 make at most eleven significant digits.
        auto coordinate = [&](std::mt19937_64& r) { return std::round(uniform(r) * 1e6) / 1e6; };
        for (int i = 0; i < count; ++i) {
            // Shuffled, sparse ids, some negative; each vertex hangs below an earlier one or is a root.
            const int64_t id = int64_t(random() % 1000000) * (random() % 5 == 0 ? -1 : 1) * 1000 + i;
            // The id is a multiple of 1000 plus i, and i stays below 200, so ids cannot repeat: 42
            // with a minus sign and i = 7 gives -41993. For the same reason none can be -1, which
            // as a parent would mean a root.
            g.vertices.emplace_back(id, int(random() % 8), coordinate(random), coordinate(random), coordinate(random),
                                    float(double(random() % 100000) / 100.0));
            // The parent is picked from the vertices before this one, and each vertex gets at most
            // one, so the graph has no loops and no edge the writer would have to turn. About one
            // vertex in ten stays a root, besides the first.
            if (i > 0 && random() % 10 != 0) g.edges.emplace_back(g.vertices[random() % i].id, id);
        }
        g.meta = {"round " + std::to_string(round)};
        SWCP::Generator generator;
        std::string text;
        ASSERT_TRUE(generator.Write(text, g));
        SWCP::Parser parser;
        SWCP::Graph back;
        ASSERT_TRUE(parser.ReadSWC(text.c_str(), back)) << parser.GetErrorMessage();
        EXPECT_EQ(Rows(back), Rows(g));
        // The order agrees too, since edges were added in vertex order and the parser meets them
        // in that order.
        EXPECT_EQ(Edges(back), Edges(g));
        EXPECT_EQ(back.meta, g.meta);
        // Each vertex that is not a root brought exactly one edge: 200 vertices with 180 edges
        // leave 20 roots.
        EXPECT_EQ(back.rootIDs.size(), g.vertices.size() - g.edges.size());
    }
}

}  // namespace

// Sholl reports: the crossing counts of simple neurons, the report's text and its file name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "skeletontestsupport.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    // Binary mode keeps the carriage returns of the report, which the exact comparison below
    // expects on each platform.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t AddPoint(SWCManager& m, glm::vec3 p) { return m.InsertPoint(p, 1.0f, 3); }

// A chain of vertices spaced 1 apart along x from `x`; the first id.
int64_t Chain(SWCManager& m, int count, float x) {
    // The value -1 stands for "no vertex yet". The first vertex has none before it to join, and
    // its id is the one returned.
    int64_t first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        const int64_t id = AddPoint(m, {x + float(i), 0, 0});
        if (last >= 0) m.InsertEdge(id, last);
        if (first < 0) first = id;
        last = id;
    }
    return first;
}

TEST(ShollAnalysis, AChainCrossesEveryShellOnce) {
    QvTest::ScratchDir dir;
    SWCManager m;
    const int64_t origin = Chain(m, 6, 0.0f);
    // This chain is not joined to the origin's neuron. Were it included, its three edges would
    // raise the length from 5 to 8 and its distance would add many shells.
    Chain(m, 4, 100.0f);  // another neuron: neither counted nor measured
    m.SetShollOrigin(origin);
    m.SetShollRadius(1.0f);
    std::string picture;
    const SWCManager::ShollReport report = m.ComputeShollAnalysis("um", [&](const std::string& p) { picture = p; }, dir.Path());
    ASSERT_TRUE(report.analysed);
    ASSERT_TRUE(report.written);
    // The farthest vertex is 5 away, so a step of 1 gives five shells. The four edges beyond the
    // first account for one crossing each at shells 1 to 4, and an edge that merely ends on a
    // shell adds nothing there.
    EXPECT_EQ(report.counts, (std::vector<int32_t>{1, 1, 1, 1, 0})) << "the last vertex lies on shell 5";
    EXPECT_EQ(report.totalIntersections, 4) << "the first edge starts in shell 0 and crosses nothing";
    EXPECT_DOUBLE_EQ(report.dendriteLength, 5.0);
    EXPECT_EQ(picture, (dir.Path() / (report.baseName + ".png")).string());
    EXPECT_EQ(report.baseName.rfind("sholl_", 0), 0u);
    EXPECT_EQ(ReadAll(dir.Path() / (report.baseName + ".csv")),
              "# Dendrite Length: 5.000000um\r\n"
              "# Total Intersections: 4\r\n"
              "Sphere Number, Radius (um), Intersection Count\r\n"
              "1, 1.00, 1\r\n2, 2.00, 1\r\n3, 3.00, 1\r\n4, 4.00, 1\r\n5, 5.00, 0\r\n");
}

TEST(ShollAnalysis, AnEdgeFromTheOriginCrossesTheShellsItSpans) {
    QvTest::ScratchDir dir;
    SWCManager m;
    const int64_t origin = AddPoint(m, {0, 0, 0});
    m.InsertEdge(AddPoint(m, {2.5f, 0, 0}), origin);
    m.SetShollOrigin(origin);
    m.SetShollRadius(1.0f);
    const SWCManager::ShollReport report = m.ComputeShollAnalysis("", {}, dir.Path());
    // The edge runs from 0 to 2.5 and passes the shells at 1 and 2. A third shell is still listed,
    // with a count of 0, because the end lies beyond the second.
    EXPECT_EQ(report.counts, (std::vector<int32_t>{1, 1, 0}));
    // An empty unit name is replaced by the word "units" in the header.
    EXPECT_NE(ReadAll(dir.Path() / (report.baseName + ".csv")).find("Radius (units)"), std::string::npos);
}

TEST(ShollAnalysis, RunsInOneSecondKeepBothReports) {
    QvTest::ScratchDir dir;
    SWCManager m;
    m.SetShollOrigin(Chain(m, 3, 0.0f));
    m.SetShollRadius(1.0f);
    const auto first = m.ComputeShollAnalysis("", {}, dir.Path());
    const auto second = m.ComputeShollAnalysis("", {}, dir.Path());
    ASSERT_TRUE(first.written && second.written);
    // The two runs can fall into the same second, so the time alone would not keep the names
    // apart. The first report must still be there after the second.
    EXPECT_NE(first.baseName, second.baseName);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / (first.baseName + ".csv")));
}

TEST(ShollAnalysis, NoOriginWritesNothingAndAnUnwritableFolderIsReported) {
    QvTest::ScratchDir dir;
    SWCManager m;
    bool asked = false;
    EXPECT_FALSE(m.ComputeShollAnalysis("", [&](const std::string&) { asked = true; }, dir.Path()).analysed);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    m.SetShollOrigin(Chain(m, 3, 0.0f));
    // The unnamed stream is destroyed at the end of the statement, which closes the file. It
    // therefore exists when its path is given as the report folder.
    std::ofstream(dir / "file") << "x";
    const auto report = m.ComputeShollAnalysis("", [&](const std::string&) { asked = true; }, dir / "file");
    EXPECT_TRUE(report.analysed);
    EXPECT_FALSE(report.written) << "a folder that is a file";
    // The flag was still false after the run without an origin, so a true value here can only come
    // from this run.
    EXPECT_TRUE(asked) << "the picture is still asked for";
}

}  // namespace

// The profiler's pools and thread states as its panels show them, the rows of the thread
// buttons and the settings file that holds the default placement of its windows.
#include "debugprofiler/profiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugprofiler/profilerwindowentry.h"

namespace {

// Reads in binary so that the comparisons see the exact bytes, without newline translation. A
// missing or empty file gives an empty string, because inserting no characters merely sets the
// failbit of the text stream.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProfilerTest, PoolsShowTheirRegisteredThreads) {
    Profiler& profiler = Profiler::Instance();
    profiler.RegisterThreadPool("Project IO", {501, 502, 503});
    // States come back in the order in which the ids were registered: 502 is the second of its
    // pool, so its 1 lands at index 1 of {0, 1, 0}.
    profiler.SetThreadState(502, 1);
    profiler.SetThreadState(999, 2);  // belongs to no pool
    profiler.RegisterThreadPool("LZ4 Compression", {601});
    profiler.SetThreadState(601, 2);
    const auto pools = profiler.SnapshotPools();
    std::map<std::string, std::vector<uint8_t>> byName(pools.begin(), pools.end());
    // Indexing the map adds an empty list for an absent name, so a missing pool fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(byName["Project IO"], (std::vector<uint8_t>{0, 1, 0})) << "never reported: waiting";
    EXPECT_EQ(byName["LZ4 Compression"], (std::vector<uint8_t>{2}));
    for (const auto& [name, states] : pools) EXPECT_NE(name, "") << "no pool for the stray thread";
    // This has to look at the snapshot itself, since the map would sort any order. "Project IO"
    // was registered first but must come last.
    EXPECT_LT(pools.front().first, pools.back().first) << "in name order";
    // Registering again replaces the list and sets its threads back to waiting.
    profiler.RegisterThreadPool("LZ4 Compression", {601, 602});
    for (const auto& [name, states] : profiler.SnapshotPools()) {
        if (name == "LZ4 Compression") {
            EXPECT_EQ(states, (std::vector<uint8_t>{0, 0}));
        }
    }
}

TEST(ProfilerTest, ThreadButtonsFormRowsOfTheSquareRoot) {
    const struct {
        int threads;
        std::vector<int> rows;
    } cases[] = {{9, {3, 3, 3}}, {2, {1, 1}}, {5, {2, 2, 1}}, {1, {1}}, {16, {4, 4, 4, 4}}, {15, {3, 3, 3, 3, 3}}};
    for (const auto& c : cases) {
        // Counts the buttons of the row being filled. The guard on the last button keeps a full
        // final row from opening an empty one: 9 threads would otherwise give {3, 3, 3, 0}. Row
        // lengths are the root rounded down, so 15 threads make five rows of 3.
        std::vector<int> rows{0};
        for (int i = 0; i < c.threads; ++i) {
            ++rows.back();
            if (ProfilerButtonEndsRow(i, c.threads) && i + 1 < c.threads) rows.push_back(0);
        }
        EXPECT_EQ(rows, c.rows) << c.threads << " threads";
    }
}

TEST(ProfilerTest, SettingsFileStartsWithTheDefaultLayout) {
    const std::string layout = Profiler::DefaultLayout();
    EXPECT_EQ(layout.size(), 389u);
    // A search from position 0 with rfind can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(layout.rfind("\n[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n", 0), 0u);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_profiler_settings";
    // A folder left by an aborted run could still hold the ini file, and the missing-file case
    // would then not be tested.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path ini = folder / "imgui.ini";
    ASSERT_TRUE(Profiler::PrepareSettingsFile(ini.string()));
    EXPECT_EQ(ReadFile(ini), layout + "\n") << "a missing file counts as empty";
    // What ImGui saved follows the defaults, so its placement wins when the file is read.
    { std::ofstream(ini, std::ios::binary) << "[Window][Stats]\nPos=1,2\n"; }
    // Opening the stream above truncated the file, so this call finds the Stats entry alone,
    // without the layout written before.
    ASSERT_TRUE(Profiler::PrepareSettingsFile(ini.string()));
    EXPECT_EQ(ReadFile(ini), layout + "\n[Window][Stats]\nPos=1,2\n");
    // The parent folders do not exist and must not be assumed: the failure is reported through the
    // return value.
    EXPECT_FALSE(Profiler::PrepareSettingsFile((folder / "no" / "such" / "imgui.ini").string()));
    std::filesystem::remove_all(folder);
}

TEST(ProfilerTest, StopWithoutAWindowDoesNothing) {
    Profiler::Instance().Stop();
    Profiler::Instance().PumpWindow();
    EXPECT_FALSE(Profiler::Instance().HasWindow());
}

}  // namespace

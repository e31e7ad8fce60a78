#include "datalibraries/indexfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"

namespace {

// A view and a command save and read one index at the same time (each a process of its own;
// here threads, whose locks exclude each other as processes' do): every save succeeds, and
// every read finds a whole index that one of them wrote, never none.
TEST(IndexFileTest, SavesAndReadsFromSeveralWritersAtOnceAllSucceed) {
    QvTest::ScratchDir dir;
    const std::filesystem::path index = dir.Path() / "index.json";
    ASSERT_TRUE(IndexFile::Replace(index, "{\"writer\": -1}"));
    std::set<std::string> written = {"{\"writer\": -1}"};
    for (int w = 0; w < 3; ++w) written.insert("{\"writer\": " + std::to_string(w) + "}");
    std::atomic<int> failedSaves{0}, failedReads{0}, strangeReads{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 150; ++i)
                if (!IndexFile::Replace(index, "{\"writer\": " + std::to_string(w) + "}")) ++failedSaves;
        });
    std::thread reader([&] {
        while (!stop) {
            std::string text, reason;
            if (!IndexFile::ReadAll(index, text, reason))
                ++failedReads;
            else if (!written.count(text))
                ++strangeReads;
        }
    });
    for (std::thread& t : threads) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(failedReads, 0);
    EXPECT_EQ(strangeReads, 0);
    EXPECT_FALSE(std::filesystem::exists(index.string() + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(index.string() + ".bak"));
}

}  // namespace

// The log buffer as the "Logs" window and many writers use it: the filter, the bound on its
// size and appends from many threads while it is drawn and cleared.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "debugprofiler/logbuffer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace {

// Passes its arguments on as a va_list and adds neither a prefix nor a line feed, so the callers
// write "E: " and "\n" themselves and can append part of a line.
void Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogBuffer::Instance().AddLog(format, args);
    va_end(args);
}

// Every recorded line end is a line feed and every line feed is recorded.
void ExpectConsistent() {
    // The text and the line ends are fetched by two separate calls, so this is meaningful only
    // while no other thread appends; the test with many writers joins them first.
    const std::string text = LogBuffer::Instance().GetText();
    std::vector<int32_t> expected;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') expected.push_back(static_cast<int32_t>(i));
    EXPECT_EQ(LogBuffer::Instance().GetLineEnds(), expected);
}

// The buffer is shared by the whole process, so capacity, text and filter are reset before each
// test and again afterwards. Without the second reset a small capacity or a filter would carry
// over into tests that do not use this fixture.
class LogBufferBounds : public ::testing::Test {
protected:
    void SetUp() override {
        LogBuffer::Instance().SetCapacity(LogBuffer::k_defaultCapacity);
        LogBuffer::Instance().Clear();
        LogBuffer::Instance().SetFilter("");
    }
    void TearDown() override { SetUp(); }
};

TEST_F(LogBufferBounds, ErrorFilterShowsOnlyTheErrorLines) {
    Add("I: opened %s\n", "project");
    Add("E: disk full\n");
    // One append holds a complete line and the start of another, and the next append finishes it.
    // Filtering has to work on lines of the joined text, not on single appends.
    Add("W: slow\nE: second error ");
    Add("in two pieces\n");
    EXPECT_EQ(LogBuffer::Instance().FilteredText("E:"), "E: disk full\nE: second error in two pieces\n");
    EXPECT_EQ(LogBuffer::Instance().FilteredText("-E:"), "I: opened project\nW: slow\n");
    LogBuffer::Instance().SetFilter("E:");
    std::vector<std::string> shown;
    LogBuffer::Instance().Visit([&](const LogBuffer::View& view) {
        ASSERT_TRUE(view.filtered);
        // Each pair is a start and an end offset into the text, with the end before the line feed,
        // as the expected strings below show.
        for (const auto& [b, e] : *view.lines) shown.emplace_back(view.text + b, view.text + e);
        EXPECT_TRUE(view.scrollToBottom) << "set by the appends";
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"E: disk full", "E: second error in two pieces"}));
    LogBuffer::Instance().Visit([](const LogBuffer::View& view) { EXPECT_FALSE(view.scrollToBottom) << "consumed"; });
}

TEST_F(LogBufferBounds, OldestLinesGoWhenTheBufferIsFull) {
    LogBuffer::Instance().SetCapacity(4096);
    // Each line is 15 + 5 + 19 + 1 = 40 bytes, so 1000 of them make 40000 and at most 102 fit into
    // 4096. Most of the lines must therefore have been dropped.
    for (int i = 0; i < 1000; ++i) Add("I: line number %05d of the bounded log\n", i);
    const std::string text = LogBuffer::Instance().GetText();
    EXPECT_LE(text.size(), 4096u);
    EXPECT_GT(text.size(), 2048u) << "it keeps most of its capacity";
    EXPECT_EQ(text.compare(0, 15, "I: line number "), 0) << "whole lines are dropped";
    EXPECT_NE(text.find("00999 of the bounded log\n"), std::string::npos) << "the newest line stays";
    ExpectConsistent();
    // One line longer than the whole buffer keeps its newest part.
    Add("%s\n", std::string(10000, 'x').c_str());
    EXPECT_LE(LogBuffer::Instance().GetText().size(), 4096u);
    ExpectConsistent();
    // Shrinking the bound trims at once; a bound below the minimum is raised to it.
    LogBuffer::Instance().SetCapacity(1);
    EXPECT_EQ(LogBuffer::Instance().GetCapacity(), LogBuffer::k_minimumCapacity);
}

TEST_F(LogBufferBounds, ManyWritersWhileTheWindowDrawsAndClears) {
    LogBuffer::Instance().SetCapacity(64 * 1024);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int round = 0;
        while (!done.load()) {
            LogBuffer::Instance().SetFilter(round % 2 ? "E:" : "");
            LogBuffer::Instance().Visit([](const LogBuffer::View& view) {
                // The list of lines can be null, so it is tested before use; the filter switches
                // between empty and "E:" from round to round.
                if (view.lines) {
                    for (const auto& [b, e] : *view.lines) ASSERT_LE(e, view.size);
                }
            });
            if (++round % 50 == 0) LogBuffer::Instance().Clear();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 3000; ++i) Add(i % 3 ? "I: writer %d line %d\n" : "E: writer %d line %d\n", t, i);
        });
    // The writers finish before the flag is set, so the reader keeps drawing, filtering and
    // clearing for as long as anything is appended.
    for (std::thread& w : writers) w.join();
    done = true;
    reader.join();
    ExpectConsistent();
    // How much text is left depends on when the last clear ran, so only the bound and the
    // consistency of the line ends can be checked.
    EXPECT_LE(LogBuffer::Instance().GetText().size(), 64u * 1024u);
}

TEST_F(LogBufferBounds, ClearEmptiesWhatACrashDumpWrites) {
    Add("E: before the crash\n");
    LogBuffer::Instance().Clear();
    KZ::FileHandle file(new KZ::MemoryFileAppenable(), {});
    ASSERT_TRUE(LogBuffer::Instance().WriteScrambled(file));
    // An empty log counts as a successful write of zero bytes.
    EXPECT_EQ(file.GetSize(), 0u);
}

}  // namespace

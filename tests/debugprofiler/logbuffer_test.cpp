/*
 * Checks that log messages and profiler figures reach their process-wide collectors through sinks
 * installed beforehand. Print and the diagnostics calls know nothing of the collectors, so each
 * test installs its sink first, and the log tests also clear the shared buffer before comparing
 * text.
 */
#include "debugprofiler/logbuffer.h"

#include <gtest/gtest.h>

#include "debugprofiler/profiler.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzdiagnostics.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"

namespace {

TEST(LogBufferTest, IsTheSinkUntilAHostInstallsOne) {
    // A lambda without captures converts to a plain function pointer, which can be compared by
    // address afterwards.
    const LoggingFuncType hostSink = [](const char*, va_list) {};
    LoggingFunc = hostSink;
    InstallLogBufferSink();
    EXPECT_EQ(LoggingFunc.load(), hostSink) << "a sink installed first is kept";
    LoggingFunc = nullptr;
    InstallLogBufferSink();
    EXPECT_EQ(LoggingFunc.load(), &LogBufferSink);
    LogBuffer::Instance().Clear();
    Print(LogError, "disk %s", "full");
    Print(LogInfo, "ok");
    EXPECT_EQ(LogBuffer::Instance().GetText(), "E: disk full\nI: ok\n");
    // Positions count from the start of the whole text: "E: disk full" fills 0 to 11, so its line
    // feed is at 12, and "I: ok" fills 13 to 17, which puts the next at 18.
    EXPECT_EQ(LogBuffer::Instance().GetLineEnds(), (std::vector<int32_t>{12, 18}));
}

TEST(LogBufferTest, WriteScrambledRestoresWithTheLogKey) {
    InstallLogBufferSink();
    LogBuffer::Instance().Clear();
    Print(LogWarning, "crash context %d", 7);
    const std::string text = LogBuffer::Instance().GetText();

    KZ::FileHandle file(new KZ::MemoryFileAppenable(), {});
    file.Write("stale bytes that stay past the log", 34);
    ASSERT_TRUE(LogBuffer::Instance().WriteScrambled(file));
    // Reads only as many bytes as the log has. Finding the log here shows that the write began at
    // the start of the file, over the stale bytes.
    std::string stored(static_cast<const char*>(file.GetPointerConst()), text.size());
    EXPECT_NE(stored, text);
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Log);
    EXPECT_EQ(key.size(), 64u);
    // Applying the same key a second time undoes the first pass.
    KZ::Scramble(stored.data(), stored.size(), key.c_str());
    EXPECT_EQ(stored, text);
}

TEST(ProfilerTest, FiguresArriveThroughTheDiagnosticsSink) {
    InstallProfilerSink();
    KZ::Diagnostics::RegisterThreadPool("Test Pool", {9001, 9002});
    EXPECT_EQ(Profiler::Instance().GetPools().at("Test Pool"), (std::vector<int>{9001, 9002}));
    EXPECT_EQ(Profiler::Instance().GetThreadState(9001), 0);
    KZ::Diagnostics::SetThreadState(9001, KZ::Diagnostics::Working);
    EXPECT_EQ(Profiler::Instance().GetThreadState(9001), 1);
    KZ::Diagnostics::SetThreadState(9003, KZ::Diagnostics::Throttled);  // not in a pool: recorded anyway
    EXPECT_EQ(Profiler::Instance().GetThreadState(9003), 2);
    KZ::Diagnostics::SetReservedBytes(3u << 20);
    KZ::Diagnostics::SetCacheLimitBytes(5u << 20);
    EXPECT_EQ(Profiler::Instance().GetReservedBytes(), 3u << 20);
    EXPECT_EQ(Profiler::Instance().GetCacheLimitBytes(), 5u << 20);
}

}  // namespace

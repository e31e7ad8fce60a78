/*
 * Checks the path of a log line and of a failed assertion: text goes in pieces to the logging
 * sink, then a dump hook runs, then a dialog asks what to do, and the answer becomes the result.
 * LogRecorder and DialogScript take the place of the sink and the dialog, so nothing waits for a
 * person and the exact calls can be compared. The sink, the dump hook, the observer and the dialog
 * handler are shared by the whole process, so a test that sets one directly puts it back. An
 * ignored assertion site stays silent for later tests too.
 */
#include "kzframework/kzassert.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kzframework/kzassertobserver.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::DialogScript;
using QvTest::ExpectAssertion;
using QvTest::LogRecorder;

TEST(PrintTest, LineReachesSinkInThreePieces) {
    LogRecorder log;
    Print(LogError, "value %d", 5);
    // One call to the sink for each piece: prefix, formatted text and line end.
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"E: ", "value 5", "\n"}));
}

TEST(PrintTest, PrefixesByType) {
    const struct {
        int type;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"I: ", "x", "\n"}},
        {1, {"W: ", "x", "\n"}},
        {2, {"E: ", "x", "\n"}},
        {3, {"GL: ", "x", "\n"}},
        {7, {"x", "\n"}},
        {-1, {"x", "\n"}},
    };
    for (const auto& c : cases) {
        LogRecorder log;
        Print(c.type, "x");
        EXPECT_EQ(log.Calls(), c.calls) << "type " << c.type;
    }
}

TEST(PrintTest, PrintFuncIsOnePieceAndNullSinkDropsText) {
    {
        LogRecorder log;
        PrintFunc("a%sc", "b");
        EXPECT_EQ(log.Calls(), std::vector<std::string>{"abc"});
    }
    // Nothing is compared in this part: it passes if both calls return with no sink set. The old
    // sink is put back for the tests that follow.
    LoggingFuncType previous = LoggingFunc;
    LoggingFunc = nullptr;
    Print(LogInfo, "dropped %d", 1);
    PrintFunc("dropped");
    LoggingFunc = previous;
}

int s_dumpCalls = 0;
void CountDump() { ++s_dumpCalls; }

// Each site has a function of its own because "Ignore" is remembered per site. The tests that need
// FailingSite to report are placed before the one that ignores it.
void FailingSite(bool condition, int value) { QVASSERT(condition, "broken %d", value); }
void OtherFailingSite() { QVASSERT(1 + 1 == 3, "other"); }

TEST(AssertTest, FailureLogsInOrderThenDumpsThenAsks) {
    LogRecorder log;
    DialogScript dialogs;  // default answer: Continue
    s_dumpCalls = 0;
    DumpLog = CountDump;
    QV_EXPECT_ASSERTION(FailingSite(false, 42));
    // Reset before the first check that can leave the test early, so the counter does not stay
    // installed.
    DumpLog = nullptr;

    const auto calls = log.Calls();
    // Two groups of prefix, text, line end and location: the first carries the condition, the
    // second the message. The location in calls[7] repeats calls[3] exactly.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], "W: ");
    EXPECT_NE(calls[1].find("kzassert_test.cpp("), std::string::npos);
    EXPECT_NE(calls[1].find("): condition"), std::string::npos);
    EXPECT_EQ(calls[2], "\n");
    // A search that may match only at position 0 tests for a prefix.
    EXPECT_EQ(calls[3].rfind("File:", 0), 0u);
    EXPECT_NE(calls[3].find("\nline:"), std::string::npos);
    EXPECT_EQ(calls[4], "W: ");
    EXPECT_EQ(calls[5], "broken 42");
    EXPECT_EQ(calls[6], "\n");
    EXPECT_EQ(calls[7], calls[3]);
    EXPECT_EQ(s_dumpCalls, 1);

    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const auto& request = dialogs.Requests()[0];
    EXPECT_EQ(request.kind, Platform::DialogKind::Assertion);
    // The message comes first, then the condition as it is written at the site; here that is the
    // parameter's name, "condition".
    EXPECT_EQ(request.text, "broken 42\ncondition - is false\n");
    EXPECT_EQ(request.title.rfind("QVASSERT failed at: ", 0), 0u);
    // Named from the source tree, never by the build machine's folders.
    EXPECT_NE(request.title.find("QVASSERT failed at: tests/kzframework/kzassert_test.cpp("), std::string::npos)
        << request.title;
    EXPECT_EQ(request.buttons, (std::vector<std::string>{"Debug", "Ignore", "Continue"}));
    EXPECT_EQ(request.type, 0x1033u);
}

// A command's own texts go to standard output; an assertion report never mixes with them.
TEST(AssertTest, ReportGoesToStandardErrorNamedFromTheSourceTree) {
    DialogScript dialogs;
    QvTest::LogRecorder log;
    // Capturing covers only the failing call and ends before the checks, so the output of a failed
    // check is not swallowed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QV_EXPECT_ASSERTION(FailingSite(false, 7));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("QVASSERT failed at: tests/kzframework/kzassert_test.cpp("), std::string::npos) << err;
    EXPECT_NE(err.find("broken 7"), std::string::npos) << err;
}

TEST(AssertTest, IgnoreSilencesOnlyThatSite) {
    // Answers are button indexes: 1 is the second of "Debug", "Ignore" and "Continue".
    DialogScript dialogs([](const Platform::DialogRequest&) { return 1; });  // "Ignore"
    LogRecorder log;
    ExpectAssertion expected;
    FailingSite(false, 1);
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    // Cleared so that the empty log below speaks only for the two later calls: one failing but
    // ignored, one whose condition holds.
    log.Clear();
    FailingSite(false, 2);
    FailingSite(true, 3);
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    OtherFailingSite();
    EXPECT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_FALSE(log.Calls().empty());
}

TEST(AssertTest, ConditionEvaluatedEveryTime) {
    DialogScript dialogs;
    LogRecorder log;
    int evaluations = 0;
    // The condition has a side effect, so a count of 3 shows that it ran once per pass, neither
    // skipped nor repeated.
    for (int i = 0; i < 3; ++i) QVASSERT(++evaluations > 0, "never fails");
    EXPECT_EQ(evaluations, 3);
}

// The observer hears of each failed site once, with its text, before the dialog shows.
struct Heard {
    std::string file, condition, message;
    int line = 0;
    size_t dialogsBefore = 0;
};
// Hear is a plain function and cannot capture, so it leaves its findings here and finds the
// dialogs through s_dialogs.
std::vector<Heard> s_heard;
const DialogScript* s_dialogs = nullptr;

void ObservedSite(bool condition, int value) { QVASSERT(condition, "broken %d", value); }

void Hear(const char* file, int line, const char* condition, const char* message) {
    // The values follow the order of the members in Heard. The texts are copied into strings, so
    // they can be read after the call has ended.
    s_heard.push_back({file, condition, message, line, s_dialogs->Requests().size()});
}

TEST(AssertTest, ObserverIsToldBeforeTheDialog) {
    s_heard.clear();
    DialogScript dialogs;
    // Must be set before the site fires, because Hear reads through it, and is cleared again
    // before dialogs goes out of scope.
    s_dialogs = &dialogs;
    LogRecorder log;
    const KZ::AssertionObserver previous = KZ::SetAssertionObserver(Hear);
    // A site of its own: another test answers "Ignore" for FailingSite.
    ObservedSite(false, 9);
    ObservedSite(true, 10);
    // Putting the old observer back returns the one it replaces, which proves that Hear was
    // installed all along.
    EXPECT_EQ(KZ::SetAssertionObserver(previous), &Hear);
    s_dialogs = nullptr;

    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].file.rfind("tests/kzframework/kzassert_test.cpp", 0), 0u) << s_heard[0].file;
    EXPECT_GT(s_heard[0].line, 0);
    EXPECT_EQ(s_heard[0].condition, "condition");
    EXPECT_EQ(s_heard[0].message, "broken 9");
    // No dialog had been shown when Hear ran, and one has been shown by the end, so the observer
    // came first.
    EXPECT_EQ(s_heard[0].dialogsBefore, 0u);
    EXPECT_EQ(dialogs.Requests().size(), 1u);
}

TEST(AssertTest, AnswersMapToResults) {
    const struct {
        int button;
        int result;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}};
    for (const auto& c : cases) {
        DialogScript dialogs([&](const Platform::DialogRequest&) { return c.button; });
        EXPECT_EQ(AssertMessage("f.cpp", 3, "x", "m"), c.result) << "button " << c.button;
    }
}

TEST(DialogTest, AskMapsOptionsToAnswers) {
    LogRecorder log;
    {
        DialogScript dialogs([](const Platform::DialogRequest&) { return 1; });
        EXPECT_EQ(Ask({"Keep", "Drop"}, "What now %d?", 1), 1);
        ASSERT_EQ(dialogs.Requests().size(), 1u);
        EXPECT_EQ(dialogs.Requests()[0].buttons, (std::vector<std::string>{"Keep", "Drop"}));
        EXPECT_EQ(dialogs.Requests()[0].title, "Question");
        EXPECT_EQ(dialogs.Requests()[0].text, "What now 1?\n");
    }
    {
        DialogScript dialogs([](const Platform::DialogRequest&) { return -1; });  // Escape
        // Closing the box selects the last option, here index 2 of three.
        EXPECT_EQ(Ask({"a", "b", "c"}, "q"), 2);
    }
    {
        DialogScript dialogs;
        ExpectAssertion expected;
        // Ask needs at least two options. With one it raises an assertion, shows the box all the
        // same and returns -1, hence two requests.
        EXPECT_EQ(Ask({"only"}, "q"), -1);  // reported, then a single OK box
        ASSERT_EQ(dialogs.Requests().size(), 2u);
        EXPECT_EQ(dialogs.Requests()[0].kind, Platform::DialogKind::Assertion);
    }
}

// Assertions fire on any thread: boxes shown by several threads at once each carry their own
// labels.
TEST(DialogTest, BoxesOfSeveralThreadsKeepTheirOwnLabels) {
    std::mutex mutex;
    int wrong = 0;
    const Platform::DialogHandler previous = Platform::SetDialogHandler([&](const Platform::DialogRequest& request) {
        // Each thread uses its name both as the message and in its labels, so the first line of
        // the text tells which buttons belong to the box.
        const std::string expected = request.text.substr(0, request.text.find('\n'));
        // The handler runs on whichever thread asks, so the shared counter needs the lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (request.buttons != std::vector<std::string>{expected + " yes", expected + " no"}) ++wrong;
        return 0;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            const std::string name = "thread " + std::to_string(t);
            // 300 boxes on each of four threads overlap often enough to bring out labels shared
            // between threads.
            for (int i = 0; i < 300; ++i) Ask({name + " yes", name + " no"}, "%s", name.c_str());
        });
    // All threads must be finished before the handler is replaced, because it refers to the local
    // mutex and counter.
    for (auto& thread : threads) thread.join();
    Platform::SetDialogHandler(previous);
    EXPECT_EQ(wrong, 0);
}

TEST(DialogTest, ErrorAndNotificationBoxes) {
    DialogScript dialogs;
    ErrorMessage("disk %s", "full");
    NotificationMessage("done");
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].title, "Error");
    EXPECT_EQ(dialogs.Requests()[0].text, "disk full\n");
    EXPECT_EQ(dialogs.Requests()[0].type, 0x1030u);
    EXPECT_EQ(dialogs.Requests()[1].title, "Notification");
    EXPECT_EQ(dialogs.Requests()[1].buttons.size(), 1u);
}

TEST(DialogTest, LongMessagesAreCutInTheDialogOnly) {
    DialogScript dialogs;
    std::string longText(5000, 'x');
    ErrorMessage("%s", longText.c_str());
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    // The 5000 characters are cut to 2047, and the line end added afterwards makes 2048.
    EXPECT_EQ(dialogs.Requests()[0].text.size(), 2047u + 1u);
}

}  // namespace

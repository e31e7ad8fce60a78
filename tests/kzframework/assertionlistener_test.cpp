/*
 * Breaks assertions on purpose and checks how they reach the test framework: outside a scope a
 * report becomes a test failure, inside an expecting scope it is counted instead. Failures runs a
 * statement while collecting the failures it adds, so that the expected ones do not fail the
 * running test. The tests then compare the number, line and text of what was collected. Scopes
 * give their verdict when they end, so they are created inside the statement handed to Failures.
 */
#include "support/assertionlistener.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kzframework/kzassert.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

// BrokenSite must stay on the very next line, written as a single line. Anything put between the
// two, even a comment, makes k_siteLine wrong and breaks the line checks below.
constexpr int k_siteLine = __LINE__ + 1;
void BrokenSite(int value) { QVASSERT(value == 0, "broken by %d", value); }

void BrokenSiteOnAnotherThread(int value) {
    std::thread thread([value] { BrokenSite(value); });
    // Joining first means the report has been made before the caller goes on to count it.
    thread.join();
}

// Every failure the statement adds, from any thread, instead of the running test's.
template <typename Statement>
std::vector<testing::TestPartResult> Failures(Statement statement) {
    // Declared outside the block because the reporter writes into it. The block ends the
    // interception before the results are copied, so later expectations reach the real test again.
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        statement();
    }
    std::vector<testing::TestPartResult> failures;
    for (int i = 0; i < results.size(); ++i) failures.push_back(results.GetTestPartResult(i));
    return failures;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size comparison comes first: with a shorter text the subtraction would wrap around. Only
    // the end is compared, so a folder in front of the path does not matter.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The engine's dialog answers "Continue", so each report must fail the test on its own: two
// reports are two failures, whichever thread made them, each naming its site.
TEST(AssertionListenerTest, EveryReportOutsideAScopeFailsTheTest) {
    QvTest::LogRecorder log;
    const struct {
        const char* name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*run)();
        size_t failures;
    } cases[] = {
        {"one", [] { BrokenSite(1); }, 1},
        {"two", [] { BrokenSite(1); BrokenSite(2); }, 2},
        {"other thread", [] { BrokenSiteOnAnotherThread(3); }, 1},
        {"none", [] { BrokenSite(0); }, 0},
    };
    for (const auto& c : cases) {
        const std::vector<testing::TestPartResult> results = Failures(c.run);
        ASSERT_EQ(results.size(), c.failures) << c.name;
        for (const testing::TestPartResult& result : results) {
            // Nonfatal matters: the code after a broken assertion has to go on, or the second call
            // of "two" would never be reached.
            EXPECT_TRUE(result.nonfatally_failed()) << c.name;
            EXPECT_TRUE(EndsWith(result.file_name() ? result.file_name() : "", "tests/kzframework/assertionlistener_test.cpp"))
                << c.name << ": " << (result.file_name() ? result.file_name() : "(none)");
            EXPECT_EQ(result.line_number(), k_siteLine) << c.name;
            const std::string message = result.message();
            EXPECT_NE(message.find("QVASSERT(value == 0)"), std::string::npos) << message;
            EXPECT_NE(message.find("broken by"), std::string::npos) << message;
        }
    }
}

TEST(AssertionListenerTest, ReportsInsideAScopeAreCountedNotFailed) {
    QvTest::LogRecorder log;
    int count = 0;
    std::vector<std::string> reports;
    // Count and reports are copied out while the scope is alive, since it is destroyed when the
    // lambda returns. An empty result shows that neither the reports nor the scope's end added a
    // failure.
    const std::vector<testing::TestPartResult> results = Failures([&] {
        QvTest::ExpectAssertion scope;
        BrokenSite(4);
        BrokenSiteOnAnotherThread(5);
        count = scope.Count();
        reports = scope.Reports();
    });
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(count, 2);
    // The order is fixed because the other thread is joined before the scope is asked.
    EXPECT_EQ(reports, (std::vector<std::string>{"value == 0: broken by 4", "value == 0: broken by 5"}));
}

TEST(AssertionListenerTest, ScopeThatSawNoReportFailsAtItsOwnLine) {
    int scopeLine = 0;
    const std::vector<testing::TestPartResult> results = Failures([&] {
        // The scope must follow on the next line, with nothing in between: its failure is expected
        // at the line where it is declared, not where it ends.
        scopeLine = __LINE__ + 1;
        QvTest::ExpectAssertion scope;
        BrokenSite(0);
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].line_number(), scopeLine);
    EXPECT_NE(std::string(results[0].message()).find("none came"), std::string::npos);
}

// Scopes nest: the innermost takes the report, and the outer one is left with none.
TEST(AssertionListenerTest, InnermostScopeTakesTheReport) {
    QvTest::LogRecorder log;
    int inner = 0;
    const std::vector<testing::TestPartResult> results = Failures([&] {
        QvTest::ExpectAssertion outer;
        {
            QvTest::ExpectAssertion scope;
            BrokenSite(6);
            inner = scope.Count();
        }
    });
    EXPECT_EQ(inner, 1);
    // The one failure belongs to outer, which saw nothing; the report itself was absorbed by the
    // inner scope.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(std::string(results[0].message()).find("none came"), std::string::npos);
}

TEST(AssertionListenerTest, ScopeThatExpectsNoneLetsReportsFail) {
    QvTest::LogRecorder log;
    const std::vector<testing::TestPartResult> results = Failures([] {
        QvTest::ExpectAssertion scope(false);
        BrokenSite(8);
    });
    // One failure, at the broken site: the report passes through, and a scope expecting none does
    // not complain at its end.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].line_number(), k_siteLine);
}

TEST(AssertionListenerTest, MacroExpectsItsStatementToAssert) {
    QvTest::LogRecorder log;
    QV_EXPECT_ASSERTION(BrokenSite(7));
    // The inner statement does not assert, so the macro itself must fail once, and the outer macro
    // turns that failure into a pass.
    EXPECT_NONFATAL_FAILURE(QV_EXPECT_ASSERTION(BrokenSite(0)), "none came");
}

}  // namespace

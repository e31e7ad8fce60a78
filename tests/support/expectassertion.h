#pragma once
// Tests that feed an engine call bad input on purpose say so: assertion reports inside an
// ExpectAssertion scope are counted instead of failing the test. Outside any scope, every
// report fails the running test (see assertionlistener.h).
#include <source_location>
#include <string>
#include <vector>

namespace QvTest {

// While alive, takes every assertion report of the process, from any thread; scopes nest and
// the innermost one counts. Work started in the scope that may still assert must be waited
// for inside it. Fails the test at its end when no report came. A scope made with `expected`
// false does nothing, so that a table of cases can say which of them assert.
class ExpectAssertion {
public:
    explicit ExpectAssertion(bool expected = true, std::source_location where = std::source_location::current());
    ~ExpectAssertion();
    ExpectAssertion(const ExpectAssertion&) = delete;
    ExpectAssertion& operator=(const ExpectAssertion&) = delete;

    int Count() const;
    // One line per report: "condition: message".
    std::vector<std::string> Reports() const;

private:
    friend class AssertionListener;
    void Take(std::string report);

    bool m_expected;
    std::source_location m_where;
    std::vector<std::string> m_reports;
    ExpectAssertion* m_outer = nullptr;
};

}  // namespace QvTest

// Runs `statement`, expecting it to report at least one assertion.
#define QV_EXPECT_ASSERTION(statement)                    \
    do {                                                  \
        ::QvTest::ExpectAssertion qvExpectAssertionScope; \
        statement;                                        \
    } while (0)

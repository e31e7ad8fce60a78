/*
 * Sends an engine assertion either to the innermost open ExpectAssertion scope or to the running
 * test as a failure. Scopes form a stack linked through m_outer, with s_innermost on top. Report
 * runs on whichever thread asserted, so one mutex guards both the stack and the collected reports.
 */
#include "support/assertionlistener.h"

#include <mutex>
#include <string>
#include <utility>

#include "support/expectassertion.h"

namespace QvTest {
namespace {

// Reports arrive on any thread; the innermost open scope is shared by all of them.
std::mutex s_scopeMutex;
ExpectAssertion* s_innermost = nullptr;

}  // namespace

// A scope made with `expected` false never joins the stack, so reports pass it by.
ExpectAssertion::ExpectAssertion(bool expected, std::source_location where) : m_expected(expected), m_where(where) {
    if (!m_expected) return;
    std::lock_guard<std::mutex> lock(s_scopeMutex);
    m_outer = s_innermost;
    s_innermost = this;
}

ExpectAssertion::~ExpectAssertion() {
    if (!m_expected) return;
    bool none = false;
    {
        std::lock_guard<std::mutex> lock(s_scopeMutex);
        if (s_innermost == this) s_innermost = m_outer;
        none = m_reports.empty();
    }
    // Raised after the lock is released, because s_scopeMutex is not recursive and should not be
    // held while other code runs.
    if (none) ADD_FAILURE_AT(m_where.file_name(), static_cast<int>(m_where.line())) << "Expected an assertion report in this scope; none came.";
}

int ExpectAssertion::Count() const {
    std::lock_guard<std::mutex> lock(s_scopeMutex);
    return static_cast<int>(m_reports.size());
}

std::vector<std::string> ExpectAssertion::Reports() const {
    std::lock_guard<std::mutex> lock(s_scopeMutex);
    return m_reports;
}

// The caller must hold s_scopeMutex, as Report does.
void ExpectAssertion::Take(std::string report) { m_reports.push_back(std::move(report)); }

void AssertionListener::OnTestProgramStart(const ::testing::UnitTest&) { m_previous = KZ::SetAssertionObserver(&Report); }

void AssertionListener::OnTestProgramEnd(const ::testing::UnitTest&) { KZ::SetAssertionObserver(m_previous); }

void AssertionListener::Report(const char* file, int line, const char* condition, const char* message) {
    // Building a std::string from a null pointer is undefined, so null texts become empty.
    condition = condition ? condition : "";
    message = message ? message : "";
    {
        std::lock_guard<std::mutex> lock(s_scopeMutex);
        if (s_innermost) {
            s_innermost->Take(std::string(condition) + ": " + message);
            return;
        }
    }
    ADD_FAILURE_AT(file ? file : "", line) << "QVASSERT(" << condition << ") failed outside an ExpectAssertion scope: "
                                           << message;
}

}  // namespace QvTest

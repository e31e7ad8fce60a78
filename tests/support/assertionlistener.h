#pragma once
// Turns an engine assertion report into a failure of the running test. The engine's dialog
// answers "Continue", so without this a test that trips an assertion would still pass.
#include <gtest/gtest.h>

#include "kzframework/kzassertobserver.h"

namespace QvTest {

// Watches assertions from the start to the end of the test program. A report outside every
// ExpectAssertion scope fails the test that is running, naming the condition, the message,
// the file and the line; reports from other threads fail it too.
class AssertionListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest& unitTest) override;
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override;

    // What the listener does with one report; the observer it installs calls it.
    static void Report(const char* file, int line, const char* condition, const char* message);

private:
    KZ::AssertionObserver m_previous = nullptr;
};

}  // namespace QvTest

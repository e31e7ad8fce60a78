#include "platform/x11module/x11display.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(X11OpenWithRetries, TriesAgainUntilAConnectionComesOrTheAttemptsRunOut) {
    struct Case {
        int failuresFirst;  // opens that fail before one succeeds
        int attempts;
        bool opened;
        int calls;
    };
    const Case cases[] = {
        {0, 5, true, 1},   // the usual open: one call, no pause
        {2, 5, true, 3},   // a reset connection or two, then the server answers
        {4, 5, true, 5},   // the last attempt still counts
        {9, 5, false, 5},  // no server: null after the attempts, not a wait without end
        {9, 1, false, 1},
    };
    int token = 0;
    for (const Case& c : cases) {
        int calls = 0;
        const auto start = std::chrono::steady_clock::now();
        int* result = QvX11::OpenWithRetries(
            [&]() -> int* { return ++calls > c.failuresFirst ? &token : nullptr; }, c.attempts, 2ms);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result != nullptr, c.opened) << c.failuresFirst << " failures, " << c.attempts << " attempts";
        EXPECT_EQ(calls, c.calls) << c.failuresFirst << " failures, " << c.attempts << " attempts";
        // A pause between attempts, none after the last.
        EXPECT_GE(elapsed, (c.calls - 1) * 2ms);
    }
}

}  // namespace

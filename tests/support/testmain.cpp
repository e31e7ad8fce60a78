// The entry point of every test program: GoogleTest's own, plus the listener that fails a
// test on an engine assertion report.
#include <gtest/gtest.h>

#include "support/assertionlistener.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QvTest::AssertionListener);
    return RUN_ALL_TESTS();
}

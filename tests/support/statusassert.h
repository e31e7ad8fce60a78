#pragma once
// A status as a gtest assertion: ASSERT_TRUE(QvTest::Succeeded(Step(...))) fails with the
// step's own reason, which the step no longer prints itself.
#include <gtest/gtest.h>

#include "kzframework/kzstatus.h"

namespace QvTest {

inline ::testing::AssertionResult Succeeded(const KZ::Status& status) {
    if (status.IsOk()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.ToString();
}

}  // namespace QvTest

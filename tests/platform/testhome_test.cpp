// The test programs' own set-up: a case that ctest runs alone has a home of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/knownfolders.h"

namespace {

TEST(TestHome, ACaseRunAloneHasAHomeOfItsOwn) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (::testing::GTEST_FLAG(filter) != name) GTEST_SKIP() << "run with --gtest_filter=" << name << " (as ctest does)";
    const char* home = std::getenv("QVISTOR_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::filesystem::path(home).filename().string(), name);
    // The engine's named locations follow it.
    std::filesystem::path settings;
    ASSERT_TRUE(Platform::GetKnownFolderPath(Platform::KnownFolder::RoamingAppData, settings));
    EXPECT_EQ(settings.parent_path().filename().string(), name);
}

}  // namespace

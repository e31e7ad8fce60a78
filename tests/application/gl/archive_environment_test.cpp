// Every test of this program starts the engine, which needs its resource archive in the
// program folder; under the tests' home that folder is empty until this copies it there.
// The tests of this program save settings and fill the libraries of their home, and run side
// by side (one process per test) or all in one process: every test gets a fresh home of its
// own below the program's, named after it, so none meets what another one left.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "serviceenvironment.h"

namespace {

void CopyArchiveIntoHome() {
    const std::filesystem::path target = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(QV_DATA_ARCHIVE, target, std::filesystem::copy_options::overwrite_existing);
}

class HomePerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        if (const char* home = std::getenv("QVISTOR_HOME")) m_base = home;
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        if (m_base.empty()) return;
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        const std::filesystem::path own = m_base / ("run_" + name.substr(0, 120));
        std::error_code error;
        std::filesystem::remove_all(own, error);
        std::filesystem::create_directories(own);
        setenv("QVISTOR_HOME", own.c_str(), 1);
        CopyArchiveIntoHome();
    }
    // A suite's own set-up and tear-down (its generated projects) happen in the program's home.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!m_base.empty()) setenv("QVISTOR_HOME", m_base.c_str(), 1);
    }

private:
    std::filesystem::path m_base;
};

class ArchiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CopyArchiveIntoHome(); }
};

const auto* const s_homes = [] {
    auto* listener = new HomePerTest;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ArchiveEnvironment);
const auto* const s_services = ::testing::AddGlobalTestEnvironment(new QvTest::LoopbackServicesEnvironment);

}  // namespace

// Every test of this program starts the engine, which needs its resource archive in the
// program folder; under the tests' home that folder is empty until this copies it there.
// The tests of this program also run side by side (one process per test) and each saves the
// settings: every process gets a home of its own below the program's, named by its filter.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "serviceenvironment.h"

namespace {

class ArchiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* home = std::getenv("QVISTOR_HOME")) {
            std::string name = ::testing::GTEST_FLAG(filter);
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            const std::filesystem::path own = std::filesystem::path(home) / ("run_" + name.substr(0, 120));
            std::filesystem::create_directories(own);
            setenv("QVISTOR_HOME", own.c_str(), 1);
        }
        const std::filesystem::path target = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(QV_DATA_ARCHIVE, target, std::filesystem::copy_options::overwrite_existing);
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ArchiveEnvironment);
const auto* const s_services = ::testing::AddGlobalTestEnvironment(new QvTest::LoopbackServicesEnvironment);

}  // namespace

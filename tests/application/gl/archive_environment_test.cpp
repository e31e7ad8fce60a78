// Every test of this program starts the engine, which needs its resource archive in the
// program folder; under the tests' home that folder is empty until this copies it there.
#include <gtest/gtest.h>

#include <filesystem>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "serviceenvironment.h"

namespace {

class ArchiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::filesystem::path target = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(QV_DATA_ARCHIVE, target, std::filesystem::copy_options::overwrite_existing);
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ArchiveEnvironment);
const auto* const s_services = ::testing::AddGlobalTestEnvironment(new QvTest::LoopbackServicesEnvironment);

}  // namespace

// The address an engine serves and a client dials when none is given: each user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/ipcrequest.h"
#include "support/testsupport.h"

namespace {

// Sets (or, with nullopt, unsets) a variable while alive.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(IpcDefaultAddress, EachUserHasAnAddressOfTheirOwn) {
    QvTest::ScratchDir scratch;
    const std::string runtime = scratch.Path().string();
    std::filesystem::create_directories(scratch / "run");
    const std::string fallback = "ipc:///tmp/Qvistor-" + std::to_string(::geteuid());
    struct Case {
        const char* what;
        std::optional<std::string> setting;  // QVISTOR_IPC_ADDRESS
        std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
        std::string expected;
    };
    const Case cases[] = {
        {"the setting wins", "ipc:///tmp/mine.ipc", runtime, "ipc:///tmp/mine.ipc"},
        {"set but empty: no channel", "", runtime, ""},
        {"the runtime folder", std::nullopt, runtime, "ipc://" + runtime + "/Qvistor"},
        {"a trailing slash", std::nullopt, runtime + "/", "ipc://" + runtime + "/Qvistor"},
        {"no runtime folder", std::nullopt, std::nullopt, fallback},
        {"an empty one", std::nullopt, "", fallback},
        {"a relative one", std::nullopt, "run", fallback},
        {"one that does not exist", std::nullopt, runtime + "/missing", fallback},
    };
    for (const Case& c : cases) {
        EnvironmentValue setting("QVISTOR_IPC_ADDRESS", c.setting);
        EnvironmentValue folder("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(Ipc::DefaultAddress(), c.expected) << c.what;
    }
}

TEST(IpcDefaultAddress, AnotherUsersRuntimeFolderIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user here";
    QvTest::ScratchDir scratch;
    ASSERT_EQ(::chown(scratch.Path().c_str(), 65534, 65534), 0);
    EnvironmentValue setting("QVISTOR_IPC_ADDRESS", std::nullopt);
    EnvironmentValue folder("XDG_RUNTIME_DIR", scratch.Path().string());
    EXPECT_EQ(Ipc::DefaultAddress(), "ipc:///tmp/Qvistor-0");
}

}  // namespace

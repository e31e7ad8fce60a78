// The address an engine serves and a client dials when none is given: each user's own, in a
// folder no one else can enter.
#include "ipc/ipcaddress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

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

std::string Uid() { return std::to_string(::geteuid()); }

// A folder with exactly this mode (the umask aside).
std::string Folder(const QvTest::ScratchDir& scratch, const std::string& name, mode_t mode) {
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder.string();
}

// Whatever the environment, the socket's folder is this user's and closed to everyone else: a
// shared /tmp or a world-writable runtime folder would let another user take the address first.
TEST(IpcDefaultAddress, TheSocketsFolderIsThisUsersAlone) {
    QvTest::ScratchDir scratch;
    EnvironmentValue setting("QVISTOR_IPC_ADDRESS", std::nullopt);
    struct Case {
        const char* what;
        std::optional<std::string> runtime;
    } cases[] = {
        {"no runtime folder", std::nullopt},
        {"a private runtime folder", Folder(scratch, "private", 0700)},
        {"a world-writable runtime folder", Folder(scratch, "open", 0777)},
        {"a shared one like /tmp", Folder(scratch, "sticky", 01777)},
        {"one others may read", Folder(scratch, "readable", 0755)},
    };
    for (const Case& c : cases) {
        EnvironmentValue folder("XDG_RUNTIME_DIR", c.runtime);
        const std::string address = Ipc::DefaultAddress();
        ASSERT_EQ(address.rfind("ipc:///", 0), 0u) << c.what << ": " << address;
        const fs::path socket = address.substr(6);
        EXPECT_EQ(socket.filename(), "Qvistor") << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat(socket.parent_path().c_str(), &info), 0) << c.what << ": " << address;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what << ": " << address;
        EXPECT_EQ(info.st_uid, ::geteuid()) << c.what << ": " << address;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << c.what << ": " << address;
    }
}

// Which folder is used, and what is said about one that is passed over.
TEST(IpcDefaultAddress, ARuntimeFolderThatIsNotPrivateIsPassedOverWithItsReason) {
    QvTest::ScratchDir scratch;
    const std::string base = Folder(scratch, "base", 0755);
    const std::string runtime = Folder(scratch, "run", 0700);
    const std::string fallback = "ipc://" + base + "/qvistor-" + Uid() + "/Qvistor";
    std::ofstream(scratch / "file") << "x";
    struct Case {
        const char* what;
        std::optional<std::string> setting;  // QVISTOR_IPC_ADDRESS
        std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
        std::string address;
        std::string problem;  // a part of it; empty: none
    } cases[] = {
        {"the setting wins", "ipc:///tmp/mine.ipc", runtime, "ipc:///tmp/mine.ipc", ""},
        {"set but empty: no channel", "", runtime, "", ""},
        {"the runtime folder", std::nullopt, runtime, "ipc://" + runtime + "/Qvistor", ""},
        {"a trailing slash", std::nullopt, runtime + "/", "ipc://" + runtime + "/Qvistor", ""},
        {"no runtime folder", std::nullopt, std::nullopt, fallback, ""},
        {"an empty one", std::nullopt, "", fallback, ""},
        {"a relative one", std::nullopt, "run", fallback, "XDG_RUNTIME_DIR (run) is not an absolute path"},
        {"one that does not exist", std::nullopt, runtime + "/missing",
         fallback, "XDG_RUNTIME_DIR (" + runtime + "/missing) cannot be used: No such file or directory"},
        {"a file", std::nullopt, (scratch / "file").string(), fallback, "is not a folder"},
        {"world-writable", std::nullopt, Folder(scratch, "open", 0777), fallback,
         "XDG_RUNTIME_DIR (" + (scratch / "open").string() + ") has mode 0777; it must be 0700"},
        {"shared like /tmp", std::nullopt, Folder(scratch, "sticky", 01777), fallback, "has mode 1777"},
        {"readable by others", std::nullopt, Folder(scratch, "readable", 0750), fallback, "has mode 0750"},
    };
    for (const Case& c : cases) {
        const Ipc::AddressChoice choice =
            Ipc::ChooseDefaultAddress(c.setting ? c.setting->c_str() : nullptr, c.runtime ? c.runtime->c_str() : nullptr,
                                      base);
        EXPECT_EQ(choice.address, c.address) << c.what;
        if (c.problem.empty()) {
            EXPECT_EQ(choice.problem, "") << c.what;
        } else {
            EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << c.what << ": " << choice.problem;
            EXPECT_NE(choice.problem.find("the IPC channel is at " + fallback + " instead."), std::string::npos)
                << c.what << ": " << choice.problem;
        }
    }
    // The fallback folder was made for this user alone, whatever the umask.
    EXPECT_EQ(Ipc::PrivateFolderProblem(base + "/qvistor-" + Uid(), "it"), "");
}

// A fallback folder that fails its check is never used: there is no address, and the reason.
TEST(IpcDefaultAddress, AFallbackFolderThatIsNotPrivateLeavesNoChannel) {
    QvTest::ScratchDir scratch;
    const std::string open = Folder(scratch, "open", 0777);
    struct Case {
        const char* what;
        // Makes base/qvistor-UID; the problem expected (a part of it).
        void (*make)(const fs::path& folder);
        std::string problem;
    } cases[] = {
        {"a folder open to others",
         [](const fs::path& f) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::all);
         },
         "has mode 0777; it must be 0700"},
        {"a link to a private folder",
         [](const fs::path& f) {
             const fs::path target = f.string() + "-target";
             fs::create_directory(target);
             fs::permissions(target, fs::perms::owner_all);
             fs::create_directory_symlink(target, f);
         },
         "is a symbolic link, not a folder"},
        {"a file", [](const fs::path& f) { std::ofstream(f) << "x"; }, "is not a folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string base = Folder(scratch, "base" + std::to_string(n++), 0755);
        const std::string folder = base + "/qvistor-" + Uid();
        c.make(folder);
        const Ipc::AddressChoice choice = Ipc::ChooseDefaultAddress(nullptr, open.c_str(), base);
        EXPECT_EQ(choice.address, "") << c.what;
        // Both folders and what is wrong with each, then what to do.
        EXPECT_NE(choice.problem.find("XDG_RUNTIME_DIR (" + open + ") has mode 0777"), std::string::npos)
            << c.what << ": " << choice.problem;
        EXPECT_NE(choice.problem.find("The IPC folder " + folder + " " + c.problem), std::string::npos)
            << c.what << ": " << choice.problem;
        EXPECT_NE(choice.problem.find("QVISTOR_IPC_ADDRESS"), std::string::npos) << c.what;
    }
}

TEST(IpcDefaultAddress, FoldersOfAnotherUserAreNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user here";
    QvTest::ScratchDir scratch;
    const std::string theirs = Folder(scratch, "theirs", 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const std::string base = Folder(scratch, "base", 01777);
    // Their runtime folder is passed over for this user's own fallback folder.
    Ipc::AddressChoice choice = Ipc::ChooseDefaultAddress(nullptr, theirs.c_str(), base);
    EXPECT_EQ(choice.address, "ipc://" + base + "/qvistor-0/Qvistor");
    EXPECT_NE(choice.problem.find("XDG_RUNTIME_DIR (" + theirs + ") belongs to user 65534, not to this user (0)"),
              std::string::npos)
        << choice.problem;
    // The fallback folder made first by another user, as anyone may in a shared /tmp: no channel.
    const std::string squatted = Folder(scratch, "squatted", 01777);
    const std::string folder = Folder(scratch, "squatted/qvistor-0", 0700);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    choice = Ipc::ChooseDefaultAddress(nullptr, nullptr, squatted);
    EXPECT_EQ(choice.address, "");
    EXPECT_NE(choice.problem.find("The IPC folder " + folder + " belongs to user 65534, not to this user (0), so it "
                                  "cannot hold this user's IPC channel"),
              std::string::npos)
        << choice.problem;
}

}  // namespace

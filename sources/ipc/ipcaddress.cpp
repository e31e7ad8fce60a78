/*
 * Picks the address of the IPC socket from two environment values and a base folder, or gives a
 * sentence saying why there is none. The setting is tried first, then the runtime folder, then a
 * per-user folder under the base. The checks answer with text, so an empty string means the folder
 * passed, and the reason the runtime folder failed is carried into the final result. The file
 * system is touched only when the setting is unset.
 */
#include "ipc/ipcaddress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ipc {

namespace {

constexpr const char* k_socketName = "/Qvistor";
constexpr const char* k_remedy =
    "set XDG_RUNTIME_DIR to a folder of this user with mode 0700, or give an address with QVISTOR_IPC_ADDRESS";

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", unsigned(mode & 07777));
    return text;
}

std::string StatusProblem(const struct stat& info, const std::string& what) {
    // A link can show up here only when `info` came from lstat; stat has already followed it.
    if (S_ISLNK(info.st_mode)) return what + " is a symbolic link, not a folder";
    if (!S_ISDIR(info.st_mode)) return what + " is not a folder";
    if (info.st_uid != ::geteuid())
        return what + " belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
               std::to_string(::geteuid()) + ")";
    // Set-id and sticky bits are masked out, so 01700 passes, while 0750 and 0500 are both
    // refused.
    if ((info.st_mode & 0777) != 0700)
        return what + " has mode " + ModeText(info.st_mode) + "; it must be 0700 (this user's alone)";
    return {};
}

// This user's folder under `base`, made if missing; empty with `problem` set when it cannot be had.
std::string FallbackFolder(const std::string& base, std::string& problem) {
    const std::string folder = base + "/qvistor-" + std::to_string(::geteuid());
    const std::string what = "The IPC folder " + folder;
    // Making the folder first and sorting out EEXIST afterwards leaves no gap between a test and
    // the creation. A folder that already existed keeps its mode and is judged as found.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // Made here: the umask may have taken bits away that the owner needs.
        if (::chmod(folder.c_str(), 0700) != 0) {
            problem = what + " was made but its mode could not be set: " + std::strerror(errno);
            return {};
        }
    } else if (errno != EEXIST) {
        problem = what + " cannot be made: " + std::strerror(errno);
        return {};
    }
    problem = PrivateFolderProblem(folder, what);
    return problem.empty() ? folder : std::string();
}

}  // namespace

std::string PrivateFolderProblem(const std::string& folder, const std::string& what) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return what + " cannot be used: " + std::strerror(errno);
    return StatusProblem(info, what);
}

AddressChoice ChooseDefaultAddress(const char* setting, const char* runtime, const std::string& base) {
    if (setting) return {setting, {}};
    std::string passedOver;
    if (runtime && runtime[0] != '\0') {
        // "/run/user/1000//" becomes "/run/user/1000", since the socket name brings its own slash;
        // "/" alone is kept, so folder[0] below is valid.
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string what = "XDG_RUNTIME_DIR (" + folder + ")";
        struct stat info {};
        // The runtime folder may be reached through a link; what it leads to is checked.
        if (folder[0] != '/')
            passedOver = what + " is not an absolute path";
        else if (::stat(folder.c_str(), &info) != 0)
            passedOver = what + " cannot be used: " + std::strerror(errno);
        else
            passedOver = StatusProblem(info, what);
        if (passedOver.empty()) return {"ipc://" + folder + k_socketName, {}};
    }
    std::string problem;
    const std::string folder = FallbackFolder(base, problem);
    if (folder.empty()) {
        return {{}, (passedOver.empty() ? "" : passedOver + ". ") + problem + ", so it cannot hold this user's IPC " +
                        "channel; " + k_remedy + "."};
    }
    const std::string address = "ipc://" + folder + k_socketName;
    // A problem next to a non-empty address is a notice, not a failure: the channel exists, but
    // elsewhere.
    return {address, passedOver.empty() ? std::string() : passedOver + "; the IPC channel is at " + address + " instead."};
}

AddressChoice ChooseDefaultAddress() {
    return ChooseDefaultAddress(std::getenv("QVISTOR_IPC_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"), k_fallbackBase);
}

std::string DefaultAddress() { return ChooseDefaultAddress().address; }

}  // namespace Ipc

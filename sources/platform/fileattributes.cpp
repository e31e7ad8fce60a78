#include "platform/fileattributes.h"

#include <sys/stat.h>

namespace Platform {

bool IsDataLocal(const std::filesystem::path& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool GrantAllUsersAccess(const std::filesystem::path& path) {
    // The program data here lies in the user's own state folder: the file stays its owner's.
    namespace fs = std::filesystem;
    std::error_code error;
    const bool folder = fs::is_directory(path, error);
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write | (folder ? fs::perms::owner_exec : fs::perms::none);
    fs::permissions(path, owner, fs::perm_options::replace, error);
    return !error;
}

}  // namespace Platform

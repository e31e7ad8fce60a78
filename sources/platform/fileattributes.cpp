#include "platform/fileattributes.h"

#include <sys/stat.h>

namespace Platform {

bool IsDataLocal(const std::filesystem::path& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool GrantAllUsersAccess(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::permissions(path, std::filesystem::perms::all, std::filesystem::perm_options::replace, error);
    return !error;
}

}  // namespace Platform

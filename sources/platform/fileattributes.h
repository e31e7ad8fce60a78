#pragma once
// Stand-ins for Windows file attributes and file security.
#include <filesystem>

namespace Platform {

// Whether the file's data is on a local disk. Linux has no recall-on-access attribute:
// any file or folder that can be queried is local; a missing one is not.
bool IsDataLocal(const std::filesystem::path& path);

// Gives every user every access right (read, write, execute for owner, group, others).
bool GrantAllUsersAccess(const std::filesystem::path& path);

}  // namespace Platform

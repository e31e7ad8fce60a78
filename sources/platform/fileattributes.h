#pragma once
// Stand-ins for Windows file attributes and file security.
#include <filesystem>

namespace Platform {

// Whether the file's data is on a local disk. Linux has no recall-on-access attribute:
// any file or folder that can be queried is local; a missing one is not.
bool IsDataLocal(const std::filesystem::path& path);

// Windows opens a file in the machine-wide program data to every user. Program data here is
// the user's own state folder: the file is made its owner's alone (read and write; a folder
// also listable), never open to other users.
bool GrantAllUsersAccess(const std::filesystem::path& path);

}  // namespace Platform

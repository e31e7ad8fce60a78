#pragma once
// A new file of a name no one else has, made beside a target that it later replaces by a
// rename: never an existing file, never through a link, so a planted name can neither be
// followed nor emptied.
#include <filesystem>
#include <string>

namespace Platform {

// Opens a new file "<folder>/.<target name>.<random>.writing" for writing with O_EXCL and
// `mode` (the umask applies); the descriptor, or -1 with `error` set. `made` names it.
int CreateExclusiveBeside(const std::filesystem::path& target, int mode, std::filesystem::path& made,
                          std::string& error);

}  // namespace Platform

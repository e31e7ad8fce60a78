#pragma once
// Stand-in for the Windows known folders: the XDG base and user folders of Linux.
// QVISTOR_HOME, when set, puts every folder below that one root (tests and CI use it).
#include <filesystem>

namespace Platform {

enum class KnownFolder { RoamingAppData, LocalAppData, Pictures, Videos, ProgramData, ProgramFiles, Documents, Temp, Music };

// False when the folder cannot be determined (no home folder, for example).
bool GetKnownFolderPath(KnownFolder folder, std::filesystem::path& out);

// The folder that holds the engine's shared library (or the program linking it).
std::filesystem::path GetModuleFolder();

}  // namespace Platform

/*
 * Resolves a folder kind to a path by trying sources in a fixed order: the QVISTOR_HOME root, then
 * the folder's own environment variable, then a default, which for the base and user folders lies
 * below the home folder. User folders also consult user-dirs.dirs in the config folder before they
 * settle for the default. The program folder comes from the dynamic loader instead. Nothing is
 * cached or created here, so a changed variable shows on the next call and a returned folder may
 * not exist yet.
 */
#include "platform/knownfolders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Platform {
namespace {

// An environment value that names an absolute folder; XDG says relative ones are ignored.
bool AbsoluteEnvironment(const char* name, std::filesystem::path& out) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all count as absent and leave `out` untouched, so the
    // caller can go on to its next source.
    if (!value || !*value || value[0] != '/') return false;
    out = value;
    return true;
}

bool HomeFolder(std::filesystem::path& out) {
    if (AbsoluteEnvironment("HOME", out)) return true;
    struct passwd record;
    struct passwd* result = nullptr;
    // The strings of `record` lie in this buffer, so pw_dir is valid only while it lives; the path
    // takes a copy. An entry too large for the buffer counts as no home folder.
    std::vector<char> buffer(16384);
    // A user without an entry gives return value 0 and a null `result`, so both are tested.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return false;
    out = result->pw_dir;
    return !out.empty();
}

bool BaseFolder(const char* variable, const char* fallback, std::filesystem::path& out) {
    if (AbsoluteEnvironment(variable, out)) return true;
    std::filesystem::path home;
    if (!HomeFolder(home)) return false;
    out = home / fallback;
    return true;
}

// A user folder from the environment, else from user-dirs.dirs, else $HOME/fallback.
bool UserFolder(const char* variable, const char* fallback, std::filesystem::path& out) {
    if (AbsoluteEnvironment(variable, out)) return true;
    std::filesystem::path home, config;
    // The home folder is needed even when XDG_CONFIG_HOME is set: for "$HOME" values and for the
    // fallback. If the file below is missing, the loop reads nothing and the fallback applies.
    if (!HomeFolder(home) || !BaseFolder("XDG_CONFIG_HOME", ".config", config)) return false;
    std::ifstream in(config / "user-dirs.dirs");
    const std::string prefix = std::string(variable) + "=\"";
    std::string line;
    while (std::getline(in, line)) {
        // The prefix test comes first: a line that passes it is not empty, which back() requires.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            // With home /home/u, XDG_MUSIC_DIR="$HOME/Audio" gives /home/u/Audio. The parts are
            // joined as strings because the path operator / would drop the home folder before the
            // absolute "/Audio".
            out = home.string() + value.substr(5);
            return true;
        }
        if (!value.empty() && value[0] == '/') {
            out = value;
            return true;
        }
    }
    out = home / fallback;
    return true;
}

const char* RedirectedName(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::RoamingAppData: return "RoamingAppData";
        case KnownFolder::LocalAppData: return "LocalAppData";
        case KnownFolder::Pictures: return "Pictures";
        case KnownFolder::Videos: return "Videos";
        case KnownFolder::ProgramData: return "ProgramData";
        case KnownFolder::ProgramFiles: return "ProgramFiles";
        case KnownFolder::Documents: return "Documents";
        case KnownFolder::Temp: return "Temp";
        case KnownFolder::Music: return "Music";
    }
    return nullptr;
}

}  // namespace

bool GetKnownFolderPath(KnownFolder folder, std::filesystem::path& out) {
    std::filesystem::path redirected;
    // Once the root is accepted no other source is asked: /tmp/q gives /tmp/q/Music for Music,
    // whatever XDG_MUSIC_DIR says.
    if (AbsoluteEnvironment("QVISTOR_HOME", redirected)) {
        const char* name = RedirectedName(folder);
        if (!name) return false;
        out = redirected / name;
        return true;
    }
    switch (folder) {
        case KnownFolder::RoamingAppData: return BaseFolder("XDG_CONFIG_HOME", ".config", out);
        case KnownFolder::LocalAppData: return BaseFolder("XDG_DATA_HOME", ".local/share", out);
        case KnownFolder::ProgramData: return BaseFolder("XDG_STATE_HOME", ".local/state", out);
        case KnownFolder::Pictures: return UserFolder("XDG_PICTURES_DIR", "Pictures", out);
        case KnownFolder::Videos: return UserFolder("XDG_VIDEOS_DIR", "Videos", out);
        case KnownFolder::Documents: return UserFolder("XDG_DOCUMENTS_DIR", "Documents", out);
        case KnownFolder::Music: return UserFolder("XDG_MUSIC_DIR", "Music", out);
        case KnownFolder::Temp:
            if (!AbsoluteEnvironment("TMPDIR", out)) out = "/tmp";
            return true;
        case KnownFolder::ProgramFiles:
            out = GetModuleFolder();
            return !out.empty();
    }
    return false;
}

std::filesystem::path GetModuleFolder() {
    Dl_info info;
    // The loader is asked which loaded object contains this very function, so the function must
    // stay in the module whose folder is wanted.
    if (!dladdr(reinterpret_cast<void*>(&GetModuleFolder), &info) || !info.dli_fname) return {};
    std::error_code error;
    // Resolves symbolic links, so the folder is that of the real file. A failure gives an empty
    // path, which GetKnownFolderPath turns into false.
    const auto module = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : module.parent_path();
}

}  // namespace Platform

// The file-system path class, with the Boost-named operations scripts know, over the
// engine's std::filesystem paths.
#include <filesystem>
#include <string>

#include "pythonbridge/extension/pyqvistortypes.h"

namespace PyExtension {
namespace {

namespace fs = std::filesystem;

// The path goes to the heap because the owned pointer object frees it when Python lets go of it.
Owned<fs::path> FromText(const std::string& text) { return {new fs::path(text)}; }
std::string Text(const fs::path& path) { return path.string(); }
// Changes the script's own path and also returns a copy of the result. A separator goes in where
// needed, so "a" with "b" gives "a/b", but an absolute `more` replaces the whole path.
fs::path Append(fs::path& path, const fs::path& more) { return path /= more; }
fs::path Filename(const fs::path& path) { return path.filename(); }
// Just the last suffix is cut: "scan.tar.gz" has the stem "scan.tar" and the extension ".gz".
fs::path Stem(const fs::path& path) { return path.stem(); }
fs::path Extension(const fs::path& path) { return path.extension(); }
fs::path Parent(const fs::path& path) { return path.parent_path(); }
// Works on the text alone without touching the disk, so "a/../b" becomes "b" even when "a" is a
// symbolic link.
fs::path Normalised(const fs::path& path) { return path.lexically_normal(); }
bool Empty(const fs::path& path) { return path.empty(); }
bool Absolute(const fs::path& path) { return path.is_absolute(); }
bool Relative(const fs::path& path) { return path.is_relative(); }
// The error_code overload reports a failed lookup as false instead of throwing.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

// Some operations are entered under two names, such as path_leaf and path_filename, and both must
// stay bound to the same function.
void AddPathEntries(Table& table) {
    AddClass<"path", fs::path>(table, true);
    table.insert(table.end(), {
        Def<"new_path", Form<&New<fs::path>::Make>, Form<&FromText>>(),
        Fn<"path_string", &Text>(),
        Fn<"path_append", &Append>(),
        Fn<"path_filename", &Filename>(),
        Fn<"path_leaf", &Filename>(),
        Fn<"path_stem", &Stem>(),
        Fn<"path_extension", &Extension>(),
        Fn<"path_parent_path", &Parent>(),
        Fn<"path_branch_path", &Parent>(),
        Fn<"path_normalize", &Normalised>(),
        Fn<"path_empty", &Empty>(),
        Fn<"path_is_absolute", &Absolute>(),
        Fn<"path_is_complete", &Absolute>(),
        Fn<"path_is_relative", &Relative>(),
        Fn<"exists", &Exists>(),
    });
}

}  // namespace PyExtension

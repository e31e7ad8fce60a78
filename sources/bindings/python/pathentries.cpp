// The file-system path class, with the Boost-named operations scripts know, over the
// engine's std::filesystem paths: the C exports' own (kzpathoperations.h), so both answer alike.
#include <filesystem>
#include <string>

#include "kzframework/kzfilesystem/kzpathoperations.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

namespace fs = std::filesystem;
namespace PO = KZ::PathOperations;

// Makes the path on the heap and hands it over in Owned. This is the second form of new_path,
// beside the one that takes no text.
Owned<fs::path> FromText(const std::string& text) { return {new fs::path(text)}; }
std::string Text(const fs::path& path) { return path.string(); }
// As in Boost, these change the path itself and answer it.
fs::path Append(fs::path& path, const fs::path& more) { return PO::Append(path, more.string()); }
// The parameter is a mutable reference and the result a value: the script's own path changes, and
// it also gets a separate copy that later changes to the first do not reach.
fs::path Normalize(fs::path& path) { return PO::Normalize(path); }
fs::path RemoveLeaf(fs::path& path) { return PO::RemoveLeaf(path); }
bool Exists(const fs::path& path) { return PO::Exists(path); }

// A member of std::filesystem::path as an entry.
template <auto M>
auto Of(const fs::path& path) {
    // M is a const member without arguments. The plain auto return type gives a value, never a
    // reference into the path. For "a/b.tar.gz", Of with stem gives "b.tar" and with extension
    // ".gz".
    return (path.*M)();
}

}  // namespace

// Adds the class first, then its operations, with both forms of new_path in one Def.
void AddPathEntries(Table& table) {
    using P = fs::path;
    AddClass<"path", fs::path>(table, true);
    // Some operations have two names over one function: path_leaf and path_filename,
    // path_branch_path and path_parent_path, path_has_leaf and path_has_filename,
    // path_has_branch_path and path_has_parent_path, path_is_complete and path_is_absolute. Change
    // both names of a pair together. The file name operations go through PathOperations and not
    // through Of, so they follow its rules rather than those of the std members.
    table.insert(table.end(), {
        Def<"new_path", Form<&New<fs::path>::Make>, Form<&FromText>>(),
        Fn<"path_string", &Text>(),
        Fn<"path_append", &Append>(),
        Fn<"path_root_path", &Of<&P::root_path>>(),
        Fn<"path_root_name", &Of<&P::root_name>>(),
        Fn<"path_root_directory", &Of<&P::root_directory>>(),
        Fn<"path_relative_path", &Of<&P::relative_path>>(),
        Fn<"path_parent_path", &Of<&P::parent_path>>(),
        Fn<"path_filename", &PO::Filename>(),
        Fn<"path_stem", &Of<&P::stem>>(),
        Fn<"path_extension", &Of<&P::extension>>(),
        Fn<"path_empty", &Of<&P::empty>>(),
        Fn<"path_filename_is_dot", &PO::FilenameIsDot>(),
        Fn<"path_filename_is_dot_dot", &PO::FilenameIsDotDot>(),
        Fn<"path_has_root_path", &Of<&P::has_root_path>>(),
        Fn<"path_has_root_name", &Of<&P::has_root_name>>(),
        Fn<"path_has_root_directory", &Of<&P::has_root_directory>>(),
        Fn<"path_has_relative_path", &Of<&P::has_relative_path>>(),
        Fn<"path_has_parent_path", &Of<&P::has_parent_path>>(),
        Fn<"path_has_filename", &PO::HasFilename>(),
        Fn<"path_has_stem", &Of<&P::has_stem>>(),
        Fn<"path_has_extension", &Of<&P::has_extension>>(),
        Fn<"path_is_relative", &Of<&P::is_relative>>(),
        Fn<"path_is_absolute", &Of<&P::is_absolute>>(),
        Fn<"path_normalize", &Normalize>(),
        Fn<"path_remove_leaf", &RemoveLeaf>(),
        Fn<"path_leaf", &PO::Filename>(),
        Fn<"path_branch_path", &Of<&P::parent_path>>(),
        Fn<"path_generic", &PO::Generic>(),
        Fn<"path_has_leaf", &PO::HasFilename>(),
        Fn<"path_has_branch_path", &Of<&P::has_parent_path>>(),
        Fn<"path_is_complete", &Of<&P::is_absolute>>(),
        Fn<"exists", &Exists>(),
    });
}

}  // namespace PyExtension

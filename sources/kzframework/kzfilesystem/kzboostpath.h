#pragma once
// The path operations under their Boost.Filesystem (version 3) names, over std::filesystem
// paths, for the host bindings and scripts that know the Boost interface. Where the two
// libraries differ, these follow Boost: a trailing separator names the element ".", and
// removing the leaf also drops the separator before it.
#include <filesystem>

namespace KZ::BoostPath {

using Path = std::filesystem::path;

// The last element; "." after a trailing separator ("a/b/" gives ".").
inline Path Filename(const Path& p) {
    if (p.has_relative_path() && !p.has_filename()) return Path(".");
    return p.filename();
}
inline bool FilenameIsDot(const Path& p) { return Filename(p) == Path("."); }
inline bool FilenameIsDotDot(const Path& p) { return p.filename() == Path(".."); }
// The path without its last element and the separator before it ("a/b" gives "a").
inline Path RemoveLeaf(const Path& p) { return p.parent_path(); }
inline Path BranchPath(const Path& p) { return p.parent_path(); }
inline Path Normalize(const Path& p) { return p.lexically_normal(); }
inline Path Generic(const Path& p) { return Path(p.generic_string()); }
inline bool IsComplete(const Path& p) { return p.is_absolute(); }
inline bool HasLeaf(const Path& p) { return !Filename(p).empty(); }
inline bool HasBranchPath(const Path& p) { return p.has_parent_path(); }

}  // namespace KZ::BoostPath

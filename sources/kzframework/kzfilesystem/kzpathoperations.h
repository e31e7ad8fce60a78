#pragma once
// The path operations hosts and scripts know by their Boost.Filesystem names, over the
// engine's std::filesystem paths. One place for every binding (C exports, Python), so that
// both answer alike. Backslash counts as a separator where a Windows-written path may carry
// one (the dot tests, Generic); std::filesystem on Linux does not treat it as one otherwise.
#include <filesystem>
#include <string>

namespace KZ::PathOperations {

// `path /= text`; an empty text leaves the path as it is.
std::filesystem::path& Append(std::filesystem::path& path, const std::string& text);
// The last element goes with the separator before it (the older `remove_leaf`).
std::filesystem::path& RemoveLeaf(std::filesystem::path& path);
// The lexically normal form, in place.
std::filesystem::path& Normalize(std::filesystem::path& path);
// A copy with every backslash turned into a forward slash.
std::filesystem::path Generic(const std::filesystem::path& path);
// The last element, as Boost names it: "." after a trailing separator ("a/b/" gives ".").
std::filesystem::path Filename(const std::filesystem::path& path);
// Filename is not empty.
bool HasFilename(const std::filesystem::path& path);
// The file name is "." (also the implicit one of a path ending in a separator).
bool FilenameIsDot(const std::filesystem::path& path);
// The path is "..", or ends in a separator ('/', '\\' or ':') followed by "..".
bool FilenameIsDotDot(const std::filesystem::path& path);
// The path's status is known and is not "not found"; never throws.
bool Exists(const std::filesystem::path& path);

}  // namespace KZ::PathOperations

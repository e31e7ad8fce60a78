#include "kzframework/kzfilesystem/kzpathoperations.h"

#include <algorithm>
#include <system_error>

namespace KZ::PathOperations {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

std::filesystem::path& Append(std::filesystem::path& path, const std::string& text) {
    if (text.empty()) return path;
    // std::filesystem adds a needed separator and none that would be redundant.
    path /= std::filesystem::path(text);
    return path;
}

std::filesystem::path& RemoveLeaf(std::filesystem::path& path) {
    path = path.parent_path();
    return path;
}

std::filesystem::path& Normalize(std::filesystem::path& path) {
    path = path.lexically_normal();
    return path;
}

std::filesystem::path Generic(const std::filesystem::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text);
}

std::filesystem::path Filename(const std::filesystem::path& path) {
    if (path.has_relative_path() && !path.has_filename()) return std::filesystem::path(".");
    return path.filename();
}

bool HasFilename(const std::filesystem::path& path) { return !Filename(path).empty(); }

bool FilenameIsDot(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty()) return false;
    if (text.back() == '.') return text.size() == 1 || IsSeparator(text[text.size() - 2]);
    // A trailing separator after a name stands for "." as its file name.
    return text.size() > 1 && (text.back() == '/' || text.back() == '\\') && path.has_relative_path();
}

bool FilenameIsDotDot(const std::filesystem::path& path) {
    const std::string& text = path.native();
    const size_t n = text.size();
    if (n < 2 || text[n - 1] != '.' || text[n - 2] != '.') return false;
    return n == 2 || IsSeparator(text[n - 3]);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return std::filesystem::status_known(status) && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace KZ::PathOperations

#pragma once
// What the presentation exports add to the engine's calls: the copy out of the library that
// the host asks for without a library object.
#include <filesystem>

namespace QvBindings {

bool ExportPresentation(const std::filesystem::path& path, const std::filesystem::path& destination);

}  // namespace QvBindings

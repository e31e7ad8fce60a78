#pragma once
// What the presentation exports add to the engine's calls: a manager made by the host, and the
// copy out of the library that the host asks for without a library object.
#include <filesystem>

class Core;
class PresentationManager;

namespace QvBindings {

// A manager serving the Core's session, or one of its own without a Core.
PresentationManager* NewPresentationManager(Core* core);

bool ExportPresentation(const std::filesystem::path& path, const std::filesystem::path& destination);

}  // namespace QvBindings

#pragma once
#include <filesystem>

namespace TutorialAssets {

// Writes the help menu's tutorial presentations into OUT/training/, one short presentation per
// tutorial of the help menu, named and titled as the menu lists them. False when one could
// not be written.
bool WriteTutorials(const std::filesystem::path& out);

}  // namespace TutorialAssets

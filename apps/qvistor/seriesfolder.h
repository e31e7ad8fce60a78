#pragma once
// A folder given where create-project wants one file of a series.
#include <filesystem>
#include <string>

namespace QvApp {

// The first file of `folder`, by name, that a reader recognises by its extension (or, without
// one, by DICOM's "DICM" mark); empty, with `why` set, when it holds none.
bool IsImageFile(const std::filesystem::path& file);
std::filesystem::path FirstImageFile(const std::filesystem::path& folder, std::string& why);

}  // namespace QvApp

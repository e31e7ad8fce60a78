#pragma once
// A folder given where create-project wants one file of a series.
#include <filesystem>
#include <string>

#include "kzframework/kzresult.h"

namespace QvApp {

// Whether a reader recognises `file` by its extension (or, without one, by DICOM's "DICM" mark).
bool IsImageFile(const std::filesystem::path& file);
// The first such file of `folder`, by name; a failure names the folder and why it gave none.
KZ::Result<std::filesystem::path> FirstImageFile(const std::filesystem::path& folder);

}  // namespace QvApp

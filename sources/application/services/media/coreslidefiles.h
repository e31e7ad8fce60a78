#pragma once
// The slides of the session: the supplemental library's active file list, as library paths.
#include <filesystem>
#include <vector>

class SupplementalLibrary;

std::vector<std::filesystem::path> ActiveSlideFiles(const SupplementalLibrary* library);

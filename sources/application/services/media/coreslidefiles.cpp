/*
 * Copies the supplemental library's active file list into a vector of paths, and gives an empty
 * one without a library.
 */
#include "application/services/media/coreslidefiles.h"

#include "capture/supplementallibrary/supplementallibrary.h"

std::vector<std::filesystem::path> ActiveSlideFiles(const SupplementalLibrary* library) {
    if (!library) return {};
    const auto files = library->GetActiveFilesList();
    return std::vector<std::filesystem::path>(files.begin(), files.end());
}

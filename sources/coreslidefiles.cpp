#include "coreslidefiles.h"

#include "core.h"

// The supplemental library is built beside this file's users; until its header is part of
// the tree the session has no active folder and so no slides.
#if __has_include("datalibraries/supplementallibrary.h")
#include "datalibraries/supplementallibrary.h"

std::vector<std::filesystem::path> ActiveSlideFiles(const Core& core) {
    const SupplementalLibrary* library = core.GetSupplementalLibrary();
    if (!library) return {};
    const auto files = library->GetActiveFilesList();
    return std::vector<std::filesystem::path>(files.begin(), files.end());
}
#else
std::vector<std::filesystem::path> ActiveSlideFiles(const Core&) { return {}; }
#endif

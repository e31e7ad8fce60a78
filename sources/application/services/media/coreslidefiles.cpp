#include "application/services/media/coreslidefiles.h"

#include "application/core/core.h"
#include "datalibraries/supplemental/supplementallibrary.h"

std::vector<std::filesystem::path> ActiveSlideFiles(const Core& core) {
    const SupplementalLibrary* library = core.GetSupplementalLibrary();
    if (!library) return {};
    const auto files = library->GetActiveFilesList();
    return std::vector<std::filesystem::path>(files.begin(), files.end());
}

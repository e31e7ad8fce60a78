#include "application/services/media/coreslidefiles.h"

#include "application/core/sessionobjects.h"
#include "capture/supplementallibrary/supplementallibrary.h"

std::vector<std::filesystem::path> ActiveSlideFiles(const SessionObjects& live) {
    const SupplementalLibrary* library = live.supplementalLibrary;
    if (!library) return {};
    const auto files = library->GetActiveFilesList();
    return std::vector<std::filesystem::path>(files.begin(), files.end());
}

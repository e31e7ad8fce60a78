#include "bindings/presentationexports.h"

#include "datalibraries/presentationlibrary.h"

namespace QvBindings {

bool ExportPresentation(const std::filesystem::path& path, const std::filesystem::path& destination) {
    // The library copies only what it lists: a fresh listing of the folder decides.
    PresentationLibrary library;
    library.ReloadLibrary();
    return library.ExportPresentation(path, destination);
}

}  // namespace QvBindings

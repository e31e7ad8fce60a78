#include "bindings/presentationexports.h"

#include "bindings/coreadapters.h"
#include "application/core/core.h"
#include "application/services/media/corepresentationservices.h"
#include "presentations/presentationmanager.h"
#include "datalibraries/presentationlibrary.h"

namespace QvBindings {

PresentationManager* NewPresentationManager(Core* core) {
    auto* manager = core ? new PresentationManager(MakePresentationServices(*core)) : new PresentationManager();
    NoteMadeOverCore(manager, core);
    return manager;
}

bool ExportPresentation(const std::filesystem::path& path, const std::filesystem::path& destination) {
    // The library copies only what it lists: a fresh listing of the folder decides.
    PresentationLibrary library;
    library.ReloadLibrary();
    return library.ExportPresentation(path, destination);
}

}  // namespace QvBindings

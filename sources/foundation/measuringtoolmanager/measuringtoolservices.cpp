// Installs the measurement file operations that the project store runs on a project's
// records without opening it in the scene.
#include "foundation/measuringtoolmanager/measuringtoolmanager.h"
#include "projectfileio/annotationservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

// The adapters capture nothing and work only on the manager and request handed to them, so they
// can be kept for the life of the program.
bool InstallAll() {
    using M = MeasuringToolManager;
    ProjectIO::InstallManagerFileOperation<M>("MeasuringToolManager::DumpJSON",
                                              [](M& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<M>("MeasuringToolManager::DumpCSV",
                                              [](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<M>("MeasuringToolManager::IngestJSON",
                                              [](M& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    // Passes no frame: the CSV import takes physical positions, so a frame set in the request has
    // no effect here.
    ProjectIO::InstallManagerFileOperation<M>("MeasuringToolManager::IngestCSV",
                                              [](M& m, const Request& r) { return m.IngestCSV(r.Path(0)); });
    return true;
}

// Nothing reads the value; its initialiser registers the operations as this file's statics are set
// up.
[[maybe_unused]] const bool s_installed = InstallAll();

}  // namespace

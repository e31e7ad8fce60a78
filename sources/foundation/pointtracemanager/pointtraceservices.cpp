// Installs the onion-series and point-trace file operations that the project store runs on
// a project's records without opening it in the scene.
#include "foundation/pointtracemanager/oniontrackingmanager.h"
#include "foundation/pointtracemanager/pointtracemanager.h"
#include "projectfileio/annotationservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

// Registers each file operation under a "Class::Method" string. Each lambda receives a manager of
// type O or T, hands it the request's first path and coordinate frame, and returns the manager's
// bool result unchanged.
bool InstallAll() {
    using O = OnionTrackingManager;
    ProjectIO::InstallManagerFileOperation<O>("OnionTrackingManager::DumpCSV",
                                              [](O& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<O>("OnionTrackingManager::IngestCSV",
                                              [](O& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    using T = PointTraceManager;
    // The name alone picks the format here: none of these lambdas looks at the path's extension. A
    // new format needs its own name and its own lambda.
    ProjectIO::InstallManagerFileOperation<T>("PointTraceManager::DumpJSON",
                                              [](T& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<T>("PointTraceManager::DumpCSV",
                                              [](T& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<T>("PointTraceManager::IngestJSON",
                                              [](T& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<T>("PointTraceManager::IngestCSV",
                                              [](T& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    return true;
}

// Initialising this constant runs InstallAll during static initialisation, with no call from
// elsewhere. The bool that InstallAll returns exists for this, and nothing reads it, hence
// maybe_unused.
[[maybe_unused]] const bool s_installed = InstallAll();

}  // namespace

// Installs the counting point file operations that the project store runs on a project's
// records without opening it in the scene.
#include "foundation/countingpointmanager/countingpointmanager.h"
#include "projectfileio/annotationservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

// Each entry pairs a name with a small adapter that unpacks the request into one manager call and
// passes its success back. The name is the lookup key, so it has to match what the requester uses.
bool InstallAll() {
    using M = CountingPointManager;
    ProjectIO::InstallManagerFileOperation<M>("CountingPointManager::DumpJSON",
                                              [](M& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<M>("CountingPointManager::DumpCSV",
                                              [](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<M>("CountingPointManager::IngestJSON",
                                              [](M& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    ProjectIO::InstallManagerFileOperation<M>("CountingPointManager::IngestCSV",
                                              [](M& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    // The one operation here that takes the request's vector, as the size argument, instead of its
    // frame.
    ProjectIO::InstallManagerFileOperation<M>("CountingPointManager::IngestCSVFromVaa3D", [](M& m, const Request& r) {
        return m.IngestCSVFromVaa3D(r.Path(0), r.vector);
    });
    return true;
}

// Initialising this constant is what runs the installation, during static initialisation; the bool
// exists only to give the call a place.
[[maybe_unused]] const bool s_installed = InstallAll();

}  // namespace

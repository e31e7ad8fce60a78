// Installs the skeleton file operations that the project store runs on a project's records
// without opening it in the scene.
#include "foundation/swcmanager/swcmanager.h"
#include "projectfileio/annotationservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

// Ties each operation name to a small adapter that unpacks the request into the method's
// arguments. The method's bool is passed on as the result.
bool InstallAll() {
    using M = SWCManager;
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::DumpSWC", [](M& m, const Request& r) {
        return m.DumpSWC(r.Path(0), r.frame, r.projectName);
    });
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::DumpHOC", [](M& m, const Request& r) {
        return m.DumpHOC(r.Path(0), r.frame, r.projectName);
    });
    // Takes the narrow string paths, as IngestHOCs expects strings; IngestSWCs below gets
    // filesystem paths.
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::IngestHOCs", [](M& m, const Request& r) {
        return m.IngestHOCs(r.narrowPaths, r.projectName, r.frame);
    });
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::DumpCSV",
                                              [](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    // Both files are written, the second also when the first fails.
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::DumpAdjacencyAndPositions", [](M& m, const Request& r) {
        // Path 0 receives the adjacency and path 1 the positions. Separate variables are needed
        // because joining the calls with && would skip the second after a failure.
        const bool adjacency = m.DumpAdjListCSV(r.Path(0));
        const bool positions = m.DumpPositionsCSV(r.Path(1), r.frame);
        return adjacency && positions;
    });
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::IngestSWCs", [](M& m, const Request& r) {
        return m.IngestSWCs(r.FilePaths(), r.projectName, r.frame);
    });
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::IngestSWCFromVaa3D", [](M& m, const Request& r) {
        return m.IngestSWCFromVaa3D(r.Path(0), r.vector, r.projectName);
    });
    ProjectIO::InstallManagerFileOperation<M>("SWCManager::IngestSWCGraph", [](M& m, const Request& r) {
        // A request without a graph fails here, before the pointer is dereferenced.
        return r.graph != nullptr && m.IngestSWCGraph(*r.graph, r.frame);
    });
    // The constant result exists only so that the call can initialise s_installed.
    return true;
}

// Initialising this constant runs the registration during static initialisation, without an
// explicit call. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool s_installed = InstallAll();

}  // namespace

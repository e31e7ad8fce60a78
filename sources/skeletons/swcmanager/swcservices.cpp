// The skeleton file operations that the project store runs on a project's records
// without opening it in the scene.
#include "skeletons/swcmanager/swcmanager.h"
#include "skeletons/swcmanager/swcservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

}  // namespace

// Fills a table with one callback per file operation. The lambdas capture nothing: each gets the
// manager and the request as arguments and passes on only the request fields its manager method
// takes, so the table itself holds no project state.
ProjectIO::SkeletonFormats SkeletonFileFormats() {
    ProjectIO::SkeletonFormats formats;
    using M = SWCManager;
    formats.dumpSWC = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.DumpSWC(r.Path(0), r.frame, r.projectName);
    });
    formats.dumpHOC = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.DumpHOC(r.Path(0), r.frame, r.projectName);
    });
    // The ingest calls take the project name before the frame, the reverse of the dump calls
    // above.
    formats.ingestHOCs = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.IngestHOCs(r.narrowPaths, r.projectName, r.frame);
    });
    formats.dumpCSV = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    // Both files are written, the second also when the first fails.
    formats.dumpAdjacencyAndPositions = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        // Each result goes into its own variable first, because joining the two calls directly
        // with && would skip the positions file after a failed adjacency file.
        const bool adjacency = m.DumpAdjListCSV(r.Path(0));
        const bool positions = m.DumpPositionsCSV(r.Path(1), r.frame);
        return adjacency && positions;
    });
    formats.ingestSWCs = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.IngestSWCs(r.FilePaths(), r.projectName, r.frame);
    });
    formats.ingestSWCFromVaa3D = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.IngestSWCFromVaa3D(r.Path(0), r.vector, r.projectName);
    });
    formats.ingestSWCGraph = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        // The null test must come first: a request without a graph reports failure here and is
        // never dereferenced.
        return r.graph != nullptr && m.IngestSWCGraph(*r.graph, r.frame);
    });
    return formats;
}

// The onion-series and point-trace file operations that the project store runs on a
// project's records without opening it in the scene.
#include "regions/pointtracemanager/pointtraceservices.h"

#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

}  // namespace

// Onion series get a CSV dump and a CSV import. The lambdas capture nothing and work on the
// manager and request handed to them, with the file as the request's path 0.
ProjectIO::OnionSeriesFormats OnionSeriesFileFormats() {
    using O = OnionTrackingManager;
    ProjectIO::OnionSeriesFormats formats;
    formats.dumpCSV = ProjectIO::ManagerFileOperation<O>([](O& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    formats.ingestCSV = ProjectIO::ManagerFileOperation<O>([](O& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    return formats;
}

// Point traces have JSON as well as CSV. Each lambda returns the method's own bool, so a refused
// or unreadable file comes back as false.
ProjectIO::PointTraceFormats PointTraceFileFormats() {
    using T = PointTraceManager;
    ProjectIO::PointTraceFormats formats;
    formats.dumpJSON = ProjectIO::ManagerFileOperation<T>([](T& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    formats.dumpCSV = ProjectIO::ManagerFileOperation<T>([](T& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    // The imports write records through the manager's database accessor, so it must be bound
    // before they run.
    formats.ingestJSON = ProjectIO::ManagerFileOperation<T>([](T& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    formats.ingestCSV = ProjectIO::ManagerFileOperation<T>([](T& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    return formats;
}

// The counting point file operations that the project store runs on a project's
// records without opening it in the scene.
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countingpointservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

}  // namespace

// Fills the table with lambdas that capture nothing, so the operations hold no state from this
// call. Each unpacks the request for one CountingPointManager method and passes that method's
// result back unchanged.
ProjectIO::CountingPointFormats CountingPointFileFormats() {
    ProjectIO::CountingPointFormats formats;
    using M = CountingPointManager;
    formats.dumpJSON = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    formats.dumpCSV = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    formats.ingestJSON = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    formats.ingestCSV = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    // Unlike the other operations this one hands over the request's vector and ignores its frame,
    // so a caller must fill in r.vector.
    formats.ingestCSVFromVaa3D = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) {
        return m.IngestCSVFromVaa3D(r.Path(0), r.vector);
    });
    return formats;
}

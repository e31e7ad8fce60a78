// The measurement file operations that the project store runs on a project's
// records without opening it in the scene.
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolservices.h"

namespace {

using Request = ProjectIO::AnnotationFileRequest;

}  // namespace

ProjectIO::MeasurementFormats MeasurementFileFormats() {
    ProjectIO::MeasurementFormats formats;
    using M = MeasuringToolManager;
    formats.dumpJSON = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.DumpJSON(r.Path(0), r.frame); });
    formats.dumpCSV = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.DumpCSV(r.Path(0), r.frame); });
    formats.ingestJSON = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.IngestJSON(r.Path(0), r.frame); });
    formats.ingestCSV = ProjectIO::ManagerFileOperation<M>([](M& m, const Request& r) { return m.IngestCSV(r.Path(0), r.frame); });
    return formats;
}

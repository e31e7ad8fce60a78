/*
 * Gathers the file formats of six annotation families and the mesh factory into one table, which
 * callers get either as a fresh copy of their own or as a single read-only instance shared by the
 * whole process.
 */
#include "annotationformats.h"

#include "foundation/countingpointmanager/countingpointservices.h"
#include "foundation/measuringtoolmanager/measuringtoolservices.h"
#include "foundation/meshset/meshmanager.h"
#include "foundation/multivariatedata/mvdloader.h"
#include "foundation/pointtracemanager/pointtraceservices.h"
#include "foundation/swcmanager/swcservices.h"

ProjectIO::AnnotationFormats EngineAnnotationFormats() {
    ProjectIO::AnnotationFormats formats;
    formats.countingPoints = CountingPointFileFormats();
    formats.measurements = MeasurementFileFormats();
    formats.onionSeries = OnionSeriesFileFormats();
    formats.pointTraces = PointTraceFileFormats();
    formats.skeletons = SkeletonFileFormats();
    formats.multivariateData = MVD::Loader::FileFormats();
    formats.meshes = MeshManager::Factory();
    return formats;
}

const std::shared_ptr<const ProjectIO::AnnotationFormats>& SharedEngineAnnotationFormats() {
    // Built on the first call, where the language lets one thread initialise it while others wait;
    // later calls return the same pointer without asking the managers again.
    static const auto s_formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
    return s_formats;
}

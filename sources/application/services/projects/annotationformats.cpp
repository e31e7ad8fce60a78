/*
 * Gathers the file formats of six annotation families and the mesh job factory into one table. The
 * first function builds a new table at each call, and the second keeps a single one for the whole
 * process.
 */
#include "application/services/projects/annotationformats.h"

#include "pointannotations/countingpointmanager/countingpointservices.h"
#include "pointannotations/measuringtoolmanager/measuringtoolservices.h"
#include "meshes/meshset/meshmanager.h"
#include "regions/multivariatedata/mvdloader.h"
#include "regions/pointtracemanager/pointtraceservices.h"
#include "skeletons/swcmanager/swcservices.h"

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
    // A function-local static: built at the first call, once even if several threads arrive
    // together, and shared by later callers. CoreProjectSession does not use it but builds its own
    // table.
    static const auto s_formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
    return s_formats;
}

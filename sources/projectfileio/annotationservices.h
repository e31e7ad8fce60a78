#pragma once
// The services of the annotation and mesh managers that the project's metadata operations
// call. The managers live above the project store: each provides its family's entries of the
// table below, and whoever opens a project hands it the filled table, so the store calls them
// without including them.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

namespace SWCP {
struct Graph;
}

namespace ProjectIO {

// The arguments of one manager file operation; each operation reads the ones it needs.
struct AnnotationFileRequest {
    // Wide paths, in order, made with StringEncoding::BytesToWide so that they carry a file
    // name's bytes whatever the locale.
    std::vector<std::wstring> paths;
    std::vector<std::string> narrowPaths;  // the HOC import takes its paths as given
    CoordinateFrame frame;
    glm::vec3 vector{0.0f};  // the Vaa3D imports' extent
    std::string projectName;
    SWCP::Graph* graph = nullptr;

    // The i-th path with its bytes back, or an empty one.
    std::filesystem::path Path(size_t i) const;
    std::vector<std::filesystem::path> FilePaths() const;
};

// Creates the manager, binds it to the accessor, runs the operation and destroys it.
using AnnotationFileOperation = std::function<bool(DBAccessor, const AnnotationFileRequest&)>;

// An operation that creates a Manager, binds it with InjectDB and runs `call`
// (Manager&, const AnnotationFileRequest&) -> bool on it.
template <typename Manager, typename Call>
AnnotationFileOperation ManagerFileOperation(Call call) {
    return [call](DBAccessor db, const AnnotationFileRequest& request) {
        Manager manager;
        manager.InjectDB(std::move(db));
        return call(manager, request);
    };
}

// The mesh manager's file jobs as the project sees them.
// Paths are wide text made with StringEncoding::BytesToWide; turn them back with WideToBytes.
class MeshIO {
public:
    virtual ~MeshIO() = default;
    virtual void LoadTagOpacities(DBAccessor db) = 0;
    virtual void StartImport(std::vector<std::wstring> paths) = 0;
    virtual bool ImportMeshFile(const std::vector<std::wstring>& paths) = 0;
    virtual void StartSaveMeshes(std::vector<std::string> names, std::vector<std::wstring> paths) = 0;
    // The same export on the calling thread; false when any file was not written.
    virtual bool SaveMeshFiles(const std::vector<std::string>& names, const std::vector<std::wstring>& paths) = 0;
    // Progress, read while the job runs.
    virtual float GetIOPercentage() const = 0;
    virtual std::string GetIOName() const = 0;
    virtual std::pair<int, int> GetIOItemizedProgress() const = 0;
    virtual void CancelIO() = 0;
};

using MeshIOFactory = std::function<std::shared_ptr<MeshIO>()>;

// One entry per file format of each annotation family; an empty entry is a format this build
// does not offer.
struct CountingPointFormats {
    AnnotationFileOperation dumpJSON, dumpCSV, ingestJSON, ingestCSV, ingestCSVFromVaa3D;
};
struct MeasurementFormats {
    AnnotationFileOperation dumpJSON, dumpCSV, ingestJSON, ingestCSV;
};
struct OnionSeriesFormats {
    AnnotationFileOperation dumpCSV, ingestCSV;
};
struct PointTraceFormats {
    AnnotationFileOperation dumpJSON, dumpCSV, ingestJSON, ingestCSV;
};
struct SkeletonFormats {
    AnnotationFileOperation dumpSWC, dumpHOC, dumpCSV, dumpAdjacencyAndPositions;
    AnnotationFileOperation ingestSWCs, ingestHOCs, ingestSWCFromVaa3D, ingestSWCGraph;
};
struct MultivariateDataFormats {
    AnnotationFileOperation ingestCSV;
};

struct AnnotationFormats {
    CountingPointFormats countingPoints;
    MeasurementFormats measurements;
    OnionSeriesFormats onionSeries;
    PointTraceFormats pointTraces;
    SkeletonFormats skeletons;
    MultivariateDataFormats multivariateData;
    MeshIOFactory meshes;
};

// A table without entries: every format answers "not available".
const std::shared_ptr<const AnnotationFormats>& EmptyAnnotationFormats();

// Runs `operation` with its writes staged, and stores them in one atomic write when it
// succeeds; `name` says which in the log. False (logged, nothing written) when the entry is
// empty, the operation fails or throws, or the database refuses the write.
bool RunAnnotationFileOperation(const AnnotationFileOperation& operation, const char* name, DBAccessor db,
                                const AnnotationFileRequest& request);

// Runs the entry `operation` of the family `family` of `formats`, for example
// RunAnnotationFormat(formats, &AnnotationFormats::skeletons, &SkeletonFormats::dumpHOC, ...).
template <typename Family>
bool RunAnnotationFormat(const AnnotationFormats& formats, Family AnnotationFormats::*family,
                         AnnotationFileOperation Family::*operation, const char* name, DBAccessor db,
                         const AnnotationFileRequest& request) {
    return RunAnnotationFileOperation(formats.*family.*operation, name, std::move(db), request);
}

// Empty (logged) when the table has no mesh manager.
std::shared_ptr<MeshIO> CreateMeshIO(const AnnotationFormats& formats);

}  // namespace ProjectIO

#pragma once
// The services of the annotation and mesh managers that the project's metadata operations
// call. The managers live above the project store, so they install their operations here
// when the engine loads and the store calls them by name without including them.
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

// Names are "Manager::Operation", for example "CountingPointManager::DumpCSV".
void InstallAnnotationFileOperation(const std::string& name, AnnotationFileOperation operation);
// False (logged) when no manager installed the operation.
bool RunAnnotationFileOperation(const std::string& name, DBAccessor db, const AnnotationFileRequest& request);

// Installs an operation that creates a Manager, binds it with InjectDB and runs `call`
// (Manager&, const AnnotationFileRequest&) -> bool on it.
template <typename Manager, typename Call>
void InstallManagerFileOperation(const std::string& name, Call call) {
    InstallAnnotationFileOperation(name, [call](DBAccessor db, const AnnotationFileRequest& request) {
        Manager manager;
        manager.InjectDB(std::move(db));
        return call(manager, request);
    });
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
    // Progress, read while the job runs.
    virtual float GetIOPercentage() const = 0;
    virtual std::string GetIOName() const = 0;
    virtual std::pair<int, int> GetIOItemizedProgress() const = 0;
    virtual void CancelIO() = 0;
};

using MeshIOFactory = std::function<std::shared_ptr<MeshIO>()>;
void InstallMeshIOFactory(MeshIOFactory factory);
// Empty (logged) when no mesh manager is installed.
std::shared_ptr<MeshIO> CreateMeshIO();

}  // namespace ProjectIO

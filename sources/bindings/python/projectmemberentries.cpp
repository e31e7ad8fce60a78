// The project's members over its annotation kinds beyond counts, traces and measurements:
// meshes and their tags, molecules, DVID fields, regions and their masks, onion series,
// multivariate data and skeleton files; with its blocks in, its live acquisition settings and
// its coordinate frame. Imports and exports release the interpreter lock.
#include <filesystem>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "kzframework/stringencoding.h"
#include "bindings/python/keptblocks.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using P = ProjectIO::Project;
using Text = const std::string&;

// The raster goes in for one frame and path, and the status comes back as a plain bool: true when
// AddBlock succeeded, false for any other outcome.
bool AddBlockOf(P& project, const Raster& raster, int frame, int path, MemoryReservation reservation,
                bool toCache) {
    // A block read earlier through the synchronous getter may still be kept for this project, and
    // it would go stale once new data lands. It is dropped before the add, whether or not the add
    // then succeeds.
    ForgetKeptBlocks(project);
    // The reservation was taken by value, so moving it passes it on to AddBlock instead of making
    // another copy. Don't use it after this line.
    return project.AddBlock(raster, frame, path, std::move(reservation), toCache).IsOk();
}
// Scripts pass filesystem paths while ImportMeshOBJsSync takes wide strings, so each path is
// converted first, in the order given. An empty list still reaches the import, as an empty vector.
// The entry runs without the interpreter lock, so nothing here may touch a Python object.
bool MeshesFrom(P& project, Text experiment, const std::vector<std::filesystem::path>& paths) {
    std::vector<std::wstring> wide;
    wide.reserve(paths.size());
    // On POSIX systems path.string() returns the stored bytes unchanged, so turning them into wide
    // characters is left entirely to BytesToWide.
    for (const auto& path : paths) wide.push_back(StringEncoding::BytesToWide(path.string()));
    return project.ImportMeshOBJsSync(experiment, wide);
}
// The longer form of Project_SetPDB, with the caller's matrix handed on unchanged. glm stores
// matrices by column, so a translation sits in placement[3].
bool MoleculeAt(P& project, Text experiment, Text name, const glm::mat4& placement) {
    return project.SetPDB(experiment, name, placement);
}
// The 1.0f is needed: it puts ones on the diagonal and zeros elsewhere, which is the identity, so
// a point (3, 4, 5, 1) maps to itself. A default-constructed glm::mat4 is not guaranteed to be the
// identity.
bool MoleculeInPlace(P& project, Text experiment, Text name) { return project.SetPDB(experiment, name, glm::mat4(1.0f)); }
// The shorter forms read region 0, the first region of the experiment.
glm::vec3 MinOf(P& project, Text experiment, int id) { return project.GetMinROIPoint(experiment, id); }
// A separate function is needed because a function pointer carries no default arguments, so a form
// with fewer arguments must be a function of its own. MinOfFirst(project, "a") gives what
// MinOf(project, "a", 0) gives.
glm::vec3 MinOfFirst(P& project, Text experiment) { return project.GetMinROIPoint(experiment, 0); }
// The id is passed on without a range check here, so what an id with no region yields is up to
// GetMaxROIPoint.
glm::vec3 MaxOf(P& project, Text experiment, int id) { return project.GetMaxROIPoint(experiment, id); }
glm::vec3 MaxOfFirst(P& project, Text experiment) { return project.GetMaxROIPoint(experiment, 0); }

}  // namespace

// Appends to the table that AddProjectEntries also fills. That function registers the Project
// class itself, so there is no AddClass call here. The entries must go in before Entries() adds
// the closing null record.
void AddProjectMemberEntries(Table& table) {
    // Functions flagged k_releaseGil run without the interpreter lock and so must not use Python
    // objects. Calls that don't close the project take its hold in shared mode, so two of them can
    // overlap on one project from different threads. A Def puts several signatures under one
    // Python name: Project_SetPDB with a matrix reaches MoleculeAt, and without one
    // MoleculeInPlace.
    table.insert(table.end(), {
        Fn<"Project_AddBlock", &AddBlockOf, k_releaseGil>(),
        Fn<"Project_GetReserver", &P::GetReserver>(),
        Fn<"Project_GetSWCTransform", &P::GetSWCTransform>(),
        Fn<"Project_GetDBAccessor", &P::GetDBAccessor>(),
        Fn<"Project_SetCoordinateFrame", &P::SetCoordinateFrame>(),
        Fn<"Project_CopyShaderSettingsFromProject", &P::CopyShaderSettingsFromProject>(),
        Fn<"Project_SetLiveAcquisitionDirectory", &P::SetLiveAcquisitionDirectory>(),
        Fn<"Project_GetLiveAcquisitionDirectory", &P::GetLiveAcquisitionDirectory>(),
        Fn<"Project_SetLiveFilesPerImage", &P::SetLiveFilesPerImage>(),
        Fn<"Project_GetLiveFilesPerImage", &P::GetLiveFilesPerImage>(),
        Fn<"Project_GetTotalGrayLevelEstimate", &P::GetTotalGrayLevelEstimate, k_releaseGil>(),
        // Meshes and their tags.
        Fn<"Project_ImportMeshOBJs", &P::ImportMeshOBJs, k_releaseGil>(),
        Fn<"Project_ImportMeshOBJsSync", &MeshesFrom, k_releaseGil>(),
        Fn<"Project_ExportMeshOBJs", &P::ExportMeshOBJs, k_releaseGil>(),
        Fn<"Project_DeleteMeshByName", &P::DeleteMeshByName>(),
        Fn<"Project_RenameMesh", &P::RenameMesh>(),
        Fn<"Project_DeleteAllMeshes", &P::DeleteAllMeshes>(),
        Fn<"Project_RandomizeMeshColors", &P::RandomizeMeshColors>(),
        Fn<"Project_AddTagToMesh", &P::AddTagToMesh>(),
        Fn<"Project_RemoveTagFromMesh", &P::RemoveTagFromMesh>(),
        Fn<"Project_GetMeshTags", &P::GetMeshTags>(),
        Fn<"Project_SetTagOpacity", &P::SetTagOpacity>(),
        Fn<"Project_ExportMeshReviewJSON", &P::ExportMeshReviewJSON, k_releaseGil>(),
        Fn<"Project_ImportMeshReviewJSON", &P::ImportMeshReviewJSON, k_releaseGil>(),
        // Molecules and DVID sources.
        Def<"Project_SetPDB", Form<&MoleculeAt>, Form<&MoleculeInPlace>>(),
        Fn<"Project_GetPDBs", &P::GetPDBs>(),
        Fn<"Project_DeletePDB", &P::DeletePDB>(),
        Fn<"Project_SetDVIDFields", &P::SetDVIDFields>(),
        Fn<"Project_GetDVIDServer", &P::GetDVIDServer>(),
        Fn<"Project_GetDVIDUUID", &P::GetDVIDUUID>(),
        Fn<"Project_GetDVIDDataTypeName", &P::GetDVIDDataTypeName>(),
        // Regions and their masks.
        Fn<"Project_GetMaskRaster", &P::GetMaskRaster, k_releaseGil>(),
        Fn<"Project_SetMaskRaster", &P::SetMaskRaster, k_releaseGil>(),
        Def<"Project_GetMinROIPoint", Form<&MinOf>, Form<&MinOfFirst>>(),
        Def<"Project_GetMaxROIPoint", Form<&MaxOf>, Form<&MaxOfFirst>>(),
        // Onion series and multivariate data.
        Fn<"Project_GetNumberOfOnionSeries", &P::GetNumberOfOnionSeries>(),
        Fn<"Project_DeleteOnionSeries", &P::DeleteOnionSeries>(),
        Fn<"Project_ExportOnionSeriesCSV", &P::ExportOnionSeriesCSV, k_releaseGil>(),
        Fn<"Project_ImportOnionSeriesCSV", &P::ImportOnionSeriesCSV, k_releaseGil>(),
        Fn<"Project_GetNumberOfMVDPoints", &P::GetNumberOfMVDPoints>(),
        Fn<"Project_ImportMultivariateDataCSV", &P::ImportMultivariateDataCSV, k_releaseGil>(),
        Fn<"Project_DeleteMultivariateData", &P::DeleteMultivariateData>(),
        // Skeletons and counts in other programs' files.
        Fn<"Project_ExportSkeletonHOC", &P::ExportSkeletonHOC, k_releaseGil>(),
        Fn<"Project_ExportSkeletonCSV", &P::ExportSkeletonCSV, k_releaseGil>(),
        Fn<"Project_ExportAdjacencyListCSV", &P::ExportAdjacencyListCSV, k_releaseGil>(),
        Fn<"Project_ImportSkeletonSWCFromVaa3D", &P::ImportSkeletonSWCFromVaa3D, k_releaseGil>(),
        Fn<"Project_ImportSkeletonHOC", &P::ImportSkeletonHOC, k_releaseGil>(),
        Fn<"Project_ImportSWCGraph", &P::ImportSWCGraph, k_releaseGil>(),
        Fn<"Project_ImportCountCSVFromVaa3D", &P::ImportCountCSVFromVaa3D, k_releaseGil>(),
        Fn<"Project_ImportCountLists", &P::ImportCountLists, k_releaseGil>(),
    });
}

}  // namespace PyExtension

// Projects: opening and creating them, their blocks, metadata and annotation files. A closed
// project raises ValueError from every member but Close (UnusableReason). Block reads, waits
// and file imports and exports release the interpreter lock.
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <system_error>

#include "application/services/projects/annotationformats.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectio.h"
#include "bindings/python/keptblocks.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using P = ProjectIO::Project;
namespace fs = std::filesystem;

// Why the handle stands for no project on disk, or "": its files are no longer the ones it
// opened, or it was refused when it was made (and so never had any).
std::string ReplacedReason(const P& project) {
    auto* standard = dynamic_cast<ProjectIO::ProjectImplStandard*>(project.GetImpl().get());
    if (!standard) return "";
    std::string replaced = standard->ReplacedOnDiskReason();
    if (replaced.empty() && standard->GetPathToQvgFile().empty()) {
        const KZ::Status refused = standard->GetOpenStatus();
        if (!refused.IsOk()) replaced = refused.GetMessage();
    }
    return replaced;
}

// Opened as the running program opens projects: with the annotation formats, so that the
// count, trace and measurement files import and export.
const std::shared_ptr<const ProjectIO::AnnotationFormats>& Formats() { return SharedEngineAnnotationFormats(); }
// A path that opens nothing raises with the reason (FileNotFoundError for a missing one); a
// damaged container still comes back with its metadata, its GetStatus saying what it is.
KZ::Result<P> Open(const fs::path& path) {
    P project;
    const KZ::Status opened = ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadWrite, project, Formats());
    if (project.IsEmpty() && !opened.IsOk()) return opened;
    return project;
}
// A new project imports and exports meshes and annotations at once, as an opened one does.
P Create(const fs::path& folder, const std::string& name, bool mask) {
    KZ::Result<P> created = ProjectIO::CreateProject(folder, name, mask);
    // A refused project is a handle bound to no file whose open status says why.
    P project = created ? *created : ProjectIO::RefusedProject(created.GetStatus());
    if (!project.IsEmpty()) project.GetImpl()->SetAnnotationFormats(Formats());
    return project;
}
P CreateUnmasked(const fs::path& folder, const std::string& name) { return Create(folder, name, false); }
// Raises with the reason when the description cannot be opened.
KZ::Result<P> OpenMouselightProject(const fs::path& path) { return ProjectIO::OpenMouselight(path); }
bool IsProjectFile(const fs::path& path) { return ProjectIO::IsAProjectFile(path); }
// None for the flag passes a null pointer, which the engine accepts.
bool IsProjectFileTelling(const fs::path& path, Cell<bool>* isImaris) {
    return ProjectIO::IsAProjectFile(path, isImaris ? &isImaris->value : nullptr);
}
Raster BlockSynchronous(P& project, int frame, int path) { return KeptBlockSynchronous(project, frame, path); }
// Members after which the project's blocks may differ: its kept block goes first.
// Closing finishes the project's files now, whoever else still holds it (a driver that wrote
// it): a script cannot tell when that holder goes, and may reopen the project at once. A
// project replaced on disk meanwhile is let go without writing over its successor.
KZ::Status CloseProject(P& project) {
    if (project.IsEmpty()) return KZ::Status::Ok();
    ClaimForClosing(project);
    ForgetKeptBlocks(project);
    const std::string replaced = ReplacedReason(project);
    KZ::Status finished = project.FinishFiles();
    if (finished.IsOk() || replaced.empty()) return finished;
    return KZ::Status::IOError("the changes made through this handle were not written: " + replaced);
}
void FinishConversion(P& project) {
    ForgetKeptBlocks(project);
    project.FinilizeConversion();
}
Raster Block(P& project, int frame, int path, bool request) { return project.GetBlock(frame, path, request); }
std::string QvgPath(P& project) { return project.GetPathToQvgFile().string(); }
void InitProject(P& project, ProjectIO::DataType type, ProjectIO::Channels channels, const glm::ivec3& blockSize,
                 int frames, int height) {
    ForgetKeptBlocks(project);
    project.Init(type, channels, blockSize, frames, height);
}

// One lock per project object while calls on it are under way.
std::mutex s_holdsMutex;
std::map<const P*, std::shared_ptr<std::shared_mutex>>& Holds() {
    static auto* s_holds = new std::map<const P*, std::shared_ptr<std::shared_mutex>>();
    return *s_holds;
}

std::mutex s_projectsMutex;
std::set<ProjectIO::Project*>& Projects() {
    static auto* s_projects = new std::set<ProjectIO::Project*>();
    return *s_projects;
}

}  // namespace

ProjectHold::ProjectHold(const P& project, bool closing) : m_project(project), m_closing(closing) {
    {
        std::lock_guard<std::mutex> lock(s_holdsMutex);
        auto& kept = Holds()[&project];
        if (!kept) kept = std::make_shared<std::shared_mutex>();
        m_lock = kept;
    }
    if (m_closing)
        m_lock->lock();
    else
        m_lock->lock_shared();
}

const char* ProjectHold::Reason() const {
    if (m_project.IsEmpty()) return "the project is closed";
    thread_local std::string s_replaced;
    s_replaced = ReplacedReason(m_project);
    return s_replaced.empty() ? nullptr : s_replaced.c_str();
}

ProjectHold::~ProjectHold() {
    if (m_closing)
        m_lock->unlock();
    else
        m_lock->unlock_shared();
    std::lock_guard<std::mutex> lock(s_holdsMutex);
    const auto found = Holds().find(&m_project);
    // Nobody else holds the project now: its lock goes.
    if (found != Holds().end() && found->second.use_count() == 2) Holds().erase(found);
}

void AdoptProject(void* address) {
    std::lock_guard<std::mutex> lock(s_projectsMutex);
    Projects().insert(static_cast<P*>(address));
}

void DestroyProject(void* address) {
    {
        std::lock_guard<std::mutex> lock(s_projectsMutex);
        Projects().erase(static_cast<P*>(address));
    }
    ForgetKeptBlocks(*static_cast<P*>(address));
    DestroyObject<P>(address);
}

// A project a script never closed (held by a thread that never ends, say) still gets its index
// and metadata written.
void FinishProjects() {
    std::lock_guard<std::mutex> lock(s_projectsMutex);
    for (P* project : Projects()) {
        ProjectHold hold(*project, true);
        if (!project->IsEmpty()) (void)project->Finish();
    }
}

void AddProjectEntries(Table& table) {
    AddClass<"Project", P>(table, true);
    table.insert(table.end(), {
        Fn<"new_Project", &New<P>::Make>(),
        Fn<"Project_CreateMouselight", &P::CreateMouselight>(),
        Fn<"Project_CreateImaris", &P::CreateImaris>(),
        Fn<"Project_CreateTestProject", &P::CreateTestProject>(),
        Fn<"Project_Init", &InitProject>(),
        Fn<"Project_FinilizeConversion", &FinishConversion, k_releaseGil>(),
        Fn<"Project_Close", &CloseProject, k_releaseGil | k_anyState | k_closes>(),
        Fn<"Project_Wait", &P::Wait, k_releaseGil>(),
        Fn<"Project_GetBlock", &Block, k_releaseGil>(),
        Fn<"Project_DoesBlockExist", &P::DoesBlockExist>(),
        Fn<"Project_GetBlockSynchronous", &BlockSynchronous, k_releaseGil>(),
        Fn<"Project_GetStatus", &P::GetStatus>(),
        Fn<"Project_GetFrameCount", &P::GetFrameCount>(),
        Fn<"Project_GetPyramidHeight", &P::GetPyramidHeight>(),
        Fn<"Project_GetTreeK", &P::GetTreeK>(),
        Fn<"Project_SetVoxelSize", &P::SetVoxelSize>(),
        Fn<"Project_GetVoxelSize", &P::GetVoxelSize>(),
        Fn<"Project_SetVoxelUnit", &P::SetVoxelUnit>(),
        Fn<"Project_GetVoxelUnit", &P::GetVoxelUnit>(),
        Fn<"Project_SetProjectCreationTime", &P::SetProjectCreationTime>(),
        Fn<"Project_GetProjectCreationTime", &P::GetProjectCreationTime>(),
        Fn<"Project_GetBlockSize", &P::GetBlockSize>(),
        Fn<"Project_GetProjectName", &P::GetProjectName>(),
        Fn<"Project_GetChannelCount", &P::GetChannelCount>(),
        Fn<"Project_GetDataType", &P::GetDataType>(),
        Fn<"Project_GetPathToQvgFile", &QvgPath>(),
        Fn<"Project_GetCacheSize", &P::GetCacheSize>(),
        Fn<"Project_SetMinCacheSize", &P::SetMinCacheSize>(),
        Fn<"Project_SetMaxCacheSize", &P::SetMaxCacheSize>(),
        Fn<"Project_GetMaxCacheSize", &P::GetMaxCacheSize>(),
        Fn<"Project_GetProjectDimensions", &P::GetProjectDimensions>(),
        Fn<"Project_GetProjectDimensionsInUnitVoxels", &P::GetProjectDimensionsInUnitVoxels>(),
        Fn<"Project_DeleteExperiment", &P::DeleteExperiment>(),
        Fn<"Project_AddExperiment", &P::AddExperiment>(),
        Fn<"Project_SetExperiment", &P::SetExperiment>(),
        Fn<"Project_GetCurrentExperiment", &P::GetCurrentExperiment>(),
        Fn<"Project_CopyAnnotations", &P::CopyAnnotations>(),
        Fn<"Project_CopyExperiment", &P::CopyExperiment>(),
        Fn<"Project_GetCutplanes", &P::GetCutplanes>(),
        Fn<"Project_GetMeshIOPercentage", &P::GetMeshIOPercentage>(),
        Fn<"Project_GetMeshIOName", &P::GetMeshIOName>(),
        Fn<"Project_GetMeshIOItemizedProgress", &P::GetMeshIOItemizedProgress>(),
        Fn<"Project_CancelMeshIO", &P::CancelMeshIO>(),
        Fn<"Project_ExportCountJSON", &P::ExportCountJSON, k_releaseGil>(),
        Fn<"Project_ExportCountCSV", &P::ExportCountCSV, k_releaseGil>(),
        Fn<"Project_ImportCountJSON", &P::ImportCountJSON, k_releaseGil>(),
        Fn<"Project_ImportCountCSV", &P::ImportCountCSV, k_releaseGil>(),
        Fn<"Project_ExportTraceJSON", &P::ExportTraceJSON, k_releaseGil>(),
        Fn<"Project_ExportTraceCSV", &P::ExportTraceCSV, k_releaseGil>(),
        Fn<"Project_ImportTraceJSON", &P::ImportTraceJSON, k_releaseGil>(),
        Fn<"Project_ImportTraceCSV", &P::ImportTraceCSV, k_releaseGil>(),
        Fn<"Project_ExportMeasurementJSON", &P::ExportMeasurementJSON, k_releaseGil>(),
        Fn<"Project_ExportMeasurementCSV", &P::ExportMeasurementCSV, k_releaseGil>(),
        Fn<"Project_ImportMeasurementJSON", &P::ImportMeasurementJSON, k_releaseGil>(),
        Fn<"Project_ImportMeasurementCSV", &P::ImportMeasurementCSV, k_releaseGil>(),
        Fn<"Project_ExportSkeletonSWC", &P::ExportSkeletonSWC, k_releaseGil>(),
        Fn<"Project_ImportSkeletonSWC", &P::ImportSkeletonSWC, k_releaseGil>(),
        Fn<"Project_GetNumberOfCounts", &P::GetNumberOfCounts>(),
        Fn<"Project_DeleteCounts", &P::DeleteCounts>(),
        Fn<"Project_GetNumberOfTraces", &P::GetNumberOfTraces>(),
        Fn<"Project_DeleteTraces", &P::DeleteTraces>(),
        Fn<"Project_GetNumberOfMeasurements", &P::GetNumberOfMeasurements>(),
        Fn<"Project_DeleteMeasurements", &P::DeleteMeasurements>(),
        Fn<"Project_GetNumberOfSkeletonNodes", &P::GetNumberOfSkeletonNodes>(),
        Fn<"Project_DeleteSkeletons", &P::DeleteSkeletons>(),
        Fn<"Project_GetMeshNamesAndSizes", &P::GetMeshNamesAndSizes>(),
        Fn<"Project_GetMeshColors", &P::GetMeshColors>(),
        Fn<"Project_SetMeshColor", &P::SetMeshColor>(),
        Fn<"Project_GetTags", &P::GetTags>(),
        Fn<"Project_CreateTag", &P::CreateTag>(),
        Fn<"Project_DeleteTag", &P::DeleteTag>(),
        Fn<"Project_CreateLabel", &P::CreateLabel>(),
        Fn<"Project_DeleteLabel", &P::DeleteLabel>(),
        Fn<"Project_GetLabels", &P::GetLabels>(),
        Fn<"Project_SetCitation", &P::SetCitation>(),
        Fn<"Project_GetCitation", &P::GetCitation>(),
        Fn<"Project_GetRoiIDList", &P::GetRoiIDList>(),
        Fn<"Project_SetSampleWeight", &P::SetSampleWeight>(),
        Fn<"Project_GetSampleWeight", &P::GetSampleWeight>(),
        Fn<"Project_SetAcquisitionCoordinate", &P::SetAcquisitionCoordinate>(),
        Fn<"Project_GetAcquisitionCoordinate", &P::GetAcquisitionCoordinate>(),
        Fn<"Project_GetBlockHash", &P::GetBlockHash>(),
        Fn<"Project_CreateBlockHash", static_cast<void (P::*)()>(&P::CreateBlockHash), k_releaseGil>(),
        Fn<"OpenProject", &Open, k_releaseGil>(),
        Fn<"OpenMouselight", &OpenMouselightProject, k_releaseGil>(),
        Def<"CreateProject", Form<&Create, k_releaseGil>, Form<&CreateUnmasked, k_releaseGil>>(),
        Fn<"CreateTestProject", &P::CreateTestProject>(),
        Def<"IsAProjectFile", Form<&IsProjectFile>, Form<&IsProjectFileTelling>>(),
        Fn<"WasProjectFileOpened", &ProjectIO::WasProjectFileOpened>(),
        Fn<"DataTypeAndChannelToRasterType", &ProjectIO::DataTypeAndChannelToRasterType>(),
        Fn<"GetDataTypeAsString", &ProjectIO::GetDataTypeAsString>(),
    });
}

}  // namespace PyExtension

namespace ProjectIO {
// Read under the project's hold: a Close in another thread may be clearing it right now.
const char* UnusableReason(const Project& project) {
    PyExtension::ProjectHold hold(project, false);
    return hold.Reason();
}
}  // namespace ProjectIO

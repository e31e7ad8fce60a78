// Members of a project: the handle (ProjectIO::Project), its implementation's metadata half
// (ProjectMeta) and the implementation itself (ProjectImplInterface). Every member forwards to
// the engine's member of its name; a closed or empty Project handle answers each with a zero
// result and an error in the log (projectfileio/closedproject.h). Sizes of the block cache are
// 64-bit results and 32-bit arguments.
// The engine headers they need are included with the classes (projects.i).

// The budget has no default value: it crosses as a new copy the host owns.
%newobject ProjectIO::Project::GetReserver;
%newobject ProjectIO::ProjectImplInterface::GetReserver;

namespace ProjectIO {
enum ProjectStatus {
    PS_INVALID = 0,
    PS_PROJECTFILE_WAS_CREATED_BY_NEWER_VERSION_OF_QVISTOR = 1,
    PS_CONVERSION_WAS_INTERRUPTED = 2,
    PS_CONVERTING = 3,
    PS_CONVERSION_DONE = 4,
    PS_VALID = 5
};
}

// The metadata operations the handle and the implementation's metadata half share.
%define QV_PROJECT_METADATA_MEMBERS
    void AddExperiment(const std::string& experiment) { $self->AddExperiment(experiment); }
    bool AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return $self->AddTagToMesh(experiment, tag, mesh); }
    void CancelMeshIO() { $self->CancelMeshIO(); }
    bool CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target) { return $self->CopyAnnotations(keyPrefix, source, target); }
    bool CopyExperiment(const std::string& source, const std::string& target) { return $self->CopyExperiment(source, target); }
    bool CreateLabel(const std::string& experiment, const std::string& label) { return $self->CreateLabel(experiment, label); }
    bool CreateTag(const std::string& experiment, const std::string& tag) { return $self->CreateTag(experiment, tag); }
    void DeleteAllMeshes(const std::string& experiment) { $self->DeleteAllMeshes(experiment); }
    void DeleteCounts(const std::string& experiment) { $self->DeleteCounts(experiment); }
    void DeleteExperiment(const std::string& experiment) { $self->DeleteExperiment(experiment); }
    bool DeleteLabel(const std::string& experiment, const std::string& label) { return $self->DeleteLabel(experiment, label); }
    void DeleteMeasurements(const std::string& experiment) { $self->DeleteMeasurements(experiment); }
    void DeleteMeshByName(const std::string& experiment, const std::string& mesh) { $self->DeleteMeshByName(experiment, mesh); }
    void DeleteMultivariateData(const std::string& experiment) { $self->DeleteMultivariateData(experiment); }
    void DeleteOnionSeries(const std::string& experiment) { $self->DeleteOnionSeries(experiment); }
    bool DeletePDB(const std::string& experiment, const std::string& name) { return $self->DeletePDB(experiment, name); }
    void DeleteSkeletons(const std::string& experiment) { $self->DeleteSkeletons(experiment); }
    bool DeleteTag(const std::string& experiment, const std::string& tag) { return $self->DeleteTag(experiment, tag); }
    void DeleteTraces(const std::string& experiment) { $self->DeleteTraces(experiment); }
    bool ExportAdjacencyListCSV(const std::string& experiment, const std::string& path) { return $self->ExportAdjacencyListCSV(experiment, path); }
    bool ExportCountCSV(const std::string& experiment, const std::string& path) { return $self->ExportCountCSV(experiment, path); }
    bool ExportCountJSON(const std::string& experiment, const std::string& path) { return $self->ExportCountJSON(experiment, path); }
    bool ExportMeasurementCSV(const std::string& experiment, const std::string& path) { return $self->ExportMeasurementCSV(experiment, path); }
    bool ExportMeasurementJSON(const std::string& experiment, const std::string& path) { return $self->ExportMeasurementJSON(experiment, path); }
    bool ExportMeshReviewJSON(const std::string& experiment, const std::string& path) { return $self->ExportMeshReviewJSON(experiment, path); }
    bool ExportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return $self->ExportOnionSeriesCSV(experiment, path); }
    bool ExportSkeletonCSV(const std::string& experiment, const std::string& path) { return $self->ExportSkeletonCSV(experiment, path); }
    bool ExportSkeletonHOC(const std::string& experiment, const std::string& path) { return $self->ExportSkeletonHOC(experiment, path); }
    bool ExportSkeletonSWC(const std::string& experiment, const std::string& path) { return $self->ExportSkeletonSWC(experiment, path); }
    bool ExportTraceCSV(const std::string& experiment, const std::string& path) { return $self->ExportTraceCSV(experiment, path); }
    bool ExportTraceJSON(const std::string& experiment, const std::string& path) { return $self->ExportTraceJSON(experiment, path); }
    bool ImportCountCSV(const std::string& experiment, const std::string& path) { return $self->ImportCountCSV(experiment, path); }
    bool ImportCountJSON(const std::string& experiment, const std::string& path) { return $self->ImportCountJSON(experiment, path); }
    bool ImportMeasurementCSV(const std::string& experiment, const std::string& path) { return $self->ImportMeasurementCSV(experiment, path); }
    bool ImportMeasurementJSON(const std::string& experiment, const std::string& path) { return $self->ImportMeasurementJSON(experiment, path); }
    bool ImportMeshOBJs(const std::string& experiment, const std::string& path) { return $self->ImportMeshOBJs(experiment, path); }
    bool ImportMeshReviewJSON(const std::string& experiment, const std::string& path) { return $self->ImportMeshReviewJSON(experiment, path); }
    bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& path) { return $self->ImportMultivariateDataCSV(experiment, path); }
    bool ImportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return $self->ImportOnionSeriesCSV(experiment, path); }
    bool ImportTraceCSV(const std::string& experiment, const std::string& path) { return $self->ImportTraceCSV(experiment, path); }
    bool ImportTraceJSON(const std::string& experiment, const std::string& path) { return $self->ImportTraceJSON(experiment, path); }
    bool ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths) { return $self->ExportMeshOBJs(experiment, meshNames, paths); }
    glm::vec3 GetAcquisitionCoordinate() { return $self->GetAcquisitionCoordinate(); }
    std::string GetBlockHash() { return $self->GetBlockHash(); }
    std::string GetCitation() { return $self->GetCitation(); }
    std::string GetCurrentExperiment() { return $self->GetCurrentExperiment(); }
    std::vector< glm::vec4 > GetCutplanes(const std::string& experiment) { return $self->GetCutplanes(experiment); }
    std::string GetDVIDDataTypeName(const std::string& experiment) { return $self->GetDVIDDataTypeName(experiment); }
    std::string GetDVIDServer(const std::string& experiment) { return $self->GetDVIDServer(experiment); }
    std::string GetDVIDUUID(const std::string& experiment) { return $self->GetDVIDUUID(experiment); }
    std::vector< std::string > GetLabels(const std::string& experiment) { return $self->GetLabels(experiment); }
    std::string GetLiveAcquisitionDirectory() { return $self->GetLiveAcquisitionDirectory(); }
    int GetLiveFilesPerImage() { return $self->GetLiveFilesPerImage(); }
    Raster GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id) { return $self->GetMaskRaster(experiment, size, id); }
    glm::vec3 GetMaxROIPoint(const std::string& experiment, int id) { return $self->GetMaxROIPoint(experiment, id); }
    glm::vec3 GetMaxROIPoint(const std::string& experiment) { return $self->GetMaxROIPoint(experiment, 1); }
    std::map< std::string, int > GetMeshColors(const std::string& experiment) { return $self->GetMeshColors(experiment); }
    std::pair< int, int > GetMeshIOItemizedProgress() { return $self->GetMeshIOItemizedProgress(); }
    std::string GetMeshIOName() { return $self->GetMeshIOName(); }
    float GetMeshIOPercentage() { return $self->GetMeshIOPercentage(); }
    std::map< std::string, std::pair< int, int > > GetMeshNamesAndSizes(const std::string& experiment) { return $self->GetMeshNamesAndSizes(experiment); }
    std::vector< std::string > GetMeshTags(const std::string& experiment, const std::string& mesh) { return $self->GetMeshTags(experiment, mesh); }
    glm::vec3 GetMinROIPoint(const std::string& experiment, int id) { return $self->GetMinROIPoint(experiment, id); }
    glm::vec3 GetMinROIPoint(const std::string& experiment) { return $self->GetMinROIPoint(experiment, 1); }
    int GetNumberOfCounts(const std::string& experiment) { return $self->GetNumberOfCounts(experiment); }
    int GetNumberOfMVDPoints(const std::string& experiment) { return $self->GetNumberOfMVDPoints(experiment); }
    int GetNumberOfMeasurements(const std::string& experiment) { return $self->GetNumberOfMeasurements(experiment); }
    int GetNumberOfOnionSeries(const std::string& experiment) { return $self->GetNumberOfOnionSeries(experiment); }
    int GetNumberOfSkeletonNodes(const std::string& experiment) { return $self->GetNumberOfSkeletonNodes(experiment); }
    int GetNumberOfTraces(const std::string& experiment) { return $self->GetNumberOfTraces(experiment); }
    std::vector< std::string > GetPDBs(const std::string& experiment) { return $self->GetPDBs(experiment); }
    std::string GetProjectName() { return $self->GetProjectName(); }
    float GetSampleWeight() { return $self->GetSampleWeight(); }
    std::vector< std::string > GetTags(const std::string& experiment) { return $self->GetTags(experiment); }
    unsigned long long GetTotalGrayLevelEstimate(int channel) { return static_cast< unsigned long long >($self->GetTotalGrayLevelEstimate(channel)); }
    bool ImportCountLists(const std::vector< std::vector< glm::vec3 > >& lists) { return $self->ImportCountLists(lists); }
    bool ImportMeshOBJsSync(const std::string& experiment, const std::vector< boost::filesystem::path >& paths) { return $self->ImportMeshOBJsSync(experiment, QvBindings::WidePaths(paths)); }
    bool ImportSkeletonHOC(const std::string& experiment, const std::vector< std::string >& paths) { return $self->ImportSkeletonHOC(experiment, paths); }
    bool ImportSkeletonSWC(const std::string& experiment, const std::vector< std::string >& paths) { return $self->ImportSkeletonSWC(experiment, paths); }
    bool ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, const glm::vec3 extent) { return $self->ImportSkeletonSWCFromVaa3D(experiment, path, extent); }
    bool RandomizeMeshColors(const std::string& experiment) { return $self->RandomizeMeshColors(experiment); }
    bool RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return $self->RemoveTagFromMesh(experiment, tag, mesh); }
    void RenameMesh(const std::string& experiment, const std::string& mesh, const std::string& newName) { $self->RenameMesh(experiment, mesh, newName); }
    void SetAcquisitionCoordinate(const glm::vec3& coordinate) { $self->SetAcquisitionCoordinate(coordinate); }
    void SetCitation(const std::string& citation) { $self->SetCitation(citation); }
    void SetCoordinateFrame(const ProjectIO::CoordinateFrame& frame) { $self->SetCoordinateFrame(frame); }
    bool SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid, const std::string& dataTypeName) { return $self->SetDVIDFields(experiment, server, uuid, dataTypeName); }
    void SetExperiment(const std::string& experiment) { $self->SetExperiment(experiment); }
    void SetLiveAcquisitionDirectory(const std::string& path) { $self->SetLiveAcquisitionDirectory(path); }
    void SetLiveFilesPerImage(int count) { $self->SetLiveFilesPerImage(count); }
    bool SetMeshColor(const std::string& experiment, const std::string& mesh, int color) { return $self->SetMeshColor(experiment, mesh, color); }
    void SetSampleWeight(float weight) { $self->SetSampleWeight(weight); }
    void SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity) { $self->SetTagOpacity(experiment, tag, opacity); }
%enddef

%extend ProjectIO::Project {
    static ProjectIO::Project CreateImaris() { return ProjectIO::Project::CreateImaris(); }
    static ProjectIO::Project CreateMouselight() { return ProjectIO::Project::CreateMouselight(); }
    static ProjectIO::Project CreateTestProject() { return ProjectIO::Project::CreateTestProject(); }
    bool AddBlock(Raster raster, int frame, int path, MemoryReservation reservation, bool keepInCache) { return $self->AddBlock(raster, frame, path, reservation, keepInCache).IsOk(); }
    void Close() { $self->Close(); }
    void CopyShaderSettingsFromProject(ProjectIO::Project& source) { $self->CopyShaderSettingsFromProject(source); }
    void CreateBlockHash() { $self->CreateBlockHash(); }
    bool DoesBlockExist(int frame, int path) { return $self->DoesBlockExist(frame, path); }
    void FinilizeConversion() { $self->FinilizeConversion(); }
    Raster GetBlock(int frame, int path, bool load) { return $self->GetBlock(frame, path, load); }
    glm::ivec3 GetBlockSize() { return $self->GetBlockSize(); }
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation, bool keepInCache) { return $self->GetBlockSynchronous(frame, path, reservation, keepInCache); }
    unsigned long long GetCacheSize() { return static_cast< unsigned long long >($self->GetCacheSize()); }
    ProjectIO::Channels GetChannelCount() { return $self->GetChannelCount(); }
    ProjectIO::DBAccessor GetDBAccessor() { return $self->GetDBAccessor(); }
    ProjectIO::DataType GetDataType() { return $self->GetDataType(); }
    int GetFrameCount() { return $self->GetFrameCount(); }
    unsigned long long GetMaxCacheSize() { return static_cast< unsigned long long >($self->GetMaxCacheSize()); }
    boost::filesystem::path GetPathToQvgFile() { return $self->GetPathToQvgFile(); }
    std::string GetProjectCreationTime() { return $self->GetProjectCreationTime(); }
    glm::vec3 GetProjectDimensions() { return $self->GetProjectDimensions(); }
    glm::ivec3 GetProjectDimensionsInUnitVoxels() { return $self->GetProjectDimensionsInUnitVoxels(); }
    int GetPyramidHeight() { return $self->GetPyramidHeight(); }
    MemoryReserver* GetReserver() { return new MemoryReserver($self->GetReserver()); }
    std::vector< int > GetRoiIDList() { return $self->GetRoiIDList(); }
    glm::mat4 GetSWCTransform() { return $self->GetSWCTransform(); }
    ProjectIO::ProjectStatus GetStatus() { return $self->GetStatus(); }
    int GetTreeK() { return $self->GetTreeK(); }
    glm::vec3 GetVoxelSize() { return $self->GetVoxelSize(); }
    std::string GetVoxelUnit() { return $self->GetVoxelUnit(); }
    bool ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, const glm::vec3 extent) { return $self->ImportCountCSVFromVaa3D(experiment, path, extent); }
    bool ImportSWCGraph(SWCP::Graph& graph) { return $self->ImportSWCGraph(graph); }
    void Init(ProjectIO::DataType dataType, ProjectIO::Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight) { $self->Init(dataType, channels, blockSize, frameCount, pyramidHeight); }
    bool SetMaskRaster(Raster raster, int id, const std::string& experiment) { return $self->SetMaskRaster(raster, id, experiment); }
    void SetMaxCacheSize(unsigned int bytes) { $self->SetMaxCacheSize(bytes); }
    void SetMinCacheSize(unsigned int bytes) { $self->SetMinCacheSize(bytes); }
    bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement) { return $self->SetPDB(experiment, name, placement); }
    bool SetPDB(const std::string& experiment, const std::string& name) { return $self->SetPDB(experiment, name, glm::mat4(1.0f)); }
    void SetProjectCreationTime() { $self->SetProjectCreationTime(); }
    void SetVoxelSize(glm::vec3 voxelSize) { $self->SetVoxelSize(voxelSize); }
    void SetVoxelUnit(const std::string& unit) { $self->SetVoxelUnit(unit); }
    void Wait() { $self->Wait(); }
QV_PROJECT_METADATA_MEMBERS
}

// Through the virtual table: the object's own implementation answers.
%extend ProjectIO::ProjectMeta {
    int GetNumberOfReviewedMeshes(const std::string& experiment) { return $self->GetNumberOfReviewedMeshes(experiment); }
    bool DeleteMeshReview(const std::string& experiment) { return $self->DeleteMeshReview(experiment); }
    void SetBlockHash(const std::string& hash) { $self->SetBlockHash(hash); }
    bool SetMaskRaster(Raster raster, int id, const std::string& experiment, const glm::ivec3& blockSize) { return $self->SetMaskRaster(raster, id, experiment, blockSize); }
    bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement) { return $self->SetPDB(experiment, name, placement); }
    bool ImportSWCGraph(const SWCP::Graph& graph) { return $self->ImportSWCGraph(const_cast< SWCP::Graph& >(graph)); }
    bool ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, const glm::vec3 extent) { return $self->ImportCountCSVFromVaa3D(experiment, path, extent); }
QV_PROJECT_METADATA_MEMBERS
}

%extend ProjectIO::ProjectImplInterface {
    void InitMemoryReservation() { $self->InitMemoryReservation(); }
    void Init(ProjectIO::DataType dataType, ProjectIO::Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight) { $self->Init(dataType, channels, blockSize, frameCount, pyramidHeight); }
    void Terminate() { $self->Terminate(); }
    void Wait() { $self->Wait(); }
    bool AddBlock(Raster raster, int frame, int path, MemoryReservation reservation, bool keepInCache) { return $self->AddBlock(raster, frame, path, reservation, keepInCache).IsOk(); }
    Raster GetBlock(int frame, int path, bool load) { return $self->GetBlock(frame, path, load); }
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation, bool keepInCache) { return $self->GetBlockSynchronous(frame, path, reservation, keepInCache); }
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation) { return $self->GetBlockSynchronous(frame, path, reservation, true); }
    void FinalizeConversion() { $self->FinalizeConversion(); }
    void FreeBlock() { $self->FreeBlock(); }
    void UpdateCacheSize() { $self->UpdateCacheSize(); }
    ProjectIO::ProjectStatus GetStatus() { return $self->GetStatus(); }
    MemoryReserver* GetReserver() { return new MemoryReserver($self->GetReserver()); }
    int GetFrameCount() { return $self->GetFrameCount(); }
    int GetPyramidHeight() { return $self->GetPyramidHeight(); }
    int GetTreeK() { return $self->GetTreeK(); }
    glm::ivec3 GetBlockSize() { return $self->GetBlockSize(); }
    ProjectIO::Channels GetChannelCount() { return $self->GetChannelCount(); }
    ProjectIO::DataType GetDataType() { return $self->GetDataType(); }
    boost::filesystem::path GetPathToQvgFile() { return $self->GetPathToQvgFile(); }
    unsigned long long GetCacheSize() { return static_cast< unsigned long long >($self->GetCacheSize()); }
    void SetMinCacheSize(unsigned int bytes) { $self->SetMinCacheSize(bytes); }
    void SetMaxCacheSize(unsigned int bytes) { $self->SetMaxCacheSize(bytes); }
    unsigned long long GetMaxCacheSize() { return static_cast< unsigned long long >($self->GetMaxCacheSize()); }
    glm::mat4 GetSWCTransform() { return $self->GetSWCTransform(); }
    glm::vec3 GetVoxelSize() { return $self->GetVoxelSize(); }
    void CreateIndex() { $self->CreateIndex(); }
    glm::vec3 GetProjectDimensions(glm::vec3 scale) { return $self->GetProjectDimensions(scale); }
    bool DoesBlockExist(int path) { return $self->DoesBlockExist(path); }
    std::string GetProjectName() { return $self->GetProjectName(); }
    bool InitDB(leveldb::Options& options) { return QvBindings::InitDB(*$self, options); }
    ProjectIO::DBAccessor GetDBAccessor() { return $self->GetDBAccessor(); }
    ProjectIO::ProjectImplInterfacePtr Lock() { return $self->Lock(); }
    void SetPointer(ProjectIO::ProjectImplInterfacePtr pointer) { $self->SetPointer(pointer); }
}

// The folders the project's metadata lists, as a new list the host owns.
%extend ProjectIO::DBAccessor {
    std::vector< std::string > GetDirectories() const { return $self->GetDirectories(); }
}

// A new project in FOLDER/NAME, and an existing one opened: handles bound to no file when
// the path cannot hold or does not name a project (every member then answers as closed).
%rename(CreateProject) QvBindings::CreateProject;
%rename(OpenProject) QvBindings::OpenProject;
namespace QvBindings {
ProjectIO::Project CreateProject(boost::filesystem::path folder, std::string name, bool mask);
ProjectIO::Project CreateProject(boost::filesystem::path folder, std::string name);
ProjectIO::Project OpenProject(boost::filesystem::path path);
}

// The open project: the project-file functions, BaseProject with its per-project managers and
// VoxelProject with its frames, colours, analysis and drivers. The managers belong to the
// project (the host never frees them); by-value results are heap copies the host frees.
%{
#include "bindings/openprojectexports.h"
#include "volume/octreedriver/itransformation.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"
%}

// Results held by shared ownership cross as new heap copies of the pointer (one more share).
%newobject VoxelProject::GetCrosshair;
%newobject VoxelProject::GetDataSliceRenderer;
%newobject VoxelProject::GetLiveProjectBuilder;
%newobject VoxelProject::GetMeshSetPtr;
%newobject VoxelProject::GetDVR;
%feature("novaluewrapper") glm::mat4;
%feature("novaluewrapper") glm::ivec4;
%feature("novaluewrapper") glm::vec2;

// ---- project-file functions ------------------------------------------------------------------
%rename(CreateTestProject) QvBindings::CreateTestProject;
%rename(OpenMouselight) QvBindings::OpenMouselight;
%rename(IsAProjectFile) QvBindings::IsAProjectFile;
%rename(WasProjectFileOpened) QvBindings::WasProjectFileOpened;
namespace QvBindings {
ProjectIO::Project CreateTestProject();
ProjectIO::Project OpenMouselight(boost::filesystem::path path);
bool IsAProjectFile(boost::filesystem::path path);
// The address is the host's: passed on unchecked, as the engine stores through it.
bool IsAProjectFile(boost::filesystem::path path, bool* isImaris);
bool WasProjectFileOpened(boost::filesystem::path path);
}

// The project's kind: in C# it hides object.GetType on purpose.
%csmethodmodifiers BaseProject::GetType "public new";
%csmethodmodifiers VoxelProject::GetType "public new";

// ---- BaseProject -----------------------------------------------------------------------------
%extend BaseProject {
    // Static: a null project answers null without calling anything.
    static VoxelProject* ToVoxelProject(BaseProject* project) { return BaseProject::ToVoxelProject(project); }
    static SparseVoxelProject* ToSparseVoxelProject(BaseProject* project) { return BaseProject::ToSparseVoxelProject(project); }
    int GetType() { return int($self->GetType()); }
    void OnNonUIRender(int view, bool multisampled, KZ::Camera* camera) { QvBindings::RenderProject(*$self, view, multisampled, camera); }
    void Update(float seconds) { $self->Update(seconds); }
    void SetCutPlaneObject(const glm::vec4& plane, bool share) { $self->SetCutPlaneObject(plane, share); }
    void SetCutPlaneObject(const glm::vec4& plane) { $self->SetCutPlaneObject(plane, false); }
    void SetSlab(const glm::vec4& a, const glm::vec4& b, bool share) { $self->SetSlab(a, b, share); }
    void SetSlab(const glm::vec4& a, const glm::vec4& b) { $self->SetSlab(a, b, false); }
    void ResetCutPlaneObject() { $self->ResetCutPlaneObject(); }
    void NextCutplaneObject() { $self->NextCutplaneObject(); }
    void PreviousCutplaneObject() { $self->PreviousCutplaneObject(); }
    void ReinjectDB() { $self->ReinjectDB(); }
    std::string GetProjectUnit() { return $self->GetProjectUnit(); }
    void ShareProjectSettings() { $self->ShareProjectSettings(); }

    CountProofreader* GetCountProofreader() { return $self->GetCountProofreader(); }
    CountingPointManager* GetCountingPointManager() { return $self->GetCountingPointManager(); }
    CutPlaneManager* GetCutPlaneManager() { return $self->GetCutPlaneManager(); }
    DVIDGrabber* GetDVIDGrabber() { return $self->GetDVIDGrabber(); }
    DecoratorToolManager* GetDecoratorToolManager() { return $self->GetDecoratorToolManager(); }
    GeometryRenderer* GetGrFront() { return $self->GetGrFront(); }
    LabelManager* GetLabelManager() { return $self->GetLabelManager(); }
    MeasuringToolManager* GetMeasuringToolManager() { return $self->GetMeasuringToolManager(); }
    MeshManager* GetMeshManager() { return $self->GetMeshManager(); }
    MeshReviewPointManager* GetMeshReviewPointManager() { return $self->GetMeshReviewPointManager(); }
    OnionTrackingManager* GetOnionTrackingManager() { return $self->GetOnionTrackingManager(); }
    PDBManager* GetPDBManager() { return $self->GetPDBManager(); }
    PointTraceManager* GetPointTraceManager() { return $self->GetPointTraceManager(); }
    // The regions of interest live with the volume: null for another kind of project.
    ROIManager* GetROIManager() { return QvBindings::RoiManagerOf(*$self); }
    RayCaster* GetRayCaster() { return $self->GetRayCaster(); }
    SWCManager* GetSWCManager() { return $self->GetSWCManager(); }
    HeadSlabManager* GetSlabManager() { return $self->GetSlabManager(); }
    ITransformation* GetTransformation() { return $self->GetTransformation(); }

    bool GetIsAttached() { return $self->GetIsAttached(); }
    bool GetIsTransformationDirty() { return $self->GetIsTransformationDirty(); }
    void SetIsTransformationDirty(bool dirty) { $self->SetIsTransformationDirty(dirty); }
    bool GetMoveMeshOnly() { return $self->GetMoveMeshOnly(); }
    void SetMoveMeshOnly(bool only) { $self->SetMoveMeshOnly(only); }
    bool GetRotateZ() { return $self->GetRotateZ(); }
    void SetRotateX(bool on) { $self->SetRotateX(on); }
    void SetRotateY(bool on) { $self->SetRotateY(on); }
    void SetRotateZ(bool on) { $self->SetRotateZ(on); }
    std::string GetProjectName() { return $self->GetProjectName(); }
    void SetProjectName(std::string name) { $self->SetProjectName(name); }
    glm::mat4 GetProjection() { return $self->GetProjection(); }
    void SetProjectDefaultPosition(const glm::vec3& position) { $self->SetProjectDefaultPosition(position); }
    void SetProjectDefaultRotation(const glm::quat& rotation) { $self->SetProjectDefaultRotation(rotation); }
    void SetProjectDefaultScale(float scale) { $self->SetProjectDefaultScale(scale); }
    void SetProjectDefaultScale(const glm::vec3& scale) { $self->SetProjectDefaultScale(scale); }
    void SetFrustum(const glm::vec3& eye, const glm::mat4& matrix) { $self->SetFrustum(eye, matrix); }
    void RenderFrustum() { $self->RenderFrustum(); }
    void ToggleRoom() { $self->ToggleRoom(); }
    void ResetPositionInRoom() { $self->ResetPositionInRoom(); }
    void FadeBoundingBox() { $self->FadeBoundingBox(); }
    void StopFadingBoundingBox() { $self->StopFadingBoundingBox(); }
    void SetBoundingBoxEnabled(bool enabled, glm::ivec4 colour) { $self->SetBoundingBoxEnabled(enabled, colour); }
    void SetBoundingBoxEnabled(bool enabled) { $self->SetBoundingBoxEnabled(enabled); }
    void SetTransformationTestDVR() {}
}

// ---- VoxelProject ----------------------------------------------------------------------------
%extend VoxelProject {
    // The same members as BaseProject's namesakes, through the virtual table.
    int GetType() { return int($self->GetType()); }
    void OnNonUIRender(int view, bool multisampled, KZ::Camera* camera) { QvBindings::RenderProject(*$self, view, multisampled, camera); }
    void Update(float seconds) { $self->Update(seconds); }
    void SetCutPlaneObject(const glm::vec4& plane, bool share) { $self->SetCutPlaneObject(plane, share); }
    void SetCutPlaneObject(const glm::vec4& plane) { $self->SetCutPlaneObject(plane, false); }
    void SetSlab(const glm::vec4& a, const glm::vec4& b, bool share) { $self->SetSlab(a, b, share); }
    void SetSlab(const glm::vec4& a, const glm::vec4& b) { $self->SetSlab(a, b, false); }
    void ResetCutPlaneObject() { $self->ResetCutPlaneObject(); }
    void NextCutplaneObject() { $self->NextCutplaneObject(); }
    void PreviousCutplaneObject() { $self->PreviousCutplaneObject(); }
    void ReinjectDB() { $self->ReinjectDB(); }
    std::string GetProjectUnit() { return $self->GetProjectUnit(); }
    void ShareProjectSettings() { $self->ShareProjectSettings(); }
    VoxelProject* ToVoxelProject() { return $self->ToVoxelProject(); }

    void Init() { $self->Init(); }
    // The path's bytes are passed on as the host gave them.
    bool OpenProjectFile(const char* path, bool attached, bool reposition) { return QvBindings::OpenProjectFile(*$self, path, attached, reposition); }
    bool OpenProjectFile(const char* path, bool attached) { return QvBindings::OpenProjectFile(*$self, path, attached, true); }

    void LoadFrame(int frame, bool share) { $self->LoadFrame(frame, share); }
    void LoadFrame(int frame) { $self->LoadFrame(frame, true); }
    void LoadFirstFrame() { $self->LoadFirstFrame(); }
    void LoadNextFrame() { $self->LoadNextFrame(); }
    void LoadPreviousFrame() { $self->LoadPreviousFrame(); }
    void SetPlayState(bool play, bool share) { $self->SetPlayState(play, share); }
    void SetPlayState(bool play) { $self->SetPlayState(play, true); }
    bool GetPlayState() { return $self->IsPlaying(); }
    bool IsPlaying() { return $self->IsPlaying(); }
    void ToggleLoop() { $self->ToggleLoop(); }
    bool IsLooping() { return $self->IsLooping(); }
    void ResetFrameHz() { $self->ResetFrameHz(); }
    void SetFrameHzIndex(int index, bool share) { $self->SetFrameHzIndex(index, share); }
    void SetFrameHzIndex(int index) { $self->SetFrameHzIndex(index, true); }
    int GetFrameHzIndex() { return $self->GetFrameHzIndex(); }
    int GetFrameHzIndexEnd() { return $self->GetFrameHzIndexEnd(); }
    float GetFrameHzValue() { return $self->GetFrameHzValue(); }
    void UpdateKeyFrameTime() { $self->UpdateKeyFrameTime(); }
    int GetCurrentFrameId() { return $self->GetCurrentFrameId(); }
    int GetFrameCount() { return $self->GetFrameCount(); }
    float GetCurrentFrameTime() { return $self->GetCurrentFrameTime(); }
    float GetStartTime() { return $self->GetStartTime(); }
    float GetEndTime() { return $self->GetEndTime(); }
    bool IsMovieStalling() { return $self->IsMovieStalling(); }
    bool AreMovieControlsDirty() { return $self->AreMovieControlsDirty(); }
    void SetAreMovieControlsDirty(bool dirty) { $self->SetAreMovieControlsDirty(dirty); }
    bool IsBusy() { return $self->IsBusy(); }

    static std::string GetColorNameStr(int colour) { return VoxelProject::GetColorNameStr(colour); }
    static int GetColorTypeFromStr(const std::string& name) { return int(VoxelProject::GetColorTypeFromStr(name)); }
    glm::vec3 GetColorForChannel(int channel) { return $self->GetColorForChannel(channel); }
    void SetColorIdForChannel(int channel, int colour) { $self->SetColorIdForChannel(channel, colour); }
    int GetColorIdForChannel(int channel) { return $self->GetColorIdForChannel(channel); }
    void ToggleColorChannelSwitch(int channel) { $self->ToggleColorChannelSwitch(channel); }
    void SetColorBlindMode() { $self->SetColorBlindMode(); }
    void SetChannelControlState(int state) { $self->SetChannelControlState(state); }
    int GetChannelControlState() { return $self->GetChannelControlState(); }
    int GetChannelCount() { return $self->GetChannelCount(); }

    bool SaveShaderSettings() { return $self->SaveShaderSettings(); }
    void SetShaderPreset(int preset) { $self->SetShaderPreset(preset); }
    bool HasShaderPreset(int preset) { return $self->HasShaderPreset(preset); }
    int GetShaderPreset() { return $self->GetShaderPreset(); }
    void SaveCutPlanes() { $self->SaveCutPlanes(); }
    void SaveCutPlanesColorList() { $self->SaveCutPlanesColorList(); }
    void ReceiveSharedProjectSettings() { $self->ReceiveSharedProjectSettings(); }
    void SetIsAdjustingUniforms(bool adjusting) { $self->SetIsAdjustingUniforms(adjusting); }
    int GetPlaneCount() { return $self->GetPlaneCount(); }
    std::vector< glm::vec4 > GetPlaneList() { return $self->GetPlaneList(); }
    void SetHasOnScreenCutPlaneConfig(bool configured) { $self->SetHasOnScreenCutPlaneConfig(configured); }
    bool HasOnScreenCutPlaneConfig() { return $self->HasOnScreenCutPlaneConfig(); }

    OctreeDriver* GetOctree() { return &$self->GetOctree(); }
    RenderSchemes* GetRenderSchemes() { return $self->GetRenderSchemes(); }
    ROIManager* GetROIManager() { return $self->GetROIManager(); }
    std::shared_ptr< Crosshair >* GetCrosshair() { return new std::shared_ptr< Crosshair >($self->GetCrosshair()); }
    std::shared_ptr< DataSliceRenderer >* GetDataSliceRenderer() { return new std::shared_ptr< DataSliceRenderer >($self->GetDataSliceRenderer()); }
    std::shared_ptr< LiveProjectBuilder >* GetLiveProjectBuilder() { return new std::shared_ptr< LiveProjectBuilder >($self->GetLiveProjectBuilder()); }
    std::shared_ptr< MeshSet >* GetMeshSetPtr() { return new std::shared_ptr< MeshSet >($self->GetMeshSetPtr()); }
    std::weak_ptr< DenseVoxelRenderer >* GetDVR() { return new std::weak_ptr< DenseVoxelRenderer >($self->GetDVR()); }
    std::map< int, std::shared_ptr< MVD::Visualization > >* GetMultivariateDataMap() { return &$self->GetMultivariateDataMap(); }
    int GetCurrentMultivariateDataSource() { return $self->GetCurrentMultivariateDataSource(); }
    boost::filesystem::path GetPathToProjectFile() { return boost::filesystem::path($self->GetPathToProjectFile()); }
    // A new handle sharing the open project's store.
    ProjectIO::Project GetProjectFile() { return $self->GetProjectFile(); }
    glm::vec3 GetStackSize() { return $self->GetStackSize(); }
    std::string GetCitation() { return $self->GetCitation(); }
    void ResetDataSliceRenderer() { $self->ResetDataSliceRenderer(); }
    void MakeLiveProject() { $self->MakeLiveProject(); }
    void SetFoveated(bool foveated) { $self->SetFoveated(foveated); }
    bool GetIsFoveatedEnabled() { return $self->GetIsFoveatedEnabled(); }
    bool GetIsBound() { return $self->GetIsBound(); }
    void SetIsBound(bool bound) { $self->SetIsBound(bound); }
    bool GetIsCurrent() { return $self->GetIsCurrent(); }
    void SetIsCurrent(bool current) { $self->SetIsCurrent(current); }
    void CreateTestProject() {}

    void SaveAnnotationMVDAxisIndex() { $self->SaveAnnotationMVDAxisIndex(); }
    void CreateHistogram() { $self->CreateHistogram(); }
    void UpdateHistogram() { $self->UpdateHistogram(); }
    void AutoThreshold() { $self->AutoThreshold(); }
    void AutoWindow() { $self->AutoWindow(); }
    void CalculateColoc() { $self->CalculateColoc(); }
    void CastRays() { $self->CastRays(); }
    void TiledConvolution(bool async) { $self->TiledConvolution(async); }
    void TiledConvolution() { $self->TiledConvolution(true); }
    bool AreClimbersDone() { return $self->AreClimbersDone(); }
    void ResetAutoCounter() { $self->ResetAutoCounter(); }
    void CreateStackForMaskMVD() { $self->CreateStackForMaskMVD(); }
    // The list is the host's; the member may change it.
    void UpdateMaskMVD(int maskId, std::vector< glm::vec4 >& bins) { $self->UpdateMaskMVD(uint16_t(maskId), bins); }
    void SetMaskID(int maskId, bool countVolume) { $self->SetMaskID(uint16_t(maskId), countVolume); }
    void AllowMaskDilation(bool allow) { $self->AllowMaskDilation(allow); }
    void DilateMasks(bool start) { $self->DilateMasks(start); }
    void CreateMesh() { $self->CreateMesh(); }
    void CreateMeshByIntensity() { $self->CreateMeshByIntensity(); }
}

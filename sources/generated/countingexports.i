// Counting points and decorations (arrows and boxes) of the open project. The managers belong
// to the project (the host never frees those it reached through the project); records and
// by-value results are heap copies the host frees. Vectors without a host class (glm::vec4,
// glm::ivec4) cross as the addresses of their components.
%{
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include "bindings/annotationexports.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "projects/baseproject.h"
%}

%feature("novaluewrapper") CountingPointManager::ColorPoint;
%feature("novaluewrapper") CountingPointManager::ProofPoint;
%feature("novaluewrapper") DecoratorToolManager::Arrow;
%feature("novaluewrapper") DecoratorToolManager::Box;
%feature("novaluewrapper") glm::ivec4;
%feature("novaluewrapper") std::vector< DecoratorToolManager::Arrow >;
%feature("novaluewrapper") std::vector< DecoratorToolManager::Box >;

// A field's new value is the host's address of it: a null one is reported.
%typemap(in, canthrow=1) glm::vec3 *position, glm::vec2 *threshold_along, std::map< int,glm::vec3 > *m_framePositions,
                         glm::ivec3 *m_color, PointTraceManager::Trace::PointMap *points, ::aabbf *bb %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "$*1_type const & type is null", 0);
    return $null;
  }
%}

class CountingPointManager {
public:
    CountingPointManager();
    ~CountingPointManager();
    struct ColorPoint {
        ColorPoint();
        ~ColorPoint();
        glm::vec3 position;
        int color;
        int uniqueID;
    };
};

// Copies without a host class: the host's to free.
%newobject CountingPointManager::GetCountMap;
%newobject CountingPointManager::GetCountPointList;
%extend CountingPointManager {
    static bool ColorPointCompare(CountingPointManager::ColorPoint a, CountingPointManager::ColorPoint b) { return QvBindings::ColorPointCompare(a, b); }
    static std::string GetColorNameByID(int id) { return CountingPointManager::GetColorNameByID(id); }
    glm::ivec3 GetColorByID(int id) { return CountingPointManager::GetColorByID(id); }

    void AddTempPoint(glm::vec3& position) { $self->AddTempPoint(position); }
    void ChooseTempPointsList(bool keepCurrent) { $self->ChooseTempPointsList(keepCurrent); }
    void ClearTempPoints(bool commit) { $self->ClearTempPoints(commit); }
    void CreateMaskRasterWithPoints() { $self->CreateMaskRasterWithPoints(); }
    bool DumpCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpCSV(file, frame); }
    bool DumpJSON(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpJSON(file, frame); }
    bool IngestCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->IngestCSV(file, frame); }
    bool IngestJSON(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->IngestJSON(file, frame); }
    bool IngestCSVFromVaa3D(const boost::filesystem::path& file, const glm::vec3 scale) { return $self->IngestCSVFromVaa3D(file, scale); }
    void EraseAllPoints() { $self->EraseAllPoints(); }
    void ErasePoint(CountingPointManager::ColorPoint point) { $self->ErasePoint(point); }
    void EraseProofPoint(glm::vec3& position, int uniqueID) { $self->EraseProofPoint(position, uniqueID); }
    std::pair< bool,bool > GetAreMenusDirty() { return $self->GetAreMenusDirty(); }
    void SetAreMenusDirty(std::pair< bool,bool > dirty) { $self->SetAreMenusDirty(dirty); }
    std::map< int,int >* GetCountMap() { return new std::map< int,int >($self->GetCountMap()); }
    std::vector< CountingPointManager::ColorPoint >* GetCountPointList() { return new std::vector< CountingPointManager::ColorPoint >($self->GetCountPointList()); }
    float GetDefaultPointRadius() { return $self->GetDefaultPointRadius(); }
    bool GetDrawTempPoints() { return $self->GetDrawTempPoints(); }
    void SetDrawTempPoints(bool draw) { $self->SetDrawTempPoints(draw); }
    bool GetDrawLastTempPoints() { return $self->GetDrawLastTempPoints(); }
    void SetDrawLastTempPoints(bool draw) { $self->SetDrawLastTempPoints(draw); }
    float GetKernelSize() { return $self->GetKernelSize(); }
    void SetKernelSize(int voxels) { $self->SetKernelSize(voxels); }
    CountingPointManager::ColorPoint GetNearestPoint(glm::vec3 position) { return $self->GetNearestPoint(position); }
    CountingPointManager::ProofPoint GetNearestProofPoint(glm::vec3& position) { return $self->GetNearestProofPoint(position); }
    bool GetShowCount() { return $self->GetShowCount(); }
    void SetShowCount(bool show, std::pair< bool,bool > menusDirty) { $self->SetShowCount(show, menusDirty); }
    void SetShowCount(bool show) { $self->SetShowCount(show, {true, true}); }
    bool GetShowLastProofOutput() { return $self->GetShowLastProofOutput(); }
    void SetShowLastProofOutput(bool show) { $self->SetShowLastProofOutput(show); }
    bool GetShowOutsideROI() { return $self->GetShowOutsideROI(); }
    void SetShowOutsideROI(bool show, std::pair< bool,bool > menusDirty) { $self->SetShowOutsideROI(show, menusDirty); }
    void SetShowOutsideROI(bool show) { $self->SetShowOutsideROI(show, {true, true}); }
    int GetState() { return $self->GetState(); }
    void SetState(int state) { $self->SetState(state); }
    int GetTempPointCount() { return $self->GetTempPointCount(); }
    int GetTotalCount() { return $self->GetTotalCount(); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    void InjectCore(Core* core) { QvBindings::InjectCore(*$self, core); }
    void InsertPoint(glm::vec3 position, int color) { $self->InsertPoint(position, color); }
    void InsertTempPoints(const std::vector< glm::vec3 >& points, const std::pair< glm::vec3,glm::vec3 >& box) { $self->InsertTempPoints(points, box); }
    void MoveProofPoint(glm::vec3& from, glm::vec3& to) { $self->MoveProofPoint(from, to); }
    void ResetCountMap() { $self->ResetCountMap(); }
    void ResumeProofreading() { $self->ResumeProofreading(); }
    void SetAutoCountColor(int color) { $self->SetAutoCountColor(color); }
    void SetupProofreading() { $self->SetupProofreading(); }
    void StartProofreading() { $self->StartProofreading(); }
    void StopProofreading() { $self->StopProofreading(); }
    void SyncCountingPoints() { $self->SyncCountingPoints(); }
    // The room and the project are the manager's own already (through its host).
    void Update(float seconds, GeometryRenderer* renderer, RoomManager* room, BaseProject* project) { $self->Update(seconds, renderer); }
}

class DecoratorToolManager {
public:
    DecoratorToolManager();
    ~DecoratorToolManager();
    struct Arrow {
        Arrow();
        ~Arrow();
        glm::vec2 threshold_along;
        float length;
        float aRadius;
        float bRadius;
        bool isSelected;
        int id;
    };
    struct Box {
        Box();
        ~Box();
        float edgeRadius;
        bool isSelected;
        int id;
    };
};

// The four-component fields cross as copies; a null value is reported and changes nothing.
%define QV_COPIED_FIELD(CLASS, TYPE, NAME)
%extend CLASS {
    TYPE NAME ## _get() { return $self->NAME; }
    void NAME ## _set(TYPE value) { $self->NAME = value; }
}
%enddef
QV_COPIED_FIELD(DecoratorToolManager::Arrow, glm::vec4, a)
QV_COPIED_FIELD(DecoratorToolManager::Arrow, glm::vec4, b)
QV_COPIED_FIELD(DecoratorToolManager::Arrow, glm::ivec4, color)
QV_COPIED_FIELD(DecoratorToolManager::Arrow, glm::ivec4, alternativeColor)
QV_COPIED_FIELD(DecoratorToolManager::Box, glm::vec4, min)
QV_COPIED_FIELD(DecoratorToolManager::Box, glm::vec4, max)
QV_COPIED_FIELD(DecoratorToolManager::Box, glm::ivec4, color)
QV_COPIED_FIELD(DecoratorToolManager::Box, glm::ivec4, alternativeColor)

%extend DecoratorToolManager {
    void ClearArrows() { $self->ClearArrows(); }
    void ClearBoxes() { $self->ClearBoxes(); }
    void DeleteSelectedArrows() { $self->DeleteSelectedArrows(); }
    void DeleteSelectedBoxes() { $self->DeleteSelectedBoxes(); }
    std::vector< DecoratorToolManager::Arrow > GetArrowContainer() { return $self->GetArrowContainer(); }
    std::vector< DecoratorToolManager::Box > GetBoxContainer() { return $self->GetBoxContainer(); }
    bool GetIsShowingDecorations() { return $self->GetIsShowingDecorations(); }
    void SetIsShowingDecorations(bool show) { $self->SetIsShowingDecorations(show); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    void InjectCore(Core* core) { QvBindings::InjectCore(*$self, core); }
    void PushArrow(glm::vec4 a, glm::vec4 b, float bRadius, glm::ivec4 color) { $self->PushArrow(a, b, bRadius, color); }
    void PushBox(glm::vec4 min, glm::vec4 max, float edgeRadius, glm::ivec4 color) { $self->PushBox(min, max, edgeRadius, color); }
    void SelectArrow(glm::vec4 position) { $self->SelectArrow(position); }
    void SelectBox(glm::vec4 position) { $self->SelectBox(position); }
    void UnselectAll() { $self->UnselectAll(); }
    void Update(GeometryRenderer* renderer, BaseProject* project, float seconds) {
        $self->Update(renderer, project ? project->GetTransformation() : nullptr, seconds);
    }
}

%template(ArrowList) std::vector< DecoratorToolManager::Arrow >;
%template(BoxList) std::vector< DecoratorToolManager::Box >;

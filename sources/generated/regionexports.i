// Regions of interest, point traces and onion-skin series of the open project, and the onion
// colour table. The managers belong to the project; records and by-value results are heap
// copies the host frees. A trace's frame crosses as the address of an unsigned 32-bit number.
%{
#include <glm/vec2.hpp>
#include "bindings/annotationexports.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "regions/roimanager/colortables.h"
#include "regions/roimanager/roimanager.h"
#include "projects/baseproject.h"
%}

%feature("novaluewrapper") ROIManager::RoiMeta;
%feature("novaluewrapper") glm::uvec2;
%feature("novaluewrapper") PointTraceManager::Trace::PointMap::key_type;
%feature("novaluewrapper") InteractiveObjectPtr;
%feature("novaluewrapper") InteractivePointPtr;
%feature("novaluewrapper") ObjectScenePtr;
%feature("novaluewrapper") ROIManager::aabbf;
%feature("novaluewrapper") ROIManager::dvrPtr;
%feature("novaluewrapper") std::vector< glm::vec3 >;
%feature("novaluewrapper") std::vector< ROIManager::RoiMeta >;
%feature("novaluewrapper") PointTraceManager::NearestPoint;
%feature("novaluewrapper") PointTraceManager::FramePosition;
%feature("novaluewrapper") ::aabbf;
%feature("novaluewrapper") Raster;

// ---- regions of interest -------------------------------------------------------------------------
%nodefaultctor ROIManager;
class ROIManager {
public:
    ~ROIManager();
    struct RoiMeta {
        RoiMeta();
        ~RoiMeta();
        int id;
        ::aabbf bb;
    };
};

%extend ROIManager::RoiMeta {
    // The stored record's size in bytes: the id and the box's six floats.
    static int size() { return ROIManager::RoiMeta::size; }
}

%newobject ROIManager::GetRoiEdges;
%extend ROIManager {
    // A manager no project owns, with the Core's session.
    ROIManager(Core* core, bool forAttachedProject) { return QvBindings::NewROIManager(core, forAttachedProject); }
    static std::string ConvertROIDataSizeToString(unsigned long long bytes) { return ROIManager::ConvertROIDataSizeToString(bytes); }
    static Raster ThresholdMask(Raster data, Raster mask, ProjectIO::DBAccessor db) { return ROIManager::ThresholdMask(mask, data, db); }
    void ClearUndoIdPairs() { $self->ClearUndoIdPairs(); }
    void DragCorner(glm::vec3 position) { $self->DragCorner(position); }
    void DragEdge(glm::vec3 position) { $self->DragEdge(position); }
    void DrawDimensionBillboard(LabelTextureFactory* labels, GeometryRenderer* renderer, BaseProject* project) {
        if (renderer) $self->DrawDimensionBillboard(*renderer);
    }
    void EraseROI(int id, bool keepMeta) { $self->EraseROI(id, keepMeta); }
    std::pair< bool,bool > GetAreMenusDirty() { return $self->GetAreMenusDirty(); }
    void SetAreMenusDirty(std::pair< bool,bool > dirty) { $self->SetAreMenusDirty(dirty); }
    glm::ivec2 GetColocChannels() { return $self->GetColocChannels(); }
    void SetColocChannels(int index, int channel) { $self->SetColocChannels(index, channel); }
    bool GetHasRunningTasks() { return $self->GetHasRunningTasks(); }
    int GetHighlightedCornerIndex() { return $self->GetHighlightedCornerIndex(); }
    int GetHighlightedEdgeIndex() { return $self->GetHighlightedEdgeIndex(); }
    void HighlightCorner(int index) { $self->HighlightCorner(index); }
    void HighlightEdge(int index) { $self->HighlightEdge(index); }
    bool GetIsRoiDrawn() { return $self->GetIsRoiDrawn(); }
    void SetIsRoiDrawn(bool drawn) { $self->SetIsRoiDrawn(drawn); }
    bool GetLocked() { return $self->GetLocked(); }
    void SetLocked(bool locked) { $self->SetLocked(locked); }
    int GetMaskDilateChannel() { return $self->GetMaskDilateChannel(); }
    void SetMaskDilateChannel(int channel) { $self->SetMaskDilateChannel(channel); }
    int GetMaskEditMode() { return $self->GetMaskEditMode(); }
    void SetMaskEditMode(int mode) { $self->SetMaskEditMode(mode); }
    unsigned short GetMaskID() { return $self->GetMaskID(); }
    void SetMaskID(unsigned short id) { $self->SetMaskID(id); }
    glm::vec3 GetMax() { return $self->GetMax(); }
    glm::vec3 GetMin() { return $self->GetMin(); }
    glm::vec3 GetROIDimensions() { return $self->GetROIDimensions(); }
    ::aabbf GetNormalizedRoiForMarchingCubes() { return $self->GetNormalizedRoiForMarchingCubes(); }
    int GetROICount() { return $self->GetROICount(); }
    unsigned long long GetROIDataSize(int id, int channels) { return $self->GetROIDataSize(id, channels); }
    std::vector< glm::vec3 > GetRoiCorners() { return $self->GetRoiCorners(); }
    std::vector< std::pair< glm::vec3,glm::vec3 > >* GetRoiEdges() { return new std::vector< std::pair< glm::vec3,glm::vec3 > >($self->GetRoiEdges()); }
    std::vector< ROIManager::RoiMeta > GetRoiList() { return $self->GetRoiList(); }
    int GetSelectedRoiID() { return $self->GetSelectedRoiID(); }
    void SelectRoiByID(int id) { $self->SelectRoiByID(id); }
    bool GetShowDataSize() { return $self->GetShowDataSize(); }
    void SetShowDataSize(bool show) { $self->SetShowDataSize(show); }
    bool GetShowRoi() { return $self->GetShowRoi(); }
    void SetShowRoi(bool show) { $self->SetShowRoi(show); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    bool IsRoiValid() { return $self->IsRoiValid(); }
    void LimitRoiForFixedResolutionLevel() { $self->LimitRoiForFixedResolutionLevel(); }
    // The pick structure is copied for the worker (the host keeps and frees its own).
    void MeshToMask(ROIManager::aabbf box, ROIManager::aabbf reference, glm::mat4 voxelToMesh, ROIManager::dvrPtr renderer,
                    KZ::RayPick* picker) {
        QvBindings::MeshToMask(*$self, box, reference, voxelToMesh, renderer, picker);
    }
    glm::uvec2 PopUndoIdPair() {
        const std::pair<int, int> pair = $self->PopUndoIdPair();
        return glm::uvec2(unsigned(pair.first), unsigned(pair.second));
    }
    void PushUndoIdPair(const glm::uvec2& pair) { $self->PushUndoIdPair({int(pair.x), int(pair.y)}); }
    void ResetCurrentMask() { $self->ResetCurrentMask(); }
    bool ResetNeedRunCountShader() { return $self->ResetNeedRunCountShader(); }
    void SetNeedRunCountShader() { $self->SetNeedRunCountShader(); }
    void ResetROI() { $self->ResetROI(); }
    void SaveMaskBlock(int block, bool async) { $self->SaveMaskBlock(block, async); }
    void SaveRoiMask(bool dirtyMenus) { $self->SaveRoiMask(dirtyMenus); }
    void SaveRoiMask() { $self->SaveRoiMask(false); }
    void SaveRoiMeta(bool bitMask) { $self->SaveRoiMeta(bitMask); }
    void SaveRoiMeta() { $self->SaveRoiMeta(false); }
    void SetPerformRoi(bool perform) { $self->SetPerformRoi(perform); }
    void SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show) { $self->SetRoiBB(a, b, show); }
    void SetRoiBB(const glm::vec3& a, const glm::vec3& b) { $self->SetRoiBB(a, b, true); }
    void Update(GeometryRenderer* renderer, BaseProject* project) { $self->Update(renderer); }
    void UpdateKeyFrame() { $self->UpdateKeyFrame(); }
}

// ---- point traces ----------------------------------------------------------------------------------
class PointTraceManager {
public:
    PointTraceManager();
    ~PointTraceManager();
    struct Trace {
        Trace();
        ~Trace();
        std::string name;
        %rename(pointMap) points;
        PointTraceManager::Trace::PointMap points;
    };
};

%extend PointTraceManager {
    static int GetIDNameByColor(const std::string& name) { return PointTraceManager::GetIDNameByColor(name); }
    static std::string GetColorNameByID(int id) { return PointTraceManager::GetColorNameByID(id); }
    glm::ivec3 GetColorByID(int id) { return PointTraceManager::GetColorByID(id); }
    void ClearAllTrace() { $self->ClearAllTrace(); }
    bool DumpCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpCSV(file, frame); }
    bool DumpJSON(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpJSON(file, frame); }
    bool IngestCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->IngestCSV(file, frame); }
    bool IngestJSON(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->IngestJSON(file, frame); }
    void ErasePoint(int trace, PointTraceManager::Trace::PointMap::key_type frame) { $self->ErasePoint(trace, frame); }
    void InsertPoint(int trace, PointTraceManager::Trace::PointMap::key_type frame, glm::vec3 position) { $self->InsertPoint(trace, frame, position); }
    float GetDefaultPointRadius() { return $self->GetDefaultPointRadius(); }
    PointTraceManager::NearestPoint GetNearestPoint(glm::vec3 position) { return $self->GetNearestPoint(position); }
    PointTraceManager::FramePosition GetPositionAtFrame(int trace, PointTraceManager::Trace::PointMap::key_type frame) { return $self->GetPositionAtFrame(trace, frame); }
    PointTraceManager::FramePosition GetPositionLowerBoundAtFrame(int trace, PointTraceManager::Trace::PointMap::key_type frame) { return $self->GetPositionLowerBoundAtFrame(trace, frame); }
    PointTraceManager::FramePosition GetPositionUpperBoundAtFrame(int trace, PointTraceManager::Trace::PointMap::key_type frame) { return $self->GetPositionUpperBoundAtFrame(trace, frame); }
    bool GetShowPoints() { return $self->GetShowPoints(); }
    void SetShowPoints(bool show) { $self->SetShowPoints(show); }
    // The manager's own seven traces, not a copy.
    QvBindings::TraceArray* GetTraces() { return const_cast< QvBindings::TraceArray* >(&$self->GetTraces()); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    void Update(GeometryRenderer* renderer, BaseProject* project) { QvBindings::UpdateTraces(*$self, renderer, project); }
}

// ---- onion series -----------------------------------------------------------------------------------
class OnionTrackingManager {
public:
    OnionTrackingManager();
    ~OnionTrackingManager();
    struct OnionPointSeries {
        ~OnionPointSeries();
        std::map< int,glm::vec3 > m_framePositions;
        glm::ivec3 m_color;
        bool m_isGrabHandleDirty;
    };
};

%extend OnionTrackingManager::OnionPointSeries {
    OnionPointSeries() { return QvBindings::NewOnionSeries(); }
    OnionPointSeries(int frame, glm::vec3 position, glm::ivec3 color, InteractivePointPtr handle) {
        return QvBindings::NewOnionSeries(frame, position, color, handle);
    }
    // A new share of the series' handle.
    InteractiveObjectPtr* m_grabHandle_get() { return new InteractiveObjectPtr($self->m_grabHandle); }
    void m_grabHandle_set(InteractiveObjectPtr handle) { $self->m_grabHandle = handle; }
}
%newobject OnionTrackingManager::OnionPointSeries::m_grabHandle_get;

%extend OnionTrackingManager {
    void ChangeSeriesColor(glm::ivec3 color, InteractiveObjectPtr handle) { $self->ChangeSeriesColor(color, handle); }
    void CreatePointSeries(int frame, glm::vec3 position, glm::ivec3 color) { $self->CreatePointSeries(frame, position, color); }
    void DeleteSeries(InteractiveObjectPtr handle) { $self->DeleteSeries(handle); }
    void SetHighlightedPoint(InteractiveObjectPtr handle) { $self->SetHighlightedPoint(handle); }
    void RemovePointFromSeries(int frame, InteractiveObjectPtr handle) { $self->RemovePointFromSeries(frame, handle); }
    bool DumpCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpCSV(file, frame); }
    bool IngestCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->IngestCSV(file, frame); }
    std::pair< bool,bool > GetAreMenusDirty() { return $self->GetAreMenusDirty(); }
    void SetAreMenusDirty(std::pair< bool,bool > dirty) { $self->SetAreMenusDirty(dirty); }
    bool GetShowPoints() { return $self->GetShowPoints(); }
    void SetShowPoints(bool show) { $self->SetShowPoints(show); }
    void SetIsDragging(bool dragging, bool hand) { $self->SetIsDragging(dragging, hand); }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    void InjectCore(Core* core) { QvBindings::InjectCore(*$self, core); }
    // A new share of the scene of the series' grab handles (holding none without a scene).
    ObjectScenePtr GetObjectScene() { return QvBindings::OnionSceneOf(*$self); }
    // The series by id, as the manager holds them (not a copy).
    std::map< int,OnionTrackingManager::OnionPointSeries >* GetPointSeries() {
        return const_cast< std::map< int,OnionTrackingManager::OnionPointSeries >* >(&$self->GetPointSeries());
    }
    void Update(BaseProject* project, GeometryRenderer* renderer, LabelTextureFactory* labels) { $self->Update(renderer); }
    void UpdateWorldState() { $self->UpdateWorldState(); }
}

// ---- the onion colour table --------------------------------------------------------------------------
int GetOnionColorByName(const std::string& name);
int GetOnionColorByValue(const glm::ivec3& rgb);
std::string GetOnionColorName(int id);
glm::ivec3 GetOnionColorValue(int id);
float GetOnionPointRadius();

%template(RoiMetaList) std::vector< ROIManager::RoiMeta >;
%template(MultiTrackingPoints) std::map< int, OnionTrackingManager::OnionPointSeries >;

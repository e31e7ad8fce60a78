// Neuron skeletons: the open project's skeleton manager, and the SWC reader, writer and graph
// records a host makes itself. The manager belongs to the project; records and by-value
// results are heap copies the host frees. Vertex ids cross as signed 64-bit integers.
%{
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <istream>
#include <ostream>
#include "bindings/annotationexports.h"
#include "bindings/skeletonids.h"
#include "bindings/nullargument.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "voxels/swcgraph.h"
#include "voxels/swcparser.h"
#include "projects/baseproject.h"
// The host's names of a helper-graph node and a list of them.
using point_t = std::vector<double>;
using pointVec = std::vector<std::vector<double>>;
%}
%include <stdint.i>

%feature("novaluewrapper") SWCP::Vertex;
%feature("novaluewrapper") SWCManager::NearestPoint;
%feature("novaluewrapper") QvBindings::VertexRadius;
%feature("novaluewrapper") point_t;
%feature("novaluewrapper") glm::mat4;
%feature("novaluewrapper") glm::quat;

// The id lists and visited maps named as the host's messages name them.
%typemap(in, canthrow=1) const QvSkeleton::IdList& ids %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "std::vector< int64_t > const & type is null", 0);
    return $null;
  }
%}
%typemap(in, canthrow=1) QvSkeleton::VisitedMap& visited %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException,
                                           "std::map< int64_t,bool,std::less< int64_t > > & type is null", 0);
    return $null;
  }
%}

// The path search's stop signal (an empty record).
struct found_goal {
    found_goal();
    ~found_goal();
};

// ---- the skeleton file classes ------------------------------------------------------------------
namespace SWCP {
struct Vertex {
    Vertex();
    Vertex(int64_t id, int type, double x, double y, double z, float radius);
    ~Vertex();
    int64_t id;
    double x;
    double y;
    double z;
    float radius;
    int type;
    bool visited;
};
struct Edge {
    Edge();
    Edge(int64_t idParent, int64_t idChild);
    ~Edge();
    int64_t idParent;
    int64_t idChild;
};
class Parser {
public:
    Parser();
    ~Parser();
    bool ReadSWC(std::istream& in, SWCP::Graph& graph);
    std::string GetErrorMessage() const;
};
class Generator {
public:
    Generator();
    ~Generator();
    bool Write(std::ostream& out, const SWCP::Graph& graph);
    bool Write(std::string& text, const SWCP::Graph& graph);
    std::string GetErrorMessage() const;
};
}

// A file path or SWC text given as null is reported: nothing is read or written.
%extend SWCP::Parser {
    bool ReadSWC(const char* text, SWCP::Graph& graph) { return $self->ReadSWC(text, graph); }
    bool ReadSWCFromFile(const char* path, SWCP::Graph& graph) {
        if (!path) throw QvBindings::NullArgument("null string");
        return $self->ReadSWCFromFile(path, graph);
    }
}
%extend SWCP::Generator {
    bool WriteToFile(const char* path, const SWCP::Graph& graph) {
        if (!path) throw QvBindings::NullArgument("null string");
        return $self->WriteToFile(path, graph);
    }
}

// The graph's lists by address (the graph's own); a setter copies the host's list in.
%define QV_GRAPH_LIST(TYPE, NAME)
%extend SWCP::Graph {
    TYPE* NAME ## _get() { return &$self->NAME; }
    void NAME ## _set(TYPE* value) { if (value) $self->NAME = *value; }
}
%enddef
QV_GRAPH_LIST(QvSkeleton::IdList, rootIDs)
QV_GRAPH_LIST(std::vector< SWCP::Vertex >, vertices)
QV_GRAPH_LIST(std::vector< SWCP::Edge >, edges)
QV_GRAPH_LIST(std::vector< std::string >, meta)

// ---- the project's skeleton manager -------------------------------------------------------------
class SWCManager {
public:
    SWCManager();
    ~SWCManager();
    struct ContractedNode {
        ContractedNode();
        ~ContractedNode();
        int64_t parentVertex;
        int64_t parentNode;
        bool isVisited;
        bool isReady;
    };
};

%extend SWCManager {
    void ClearHelperGraph() { $self->ClearHelperGraph(); }
    void ClearOnTheFlyTrace() { $self->ClearOnTheFlyTrace(); }
    void ClearTempTrace() { $self->ClearTempTrace(); }
    // The report goes to the documents folder; the capture manager is not asked for a picture.
    void ComputeShollAnalysis(const std::string& unit, CaptureManager* capture) { $self->ComputeShollAnalysis(unit, {}); }
    bool ComputeShortestPath(const QvSkeleton::IdList& ids, bool onTheFly) { return $self->ComputeShortestPath(ids, onTheFly); }
    void DeletePoint(int64_t id) { $self->DeletePoint(id); }
    void Dfs(SWCP::Vertex start, QvSkeleton::VisitedMap& visited, int64_t skip) { $self->Dfs(start, visited, skip); }
    void DfsComponentPainter(SWCP::Vertex start, QvSkeleton::VisitedMap& visited, int64_t component, int64_t skip) {
        $self->DfsComponentPainter(start, visited, component, skip);
    }
    bool DumpAdjListCSV(const boost::filesystem::path& file) { return $self->DumpAdjListCSV(file); }
    bool DumpCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpCSV(file, frame); }
    bool DumpPositionsCSV(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame) { return $self->DumpPositionsCSV(file, frame); }
    bool DumpSWC(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame, const std::string& projectName) { return $self->DumpSWC(file, frame, projectName); }
    bool DumpHOC(const boost::filesystem::path& file, const ProjectIO::CoordinateFrame& frame, const std::string& projectName) { return $self->DumpHOC(file, frame, projectName); }
    glm::vec3 GetColorByComponent(int64_t id) { return glm::vec3($self->GetColorByComponent(id)); }
    int GetContractedNodeCount() { return $self->GetContractedNodeCount(); }
    float GetHelperGraphRadius() { return $self->GetHelperGraphRadius(); }
    void SetHelperGraphRadius(float radius) { $self->SetHelperGraphRadius(radius); }
    int64_t GetHelperNodeCount() { return $self->GetHelperNodeCount(); }
    int64_t GetHelperNodeIndex(point_t node) { return $self->GetHelperNodeIndex(node); }
    void SetHelperNodes(pointVec& nodes) { $self->SetHelperNodes(nodes); }
    int64_t InsertHelperNode(glm::vec3 position) { return $self->InsertHelperNode(position); }
    bool GetIsDirectLinkingEnabled() { return $self->GetIsDirectLinkingEnabled(); }
    void SetIsDirectLinkingEnabled(bool on) { $self->SetIsDirectLinkingEnabled(on); }
    bool GetLoopControl() { return $self->GetLoopControl(); }
    SWCManager::NearestPoint GetNearestNode(glm::vec3 position) { return $self->GetNearestNode(position); }
    SWCManager::NearestPoint GetNearestPoint(glm::vec3 position, bool skeleton) { return $self->GetNearestPoint(position, skeleton); }
    SWCManager::NearestPoint GetNearestPoint(glm::vec3 position) { return $self->GetNearestPoint(position, true); }
    int64_t GetNumberOfNodesCalculated() { return $self->GetNumberOfNodesCalculated(); }
    SWCP::Vertex GetShollOrigin() { return $self->GetShollOrigin(); }
    void SetShollOrigin(int64_t id) { $self->SetShollOrigin(id); }
    void SetShollRadius(float step) { $self->SetShollRadius(step); }
    bool GetShowSWC() { return $self->GetShowSWC(); }
    void SetShowSWC(bool show) { $self->SetShowSWC(show); }
    glm::mat4 GetTransform() { return $self->GetTransform(); }
    void SetTransform(const glm::mat4 transform) { $self->SetTransform(transform); }
    QvBindings::VertexRadius GetVertex(int64_t id, bool skeleton) { return QvBindings::GetVertex(*$self, id, skeleton); }
    QvBindings::VertexRadius GetVertex(int64_t id) { return QvBindings::GetVertex(*$self, id, true); }
    int GetVisitedCount() { return $self->GetVisitedCount(); }
    bool GetVisualizeAllHelperGraphEdges() { return $self->GetVisualizeAllHelperGraphEdges(); }
    void SetVisualizeAllHelperGraphEdges(bool on) { $self->SetVisualizeAllHelperGraphEdges(on); }
    bool GetVisualizeHelperGraph() { return $self->GetVisualizeHelperGraph(); }
    void SetVisualizeHelperGraph(bool on) { $self->SetVisualizeHelperGraph(on); }
    bool ImportDragAndDroppedMouseLightJSON(const std::string& path) { return $self->ImportDragAndDroppedMouseLightJSON(path); }
    bool ImportVoltageData() { return $self->ImportVoltageData(); }
    bool IngestHOCs(const std::vector< std::string >& files, const std::string& name, const ProjectIO::CoordinateFrame& frame) {
        return $self->IngestHOCs(files, name, frame);
    }
    bool IngestSWCFromVaa3D(const boost::filesystem::path& file, const glm::vec3 offset, const std::string& name) {
        return $self->IngestSWCFromVaa3D(file, offset, name);
    }
    bool IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame) { return $self->IngestSWCGraph(graph, frame); }
    bool IngestSWCs(const std::vector< boost::filesystem::path >& files, const std::string& name, const ProjectIO::CoordinateFrame& frame) {
        return $self->IngestSWCs(files, name, frame);
    }
    void InjectDB(ProjectIO::DBAccessor db) { $self->InjectDB(db); }
    // Parent first, as the host names the two ends.
    void InsertEdge(int64_t parent, int64_t child) { $self->InsertEdge(child, parent); }
    int64_t InsertPoint(glm::vec3 position, float radius, int type) { return $self->InsertPoint(position, radius, type); }
    bool IsLeaf(int64_t id) { return $self->IsLeaf(id); }
    bool IsReady(int64_t node) { return $self->IsReady(node); }
    bool IsTempTraceEmpty() { return $self->IsTempTraceEmpty(); }
    bool ReadJSON(BaseProject* project) { return $self->ReadJSON(QvBindings::ProjectNameOf(project)); }
    bool WriteJSON(BaseProject* project) { return $self->WriteJSON(QvBindings::ProjectNameOf(project)); }
    bool UndoLastVisit(BaseProject* project) { return $self->UndoLastVisit(QvBindings::ProjectNameOf(project)); }
    int64_t RecalculateHelperGraph() { return $self->RecalculateHelperGraph(); }
    glm::quat RotationBetweenVectors(glm::vec3 from, glm::vec3 to) { return SWCManager::RotationBetweenVectors(from, to); }
    void SetHoveredNode(bool hovering, glm::vec3 position) { $self->SetHoveredNode(hovering, position); }
    void SetVisited(int64_t node) { $self->SetVisited(node); }
    void TeleportToNextNode(BaseProject* project, KZ::Camera* camera, glm::vec3 target) {
        if (project && project->GetTransformation() && camera) $self->TeleportToNextNode(*project->GetTransformation(), *camera, target);
    }
    void TempTracingToSWC(int type) { $self->TempTracingToSWC(type); }
    void UndoTempTrace() { $self->UndoTempTrace(); }
    void UpdatePosition(int64_t id, glm::vec3 position) { $self->UpdatePosition(id, position); }
    void UpdateType(int64_t id, int type) { $self->UpdateType(id, type); }
    void Update(GeometryRenderer* renderer, BaseProject* project) {
        if (renderer) $self->Update(*renderer, SWCManager::DrawScene());
    }
}

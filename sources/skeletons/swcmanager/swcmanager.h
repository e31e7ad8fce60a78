#pragma once
// Neuron skeletons: one graph of vertices joined by parent-child edges, treated as
// undirected. This part holds the records of one experiment, numbers the connected parts
// (neurons), deletes vertices and moves skeletons between the project and files.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "voxels/swcgraph.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

// Proofreading mode of the skeleton manager, project opening and the project update. Off in
// the program; a build configured with QVISTOR_SWC_PROOFREADING turns it on.
#ifdef QV_SWC_PROOFREADING
constexpr bool k_swcProofreadingMode = true;
#else
constexpr bool k_swcProofreadingMode = false;
#endif

class GeometryRenderer;
struct GeometryVertex;
class ITransformation;
namespace KZ {
class Camera;
}

// What the A* path search throws to stop once it examines the goal vertex; an empty record.
struct found_goal {};

class SWCManager {
public:
    // A node of the proofreading tree: an end, a branch point or a root.
    struct ContractedNode {
        int64_t parentVertex = 0;
        int64_t parentNode = -1;
        bool isVisited = false;
        bool isReady = false;
    };
    using VisitedMap = std::map<int64_t, bool>;
    // A point of a trace: a helper node and its first three coordinates.
    struct TracePoint {
        int64_t node = 0;
        glm::vec3 position{0.0f};
    };
    // A vertex or helper node found near a position: id (or helper index), radius and
    // world position.
    struct NearestPoint {
        int64_t id = 0;
        float radius = 0.0f;
        glm::vec3 position{0.0f};
    };
    // What the drawing needs of the project it belongs to, taken on the frame thread.
    struct DrawScene {
        float projectScale = 1.0f;
        // Sizes are worked out in room units; the renderer takes them in the project's model
        // units, this many per room unit.
        float roomToProject = 1.0f;
        std::vector<glm::vec4> clipPlanes;
        int clipPlaneCount = 0;
    };
    // The outcome of one Sholl analysis.
    struct ShollReport {
        bool analysed = false;   // an origin with a neuron existed
        bool written = false;    // the report file was written whole
        std::string baseName;    // "sholl_<date-time>" (with "_N" when that second is taken)
        double dendriteLength = 0.0;
        int64_t totalIntersections = 0;
        std::vector<int32_t> counts;  // per sphere 1..N
    };
    struct HelperGraph;
    struct HelperScratch;

    SWCManager();
    // Proofreading mode is fixed for the manager's life.
    explicit SWCManager(bool proofreading);
    ~SWCManager();

    // Binds and loads the skeleton: legacy "vertex::" records are migrated first, vertices
    // load in ascending id order scaled by the voxel size, and the components are numbered.
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- components, walks and deletion ------------------------------------------------
    // Flags every vertex reachable from `vertex` without stepping onto `excluded`.
    void Dfs(SWCP::Vertex vertex, VisitedMap& visited, int64_t excluded);
    // Moves every reachable vertex not yet visited into `component`.
    void DfsComponentPainter(SWCP::Vertex vertex, VisitedMap& visited, int64_t component, int64_t excluded);
    // Numbers all components from scratch, in the order of their first vertex; takes
    // m_graphMutex, so call it without holding it.
    void RecomputeComponents();
    // Removes the vertex, its edges and their records (unless "demoMode"), and splits its
    // component when the vertex joined several parts. An unknown id changes nothing.
    void DeletePoint(int64_t id);

    // ---- exports -------------------------------------------------------------------------
    // One SWC file per connected component: the path without its last four characters,
    // the component number in five digits and ".swc".
    bool DumpSWC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame, const std::string& projectName);
    // One CSV file per component: the path, then "<stem> (k).csv" for the later ones.
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpPositionsCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpAdjListCSV(const std::filesystem::path& path);
    // One HOC file; each point carries its row in the SWC and CSV dumps.
    bool DumpHOC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame, const std::string& projectName);

    // ---- imports -------------------------------------------------------------------------
    // The record imports read and check every file first; an unreadable file or a malformed
    // line is reported with its file and line and leaves the stored skeleton and the
    // proofreading file as they were.
    bool IngestSWCs(const std::vector<std::filesystem::path>& files, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);
    bool IngestSWCFromVaa3D(const std::filesystem::path& file, glm::vec3 extent, const std::string& projectName);
    bool IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame);
    // Replaces the vertex and edge records with the HOC files' skeleton and adds the
    // section mapping; the manager's graph holds the imported skeleton afterwards.
    bool IngestHOCs(const std::vector<std::string>& files, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);
    // Replaces the skeleton in memory (no record is written) with a MouseLight neuron file.
    // A file that cannot be read or holds a malformed sample changes nothing.
    bool ImportDragAndDroppedMouseLightJSON(const std::string& path);
    // Per-vertex voltage series from the folder of the setting "voltagesFolder" (relative
    // to the documents folder): one file per vertex id, one value per line and time step.
    // A missing folder or a bad file gives false and keeps the series as they were.
    bool ImportVoltageData();

    // ---- helper graph and assisted tracing -----------------------------------------------
    void SetHelperNodes(const std::vector<std::vector<double>>& nodes);
    // Takes the nodes over, holding the lock only for the exchange.
    void SetHelperNodes(std::vector<std::vector<double>>&& nodes);
    // Converts the world position in place to skeleton coordinates; the index of the first
    // node equal to it.
    int64_t InsertHelperNode(glm::vec3& position);
    int64_t GetHelperNodeCount() const;
    // The first equal node's index, or the node count.
    int64_t GetHelperNodeIndex(const std::vector<double>& node) const;
    // Links every pair of distinct helper nodes within the radius (both ways); the number
    // of edges. A node of fewer than three coordinates refuses the rebuild (0, logged).
    int64_t RecalculateHelperGraph();
    int64_t GetNumberOfNodesCalculated() const { return m_nodesCalculated.load(); }
    void SetHelperGraphRadius(float radius) { m_helperGraphRadius = radius; }
    float GetHelperGraphRadius() const { return m_helperGraphRadius; }
    void SetVisualizeHelperGraph(bool on) { m_visualizeHelperGraph = on; }
    bool GetVisualizeHelperGraph() const { return m_visualizeHelperGraph; }
    void SetVisualizeAllHelperGraphEdges(bool on) { m_visualizeAllHelperGraphEdges = on; }
    bool GetVisualizeAllHelperGraphEdges() const { return m_visualizeAllHelperGraphEdges; }
    void SetHoveredNode(bool hovering, const glm::vec3& position);
    const std::vector<std::pair<int32_t, int32_t>>& GetHelperEdges() const { return m_helperEdges; }
    // A* from the second-to-last to the last node of the list, appended to the preview
    // (onTheFly) or the temporary trace; a straight link when direct linking is on or no
    // route exists (false). A list of fewer than two entries or an index outside the helper
    // graph changes nothing and gives false.
    bool ComputeShortestPath(const std::vector<int64_t>& nodes, bool onTheFly);
    void ClearOnTheFlyTrace();
    void ClearTempTrace();
    void ClearHelperGraph();
    std::vector<TracePoint> GetTempTrace() const;
    std::vector<int64_t> GetTempTraceSegments() const;
    std::vector<TracePoint> GetOnTheFlyTrace() const;

    // ---- editing and queries (positions in world coordinates, converted in place) --------
    int64_t InsertPoint(glm::vec3& position, float radius, int32_t type);
    // Links child to parent, merging components; refused (false, logged) when an id names
    // no vertex or both name the same one, and skipped when loop control forbids a loop.
    bool InsertEdge(int64_t child, int64_t parent);
    void UpdatePosition(int64_t id, glm::vec3& position);
    void UpdateType(int64_t id, int32_t type);
    void TempTracingToSWC(int32_t type);
    void UndoTempTrace();
    bool IsTempTraceEmpty() const;
    NearestPoint GetNearestPoint(glm::vec3& position, bool skeleton = true) const;
    // Radius and position (w: radius first, then x, y, z).
    glm::vec4 GetVertex(int64_t id, bool skeleton = true) const;
    bool IsLeaf(int64_t id) const;
    glm::ivec3 GetColorByComponent(int64_t id) const;
    glm::mat4 GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    bool GetLoopControl() const { return m_loopControl; }
    bool GetIsDirectLinkingEnabled() const { return m_directLinking; }
    void SetIsDirectLinkingEnabled(bool on) { m_directLinking = on; }
    void SetShollOrigin(int64_t id) { m_shollOrigin = id; }
    SWCP::Vertex GetShollOrigin() const;
    void SetShollRadius(float step);
    float GetShollRadius() const { return m_shollRadius; }
    int32_t GetShollCount() const { return m_shollCount; }
    // The shortest rotation taking `from` onto `to` (both normalised in place); opposite
    // directions turn half way about an axis normal to them, a zero vector gives identity.
    static glm::quat RotationBetweenVectors(glm::vec3& from, glm::vec3& to);

    // ---- drawing and Sholl analysis ---------------------------------------------------------
    // Fills the renderer with the skeleton, helper graph, traces and Sholl spheres; skips the
    // frame (adds nothing) while an edit holds the lock.
    void Update(GeometryRenderer& renderer, const DrawScene& scene);
    // The Sholl spheres, drawn on the frame thread every frame: glow points do not outlive
    // their frame as the fill's spheres and cylinders do, so a fill's shells would show only
    // in the frame it lands in. Reads the origin under the graph lock when the lock is free,
    // else draws the shells read last.
    void DrawShollShells(GeometryRenderer& renderer, const DrawScene& scene);
    // Counts the crossings of the origin's neuron with the Sholl spheres and writes
    // "sholl_<date-time>.csv" into `folder` (the documents folder when empty); `snapshot`
    // is asked for the picture under the same base name when the analysis ran.
    ShollReport ComputeShollAnalysis(const std::string& units, const std::function<void(const std::string&)>& snapshot,
                                     const std::filesystem::path& folder = {});

    // ---- proofreading ------------------------------------------------------------------------
    bool GetProofreading() const { return m_proofreading; }
    void SetVisited(int64_t node);
    bool IsReady(int64_t node) const;
    int32_t GetVisitedCount() const { return m_visitedCount; }
    int32_t GetContractedNodeCount() const { return int32_t(m_contractedNodes.size()); }
    NearestPoint GetNearestNode(glm::vec3& position) const;
    void TeleportToNextNode(ITransformation& transformation, const KZ::Camera& camera, const glm::vec3& target);
    bool UndoLastVisit(const std::string& projectName);
    // The undo without the file: for a caller that queues the record behind earlier ones.
    bool TakeBackLastVisit();
    // The visited nodes as "<project>_proofread.json" in the configuration folder, written
    // under a temporary name first; false (logged) when it cannot be written.
    bool WriteJSON(const std::string& projectName) const;
    // Writes a proofreading text taken before (ProofreadingJSON) as the project's file, the
    // same way; for writers off the frame thread, which must not touch the graph.
    static bool WriteProofreadingText(const std::string& projectName, const std::string& text);
    // Replays a saved file's visits; false for a missing or damaged file (an "id" that is
    // no integer makes it damaged), which changes nothing.
    bool ReadJSON(const std::string& projectName);
    // The JSON text of the proofreading file and its reading, for the file and its tests.
    std::string ProofreadingJSON() const;
    bool ApplyProofreadingJSON(const std::string& text);
    const std::vector<int64_t>& GetBranchStack() const { return m_branchStack; }

    // ---- state -----------------------------------------------------------------------------
    // Holds the skeleton still: edits wait and the drawing skips frames until it is released.
    std::unique_lock<std::mutex> HoldGraph() const { return std::unique_lock<std::mutex>(m_graphMutex); }
    // Read these between edits (the host's frame thread); they are not locked.
    const SWCP::Graph& GetGraph() const { return m_graph; }
    const std::map<int64_t, std::vector<int64_t>>& GetAdjacency() const { return m_adjacency; }
    const std::map<int64_t, int32_t>& GetIndexOfId() const { return m_indexOfId; }
    const std::vector<std::pair<int64_t, int64_t>>& GetEdgePositions() const { return m_edgePositions; }
    // Component number of a vertex (0: none, or no such vertex) and the members of each
    // number (in joining order).
    int64_t GetComponentOf(int64_t id) const;
    const std::map<int64_t, std::vector<int64_t>>& GetComponentMembers() const { return m_componentMembers; }
    int64_t GetComponentCounter() const { return m_componentCounter; }
    const std::map<int64_t, ContractedNode>& GetContractedNodes() const { return m_contractedNodes; }
    const std::map<int64_t, int32_t>& GetSectionOf() const { return m_sectionOf; }
    bool HasVoltages() const { return m_hasVoltages; }
    const std::vector<std::map<int32_t, float>>& GetVoltageSteps() const { return m_voltageSteps; }
    float GetVoltageMin() const { return m_voltageMin; }
    float GetVoltageMax() const { return m_voltageMax; }

    // Whether the skeletons are drawn.
    bool GetShowSWC() const { return m_showSWC; }
    void SetShowSWC(bool show) { m_showSWC = show; }

private:
    // The caller holds m_graphMutex. With `changed`, m_indexOfId is already current and only
    // the adjacency lists of the vertices named can differ from a whole rebuild.
    void RebuildIndex(const std::unordered_set<int64_t>* changed = nullptr);
    // The table by position from m_edgePositions; edits mark it stale instead of rebuilding
    // it per edge, and the walks that read it rebuild it first. The caller holds the lock.
    void FillTable();
    void EnsureTable() {
        if (m_tableStale) FillTable();
    }
    // The walks; the caller holds m_graphMutex. Walk follows the adjacency by id for the
    // host's maps; Paint follows the table by position, which is what the manager's own
    // numbering and deletion use on large skeletons.
    void Walk(int64_t start, VisitedMap& visited, int64_t excluded, int64_t component);
    void Paint(int32_t start, int32_t excluded, int64_t component);
    // Moves the vertices listed to `component`'s list out of their old lists, keeping the
    // first occurrence rule.
    void LeaveOldComponents(std::map<int64_t, std::vector<int64_t>>& leaving);
    void CollectTreeOrder(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, std::vector<SWCP::Vertex>& out,
                          int64_t row, std::map<int64_t, int64_t>& parentRow) const;
    void BuildContractedTree(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, int64_t parentNode);
    // Proofreading only: one root per component and its contracted tree.
    void AddProofreadingRoots();
    // Rows of one component: the vertices in depth-first order with each one's parent row.
    void TreeRows(const std::vector<int64_t>& members, std::vector<SWCP::Vertex>& rows,
                  std::vector<int64_t>& parentRows) const;
    std::vector<const std::vector<int64_t>*> NonEmptyComponents() const;
    // Replaces the vertex and edge records.
    void StoreSkeleton(const SWCP::Graph& graph, bool deleteFirst);
    void MigrateLegacyVertices(const glm::vec3& voxelSize, float mean);
    static void DeleteProofreadingFile(const std::string& projectName);
    // "<project>_proofread.json"; empty when the name is not one plain file name.
    static std::filesystem::path ProofreadingFile(const std::string& projectName);
    // Appends a found or straight path to a trace; the caller holds m_graphMutex.
    void AppendPath(std::vector<TracePoint>& trace, const std::vector<int64_t>& path, bool onTheFly,
                    const HelperGraph& helper);
    // Writes a vertex record unless "demoMode"; without the lock.
    void WriteVertexRecord(const SWCP::Vertex& vertex);
    glm::vec3 ToSkeleton(const glm::vec3& world) const;
    glm::vec3 ToWorld(double x, double y, double z) const;
    glm::ivec3 VertexColour(const SWCP::Vertex& vertex, size_t position) const;
    int64_t NextOpenBranch();
    SWCP::Vertex* VertexById(int64_t id);
    // Flags the vertices from proofreading node n up to its parent node as `visited`; the
    // caller holds the lock. The vertex where the walk stopped.
    int64_t WalkSegment(int64_t n, const ContractedNode& node, bool visited);
    glm::vec3 OpenBranchDirection(int64_t node, const glm::mat4& model) const;

    SWCP::Graph m_graph;
    std::map<int64_t, std::vector<int64_t>> m_adjacency;
    std::map<int64_t, int32_t> m_indexOfId;
    std::vector<std::pair<int64_t, int64_t>> m_edgePositions;  // (child position, parent position)
    // The adjacency again by position: the neighbours of position p are m_neighbours[
    // m_neighbourStart[p]] up to m_neighbours[m_neighbourStart[p + 1]], in adjacency order.
    std::vector<int32_t> m_neighbourStart;
    std::vector<int32_t> m_neighbours;
    bool m_tableStale = false;
    // Walk marks by position: a position is visited when its stamp is the current walk's.
    std::vector<uint32_t> m_visitStamp;
    uint32_t m_walkStamp = 0;
    mutable std::mutex m_graphMutex;
    bool m_showSWC = true;
    bool m_proofreading = k_swcProofreadingMode;
    int32_t m_visitedCount = 0;
    int64_t m_componentCounter = 0;
    std::vector<int64_t> m_componentAt;  // component number by vertex position
    std::vector<GeometryVertex> m_drawnVertices;  // the drawing job's vertices, kept for their capacity
    std::map<int64_t, std::vector<int64_t>> m_componentMembers;
    std::map<int64_t, int32_t> m_sectionOf;
    ProjectIO::DBAccessor m_db;
    std::map<int64_t, ContractedNode> m_contractedNodes;
    std::vector<int64_t> m_branchStack;
    bool m_hasVoltages = false;
    std::vector<std::map<int32_t, float>> m_voltageSteps;
    float m_voltageMin = 0.0f;
    float m_voltageMax = 0.0f;

    // Helper graph and traces. A rebuild builds beside the current graph and swaps it in under
    // the lock, so a search keeps reading the graph it started on.
    std::vector<std::vector<double>> m_helperNodes;
    std::shared_ptr<HelperGraph> m_helperGraph;
    // The rebuild's working arrays, kept for their capacity (shared_ptr: defined where used).
    std::shared_ptr<HelperScratch> m_helperScratch;
    // Held by a rebuild for its whole run (its scratch arrays are its own).
    std::mutex m_rebuildMutex;
    std::vector<std::pair<int32_t, int32_t>> m_helperEdges;
    float m_helperGraphRadius = 15.0f;
    std::atomic<int64_t> m_nodesCalculated{0};
    bool m_visualizeHelperGraph = false;
    bool m_visualizeAllHelperGraphEdges = true;
    bool m_isHovering = false;
    glm::vec3 m_hoveredPosition{0.0f};
    std::vector<TracePoint> m_onTheFlyTrace;
    std::vector<TracePoint> m_tempTrace;
    std::vector<int64_t> m_tempTraceSegments;
    bool m_directLinking = false;

    // Editing, drawing and Sholl state.
    glm::mat4 m_transform{1.0f};
    bool m_loopControl = false;
    bool m_componentColoring = false;
    int64_t m_shollOrigin = 0;
    float m_shollRadius = 0.0f;
    int32_t m_shollCount = 0;
    // The shells last drawn (frame thread only).
    glm::vec3 m_shownShollOrigin{0.0f};
    float m_shownShollRadius = 0.0f;
    int32_t m_shownShollCount = 0;
    std::vector<int64_t> m_visitHistory;
};

#pragma once
// Neuron skeletons: one graph of vertices joined by parent-child edges, treated as
// undirected. This part holds the records of one experiment, numbers the connected parts
// (neurons), deletes vertices and moves skeletons between the project and files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/swcgraph.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

// Proofreading mode of the skeleton manager, project opening and the project update.
constexpr bool k_swcProofreadingMode = false;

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

    // ---- state -----------------------------------------------------------------------------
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
    void DeleteProofreadingFile(const std::string& projectName);

    SWCP::Graph m_graph;
    std::map<int64_t, std::vector<int64_t>> m_adjacency;
    std::map<int64_t, int32_t> m_indexOfId;
    std::vector<std::pair<int64_t, int64_t>> m_edgePositions;  // (child position, parent position)
    // The adjacency again by position: the neighbours of position p are m_neighbours[
    // m_neighbourStart[p]] up to m_neighbours[m_neighbourStart[p + 1]], in adjacency order.
    std::vector<int32_t> m_neighbourStart;
    std::vector<int32_t> m_neighbours;
    // Walk marks by position: a position is visited when its stamp is the current walk's.
    std::vector<uint32_t> m_visitStamp;
    uint32_t m_walkStamp = 0;
    std::mutex m_graphMutex;
    bool m_showSWC = true;
    bool m_proofreading = k_swcProofreadingMode;
    int32_t m_visitedCount = 0;
    int64_t m_componentCounter = 0;
    std::vector<int64_t> m_componentAt;  // component number by vertex position
    std::map<int64_t, std::vector<int64_t>> m_componentMembers;
    std::map<int64_t, int32_t> m_sectionOf;
    ProjectIO::DBAccessor m_db;
    std::map<int64_t, ContractedNode> m_contractedNodes;
    std::vector<int64_t> m_branchStack;
    bool m_hasVoltages = false;
    std::vector<std::map<int32_t, float>> m_voltageSteps;
    float m_voltageMin = 0.0f;
    float m_voltageMax = 0.0f;
};

#pragma once
// Neuron skeletons: one graph of vertices joined by parent-child edges. This part holds
// the records of one experiment and moves them between the project and SWC and CSV files.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/swcgraph.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class SWCManager {
public:
    SWCManager();
    ~SWCManager();

    // Binds and loads the skeleton: vertices in ascending id order, scaled by the voxel size.
    void InjectDB(ProjectIO::DBAccessor db);

    // One SWC file per connected component: the path without its last four characters,
    // the component number in five digits and ".swc".
    bool DumpSWC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame, const std::string& projectName);
    // One CSV file per component: the path, then "<stem> (k).csv" for the later ones.
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpPositionsCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpAdjListCSV(const std::filesystem::path& path);
    // One HOC file; each point carries its row in the SWC and CSV dumps.
    bool DumpHOC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame, const std::string& projectName);

    // The imports read and check every file first; a malformed line is reported with its
    // file and line and leaves the stored skeleton as it was.
    bool IngestSWCs(const std::vector<std::filesystem::path>& files, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);
    bool IngestSWCFromVaa3D(const std::filesystem::path& file, glm::vec3 extent, const std::string& projectName);
    bool IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame);
    // Replaces the vertex and edge records with the HOC files' skeleton and adds the
    // section mapping; the manager's graph holds the imported skeleton afterwards.
    bool IngestHOCs(const std::vector<std::string>& files, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);

    const SWCP::Graph& GetGraph() const { return m_graph; }
    const std::map<int64_t, std::vector<int64_t>>& GetAdjacency() const { return m_adjacency; }
    // Connected components in order of their first vertex; members in walk order.
    const std::vector<std::vector<int64_t>>& GetComponents() const { return m_components; }

    // Whether the skeletons are drawn.
    bool GetShowSWC() const { return m_showSWC; }
    void SetShowSWC(bool show) { m_showSWC = show; }

private:
    void RebuildIndex();
    // Rows of one component: (vertex id, parent row), row numbers from 1.
    std::vector<std::pair<int64_t, int64_t>> TreeRows(const std::vector<int64_t>& members) const;
    // Replaces the vertex and edge records.
    void StoreSkeleton(const SWCP::Graph& graph, bool deleteFirst);
    void DeleteProofreadingFile(const std::string& projectName);

    ProjectIO::DBAccessor m_db;
    SWCP::Graph m_graph;
    std::map<int64_t, std::vector<int64_t>> m_adjacency;
    std::map<int64_t, size_t> m_indexOfId;
    std::map<int64_t, int32_t> m_sectionOf;
    std::vector<std::vector<int64_t>> m_components;
    bool m_showSWC = true;
};

/*
 * Loads the skeleton of one experiment from its records into memory and writes skeletons back.
 * Records hold voxel units and the graph in memory holds positions multiplied by the voxel size,
 * so loading multiplies and the migration of older records divides. InjectDB sets the order:
 * migrate, read, sort, swap the graph in under the mutex, rebuild the lookups, then number the
 * components. StoreSkeleton works on records alone and leaves the graph in memory as it is.
 */
#include "foundation/swcmanager/swcmanager.h"

#include <algorithm>
#include <charconv>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/annotationrecords.h"

namespace {

// These prefixes are the stored format: reading, writing and deleting must agree on them, or
// existing records are no longer found. The imports spell "sectionMapping::" and "voxelSize" out
// themselves, so a change here has to be made there too.
constexpr const char* k_vertexPrefix = "swcVertices::";
constexpr const char* k_legacyVertexPrefix = "vertex::";
constexpr const char* k_edgePrefix = "edge::";
constexpr const char* k_sectionPrefix = "sectionMapping::";
constexpr const char* k_voxelSizeKey = "voxelSize";

float MeanVoxelSize(const glm::vec3& v) { return (v.x + v.y + v.z) * 0.33333334f; }

// The number that ends a record key (the text after the last "::"); false when there is
// none, since such a key names no vertex.
bool KeyNumber(const std::string& key, int64_t& number) {
    // The last "::" counts, since a key may hold several: "swcVertices::42" gives 42. A key
    // without any is parsed whole.
    const size_t colon = key.rfind("::");
    const char* first = key.data() + (colon == std::string::npos ? 0 : colon + 2);
    const char* last = key.data() + key.size();
    const auto result = std::from_chars(first, last, number);
    // The number must reach the end of the key, so "swcVertices::42a" fails, as do an empty tail
    // and a number beyond 64 bits.
    return result.ec == std::errc() && result.ptr == last && first != last;
}

}  // namespace

SWCManager::SWCManager() : SWCManager(k_swcProofreadingMode) {}
SWCManager::SWCManager(bool proofreading) : m_proofreading(proofreading) {}
SWCManager::~SWCManager() = default;

// Must run before InjectDB reads the current records, so that the migrated vertices are among
// them. Does nothing when no legacy record is found, which makes it harmless on every later load.
void SWCManager::MigrateLegacyVertices(const glm::vec3& voxelSize, float mean) {
    std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>> legacy;
    const std::string prefix = ProjectIO::ExperimentKey(m_db, k_legacyVertexPrefix);
    if (prefix.empty()) return;
    ReadSWCVerticesFromDB(m_db, prefix, legacy);
    if (legacy.empty()) return;
    // Older projects kept scaled positions; the store holds voxel units now. Written even
    // in demo mode, since the old keys go.
    for (auto& [key, record] : legacy) {
        // A stored x of 80 with a voxel size of 4 becomes 20, and InjectDB multiplies it back to
        // 80.
        record.x /= voxelSize.x;
        record.y /= voxelSize.y;
        record.z /= voxelSize.z;
        record.radius /= mean;
        m_db.WriteExperimentValue(k_vertexPrefix + std::to_string(record.id), record);
    }
    // Deleted only after every new record is written. A stop in between leaves the old records,
    // and the next load converts them again to the same keys.
    m_db.DeletePrefix(k_legacyVertexPrefix);
    Print(LogInfo, "Moved %zu skeleton vertices of an older layout to \"%s\" records.", legacy.size(), k_vertexPrefix);
}

// Takes over the accessor and loads through it. The other methods here that touch records use
// m_db, so this has to come first.
void SWCManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    const float mean = MeanVoxelSize(voxelSize);
    MigrateLegacyVertices(voxelSize, mean);

    // Records are outside input: values that do not decode are skipped (logged) by the
    // reads, keys without a vertex number here.
    std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>> records;
    ReadSWCVerticesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_vertexPrefix), records);
    std::vector<std::pair<std::string, ProjectIO::SwcEdgeRecord>> edges;
    std::vector<std::pair<std::string, ProjectIO::SectionMappingRecord>> sections;
    if (const std::string prefix = ProjectIO::ExperimentKey(m_db, k_edgePrefix); !prefix.empty())
        m_db.ReadAllWithPrefix(prefix, edges);
    if (const std::string prefix = ProjectIO::ExperimentKey(m_db, k_sectionPrefix); !prefix.empty())
        m_db.ReadAllWithPrefix(prefix, sections);

    // Holds pointers into `records`, which must not grow or move until the graph is built.
    std::vector<std::pair<int64_t, const ProjectIO::SwcVertexRecord*>> ordered;
    ordered.reserve(records.size());
    for (const auto& [key, record] : records) {
        int64_t number = 0;
        if (KeyNumber(key, number))
            ordered.emplace_back(number, &record);
        else
            Print(LogWarning, "The skeleton record \"%s\" names no vertex number; it was skipped.", key.c_str());
    }
    // Sorted by number because text order would put "10" before "2". The stable sort keeps records
    // of equal number in the order they were read.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    SWCP::Graph graph;
    graph.vertices.reserve(ordered.size());
    for (const auto& [number, record] : ordered) {
        SWCP::Vertex& v = graph.vertices.emplace_back(record->id, record->type, record->x * voxelSize.x,
                                                      record->y * voxelSize.y, record->z * voxelSize.z, record->radius * mean);
        // Outside proofreading mode the stored mark is ignored and every vertex loads as
        // unvisited.
        v.visited = m_proofreading && record->visited != 0;
    }
    graph.edges.reserve(edges.size());
    for (const auto& [key, record] : edges) graph.edges.emplace_back(record.idParent, record.idChild);
    for (const auto& [key, record] : sections) m_sectionOf[record.vertexId] = record.section;
    {
        // The lock covers the swap and the index together, since positions from the old graph do
        // not fit the new one. It ends before RecomputeComponents, which locks the same
        // non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_graph.vertices = std::move(graph.vertices);
        m_graph.edges = std::move(graph.edges);
        RebuildIndex();
        // RebuildIndex adds one position pair for each edge whose two ends exist, so the
        // difference counts the others: 10 edges and 8 pairs leave 2.
        const size_t loose = m_graph.edges.size() - m_edgePositions.size();
        if (loose > 0)
            Print(LogWarning, "%zu skeleton edges name a vertex that does not exist; they are kept but not drawn.", loose);
    }
    RecomputeComponents();
    // Comes after the numbering, because the roots are chosen per component.
    if (m_proofreading) {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        AddProofreadingRoots();
    }
}

// Derives the lookups from m_graph; the caller holds m_graphMutex. It must follow every change to
// the order or number of vertices, since positions are stored. If two vertices share an id, the
// later position wins.
void SWCManager::RebuildIndex() {
    m_indexOfId.clear();
    m_edgePositions.clear();
    m_adjacency.clear();
    for (size_t i = 0; i < m_graph.vertices.size(); ++i) m_indexOfId[m_graph.vertices[i].id] = static_cast<int32_t>(i);
    for (const SWCP::Edge& edge : m_graph.edges) {
        const auto child = m_indexOfId.find(edge.idChild);
        const auto parent = m_indexOfId.find(edge.idParent);
        if (child == m_indexOfId.end() || parent == m_indexOfId.end()) continue;
        // With id 3 at position 0 and its child 7 at position 1, the pair is (1, 0), child first.
        // The adjacency gets both directions, so walks can cross an edge either way. A vertex
        // without edges gets no adjacency entry.
        m_edgePositions.emplace_back(child->second, parent->second);
        m_adjacency[edge.idChild].push_back(edge.idParent);
        m_adjacency[edge.idParent].push_back(edge.idChild);
    }
}

// Expects voxel units and checks nothing, so callers validate first. Without deleteFirst, records
// under other keys remain beside the new ones.
void SWCManager::StoreSkeleton(const SWCP::Graph& graph, bool deleteFirst) {
    if (deleteFirst) {
        m_db.DeletePrefix(k_edgePrefix);
        m_db.DeletePrefix(k_vertexPrefix);
    }
    // The edge from parent 3 to child 7 is stored as "edge::3-7", so a repeated edge maps to the
    // same key.
    for (const SWCP::Edge& edge : graph.edges)
        m_db.WriteExperimentValue(k_edgePrefix + std::to_string(edge.idParent) + "-" + std::to_string(edge.idChild),
                                  ProjectIO::SwcEdgeRecord{edge.idParent, edge.idChild});
    for (const SWCP::Vertex& v : graph.vertices)
        m_db.WriteExperimentValue(k_vertexPrefix + std::to_string(v.id),
                                  ProjectIO::SwcVertexRecord{v.id, v.x, v.y, v.z, v.radius, uint8_t(v.visited ? 1 : 0), v.type});
}

void SWCManager::DeleteProofreadingFile(const std::string& projectName) {
    // Its visited nodes refer to the skeleton being replaced. A name that is not one plain
    // file name would reach outside the configuration folder.
    const std::string name = projectName + "_proofread.json";
    if (projectName.empty() || projectName.find_first_of("/\\") != std::string::npos || projectName == "." ||
        projectName == ".." || projectName.find('\0') != std::string::npos) {
        // Only a warning: the import that called this goes on and replaces the skeleton.
        Print(LogWarning, "The proofreading file of the project \"%s\" was left alone: the name is not a plain file name.",
              projectName.c_str());
        return;
    }
    KZ::FileSystem::Delete(name, KZ::Location::LocalAppData);
}

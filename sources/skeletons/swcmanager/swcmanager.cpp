/*
 * Loads an experiment's skeleton records into one in-memory graph and writes skeletons back as
 * records. Records hold voxel units while the graph holds positions scaled by the voxel size, so
 * loading multiplies and storing expects unscaled values. The id index, edge positions, neighbour
 * table and adjacency map are all derived from the graph's vertices and edges and are rebuilt
 * under m_graphMutex when these are replaced. Loading runs in a fixed order: old records are
 * migrated, the graph is filled and indexed, components are numbered, then proofreading roots are
 * added. Storing touches only the records, not the graph in memory.
 */
#include "skeletons/swcmanager/swcmanager.h"

#include <algorithm>
#include <charconv>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/annotationrecords.h"

namespace {

constexpr const char* k_vertexPrefix = "swcVertices::";
constexpr const char* k_legacyVertexPrefix = "vertex::";
constexpr const char* k_edgePrefix = "edge::";
constexpr const char* k_sectionPrefix = "sectionMapping::";
constexpr const char* k_voxelSizeKey = "voxelSize";

// A radius is one number and cannot be scaled per axis, so it uses the mean edge: a voxel of 0.5,
// 0.5, 2 gives about 1.
float MeanVoxelSize(const glm::vec3& v) { return (v.x + v.y + v.z) * 0.33333334f; }

// The number that ends a record key (the text after the last "::"); false when there is
// none, since such a key names no vertex.
bool KeyNumber(const std::string& key, int64_t& number) {
    const size_t colon = key.rfind("::");
    const char* first = key.data() + (colon == std::string::npos ? 0 : colon + 2);
    const char* last = key.data() + key.size();
    const auto result = std::from_chars(first, last, number);
    // The whole tail must be digits with an optional minus: "swcVertices::12" gives 12, while
    // "12a", an empty tail or a number beyond 64 bits is refused.
    return result.ec == std::errc() && result.ptr == last && first != last;
}

}  // namespace

SWCManager::SWCManager() : SWCManager(k_swcProofreadingMode) {}
SWCManager::SWCManager(bool proofreading) : m_proofreading(proofreading) {}
// Defined here because the header only declares GeometryVertex, and destroying the vector of them
// needs the full type.
SWCManager::~SWCManager() = default;

// Must run before the vertices are read, because the load multiplies by the same voxel size and
// mean that are divided out here. With a voxel size of 0.5, "vertex::12" at x 30 becomes
// "swcVertices::12" at x 60, and loads as 30 again.
void SWCManager::MigrateLegacyVertices(const glm::vec3& voxelSize, float mean) {
    std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>> legacy;
    const std::string prefix = ProjectIO::ExperimentKey(m_db, k_legacyVertexPrefix);
    if (prefix.empty()) return;
    ReadSWCVerticesFromDB(m_db, prefix, legacy);
    if (legacy.empty()) return;
    // Older projects kept scaled positions; the store holds voxel units now. Written even
    // in demo mode, since the old keys go.
    for (auto& [key, record] : legacy) {
        record.x /= voxelSize.x;
        record.y /= voxelSize.y;
        record.z /= voxelSize.z;
        record.radius /= mean;
        m_db.WriteExperimentValue(k_vertexPrefix + std::to_string(record.id), record);
    }
    // With the old keys gone, the next load finds nothing to migrate and does not write these
    // vertices again.
    m_db.DeletePrefix(k_legacyVertexPrefix);
    Print(LogInfo, "Moved %zu skeleton vertices of an older layout to \"%s\" records.", legacy.size(), k_vertexPrefix);
}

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

    // These entries point into the records vector, which must not change until the graph is
    // filled.
    std::vector<std::pair<int64_t, const ProjectIO::SwcVertexRecord*>> ordered;
    ordered.reserve(records.size());
    for (const auto& [key, record] : records) {
        int64_t number = 0;
        if (KeyNumber(key, number))
            ordered.emplace_back(number, &record);
        else
            Print(LogWarning, "The skeleton record \"%s\" names no vertex number; it was skipped.", key.c_str());
    }
    // Compared as numbers, since as text "10" would come before "9". Keys with equal numbers, such
    // as "7" and "07", stay in the order they were read.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    SWCP::Graph graph;
    graph.vertices.reserve(ordered.size());
    for (const auto& [number, record] : ordered) {
        SWCP::Vertex& v = graph.vertices.emplace_back(record->id, record->type, record->x * voxelSize.x,
                                                      record->y * voxelSize.y, record->z * voxelSize.z, record->radius * mean);
        // Outside proofreading mode the stored flag is ignored and every vertex loads as
        // unvisited.
        v.visited = m_proofreading && record->visited != 0;
    }
    graph.edges.reserve(edges.size());
    for (const auto& [key, record] : edges) graph.edges.emplace_back(record.idParent, record.idChild);
    for (const auto& [key, record] : sections) m_sectionOf[record.vertexId] = record.section;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_graph.vertices = std::move(graph.vertices);
        m_graph.edges = std::move(graph.edges);
        RebuildIndex();
        // RebuildIndex leaves out an edge when either end is unknown, so the difference in size is
        // the number of such edges.
        const size_t loose = m_graph.edges.size() - m_edgePositions.size();
        if (loose > 0)
            Print(LogWarning, "%zu skeleton edges name a vertex that does not exist; they are kept but not drawn.", loose);
    }
    // Called after the block above has released the lock, since it takes m_graphMutex itself.
    RecomputeComponents();
    if (m_proofreading) {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        AddProofreadingRoots();
    }
}

void SWCManager::RebuildIndex(const std::unordered_set<int64_t>* changed) {
    const std::vector<SWCP::Vertex>& vertices = m_graph.vertices;
    const size_t count = vertices.size();
    if (!changed) {
        m_indexOfId.clear();
        // If an id occurs twice, the later position wins. The hint at the end makes insertion
        // cheap while ids ascend.
        for (size_t i = 0; i < count; ++i) m_indexOfId.insert_or_assign(m_indexOfId.end(), vertices[i].id, int32_t(i));
    }
    // Edge ends are found through a table by id when the ids are close together (vertices
    // load in ascending id order, often with dense ids), else through the map.
    std::vector<int32_t> table;
    int64_t lowest = 0;
    if (!m_indexOfId.empty()) {
        lowest = m_indexOfId.begin()->first;
        // Unsigned subtraction cannot overflow, even for ids at opposite ends of the range. Five
        // vertices with ids 10 to 14 have range 4, below the limit of 36, and get a table of five
        // entries; ids 1 and 1000000 alone exceed their limit of 24 and use the map.
        const uint64_t range = uint64_t(m_indexOfId.rbegin()->first) - uint64_t(lowest);
        if (range < 4 * uint64_t(count) + 16) {
            table.assign(size_t(range) + 1, -1);
            for (const auto& [id, p] : m_indexOfId) table[size_t(uint64_t(id) - uint64_t(lowest))] = p;
        }
    }
    auto positionOf = [&](int64_t id) -> int64_t {
        if (!table.empty()) {
            // An id below the lowest wraps to a huge offset, so the one comparison rejects ids on
            // both sides of the table.
            const uint64_t offset = uint64_t(id) - uint64_t(lowest);
            return offset < table.size() ? table[size_t(offset)] : -1;
        }
        const auto it = m_indexOfId.find(id);
        return it == m_indexOfId.end() ? -1 : it->second;
    };

    m_edgePositions.clear();
    m_edgePositions.reserve(m_graph.edges.size());
    for (const SWCP::Edge& edge : m_graph.edges) {
        const int64_t child = positionOf(edge.idChild), parent = positionOf(edge.idParent);
        if (child < 0 || parent < 0) continue;
        m_edgePositions.emplace_back(child, parent);
    }
    FillTable();
    // The map by id, from the table: whole, or only the lists of the vertices named.
    auto listOf = [&](int32_t p, std::vector<int64_t>& list) {
        list.clear();
        for (int32_t i = m_neighbourStart[size_t(p)]; i < m_neighbourStart[size_t(p) + 1]; ++i)
            list.push_back(vertices[size_t(m_neighbours[size_t(i)])].id);
    };
    if (changed) {
        for (int64_t id : *changed) {
            const auto index = m_indexOfId.find(id);
            if (index == m_indexOfId.end() || m_neighbourStart[size_t(index->second)] == m_neighbourStart[size_t(index->second) + 1]) {
                // A vertex that was removed or has lost its last edge has no entry in the map,
                // just as after a whole rebuild.
                m_adjacency.erase(id);
                continue;
            }
            listOf(index->second, m_adjacency[id]);
        }
    } else {
        m_adjacency.clear();
        for (const auto& [id, p] : m_indexOfId) {
            if (m_neighbourStart[size_t(p)] == m_neighbourStart[size_t(p) + 1]) continue;
            listOf(p, m_adjacency.emplace_hint(m_adjacency.end(), id, std::vector<int64_t>())->second);
        }
    }
    // Surviving positions keep their numbers; added ones start at 0, which means no component.
    m_componentAt.resize(count, 0);
}

// Counts each vertex's neighbours one slot to the right, so that the running sum turns counts into
// start offsets. For three vertices and the edges (1,0) and (2,0), the starts become 0, 2, 3, 4
// and the neighbours 1, 2, 0, 0.
void SWCManager::FillTable() {
    const size_t count = m_graph.vertices.size();
    m_neighbourStart.assign(count + 1, 0);
    for (const auto& [child, parent] : m_edgePositions) {
        ++m_neighbourStart[size_t(child) + 1];
        ++m_neighbourStart[size_t(parent) + 1];
    }
    for (size_t p = 0; p < count; ++p) m_neighbourStart[p + 1] += m_neighbourStart[p];
    m_neighbours.resize(size_t(m_neighbourStart[count]));
    // The next free slot of each vertex, advanced in a copy so that the starts stay intact.
    std::vector<int32_t> fill(m_neighbourStart.begin(), m_neighbourStart.end() - 1);
    for (const auto& [child, parent] : m_edgePositions) {
        m_neighbours[size_t(fill[size_t(child)]++)] = int32_t(parent);
        m_neighbours[size_t(fill[size_t(parent)]++)] = int32_t(child);
    }
    m_tableStale = false;
}

// Positions and radii must already be in voxel units. Without deleteFirst, records whose keys are
// not in the given graph stay, so the skeleton is added to the stored one.
void SWCManager::StoreSkeleton(const SWCP::Graph& graph, bool deleteFirst) {
    if (deleteFirst) {
        // Deleting has to come before the writes, which use the same prefixes.
        m_db.DeletePrefix(k_edgePrefix);
        m_db.DeletePrefix(k_vertexPrefix);
    }
    // The key is built from both ends, parent first, as in "edge::3-7", so a repeated edge shares
    // one key.
    for (const SWCP::Edge& edge : graph.edges)
        m_db.WriteExperimentValue(k_edgePrefix + std::to_string(edge.idParent) + "-" + std::to_string(edge.idChild),
                                  ProjectIO::SwcEdgeRecord{edge.idParent, edge.idChild});
    for (const SWCP::Vertex& v : graph.vertices)
        m_db.WriteExperimentValue(k_vertexPrefix + std::to_string(v.id),
                                  ProjectIO::SwcVertexRecord{v.id, v.x, v.y, v.z, v.radius, uint8_t(v.visited ? 1 : 0), v.type});
}

void SWCManager::DeleteProofreadingFile(const std::string& projectName) {
    // Its visited nodes refer to the skeleton being replaced.
    const std::filesystem::path name = ProofreadingFile(projectName);
    // ProofreadingFile returns an empty path for such a name, and nothing is deleted then.
    if (name.empty()) {
        Print(LogWarning, "The proofreading file of the project \"%s\" was left alone: the name is not a plain file name.",
              projectName.c_str());
        return;
    }
    KZ::FileSystem::Delete(name, KZ::Location::LocalAppData);
}

#include "foundation/swcmanager/swcmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "configsettings/configmanager.h"
#include "foundation/swcmanager/hocconverters.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"

namespace {

constexpr const char* k_vertexPrefix = "swcVertices::";
constexpr const char* k_edgePrefix = "edge::";
constexpr const char* k_sectionPrefix = "sectionMapping::";
constexpr const char* k_voxelSizeKey = "voxelSize";

using ProjectIO::CoordinateFrame;

float MeanVoxelSize(const glm::vec3& v) { return (v.x + v.y + v.z) * 0.33333334f; }

// The id field: its leading integer, 0 when there is none.
int64_t LenientInt64(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

struct FileLine {
    std::string file;
    size_t line = 0;
};

bool Refuse(const FileLine& where, const char* what) {
    Print(LogError, "Line %zu of %s: %s; the skeleton was not imported.", where.line, where.file.c_str(), what);
    return false;
}

}  // namespace

SWCManager::SWCManager() = default;
SWCManager::~SWCManager() = default;

void SWCManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    m_graph.vertices.clear();
    m_graph.edges.clear();
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    const float mean = MeanVoxelSize(voxelSize);
    std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>> vertices;
    ReadSWCVerticesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_vertexPrefix), vertices);
    std::vector<std::pair<std::string, ProjectIO::SwcEdgeRecord>> edges;
    m_db.ReadAllWithPrefix(ProjectIO::ExperimentKey(m_db, k_edgePrefix), edges);
    std::vector<std::pair<std::string, ProjectIO::SectionMappingRecord>> sections;
    m_db.ReadAllWithPrefix(ProjectIO::ExperimentKey(m_db, k_sectionPrefix), sections);
    auto keyNumber = [](const std::string& key) { return LenientInt64(key.substr(key.rfind(':') + 1)); };
    std::stable_sort(vertices.begin(), vertices.end(),
                     [&](const auto& a, const auto& b) { return keyNumber(a.first) < keyNumber(b.first); });
    for (const auto& [key, record] : vertices) {
        SWCP::Vertex vertex;
        vertex.id = record.id;
        vertex.type = record.type;
        vertex.x = record.x * voxelSize.x;
        vertex.y = record.y * voxelSize.y;
        vertex.z = record.z * voxelSize.z;
        vertex.radius = record.radius * mean;
        m_graph.vertices.push_back(vertex);
    }
    for (const auto& [key, record] : edges) m_graph.edges.push_back({record.idParent, record.idChild});
    for (const auto& [key, record] : sections) m_sectionOf[record.vertexId] = record.section;
    RebuildIndex();
}

void SWCManager::RebuildIndex() {
    m_indexOfId.clear();
    m_adjacency.clear();
    for (size_t i = 0; i < m_graph.vertices.size(); ++i) m_indexOfId[m_graph.vertices[i].id] = i;
    for (const SWCP::Edge& edge : m_graph.edges) {
        if (!m_indexOfId.count(edge.idParent) || !m_indexOfId.count(edge.idChild)) continue;
        m_adjacency[edge.idChild].push_back(edge.idParent);
        m_adjacency[edge.idParent].push_back(edge.idChild);
    }
    // Components in order of their first vertex; members in depth-first pre-order.
    m_components.clear();
    std::map<int64_t, bool> seen;
    for (const SWCP::Vertex& vertex : m_graph.vertices) {
        if (seen[vertex.id]) continue;
        std::vector<int64_t> members;
        for (const auto& row : TreeRows({vertex.id})) {
            members.push_back(row.first);
            seen[row.first] = true;
        }
        m_components.push_back(std::move(members));
    }
}

std::vector<std::pair<int64_t, int64_t>> SWCManager::TreeRows(const std::vector<int64_t>& members) const {
    std::vector<std::pair<int64_t, int64_t>> rows;
    if (members.empty()) return rows;
    std::map<int64_t, bool> visited;
    // An explicit stack: long unbranched skeletons would overflow a recursive walk.
    struct Frame {
        int64_t id;
        int64_t row;
        size_t next;
    };
    rows.push_back({members.front(), -1});
    visited[members.front()] = true;
    std::vector<Frame> stack{{members.front(), 1, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        auto it = m_adjacency.find(top.id);
        if (it == m_adjacency.end() || top.next >= it->second.size()) {
            stack.pop_back();
            continue;
        }
        const int64_t neighbour = it->second[top.next++];
        if (visited[neighbour]) continue;
        visited[neighbour] = true;
        rows.push_back({neighbour, top.row});
        stack.push_back({neighbour, static_cast<int64_t>(rows.size()), 0});
    }
    return rows;
}

// One line per tree row: row number, type, converted position and radius, parent row.
static std::string RowLines(const std::vector<std::pair<int64_t, int64_t>>& rows, const SWCP::Graph& graph,
                            const std::map<int64_t, size_t>& indexOfId, const CoordinateFrame& frame, const char* format) {
    std::string text;
    for (size_t row = 0; row < rows.size(); ++row) {
        const SWCP::Vertex& v = graph.vertices[indexOfId.at(rows[row].first)];
        const glm::vec3 p = frame.ToCustomFrame(glm::vec3(v.x, v.y, v.z), CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
        const float r = frame.ToCustomFrame(v.radius, CoordinateFrame::PhysicalUnits);
        char line[256];
        std::snprintf(line, sizeof(line), format, static_cast<int>(row + 1), v.type, double(p.x), double(p.y), double(p.z),
                      double(r), static_cast<long long>(rows[row].second));
        text += line;
    }
    return text;
}

bool SWCManager::DumpSWC(const std::filesystem::path& path, const CoordinateFrame& frame, const std::string& projectName) {
    const std::string text = path.string();
    const std::string base = text.size() > 4 ? text.substr(0, text.size() - 4) : text;
    char timestamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) std::strftime(timestamp, sizeof(timestamp), "%Y-%m-%dT%TZ", &utc);
    std::string header;
    for (const std::string& line : m_graph.meta) header += "#" + line + "\n";
    header += "#|\n#|  Exported from Qvistor:\n#|\n#|    Project = " + projectName + "\n#|    Export Timestamp = " +
              timestamp + "\n#|\n#|  Type mapping:\n#| \n";
    for (const std::string& entry : ProjectIO::SplitKeepEmpty(ConfigManager::GetStringVariable("swcTypes"), ";")) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;  // an entry without a name has no mapping line
        header += "#|    " + entry.substr(0, colon) + " = " + entry.substr(colon + 1) + "\n";
    }
    header += "#|\n\n";
    if (m_components.size() > 99999) {
        Print(LogError, "A skeleton of %zu components has no SWC file names; nothing was written.", m_components.size());
        return false;
    }
    for (size_t k = 0; k < m_components.size(); ++k) {
        char number[32];
        std::snprintf(number, sizeof(number), "%05zu", k);
        const std::string name = base + number + ".swc";
        const std::string body = header + RowLines(TreeRows(m_components[k]), m_graph, m_indexOfId, frame,
                                                   "%d %d %.15g %.15g %.15g %.7g %lld\n");
        if (!ProjectIO::WriteWholeFile(name, body)) {
            Print(LogError, "Error cannot open file: %s\n", name.c_str());
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

bool SWCManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    const std::string text = path.string();
    const std::string base = text.size() > 4 ? text.substr(0, text.size() - 4) : text;
    for (size_t k = 0; k < m_components.size(); ++k) {
        const std::string name = k == 0 ? text : base + " (" + std::to_string(k) + ").csv";
        const std::string body = "id,type,x,y,z,radius,parent_id\n" +
                                 RowLines(TreeRows(m_components[k]), m_graph, m_indexOfId, frame,
                                          "%d,%d,%.15g,%.15g,%.15g,%.7g,%lld\n");
        if (!ProjectIO::WriteWholeFile(name, body)) {
            Print(LogError, "Error cannot open file: %s\n", name.c_str());
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

bool SWCManager::DumpPositionsCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text = "ID, X, Y, Z, Radius, Type\n";
    for (const SWCP::Vertex& v : m_graph.vertices) {
        const glm::vec3 p = frame.ToCustomFrame(glm::vec3(v.x, v.y, v.z), CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
        const float r = frame.ToCustomFrame(v.radius, CoordinateFrame::PhysicalUnits);
        char line[256];
        std::snprintf(line, sizeof(line), "%lld, %.4f, %.4f, %.4f, %.4f, %d\n", static_cast<long long>(v.id) + 1, double(p.x),
                      double(p.y), double(p.z), double(r), v.type);
        text += line;
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool SWCManager::DumpAdjListCSV(const std::filesystem::path& path) {
    std::string text = "Node ID, Adjacent Node IDs\n";
    for (const auto& [id, neighbours] : m_adjacency) {
        text += std::to_string(id + 1);
        for (int64_t neighbour : neighbours) text += ", " + std::to_string(neighbour + 1);
        text += "\n";
    }
    return ProjectIO::WriteWholeFile(path, text);
}

void SWCManager::StoreSkeleton(const SWCP::Graph& graph, bool deleteFirst) {
    if (deleteFirst) {
        m_db.DeletePrefix(k_edgePrefix);
        m_db.DeletePrefix(k_vertexPrefix);
    }
    for (const SWCP::Edge& edge : graph.edges)
        m_db.WriteExperimentValue(k_edgePrefix + std::to_string(edge.idParent) + "-" + std::to_string(edge.idChild),
                                  ProjectIO::SwcEdgeRecord{edge.idParent, edge.idChild});
    for (const SWCP::Vertex& v : graph.vertices)
        m_db.WriteExperimentValue(k_vertexPrefix + std::to_string(v.id),
                                  ProjectIO::SwcVertexRecord{v.id, v.x, v.y, v.z, v.radius, uint8_t(v.visited ? 1 : 0), v.type});
}

void SWCManager::DeleteProofreadingFile(const std::string& projectName) {
    // Its visited nodes refer to the skeleton being replaced.
    KZ::FileSystem::Delete(projectName + "_proofread.json", KZ::Location::LocalAppData);
}

bool SWCManager::IngestSWCs(const std::vector<std::filesystem::path>& files, const std::string& projectName,
                            const CoordinateFrame& frame) {
    SWCP::Graph imported;
    int64_t offset = 0;
    for (const std::filesystem::path& file : files) {
        std::string text;
        if (!ProjectIO::ReadWholeFile(file, text)) continue;  // contributes no line
        const std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
        glm::vec3 fileOffset(0.0f);
        size_t i = 0;
        for (; i < lines.size() && ProjectIO::StartsWith(lines[i], "#"); ++i) {
            if (!ProjectIO::StartsWith(lines[i], "# OFFSET")) continue;
            const std::vector<std::string> parts = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), " ");
            if (parts.size() < 5 || !ProjectIO::ParseFloat(parts[2], fileOffset.x) ||
                !ProjectIO::ParseFloat(parts[3], fileOffset.y) || !ProjectIO::ParseFloat(parts[4], fileOffset.z))
                return Refuse({file.string(), i + 1}, "the offset line does not hold three numbers");
        }
        int64_t count = 0;
        for (; i < lines.size(); ++i) {
            const std::string line = ProjectIO::Trim(lines[i]);
            if (line.empty()) continue;
            const FileLine where{file.string(), i + 1};
            const std::vector<std::string> fields =
                ProjectIO::SplitKeepEmpty(line, line.find('\t') != std::string::npos ? "\t" : " ");
            if (fields.size() < 7) return Refuse(where, "fewer than seven fields");
            SWCP::Vertex v;
            int32_t type = 0, parent = 0;
            glm::vec3 p;
            if (!ProjectIO::ParseInt32(fields[1], type) || !ProjectIO::ParseFloat(fields[2], p.x) ||
                !ProjectIO::ParseFloat(fields[3], p.y) || !ProjectIO::ParseFloat(fields[4], p.z) ||
                !ProjectIO::ParseFloat(fields[5], v.radius) || !ProjectIO::ParseInt32(fields[6], parent))
                return Refuse(where, "a field is not a number");
            v.id = LenientInt64(fields[0]) + offset;
            v.type = type;
            const glm::vec3 c = frame.FromCustomFrame(p + fileOffset, CoordinateFrame::Center, CoordinateFrame::Voxels);
            v.x = c.x, v.y = c.y, v.z = c.z;
            v.radius = frame.FromCustomFrame(v.radius, CoordinateFrame::Voxels);
            if (parent != -1) imported.edges.push_back({parent + offset, v.id});
            imported.vertices.push_back(v);
            ++count;
        }
        offset += count;
    }
    DeleteProofreadingFile(projectName);
    StoreSkeleton(imported, true);
    return true;
}

bool SWCManager::IngestSWCFromVaa3D(const std::filesystem::path& file, glm::vec3 extent, const std::string& projectName) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(file, text)) {
        Print(LogError, "%s cannot be read; the skeleton was not imported.", file.string().c_str());
        return false;
    }
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the line break that ends the file
    SWCP::Graph imported;
    size_t i = 0;
    while (i < lines.size() && ProjectIO::StartsWith(lines[i], "#")) ++i;
    for (; i < lines.size(); ++i) {
        const FileLine where{file.string(), i + 1};
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(line, " ");
        if (fields.size() < 7) return Refuse(where, "fewer than seven fields");
        glm::vec3 p;
        float radius = 0.0f;
        int32_t parent = 0;
        if (!ProjectIO::ParseFloat(fields[2], p.x) || !ProjectIO::ParseFloat(fields[3], p.y) ||
            !ProjectIO::ParseFloat(fields[4], p.z) || !ProjectIO::ParseFloat(fields[5], radius) ||
            !ProjectIO::ParseInt32(fields[6], parent))
            return Refuse(where, "a field is not a number");
        SWCP::Vertex v;
        v.id = LenientInt64(fields[0]);
        v.type = static_cast<int>(LenientInt64(fields[1]));
        v.x = p.x / voxelSize.x - extent.x * 0.5f;
        v.y = extent.y * 0.5f - p.y / voxelSize.y;
        v.z = p.z / voxelSize.z - extent.z * 0.5f;
        v.radius = radius / MeanVoxelSize(voxelSize);
        if (parent != -1) imported.edges.push_back({parent, v.id});
        imported.vertices.push_back(v);
    }
    DeleteProofreadingFile(projectName);
    StoreSkeleton(imported, true);
    return true;
}

bool SWCManager::IngestSWCGraph(const SWCP::Graph& graph, const CoordinateFrame& frame) {
    SWCP::Graph converted;
    converted.edges = graph.edges;
    for (SWCP::Vertex v : graph.vertices) {
        const glm::vec3 c = frame.FromCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), CoordinateFrame::Center,
                                                  CoordinateFrame::Voxels);
        v.x = c.x, v.y = c.y, v.z = c.z;
        v.radius = frame.FromCustomFrame(v.radius, CoordinateFrame::Voxels);
        v.visited = false;
        converted.vertices.push_back(v);
    }
    StoreSkeleton(converted, false);
    return true;
}

bool SWCManager::DumpHOC(const std::filesystem::path& path, const CoordinateFrame& frame, const std::string& projectName) {
    std::map<int64_t, int64_t> rowOfId;
    for (const auto& members : m_components) {
        const auto rows = TreeRows(members);
        for (size_t row = 0; row < rows.size(); ++row) rowOfId[rows[row].first] = static_cast<int64_t>(row + 1);
    }
    SWCP::Graph converted = m_graph;
    for (SWCP::Vertex& v : converted.vertices) {
        const glm::vec3 p = frame.ToCustomFrame(glm::vec3(v.x, v.y, v.z), CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
        v.x = p.x, v.y = p.y, v.z = p.z;
        v.radius = frame.ToCustomFrame(v.radius, CoordinateFrame::PhysicalUnits);
    }
    HOCExporter exporter(converted);
    return exporter.Write(path, projectName, rowOfId);
}

bool SWCManager::IngestHOCs(const std::vector<std::string>& files, const std::string& projectName,
                            const CoordinateFrame& frame) {
    (void)projectName;
    HOCImporter importer(m_graph);
    if (!importer.Import(std::vector<std::filesystem::path>(files.begin(), files.end()))) return false;
    SWCP::Graph converted = m_graph;
    for (SWCP::Vertex& v : converted.vertices) {
        const glm::vec3 c = frame.FromCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), CoordinateFrame::Center,
                                                  CoordinateFrame::Voxels);
        v.x = c.x, v.y = c.y, v.z = c.z;
        v.radius = frame.FromCustomFrame(v.radius, CoordinateFrame::Voxels);
    }
    StoreSkeleton(converted, true);
    for (const auto& [id, section] : importer.GetSectionMapping())
        m_db.WriteExperimentValue(k_sectionPrefix + std::to_string(id) + "-" + std::to_string(section),
                                  ProjectIO::SectionMappingRecord{id, section});
    return true;
}

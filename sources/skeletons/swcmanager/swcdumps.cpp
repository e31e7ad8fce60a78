// The skeleton written to files: per-component SWC and CSV trees, one HOC file, and the
// positions and adjacency CSVs.
#include <cstdio>
#include <ctime>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/hocconverters.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"

namespace {

using ProjectIO::CoordinateFrame;

// SWC files are numbered with five digits.
constexpr size_t k_maxSWCFiles = 100000;

glm::vec3 OutPosition(const SWCP::Vertex& v, const CoordinateFrame& frame) {
    return frame.ToCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), CoordinateFrame::Center,
                               CoordinateFrame::PhysicalUnits);
}

float OutRadius(const SWCP::Vertex& v, const CoordinateFrame& frame) {
    return frame.ToCustomFrame(v.radius, CoordinateFrame::PhysicalUnits);
}

// One line per tree row: row number, type, converted position and radius, parent row.
std::string RowLines(const std::vector<SWCP::Vertex>& rows, const std::vector<int64_t>& parentRows,
                     const CoordinateFrame& frame, const char* format) {
    std::string text;
    char line[4096];
    for (size_t row = 0; row < rows.size(); ++row) {
        const SWCP::Vertex& v = rows[row];
        const glm::vec3 p = OutPosition(v, frame);
        // The format has to take two ints, four doubles and a long long in this order, with any
        // separators; both callers' strings do. Rows are numbered from 1, and parentRows must be
        // as long as rows.
        const int length = std::snprintf(line, sizeof(line), format, static_cast<int>(row + 1), v.type, double(p.x),
                                         double(p.y), double(p.z), double(OutRadius(v, frame)),
                                         static_cast<long long>(parentRows[row]));
        text.append(line, static_cast<size_t>(length));
    }
    return text;
}

// Its result is always false, so a writer can log the failure and leave in one return statement.
bool CannotOpen(const std::string& name) {
    Print(LogError, "Error cannot open file: %s\n", name.c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return false;
}

// Cuts four characters whatever they are, on the assumption of an extension such as ".swc":
// "cell.swc" becomes "cell". Text of four characters or fewer is returned whole.
std::string WithoutLastFour(const std::string& text) { return text.size() > 4 ? text.substr(0, text.size() - 4) : text; }

}  // namespace

// The pointers lead into m_componentMembers, so they must not be kept across an edit. Empty lists
// are what InsertEdge leaves behind after merging two components. A point from InsertPoint is in
// no list until an edge joins it, so the tree exports leave it out.
std::vector<const std::vector<int64_t>*> SWCManager::NonEmptyComponents() const {
    std::vector<const std::vector<int64_t>*> components;
    for (const auto& [number, members] : m_componentMembers)
        if (!members.empty()) components.push_back(&members);
    return components;
}

// Flattens one component into a parent-before-child table. The first member becomes the root in
// row 1 with parent -1, and CollectTreeOrder appends the others and notes each one's parent row by
// vertex id. If row 1 has two children, the parent column reads -1, 1, 1. The member list must not
// be empty.
void SWCManager::TreeRows(const std::vector<int64_t>& members, std::vector<SWCP::Vertex>& rows,
                          std::vector<int64_t>& parentRows) const {
    rows.clear();
    parentRows.clear();
    const SWCP::Vertex& start = m_graph.vertices[m_indexOfId.at(members.front())];
    // The root is marked before the walk starts, so an edge leading back to it cannot add it a
    // second time.
    VisitedMap visited{{start.id, true}};
    std::map<int64_t, int64_t> parentRow;
    rows.push_back(start);
    CollectTreeOrder(start, visited, start.id, rows, 1, parentRow);
    parentRows.reserve(rows.size());
    parentRows.push_back(-1);
    // Starts at 1 because the root has no entry in the map. A row without a recorded parent makes
    // at() throw, so a broken table is never written.
    for (size_t i = 1; i < rows.size(); ++i) parentRows.push_back(parentRow.at(rows[i].id));
}

// Writes one file per component, all with the same header: "cell.swc" gives cell00000.swc,
// cell00001.swc and so on. The first file that fails ends the export with false, and those already
// written stay on disk. A skeleton without components writes nothing and succeeds.
bool SWCManager::DumpSWC(const std::filesystem::path& path, const CoordinateFrame& frame, const std::string& projectName) {
    const auto components = NonEmptyComponents();
    if (components.size() >= k_maxSWCFiles) {
        Print(LogError, "A skeleton of %zu neurons has no SWC file names (five digits); nothing was written.",
              components.size());
        return false;
    }
    char timestamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The pattern ends in Z, so the time has to be UTC rather than local. If the conversion fails,
    // the timestamp is left empty and the export goes on.
    if (gmtime_r(&now, &utc)) std::strftime(timestamp, sizeof(timestamp), "%Y-%m-%dT%TZ", &utc);
    std::string header;
    for (const std::string& line : m_graph.meta) header += "#" + line + "\n";
    header += "#|\n#|  Exported from Qvistor:\n#|\n#|    Project = " + projectName + "\n#|    Export Timestamp = " +
              timestamp + "\n#|\n#|  Type mapping:\n#| \n";
    // Entries are separated by semicolons and split at their first colon, so a name may contain
    // further colons: "1:a:b" becomes "1 = a:b".
    for (const std::string& entry : ProjectIO::SplitKeepEmpty(ConfigManager::GetStringVariable("swcTypes"), ";")) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;  // an entry without a name has no mapping line
        header += "#|    " + entry.substr(0, colon) + " = " + entry.substr(colon + 1) + "\n";
    }
    header += "#|\n\n";
    const std::string base = WithoutLastFour(path.string());
    // Both tables are reused from one component to the next; TreeRows clears them before filling.
    std::vector<SWCP::Vertex> rows;
    std::vector<int64_t> parentRows;
    for (size_t k = 0; k < components.size(); ++k) {
        char number[32];
        std::snprintf(number, sizeof(number), "%05zu", k);
        const std::string name = base + number + ".swc";
        TreeRows(*components[k], rows, parentRows);
        if (!ProjectIO::WriteWholeFile(name, header + RowLines(rows, parentRows, frame, "%d %d %.15g %.15g %.15g %.7g %lld\n")))
            return CannotOpen(name);
    }
    return true;
}

// The first component takes the chosen name and later ones get a number: "cell.csv", then "cell
// (1).csv". The id column is the row within that file, not the vertex id, so numbering restarts at
// 1 in each.
bool SWCManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    const auto components = NonEmptyComponents();
    const std::string text = path.string();
    std::vector<SWCP::Vertex> rows;
    std::vector<int64_t> parentRows;
    for (size_t k = 0; k < components.size(); ++k) {
        const std::string name = k == 0 ? text : WithoutLastFour(text) + " (" + std::to_string(k) + ").csv";
        TreeRows(*components[k], rows, parentRows);
        if (!ProjectIO::WriteWholeFile(name, "id,type,x,y,z,radius,parent_id\n" +
                                                 RowLines(rows, parentRows, frame, "%d,%d,%.15g,%.15g,%.15g,%.7g,%lld\n")))
            return CannotOpen(name);
    }
    return true;
}

// Lists the vertices in stored order, including those without an edge. The ID is the vertex id
// plus one, the same numbering as the adjacency CSV, so the two files can be joined on it; the
// tree exports use row numbers instead.
bool SWCManager::DumpPositionsCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text = "ID, X, Y, Z, Radius, Type\n";
    char line[512];
    for (const SWCP::Vertex& v : m_graph.vertices) {
        const glm::vec3 p = OutPosition(v, frame);
        const int length = std::snprintf(line, sizeof(line), "%lld, %.4f, %.4f, %.4f, %.4f, %d\n",
                                         static_cast<long long>(v.id) + 1, double(p.x), double(p.y), double(p.z),
                                         double(OutRadius(v, frame)), v.type);
        text.append(line, static_cast<size_t>(length));
    }
    return ProjectIO::WriteWholeFile(path, text);
}

// InsertEdge records both directions, so an edge shows up on the lines of both its ends. A vertex
// has a line only if it has an entry in m_adjacency, which InsertPoint does not create.
bool SWCManager::DumpAdjListCSV(const std::filesystem::path& path) {
    std::string text = "Node ID, Adjacent Node IDs\n";
    for (const auto& [id, neighbours] : m_adjacency) {
        text += std::to_string(id + 1);
        for (int64_t neighbour : neighbours) text += ", " + std::to_string(neighbour + 1);
        text += "\n";
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool SWCManager::DumpHOC(const std::filesystem::path& path, const CoordinateFrame& frame, const std::string& projectName) {
    std::map<int64_t, int64_t> rowOfId;
    std::vector<SWCP::Vertex> rows;
    std::vector<int64_t> parentRows;
    for (const std::vector<int64_t>* members : NonEmptyComponents()) {
        TreeRows(*members, rows, parentRows);
        // Row numbers start again at 1 in each component, so vertices of different components can
        // share one. A vertex in no component has no entry here.
        for (size_t row = 0; row < rows.size(); ++row) rowOfId[rows[row].id] = static_cast<int64_t>(row + 1);
    }
    // Conversion works on a copy, so the live skeleton keeps its own units.
    SWCP::Graph converted = m_graph;
    for (SWCP::Vertex& v : converted.vertices) {
        // The position is converted as a whole before any coordinate is overwritten, since
        // OutPosition reads all three from the same vertex.
        const glm::vec3 p = OutPosition(v, frame);
        v.radius = OutRadius(v, frame);
        v.x = p.x, v.y = p.y, v.z = p.z;
    }
    HOCExporter exporter(converted);
    return exporter.Write(path, projectName, rowOfId);
}

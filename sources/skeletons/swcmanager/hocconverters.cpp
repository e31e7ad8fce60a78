/*
 * Turns HOC text into a skeleton graph and a skeleton graph into HOC text. On import the files are
 * first parsed into sections, each with its points, type and link to a parent, and the graph is
 * rebuilt from them once the last file has been accepted. On export the constructor copies the
 * graph, finds neighbours and end points and cuts it into sections, which Write then prints. Both
 * directions take their type names from the setting swcTypes, and a bad setting blocks Import and
 * Write.
 */
#include "skeletons/swcmanager/hocconverters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/hocnamedsections.h"
#include "skeletons/swcmanager/hocstatements.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"

namespace {

// Lines longer than this are no HOC statements; the pattern searches skip them.
constexpr size_t k_maxLineLength = 4096;

// "number:name" entries separated by ';'. False (logged) when an entry breaks that form.
bool ReadTypeTable(std::vector<std::pair<int32_t, std::string>>& entries) {
    // A value of "1:soma;2:axon" gives the pairs (1, soma) and (2, axon). Pairs read before a bad
    // entry stay in the list, so callers go by the return value.
    const std::string value = ConfigManager::GetStringVariable("swcTypes");
    for (const std::string& entry : ProjectIO::SplitKeepEmpty(value, ";")) {
        const std::vector<std::string> parts = ProjectIO::SplitKeepEmpty(entry, ":");
        int32_t number = 0;
        if (parts.size() < 2 || !ProjectIO::ParseInt32(parts[0], number)) {
            Print(LogError, "The setting swcTypes (\"%s\") has an entry without a type number and name: \"%s\"", value.c_str(),
                  entry.c_str());
            return false;
        }
        entries.emplace_back(number, parts[1]);
    }
    return true;
}

// HOC numbers in six significant digits, never in exponent form, which the reader's
// number pattern cannot take whole.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", value);
    // %g turns to an exponent from about a million up and below 0.0001: 1234567 comes out as
    // 1.23457e+06 and is printed again as 1234567.000000, while 12.5 stays as it is.
    if (std::string(text).find_first_of("eEn") != std::string::npos) std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

}  // namespace

HOCImporter::HOCImporter(SWCP::Graph& graph) : m_graph(graph) {
    std::vector<std::pair<int32_t, std::string>> entries;
    m_typesValid = ReadTypeTable(entries);
    // Keyed by name, since HOC files refer to types by name; when a name occurs twice in the
    // setting the later number wins.
    for (const auto& [number, name] : entries) m_typeOfName[name] = number;
}

bool HOCImporter::Import(const std::vector<std::filesystem::path>& files) {
    // The graph is first touched in BuildGraph, after every file has parsed. Clearing it any
    // earlier would lose the old skeleton when a file is refused.
    if (!m_typesValid || !ParseFiles(files)) return false;
    BuildGraph();
    return true;
}

bool HOCImporter::ParseFiles(const std::vector<std::filesystem::path>& files) {
    m_sections.clear();
    // The point ids run on from file to file, so the points of several files can share one graph
    // without clashing.
    int64_t pointCounter = 0;
    for (const std::filesystem::path& file : files) {
        std::string text;
        if (!ProjectIO::ReadWholeFile(file, text)) {
            Print(LogError, "%s cannot be read; the skeleton was not imported.", file.string().c_str());
            return false;
        }
        const int64_t pointsBefore = pointCounter;
        auto refuse = [&](size_t line, const char* what) {
            Print(LogError, "Line %zu of %s: %s; the skeleton was not imported.", line + 1, file.string().c_str(), what);
            return false;
        };
        // One create statement with a name other than "sections" sends the whole file to the
        // statement reader; without one it is read line by line. Either way new type names are
        // added to m_typeOfName, where the files after it find them again.
        if (HOCNamedSections::CreatesNamedSections(text)) {
            std::vector<std::shared_ptr<HOCSection>> named;
            const HOCNamedSections::Outcome read = HOCNamedSections::Read(text, m_typeOfName, pointCounter, named);
            // The reader counts lines from 1 and refuse adds 1 itself, hence the subtraction.
            if (!read.ok) return refuse(read.line - 1, read.reason.c_str());
            m_sections.insert(m_sections.end(), named.begin(), named.end());
        } else if (!ParseSectionsLayout(file, text, pointCounter)) {
            return false;
        }
        // A file without one point (not HOC at all, or sections without pt3dadd) would
        // replace the skeleton with nothing.
        if (pointCounter == pointsBefore) {
            Print(LogError,
                  "%s holds no HOC section with points (read are sections made by create, with their pt3dadd points "
                  "and connect statements); the skeleton was not imported.",
                  file.string().c_str());
            return false;
        }
    }
    // From here on the last section read comes first. Parents are held by pointer and points by
    // id, so the joins survive the reversal; what changes is the order of the vertices and edges
    // in the graph.
    std::reverse(m_sections.begin(), m_sections.end());
    return true;
}

// The program's own layout: "sections[I] { pt3dadd(...) }" blocks, each after its list's
// append and its connect line.
bool HOCImporter::ParseSectionsLayout(const std::filesystem::path& file, const std::string& text, int64_t& pointCounter) {
    const std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    // The type, parent and joint found on append and connect lines are kept here until the next
    // "sections[" block takes them over.
    int32_t currentType = 0;
    std::shared_ptr<HOCSection> pendingParent;
    float pendingPosition = 1.0f;
    int32_t pendingEnd = 0;
    // Section numbers are looked up within one file, so sections[0] of a second file does not
    // replace that of the first as a parent.
    std::map<int32_t, std::shared_ptr<HOCSection>> registry;
    auto refuse = [&](size_t line, const char* what) {
        Print(LogError, "Line %zu of %s: %s; the skeleton was not imported.", line + 1, file.string().c_str(), what);
        return false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > k_maxLineLength) continue;
        if (const auto list = HOCStatements::FindAppend(line)) {
            const std::string name(*list);
            auto it = m_typeOfName.find(name);
            if (it == m_typeOfName.end()) {
                int32_t next = 0;
                // An unknown list name gets the highest known number plus one: with types 1 to 4
                // it becomes 5, with an empty table 0. It is remembered, so later blocks of that
                // list get the same type.
                for (const auto& entry : m_typeOfName) next = std::max(next, entry.second + 1);
                it = m_typeOfName.emplace(name, next).first;
            }
            currentType = it->second;
        }
        const std::string trimmed = ProjectIO::Trim(line);
        if (const auto connection = HOCStatements::FindConnect(line)) {
            int32_t index = 0;
            float end = 0.0f, position = 0.0f;
            if (!ProjectIO::ParseInt32(connection->parent, index)) return refuse(i, "a section number is out of range");
            if (!ProjectIO::ParseFloat(connection->childEnd, end) || (end != 0.0f && end != 1.0f))
                return refuse(i, "a connected section joins with its end 0 or 1");
            // The range test is written as a negated "inside", so that a NaN, which fails every
            // comparison, is refused too.
            if (!ProjectIO::ParseFloat(connection->position, position) || !(position >= 0.0f && position <= 1.0f))
                return refuse(i, "a connection's position along its parent lies from 0 to 1");
            auto it = registry.find(index);
            if (it != registry.end()) {
                pendingParent = it->second;
                pendingPosition = position;
                pendingEnd = end == 1.0f ? 1 : 0;
            }
        } else if (ProjectIO::StartsWith(trimmed, "connect ") || ProjectIO::StartsWith(trimmed, "connect\t")) {
            // Dropping it would split one neuron into several trees.
            return refuse(i, "a connect statement this reader cannot follow (it reads connect sections[I](0 or 1), "
                             "sections[J](X), X from 0 to 1)");
        }
        if (!ProjectIO::StartsWith(trimmed, "sections[")) continue;
        auto section = std::make_shared<HOCSection>();
        section->type = currentType;
        section->parent = pendingParent;
        section->parentPosition = pendingPosition;
        section->childEnd = pendingEnd;
        // Registered before its points are read: the section is held by pointer, so a later
        // connect finds it complete.
        if (const auto index = HOCStatements::FindName(line)) {
            if (!ProjectIO::ParseInt32(*index, section->index)) return refuse(i, "a section number is out of range");
            registry[section->index] = section;
        }
        // Moves the outer loop's own index through the block and leaves it on the closing brace,
        // so the outer loop goes on with the line after it. The brace is looked for before the
        // length check, so an overlong line that starts with one still ends the block.
        for (++i; i < lines.size(); ++i) {
            const std::string body = ProjectIO::Trim(lines[i]);
            if (ProjectIO::StartsWith(body, "}")) break;
            if (lines[i].size() > k_maxLineLength) continue;
            const auto texts = HOCStatements::FindPoint(lines[i]);
            if (!texts) continue;
            float values[4];
            for (int k = 0; k < 4; ++k)
                if (!ProjectIO::ParseFloat((*texts)[k], values[k])) return refuse(i, "a point holds a value that is not a number");
            SWCP::Vertex point;
            point.id = pointCounter++;
            point.x = values[0];
            point.y = values[1];
            point.z = values[2];
            // The fourth value is a diameter: 3 in the file becomes a radius of 1.5.
            point.radius = values[3] * 0.5f;
            point.type = currentType;
            section->points.push_back(point);
        }
        m_sections.push_back(section);
        // Back to the defaults, so that a block without its own append or connect line does not
        // inherit the type or parent of the one before.
        currentType = 0;
        pendingParent.reset();
        pendingPosition = 1.0f;
        pendingEnd = 0;
    }
    return true;
}

namespace {

// The parent's point nearest to a fraction of its length; by index when it has no length.
const SWCP::Vertex& PointAt(const HOCSection& parent, float position) {
    const std::vector<SWCP::Vertex>& points = parent.points;
    // The running length from the first point to each point. The parent must have at least one
    // point, which BuildGraph checks before it calls; back() on an empty list would be undefined.
    std::vector<double> along(points.size(), 0.0);
    for (size_t i = 1; i < points.size(); ++i)
        along[i] = along[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
                                             points[i].z - points[i - 1].z);
    const double total = along.back();
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        // Running lengths 0, 1 and 4 become fractions 0, 0.25 and 1, so position 0.5 picks the
        // middle point. Three points on one spot have no length and count as 0, 0.5 and 1 by
        // index; a single point counts as 1.
        const double at = total > 0.0 ? along[i] / total : points.size() > 1 ? double(i) / double(points.size() - 1) : 1.0;
        const double distance = std::abs(at - double(position));
        // A strict comparison, so of two points equally near the earlier one is taken.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return points[best];
}

}  // namespace

// Replaces the whole graph. Points within a section are chained in file order, and a section with
// a parent gets one more edge to it. Sections without points add nothing.
void HOCImporter::BuildGraph() {
    m_graph.vertices.clear();
    m_graph.edges.clear();
    for (const auto& section : m_sections) {
        for (size_t i = 0; i < section->points.size(); ++i) {
            const SWCP::Vertex& point = section->points[i];
            m_graph.vertices.push_back(point);
            if (i > 0) m_graph.edges.push_back({section->points[i - 1].id, point.id});
        }
        // The section's joined end hangs from the parent's point at the connection.
        if (section->parent && !section->parent->points.empty() && !section->points.empty()) {
            const SWCP::Vertex& joined = section->childEnd == 1 ? section->points.back() : section->points.front();
            m_graph.edges.push_back({PointAt(*section->parent, section->parentPosition).id, joined.id});
        }
    }
}

// Maps point ids to section numbers as of the last Import. For the "sections" layout the number is
// the one in the file, for named sections the order of creation within their file, so numbers can
// repeat when several files were read.
std::map<int64_t, int32_t> HOCImporter::GetSectionMapping() const {
    std::map<int64_t, int32_t> mapping;
    for (const auto& section : m_sections)
        for (const SWCP::Vertex& point : section->points) mapping[point.id] = section->index;
    return mapping;
}

HOCExporter::HOCExporter(const SWCP::Graph& graph) : m_graph(graph) {
    std::vector<std::pair<int32_t, std::string>> entries;
    m_typesValid = ReadTypeTable(entries);
    for (const auto& [number, name] : entries) m_nameOfType[number] = name;
    // A repeated vertex id keeps the later vertex.
    for (const SWCP::Vertex& vertex : m_graph.vertices) m_vertexOfId[vertex.id] = vertex;
    for (const SWCP::Edge& edge : m_graph.edges) {
        // Only edges between known vertices take part.
        if (!m_vertexOfId.count(edge.idParent) || !m_vertexOfId.count(edge.idChild)) continue;
        // Entered in both directions, because the walk in BuildSections follows an edge either
        // way. The sets count an edge that is listed twice once, which the neighbour counts below
        // rely on.
        m_adjacency[edge.idParent].insert(edge.idChild);
        m_adjacency[edge.idChild].insert(edge.idParent);
    }
    for (const auto& [id, neighbours] : m_adjacency)
        if (neighbours.size() == 1) m_endPoints.push_back(id);
    BuildSections();
}

std::string HOCExporter::GetTypeName(int32_t type) const {
    auto it = m_nameOfType.find(type);
    return it == m_nameOfType.end() ? "Unknown" : it->second;
}

// Walks depth first from an end point and closes a section at a branch point, at a change of type
// or at another end point. With the edges 1-2, 2-3, 3-4 and 3-5 the walk starts at 5 and gives the
// sections 5,3 then 4 then 2,1, the last two with the first as parent.
void HOCExporter::BuildSections() {
    for (auto& entry : m_vertexOfId) entry.second.visited = false;
    std::vector<int64_t> starts = m_endPoints;
    m_sections.clear();
    using Pair = std::pair<int64_t, std::shared_ptr<HOCSection>>;
    while (!starts.empty()) {
        const int64_t start = starts.back();
        starts.pop_back();
        auto current = std::make_shared<HOCSection>();
        current->type = m_vertexOfId[start].type;
        std::vector<Pair> stack{{start, nullptr}};
        // The vertex on top of the stack is visited next, so the new section takes its type and
        // the parent stored with it.
        auto startNext = [&]() {
            current = std::make_shared<HOCSection>();
            current->type = m_vertexOfId[stack.back().first].type;
            current->parent = stack.back().second;
        };
        while (!stack.empty()) {
            const int64_t v = stack.back().first;
            stack.pop_back();
            SWCP::Vertex& vertex = m_vertexOfId[v];
            vertex.visited = true;
            const std::set<int64_t>& neighbours = m_adjacency[v];
            // Stacked with the present section as parent before that section is closed, so the
            // branches leaving its last point know where they hang.
            for (int64_t n : neighbours)
                if (!m_vertexOfId[n].visited) stack.push_back({n, current});
            current->points.push_back(vertex);
            // The closing vertex still belongs to the old section, even when its type differs.
            // Being the last point there, it is what the children connect to.
            if (vertex.type != current->type || neighbours.size() > 2) {
                m_sections.push_back(current);
                if (!stack.empty()) startNext();
            } else if (auto it = std::find(starts.begin(), starts.end(), v); it != starts.end()) {
                m_sections.push_back(current);
                // An end point reached by this walk must not start another, or the same branch
                // would be written twice.
                starts.erase(it);
                if (!stack.empty()) startNext();
            }
        }
    }
}

bool HOCExporter::Write(const std::filesystem::path& path, const std::string& projectName,
                        const std::map<int64_t, int64_t>& rows) {
    if (!m_typesValid) return false;
    char timestamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) std::strftime(timestamp, sizeof(timestamp), "%Y-%m-%dT%TZ", &utc);
    std::string text = "//  \r\n//  Exported from Qvistor:\r\n//  \r\n//    Project = " + projectName +
                       "\r\n//    Export Timestamp = " + timestamp + "\r\n//  \r\n\r\n";
    std::set<int32_t> types;
    for (const auto& section : m_sections) types.insert(section->type);
    // The set gives each type one list, declared before the blocks below append to it.
    for (int32_t type : types) text += "objref " + GetTypeName(type) + "\r\n" + GetTypeName(type) + " = new SectionList()\r\n";
    text += "create sections[" + std::to_string(m_sections.size()) + "]\r\n\r\n";
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const HOCSection& section = *m_sections[i];
        const std::string name = "sections[" + std::to_string(i) + "]";
        text += "access " + name + "\r\n" + GetTypeName(section.type) + ".append()\r\n";
        if (section.parent) {
            // A section is stored when it closes and its children start after that, so the parent
            // has a lower number and stands earlier in the file, as the importer's lookup needs.
            auto it = std::find(m_sections.begin(), m_sections.end(), section.parent);
            if (it != m_sections.end())
                text += "connect " + name + "(0), sections[" + std::to_string(it - m_sections.begin()) + "](1)\r\n";
        }
        text += name + " {\r\n";
        for (const SWCP::Vertex& point : section.points) {
            // A point without an entry in rows is written with the number 0.
            auto row = rows.find(point.id);
            text += "\tpt3dadd(" + Number(point.x) + ", " + Number(point.y) + ", " + Number(point.z) + ", " +
                    Number(point.radius * 2.0f) + ") // SWC ID = " + std::to_string(row == rows.end() ? 0 : row->second) + "\r\n";
        }
        text += "}\r\n\r\n";
    }
    return ProjectIO::WriteWholeFile(path, text);
}

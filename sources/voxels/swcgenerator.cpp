#include <cstdio>
#include <map>
#include <ostream>

#include "voxels/swcparser.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace SWCP {

namespace {

// Each vertex gets one parent. A second edge into a child that already has one is kept by
// turning the second edge's parent and its ancestors over, so that it hangs below that
// child and every old link survives in reverse.
std::map<int64_t, int64_t> ParentOfChild(const Graph& graph, std::ostream& errors) {
    std::map<int64_t, int64_t> parent;
    std::map<int64_t, int64_t> second;
    for (const Edge& edge : graph.edges) {
        if (parent.emplace(edge.idChild, edge.idParent).second) continue;
        second[edge.idParent] = edge.idChild;
    }
    for (const auto& [p, c] : second) {
        int64_t current = p, hang = c;
        // Turning a chain over visits each link at most twice; more means the links go
        // round without reaching a root.
        size_t budget = 2 * parent.size() + 2;
        for (;;) {
            auto it = parent.find(current);
            if (it == parent.end()) {
                parent[current] = hang;
                break;
            }
            if (current == c || budget-- == 0) {
                errors << "Loop detected!\n";
                break;
            }
            const int64_t next = it->second;
            it->second = hang;
            hang = current;
            current = next;
        }
    }
    return parent;
}

}  // namespace

bool Generator::Write(std::ostream& out, const Graph& graph) {
    for (const std::string& line : graph.meta) out << "#" << line << "\n";
    const std::map<int64_t, int64_t> parent = ParentOfChild(graph, m_error);
    char line[4096];
    for (const Vertex& v : graph.vertices) {
        const auto it = parent.find(v.id);
        const long long p = it == parent.end() ? -1 : static_cast<long long>(it->second);
        const int length = std::snprintf(line, sizeof(line), " %lld %d %.15g %.15g %.15g %.7g %lld\n",
                                         static_cast<long long>(v.id), v.type, v.x, v.y, v.z, double(v.radius), p);
        out.write(line, length);
    }
    return true;
}

bool Generator::Write(std::string& text, const Graph& graph) {
    std::ostringstream out;
    const bool written = Write(out, graph);
    text = out.str();
    return written;
}

bool Generator::WriteToFile(const char* path, const Graph& graph) {
    if (!path) {
        m_error << "Error: Can not open file: no path given\n";
        return false;
    }
    std::string text;
    const bool written = Write(text, graph);
    if (!KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size())) {
        m_error << "Error: Can not open file: " << path << "\n";
        return false;
    }
    return written;
}

}  // namespace SWCP

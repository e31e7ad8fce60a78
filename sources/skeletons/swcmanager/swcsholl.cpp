// Sholl analysis: how many edges of the origin's neuron cross each shell around the origin,
// reported as a small CSV file with a picture of the view beside it.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

#include <glm/geometric.hpp>

#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

// "sholl_<date-time>", with "_2", "_3", ... when a report of that second is already there,
// so two runs in one second keep both reports.
std::string FreeBaseName(const std::filesystem::path& folder) {
    const std::string stamp = "sholl_" + KZ::FileSystem::GenDateTimeSecStr();
    std::string name = stamp;
    // With an error code, exists() returns false instead of throwing, so a folder that cannot be
    // examined simply yields the plain stamp.
    std::error_code error;
    for (int n = 2; n < 10000; ++n) {
        // Both extensions are tested because the picture is requested even when the CSV could not
        // be written, so either file may stand alone.
        if (!std::filesystem::exists(folder / (name + ".csv"), error) && !std::filesystem::exists(folder / (name + ".png"), error))
            break;
        name = stamp + "_" + std::to_string(n);
    }
    return name;
}

}  // namespace

// Counts and formats under the graph lock, then writes the file and asks for the picture after
// releasing it. An origin that is not in the graph, or whose component is 0, returns early with no
// file and no picture.
SWCManager::ShollReport SWCManager::ComputeShollAnalysis(const std::string& units,
                                                         const std::function<void(const std::string&)>& snapshot,
                                                         const std::filesystem::path& folderGiven) {
    ShollReport report;
    std::string text;
    {
        // The count reads the whole graph: an edit meanwhile would move vertices under it.
        std::lock_guard<std::mutex> lock(m_graphMutex);
        const auto origin = m_indexOfId.find(m_shollOrigin);
        if (origin == m_indexOfId.end()) return report;
        const int64_t component = m_componentAt[size_t(origin->second)];
        if (component == 0) return report;
        report.analysed = true;
        const SWCP::Vertex& o = m_graph.vertices[size_t(origin->second)];
        const glm::vec3 O(float(o.x), float(o.y), float(o.z));
        const float r = m_shollRadius;
        const float inverse = 1.0f / r;
        const int32_t N = m_shollCount;
        std::map<int32_t, int32_t> counts;
        for (const auto& [child, parent] : m_edgePositions) {
            // A negative position turns into a huge size_t, so this one test drops both negative
            // and too large positions.
            if (size_t(parent) >= m_graph.vertices.size() || size_t(child) >= m_graph.vertices.size()) continue;
            if (m_componentAt[size_t(parent)] != component) continue;
            const SWCP::Vertex& pv = m_graph.vertices[size_t(parent)];
            const SWCP::Vertex& qv = m_graph.vertices[size_t(child)];
            const glm::vec3 P(float(pv.x), float(pv.y), float(pv.z)), Q(float(qv.x), float(qv.y), float(qv.z));
            report.dendriteLength += double(glm::distance(Q, P));
            // Zero, negative and NaN radii stop here, as does one so small that its inverse
            // overflows; the casts below need finite values. The edge's length has already been
            // added, so the total length does not depend on the radius.
            if (!(r > 0.0f) || !std::isfinite(inverse)) continue;  // no shells yet
            const float dp = glm::distance(P, O) * inverse, dq = glm::distance(Q, O) * inverse;
            // Distances are in units of the shell spacing. Ends at 1.4 and 3.2 give 2 and 4, so
            // shells 2 and 3 are crossed. An end exactly on a shell counts as inside it: 1.2 to
            // 2.0 crosses nothing, 2.0 to 3.2 crosses 2 and 3, so a path through that vertex
            // counts shell 2 once. The lower bound of 1 skips shell 0, the origin itself.
            const int64_t a = int64_t(std::ceil(dp)), b = int64_t(std::ceil(dq));
            for (int64_t k = std::max<int64_t>(std::min(a, b), 1); k < std::max(a, b); ++k) {
                // Shells beyond the requested number still add to the total, which can therefore
                // exceed the sum of the listed counts.
                if (k <= N) ++counts[int32_t(k)];
                ++report.totalIntersections;
            }
        }
        char line[256];
        snprintf(line, sizeof(line), "# Dendrite Length: %f", report.dendriteLength);
        // The units are appended as a string, outside the fixed buffer, so a long name is not cut
        // off.
        text = line + units + "\r\n";
        snprintf(line, sizeof(line), "# Total Intersections: %" PRId64 "\r\n", report.totalIntersections);
        text += line;
        text += "Sphere Number, Radius (" + (units.empty() ? std::string("units") : units) + "), Intersection Count\r\n";
        // Shells without crossings get a row too, so counts[k - 1] belongs to shell k.
        for (int32_t k = 1; k <= N; ++k) {
            const auto it = counts.find(k);
            const int32_t count = it == counts.end() ? 0 : it->second;
            report.counts.push_back(count);
            snprintf(line, sizeof(line), "%d, %.2f, %d\r\n", k, double(float(k) * r), count);
            text += line;
        }
    }
    const std::filesystem::path folder =
        folderGiven.empty() ? KZ::FileSystem::GetAbsolutePath("", KZ::Location::Documents) : folderGiven;
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    report.baseName = FreeBaseName(folder);
    const std::filesystem::path file = folder / (report.baseName + ".csv");
    report.written = !folder.empty() && KZ::FileSystem::WriteFileReplacing(file, text.data(), text.size());
    if (report.written)
        Print(LogInfo, "Sholl analysis written to %s.", file.string().c_str());
    else
        Print(LogError, "The Sholl analysis could not be written to %s.\nFile:%s\nline:%d\n", file.string().c_str(),
              __FILE__, __LINE__);
    // Called without the graph lock, so a callback that takes that lock does not deadlock.
    if (snapshot) snapshot((folder / (report.baseName + ".png")).string());
    return report;
}

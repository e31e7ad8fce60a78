// Skeleton files written into the project's records: SWC, Vaa3D SWC, HOC and the filament
// graphs of HDF5 files. Each import reads and checks everything before the first record
// changes.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/hocconverters.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"

namespace {

using ProjectIO::CoordinateFrame;

struct FileLine {
    std::string file;
    size_t line = 0;
};

bool Refuse(const FileLine& where, const char* what) {
    Print(LogError, "Line %zu of %s: %s; the skeleton was not imported.", where.line, where.file.c_str(), what);
    return false;
}

bool Unreadable(const std::filesystem::path& file) {
    Print(LogError, "%s cannot be read; the skeleton was not imported.", file.string().c_str());
    return false;
}

// The seven fields of an SWC line: id, type, x, y, z, radius, parent.
struct Sample {
    int64_t id = 0;
    int32_t type = 0;
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    int32_t parent = -1;
};

// The fields of a sample line, separated by runs of blanks and tabs (writers align columns).
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Comment lines ("#", after blanks too) may stand anywhere: before, between and after samples.
bool IsComment(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

const char* ParseSample(const std::vector<std::string>& fields, Sample& sample) {
    if (fields.size() < 7) return "fewer than seven fields";
    if (!ProjectIO::ParseInt64(fields[0], sample.id)) return "the id is not a whole number";
    if (!ProjectIO::ParseInt32(fields[1], sample.type)) return "the type is not a whole number";
    for (int axis = 0; axis < 3; ++axis)
        if (!ProjectIO::ParseFloat(fields[2 + axis], sample.position[axis])) return "a coordinate is not a number";
    if (!ProjectIO::ParseFloat(fields[5], sample.radius)) return "the radius is not a number";
    if (!ProjectIO::ParseInt32(fields[6], sample.parent)) return "the parent is not a whole number";
    return nullptr;
}

// A UTF-8 byte-order mark (as editors on Windows write) is no part of the first line.
std::vector<std::string> Lines(const std::string& text) {
    const std::string_view body = std::string_view(text).substr(ProjectIO::StartsWith(text, "\xEF\xBB\xBF") ? 3 : 0);
    std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(body, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the break that ends the file
    return lines;
}

// The samples of one file with the line each came from (counted from 1).
struct NumberedSample {
    Sample sample;
    size_t line = 0;
};

bool NothingToImport(const std::filesystem::path& file) {
    Print(LogError, "%s holds no skeleton line; the skeleton was not imported.", file.string().c_str());
    return false;
}

// Ids name one sample each, and following parents never comes back to where it began: an id
// used twice would silently replace a sample, a loop is no tree.
bool CheckIdsAndParents(const std::string& file, const std::vector<NumberedSample>& samples) {
    std::unordered_map<int64_t, size_t> indexOfId;
    indexOfId.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto [it, added] = indexOfId.emplace(samples[i].sample.id, i);
        if (!added) {
            const std::string what = "the id " + std::to_string(samples[i].sample.id) + " is already used on line " +
                                     std::to_string(samples[it->second].line);
            return Refuse({file, samples[i].line}, what.c_str());
        }
    }
    // 0: not walked yet, 1: on the walk being made, 2: leads to a root.
    std::vector<uint8_t> state(samples.size(), 0);
    std::vector<size_t> walk;
    for (size_t start = 0; start < samples.size(); ++start) {
        walk.clear();
        size_t at = start;
        for (;;) {
            if (state[at] == 2) break;
            if (state[at] == 1) {
                const std::string what = "the parents of the id " + std::to_string(samples[at].sample.id) +
                                         " lead back to it (a loop)";
                return Refuse({file, samples[at].line}, what.c_str());
            }
            state[at] = 1;
            walk.push_back(at);
            const int32_t parent = samples[at].sample.parent;
            const auto next = parent == -1 ? indexOfId.end() : indexOfId.find(parent);
            if (next == indexOfId.end()) break;
            at = next->second;
        }
        for (size_t i : walk) state[i] = 2;
    }
    return true;
}

}  // namespace

bool SWCManager::IngestSWCs(const std::vector<std::filesystem::path>& files, const std::string& projectName,
                            const CoordinateFrame& frame) {
    SWCP::Graph imported;
    bool anyBefore = false;
    int64_t highest = std::numeric_limits<int64_t>::min();  // the largest id of the files before
    for (const std::filesystem::path& file : files) {
        std::string text;
        if (!ProjectIO::ReadWholeFile(file, text)) return Unreadable(file);
        const std::vector<std::string> lines = Lines(text);
        glm::vec3 fileOffset(0.0f);
        size_t i = 0;
        for (; i < lines.size() && ProjectIO::StartsWith(lines[i], "#"); ++i) {
            if (!ProjectIO::StartsWith(lines[i], "# OFFSET")) continue;
            const std::vector<std::string> parts = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), " ");
            if (parts.size() < 5 || !ProjectIO::ParseFloat(parts[2], fileOffset.x) ||
                !ProjectIO::ParseFloat(parts[3], fileOffset.y) || !ProjectIO::ParseFloat(parts[4], fileOffset.z))
                return Refuse({file.string(), i + 1}, "the offset line does not hold three numbers");
        }
        std::vector<NumberedSample> samples;
        for (; i < lines.size(); ++i) {
            const std::string line = ProjectIO::Trim(lines[i]);
            if (line.empty() || IsComment(line)) continue;
            Sample sample;
            const char* fault = ParseSample(Fields(line), sample);
            if (fault) return Refuse({file.string(), i + 1}, fault);
            samples.push_back({sample, i + 1});
        }
        // A file that holds no sample would replace the skeleton with nothing.
        if (samples.empty()) return NothingToImport(file);
        if (!CheckIdsAndParents(file.string(), samples)) return false;
        // Each file's ids follow those of the files before it (ids 1..n of a second file
        // numbered from 1 become n+1.., as when each file numbers from 1), so no id is taken twice.
        int64_t offset = 0;
        if (anyBefore) {
            int64_t lowest = samples.front().sample.id;
            for (const NumberedSample& s : samples) lowest = std::min(lowest, s.sample.id);
            if (highest == std::numeric_limits<int64_t>::max() || __builtin_sub_overflow(highest + 1, lowest, &offset))
                return Refuse({file.string(), samples.front().line}, "the ids cannot follow those of the files before");
        }
        for (const NumberedSample& numbered : samples) {
            const Sample& sample = numbered.sample;
            SWCP::Vertex v;
            int64_t parent = sample.parent;
            if (__builtin_add_overflow(sample.id, offset, &v.id) ||
                (parent != -1 && __builtin_add_overflow(parent, offset, &parent)))
                return Refuse({file.string(), numbered.line}, "the id is out of range");
            v.type = sample.type;
            const glm::vec3 c = frame.FromCustomFrame(sample.position + fileOffset, CoordinateFrame::Center, CoordinateFrame::Voxels);
            v.x = c.x, v.y = c.y, v.z = c.z;
            v.radius = frame.FromCustomFrame(sample.radius, CoordinateFrame::Voxels);
            if (sample.parent != -1) imported.edges.emplace_back(parent, v.id);
            imported.vertices.push_back(v);
            highest = std::max(highest, v.id);
        }
        anyBefore = true;
    }
    StoreSkeleton(imported, true);
    // Its visited marks go only with the skeleton they belong to.
    m_db.AfterCommit([projectName] { DeleteProofreadingFile(projectName); });
    return true;
}

bool SWCManager::IngestSWCFromVaa3D(const std::filesystem::path& file, glm::vec3 extent, const std::string& projectName) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(file, text)) return Unreadable(file);
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, "voxelSize", glm::vec3(1.0f));
    const float mean = (voxelSize.x + voxelSize.y + voxelSize.z) * 0.33333334f;
    const std::vector<std::string> lines = Lines(text);
    SWCP::Graph imported;
    size_t i = 0;
    while (i < lines.size() && ProjectIO::StartsWith(lines[i], "#")) ++i;
    if (i == lines.size()) return NothingToImport(file);
    std::vector<NumberedSample> samples;
    for (; i < lines.size(); ++i) {
        const std::string line = ProjectIO::Trim(lines[i]);
        if (line.empty() || IsComment(line)) continue;
        Sample sample;
        if (const char* fault = ParseSample(Fields(line), sample))
            return Refuse({file.string(), i + 1}, fault);
        samples.push_back({sample, i + 1});
    }
    if (samples.empty()) return NothingToImport(file);
    if (!CheckIdsAndParents(file.string(), samples)) return false;
    for (const NumberedSample& numbered : samples) {
        const Sample& sample = numbered.sample;
        SWCP::Vertex v;
        v.id = sample.id;
        v.type = sample.type;
        v.x = sample.position.x / voxelSize.x - extent.x * 0.5f;
        v.y = extent.y * 0.5f - sample.position.y / voxelSize.y;
        v.z = sample.position.z / voxelSize.z - extent.z * 0.5f;
        v.radius = sample.radius / mean;
        if (sample.parent != -1) imported.edges.emplace_back(sample.parent, v.id);
        imported.vertices.push_back(v);
    }
    StoreSkeleton(imported, true);
    // Its visited marks go only with the skeleton they belong to.
    m_db.AfterCommit([projectName] { DeleteProofreadingFile(projectName); });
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

bool SWCManager::IngestHOCs(const std::vector<std::string>& files, const std::string& projectName,
                            const CoordinateFrame& frame) {
    (void)projectName;
    HOCImporter importer(m_graph);
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        if (!importer.Import(std::vector<std::filesystem::path>(files.begin(), files.end()))) return false;
        // The graph now holds the HOC skeleton; positions of the old one would point past it.
        RebuildIndex();
    }
    RecomputeComponents();
    SWCP::Graph converted = m_graph;
    for (SWCP::Vertex& v : converted.vertices) {
        const glm::vec3 c = frame.FromCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), CoordinateFrame::Center,
                                                  CoordinateFrame::Voxels);
        v.x = c.x, v.y = c.y, v.z = c.z;
        v.radius = frame.FromCustomFrame(v.radius, CoordinateFrame::Voxels);
    }
    StoreSkeleton(converted, true);
    for (const auto& [id, section] : importer.GetSectionMapping())
        m_db.WriteExperimentValue("sectionMapping::" + std::to_string(id) + "-" + std::to_string(section),
                                  ProjectIO::SectionMappingRecord{id, section});
    return true;
}

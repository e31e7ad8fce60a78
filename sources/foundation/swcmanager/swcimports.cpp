// Skeleton files written into the project's records: SWC, Vaa3D SWC, HOC and the filament
// graphs of HDF5 files. Each import reads and checks everything before the first record
// changes.
#include "configsettings/configmanager.h"
#include "foundation/swcmanager/hocconverters.h"
#include "foundation/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"

namespace {

using ProjectIO::CoordinateFrame;

// Position named in a refusal message. Line numbers count from 1, so callers pass their zero-based
// index plus one.
struct FileLine {
    std::string file;
    size_t line = 0;
};

// Logs the reason and returns false in every case, so that an import can leave with a single
// return statement before it has touched a record.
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
    // A parent of -1 marks a root: the imports add the vertex but no edge for it.
    int64_t id = 0;
    int32_t type = 0;
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    int32_t parent = -1;
};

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

// Keeps empty lines so that index plus one stays the line number in the file. "a\nb\n" splits into
// "a", "b" and "", and the last one is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the break that ends the file
    return lines;
}

}  // namespace

bool SWCManager::IngestSWCs(const std::vector<std::filesystem::path>& files, const std::string& projectName,
                            const CoordinateFrame& frame) {
    // Collects the samples of every file; the records are replaced only after the last file has
    // parsed.
    SWCP::Graph imported;
    int64_t offset = 0;
    for (const std::filesystem::path& file : files) {
        std::string text;
        if (!ProjectIO::ReadWholeFile(file, text)) return Unreadable(file);
        const std::vector<std::string> lines = Lines(text);
        glm::vec3 fileOffset(0.0f);
        size_t i = 0;
        // The header ends at the first line that does not start with "#", and the sample loop goes
        // on from the same i. A "#" line further down is parsed as a sample and refused.
        for (; i < lines.size() && ProjectIO::StartsWith(lines[i], "#"); ++i) {
            if (!ProjectIO::StartsWith(lines[i], "# OFFSET")) continue;
            // "# OFFSET 10 20 30" splits at single spaces into five parts, with the numbers at
            // indices 2 to 4.
            const std::vector<std::string> parts = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), " ");
            if (parts.size() < 5 || !ProjectIO::ParseFloat(parts[2], fileOffset.x) ||
                !ProjectIO::ParseFloat(parts[3], fileOffset.y) || !ProjectIO::ParseFloat(parts[4], fileOffset.z))
                return Refuse({file.string(), i + 1}, "the offset line does not hold three numbers");
        }
        int64_t count = 0;
        for (; i < lines.size(); ++i) {
            const std::string line = ProjectIO::Trim(lines[i]);
            if (line.empty()) continue;
            Sample sample;
            // One tab anywhere makes the tab the separator of the whole line. Empty fields are
            // kept, so a doubled separator shifts the fields behind it.
            const char* fault =
                ParseSample(ProjectIO::SplitKeepEmpty(line, line.find('\t') != std::string::npos ? "\t" : " "), sample);
            if (fault) return Refuse({file.string(), i + 1}, fault);
            // Ids come from the file and can be near the 64-bit limit, where a plain signed
            // addition would be undefined.
            if (__builtin_add_overflow(sample.id, offset, &sample.id))
                return Refuse({file.string(), i + 1}, "the id is out of range");
            SWCP::Vertex v;
            v.id = sample.id;
            v.type = sample.type;
            // The file's offset is in the file's own units, so it is added before the conversion
            // to centred voxel positions.
            const glm::vec3 c = frame.FromCustomFrame(sample.position + fileOffset, CoordinateFrame::Center, CoordinateFrame::Voxels);
            v.x = c.x, v.y = c.y, v.z = c.z;
            v.radius = frame.FromCustomFrame(sample.radius, CoordinateFrame::Voxels);
            // The root test comes before the shift, since -1 plus an offset could equal a real id.
            // After a first file of 100 samples, id 2 with parent 1 becomes the edge from 101 to
            // 102.
            if (sample.parent != -1) imported.edges.emplace_back(sample.parent + offset, v.id);
            imported.vertices.push_back(v);
            ++count;
        }
        offset += count;  // the next file's ids follow this one's when both number from 1
    }
    DeleteProofreadingFile(projectName);
    StoreSkeleton(imported, true);
    return true;
}

// Does its own conversion instead of using a CoordinateFrame: positions are divided by the voxel
// size and centred on the extent. Unlike in IngestSWCs, ids are taken unshifted and a blank line
// between samples is refused as having too few fields.
bool SWCManager::IngestSWCFromVaa3D(const std::filesystem::path& file, glm::vec3 extent, const std::string& projectName) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(file, text)) return Unreadable(file);
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, "voxelSize", glm::vec3(1.0f));
    const float mean = (voxelSize.x + voxelSize.y + voxelSize.z) * 0.33333334f;
    const std::vector<std::string> lines = Lines(text);
    SWCP::Graph imported;
    size_t i = 0;
    while (i < lines.size() && ProjectIO::StartsWith(lines[i], "#")) ++i;
    // Stops here because an empty graph would otherwise replace the stored skeleton with nothing.
    if (i == lines.size()) {
        Print(LogError, "%s holds no skeleton line; the skeleton was not imported.", file.string().c_str());
        return false;
    }
    for (; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Lines are split at "\n" only, so a Windows line break would leave "\r" attached to the
        // parent field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Sample sample;
        if (const char* fault = ParseSample(ProjectIO::SplitKeepEmpty(line, " "), sample))
            return Refuse({file.string(), i + 1}, fault);
        SWCP::Vertex v;
        v.id = sample.id;
        v.type = sample.type;
        // Moves the origin from the corner to the centre and flips y. With extent 100 and voxel
        // size 0.5 on both axes, a position of 10 is voxel 20, which gives x = 20 - 50 = -30 but y
        // = 50 - 20 = 30.
        v.x = sample.position.x / voxelSize.x - extent.x * 0.5f;
        v.y = extent.y * 0.5f - sample.position.y / voxelSize.y;
        v.z = sample.position.z / voxelSize.z - extent.z * 0.5f;
        // A radius has no axis, so the mean voxel size scales it: sizes 4, 4 and 40 average 16,
        // and a radius of 32 becomes 2.
        v.radius = sample.radius / mean;
        if (sample.parent != -1) imported.edges.emplace_back(sample.parent, v.id);
        imported.vertices.push_back(v);
    }
    DeleteProofreadingFile(projectName);
    StoreSkeleton(imported, true);
    return true;
}

// Adds to the stored skeleton: nothing is deleted first and the proofreading file stays. Ids are
// used as they come, so a vertex whose id is already stored is written under that same record key.
bool SWCManager::IngestSWCGraph(const SWCP::Graph& graph, const CoordinateFrame& frame) {
    SWCP::Graph converted;
    converted.edges = graph.edges;
    // Each vertex is taken by value, which leaves the caller's graph unchanged.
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
    // The importer is bound to m_graph itself, so this import changes the graph in memory, while
    // the SWC imports write records only.
    HOCImporter importer(m_graph);
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        if (!importer.Import(std::vector<std::filesystem::path>(files.begin(), files.end()))) return false;
        // The graph now holds the HOC skeleton; positions of the old one would point past it.
        RebuildIndex();
    }
    // Runs after the lock's block has ended, because RecomputeComponents takes m_graphMutex
    // itself.
    RecomputeComponents();
    // Only this copy is converted to voxel units for the records; m_graph keeps the positions the
    // importer gave it.
    SWCP::Graph converted = m_graph;
    for (SWCP::Vertex& v : converted.vertices) {
        const glm::vec3 c = frame.FromCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), CoordinateFrame::Center,
                                                  CoordinateFrame::Voxels);
        v.x = c.x, v.y = c.y, v.z = c.z;
        v.radius = frame.FromCustomFrame(v.radius, CoordinateFrame::Voxels);
    }
    StoreSkeleton(converted, true);
    // Both numbers are in the key, so a vertex paired with two sections gets two records: vertex
    // 12 in section 3 is stored under "sectionMapping::12-3".
    for (const auto& [id, section] : importer.GetSectionMapping())
        m_db.WriteExperimentValue("sectionMapping::" + std::to_string(id) + "-" + std::to_string(section),
                                  ProjectIO::SectionMappingRecord{id, section});
    return true;
}

/*
 * Loads the traces from the project's records, moves older records to the present prefix, and
 * exports and imports traces as CSV and JSON. Positions are in scene units in memory and divided
 * by the voxel size in the records, so loading multiplies and migration divides. The imports store
 * through the database accessor that InjectDB binds, so it has to be bound first. Exports read the
 * traces in memory, while imports replace the records and leave memory as it was; imported traces
 * reach memory when InjectDB reads the records again.
 */
#include "regions/pointtracemanager/pointtracemanager.h"

#include <json/value.h>

#include "regions/pointtracemanager/tracevoxelsize.h"
#include "regions/roimanager/colortables.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "regions/pointtracemanager/pointtracekeys.h"

namespace {

using namespace PointTraceKeys;

constexpr const char* k_earlierTracePrefix = "traces::";

using ProjectIO::CoordinateFrame;

}  // namespace

PointTraceManager::PointTraceManager() {
    // The exports label rows and members with this name, so even a trace without a record needs
    // it.
    for (int i = 0; i < k_traceCount; ++i) m_traces[i].name = GetOnionColorName(i);
}

PointTraceManager::~PointTraceManager() = default;

int PointTraceManager::GetIDNameByColor(const std::string& name) {
    const int id = GetOnionColorByName(name);
    // The colour table answers 8 for "Unknown" and for names it does not hold; both become -1
    // here.
    return id <= k_eraserId ? id : -1;
}

// Reads the records under the earlier prefix, rewrites them under the present one and deletes the
// old ones. It needs m_db to be bound, and does nothing when there are no earlier records.
void PointTraceManager::MigrateEarlierRecords(const glm::vec3& voxelSize) {
    std::vector<std::pair<std::string, Trace>> earlier;
    ReadTracesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_earlierTracePrefix), earlier);
    if (earlier.empty()) return;
    for (auto& [key, trace] : earlier) {
        // The earlier records hold undivided positions. Dividing them here lets InjectDB treat
        // them like the present ones: with a voxel size of 2, a coordinate of 10 becomes 5 and is
        // loaded as 10 again.
        for (auto& point : trace.points) point.second /= voxelSize;
        m_db.WriteExperimentValue(k_tracePrefix + trace.name, trace);
    }
    m_db.DeletePrefix(k_earlierTracePrefix);
    Print(LogInfo, "Moved %zu point traces of an earlier version to their present records.", earlier.size());
}

void PointTraceManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    const glm::vec3 voxelSize = TraceVoxelSize(m_db);
    // Must come before the read below, so that the moved records are loaded in the same call.
    MigrateEarlierRecords(voxelSize);
    std::vector<std::pair<std::string, Trace>> records;
    ReadTracesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_tracePrefix), records);
    for (auto& record : records) {
        const int slot = GetIDNameByColor(record.second.name);
        // "Eraser" and names outside the table have no trace slot.
        if (!IsTraceId(slot)) {
            Print(LogWarning, "Trace record %s names no trace colour; skipped.", record.first.c_str());
            continue;
        }
        // Undoes the division made by WriteTrace, with the same voxel size, to get back to scene
        // units.
        for (auto& point : record.second.points) point.second *= voxelSize;
        // Replaces the whole trace in the slot. A slot for which no record was found keeps what it
        // held, and of two records with the same trace name the later one stays.
        m_traces[slot] = std::move(record.second);
    }
}

bool PointTraceManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text = "series,frame,x,y,z\n";
    for (const Trace& trace : m_traces) {
        // A trace without points adds no row to the CSV text, whereas DumpJSON writes an empty
        // array for it.
        for (const auto& [frameNumber, position] : trace.points) {
            const glm::vec3 p = frame.ToCustomFrame(position, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
            text += trace.name + "," + std::to_string(frameNumber) + "," + ProjectIO::FormatFloat(p.x) + "," +
                    ProjectIO::FormatFloat(p.y) + "," + ProjectIO::FormatFloat(p.z) + "\n";
        }
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool PointTraceManager::DumpJSON(const std::filesystem::path& path, const CoordinateFrame& frame) {
    Json::Value list(Json::objectValue);
    for (const Trace& trace : m_traces) {
        Json::Value points(Json::arrayValue);
        for (const auto& [frameNumber, position] : trace.points) {
            const glm::vec3 p = frame.ToCustomFrame(position, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
            Json::Value point(Json::objectValue);
            point["frame"] = frameNumber;
            point["x"] = static_cast<double>(p.x);
            point["y"] = static_cast<double>(p.y);
            point["z"] = static_cast<double>(p.z);
            points.append(point);
        }
        list[trace.name] = points;
    }
    Json::Value root(Json::objectValue);
    root["traceList"] = list;
    return ProjectIO::WriteWholeFile(path, ProjectIO::StyledJson(root));
}

// Replaces the records as a set: everything under the prefix goes first, so a trace that is not in
// the list is gone afterwards. Positions are written as given, without the division in WriteTrace,
// so callers must pass them in the units of the records.
void PointTraceManager::StoreTraces(const std::vector<Trace>& traces) {
    m_db.DeletePrefix(k_tracePrefix);
    for (const Trace& trace : traces) m_db.WriteExperimentValue(k_tracePrefix + trace.name, trace);
}

bool PointTraceManager::IngestCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    const std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    // Collected apart from m_traces, so that a bad line can end the import before any record has
    // been touched. All seven traces are stored later, those without rows as empty ones.
    std::vector<Trace> traces(k_traceCount);
    for (int i = 0; i < k_traceCount; ++i) traces[i].name = GetOnionColorName(i);
    for (size_t i = 1; i < lines.size(); ++i) {  // the first line is the header, whatever it holds
        if (ProjectIO::Trim(lines[i]).empty()) continue;
        const std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(lines[i], ",");
        const int slot = GetIDNameByColor(fields[0]);
        uint32_t frameNumber = 0;
        glm::vec3 p;
        const char* fault = nullptr;
        // The field count is tested first, because the later tests read fields 1 to 4. The line
        // "Red,12,1.5,2,3" passes them all and gives slot 0, frame 12 and the position (1.5, 2,
        // 3).
        if (fields.size() < 5)
            fault = "fewer than five fields";
        else if (!IsTraceId(slot))
            fault = "the series is none of the seven trace names";
        else if (!ProjectIO::ParseUInt32(fields[1], frameNumber))
            fault = "the frame is not a frame number";
        else if (!ProjectIO::ParseFloat(fields[2], p.x) || !ProjectIO::ParseFloat(fields[3], p.y) ||
                 !ProjectIO::ParseFloat(fields[4], p.z))
            fault = "a coordinate is not a number";
        if (fault) {
            // Index 1 is the second line of the file, hence i + 1 for the line number.
            Print(LogError, "Line %zu of %s: %s; nothing was imported.", i + 1, path.string().c_str(), fault);
            return false;
        }
        // If a series lists the same frame twice, the later row wins.
        traces[slot].points[frameNumber] = frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
    }
    StoreTraces(traces);
    return true;
}

bool PointTraceManager::IngestJSON(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    Json::Value root;
    if (!ProjectIO::ParseJsonFileText(path, text, root)) return false;
    std::string error;
    ProjectIO::JsonFields fields(error);
    const Json::Value* list = nullptr;
    std::vector<Trace> traces;
    bool ok = fields.Member(root, "traceList", "(root)", list) && fields.Object(*list, "traceList");
    if (ok && list->isObject()) {
        for (const std::string& name : list->getMemberNames()) {  // ascending byte order
            const Json::Value& points = (*list)[name];
            const std::string where = "traceList." + name;
            Trace trace;
            // The member name becomes the trace name and with it the record's key; InjectDB later
            // picks the slot by this name.
            trace.name = name;
            ok = fields.Array(points, where);
            for (Json::ArrayIndex i = 0; ok && points.isArray() && i < points.size(); ++i) {
                const std::string pointWhere = where + "[" + std::to_string(i) + "]";
                uint32_t frameNumber = 0;
                glm::vec3 p;
                ok = fields.Object(points[i], pointWhere) && fields.UInt(points[i], "frame", pointWhere, frameNumber) &&
                     fields.Float(points[i], "x", pointWhere, p.x) && fields.Float(points[i], "y", pointWhere, p.y) &&
                     fields.Float(points[i], "z", pointWhere, p.z);
                // After a failed read this still enters a point, but the loop then ends and the
                // trace is dropped before it reaches the list.
                trace.points[frameNumber] = frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
            }
            // Leaves at the first fault, so the message below describes that one and StoreTraces
            // is not reached.
            if (!ok) break;
            traces.push_back(std::move(trace));
        }
    }
    if (!ok) {
        Print(LogError, "%s: %s; nothing was imported.", path.string().c_str(), error.c_str());
        return false;
    }
    StoreTraces(traces);
    return true;
}

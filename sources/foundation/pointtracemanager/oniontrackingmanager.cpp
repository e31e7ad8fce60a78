/*
 * Loads onion tracking series from the project database and exchanges them with CSV files.
 * InjectDB fills m_series, multiplying the stored positions by the voxel size, and DumpCSV writes
 * out what is in memory. IngestCSV parses a file and writes to the database without changing
 * m_series. InjectDB must come first, since it supplies the handle that the import writes through.
 */
#include "foundation/pointtracemanager/oniontrackingmanager.h"

#include "foundation/roimanager/colortables.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"

namespace {

constexpr const char* k_seriesPrefix = "multiTracking::";
constexpr const char* k_voxelSizeKey = "voxelSize";

using ProjectIO::CoordinateFrame;

}  // namespace

OnionTrackingManager::OnionTrackingManager() = default;
OnionTrackingManager::~OnionTrackingManager() = default;

void OnionTrackingManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    m_series.clear();
    // The fallback of 1 leaves positions unscaled.
    const glm::vec3 voxelSize = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    std::vector<std::pair<std::string, Series>> records;
    ReadOnionPointSeriesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_seriesPrefix), records);
    for (auto& [key, series] : records) {
        int32_t id = 0;
        // The number is whatever follows the last colon: "multiTracking::7" gives 7. A key without
        // a colon is parsed whole, because npos + 1 wraps to 0.
        if (!ProjectIO::ParseInt32(key.substr(key.rfind(':') + 1), id)) {
            Print(LogWarning, "Onion series record %s has no series number; skipped.", key.c_str());
            continue;
        }
        for (auto& point : series.points) point.second *= voxelSize;
        m_series[id] = std::move(series);
    }
}

bool OnionTrackingManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text = "SERIES,COLOR,FRAME,X,Y,Z\n";
    for (const auto& [id, series] : m_series) {
        // Colours travel by name, which IngestCSV turns back into a value.
        const std::string name = GetOnionColorName(GetOnionColorByValue(series.color));
        for (const auto& [frameNumber, position] : series.points) {
            const glm::vec3 p = frame.ToCustomFrame(position, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
            text += std::to_string(id) + "," + name + "," + std::to_string(frameNumber) + "," + ProjectIO::FormatFloat(p.x) +
                    "," + ProjectIO::FormatFloat(p.y) + "," + ProjectIO::FormatFloat(p.z) + "\n";
        }
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool OnionTrackingManager::IngestCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    const std::vector<std::string> pieces = ProjectIO::SplitKeepEmpty(text, "\r\n");
    // Collected apart from the stored data, so that a bad line can end the import before anything
    // is written.
    std::map<int32_t, Series> imported;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        const int line = static_cast<int>(i + 1);
        if (ProjectIO::StartsWith(piece, "SERIES") || ProjectIO::Trim(piece).empty()) continue;
        const std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(piece, ",");
        if (fields.size() != 6) {
            Print(LogError, "Invalid number of fields in line %d of imported onion tracking CSV.", line);
            return false;
        }
        int32_t id = 0;
        int32_t frameNumber = 0;
        glm::vec3 p;
        if (!ProjectIO::ParseInt32(fields[0], id) || !ProjectIO::ParseInt32(fields[2], frameNumber) ||
            !ProjectIO::ParseFloat(fields[3], p.x) || !ProjectIO::ParseFloat(fields[4], p.y) ||
            !ProjectIO::ParseFloat(fields[5], p.z)) {
            Print(LogError, "Invalid number in line %d of imported onion tracking CSV.", line);
            return false;
        }
        // A series takes its colour from its first row; the colour field of later rows is ignored.
        auto [it, created] = imported.try_emplace(id);
        if (created) it->second.color = GetOnionColorValue(GetOnionColorByName(fields[1]));
        // A frame number repeated within a series replaces the earlier point, so the last row
        // wins.
        it->second.points[frameNumber] = frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
    }
    // Reached only when every line was either skipped or parsed in full.
    m_db.DeletePrefix(k_seriesPrefix);
    for (const auto& [id, series] : imported)
        m_db.WriteExperimentValue(k_seriesPrefix + std::to_string(id), series);
    return true;
}

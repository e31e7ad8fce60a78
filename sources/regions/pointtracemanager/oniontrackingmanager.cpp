/*
 * Keeps onion series in memory, writes them to the project's records, publishes them to the shared
 * state and moves them to and from CSV files. Positions in memory are in scene units, while the
 * records hold them divided by the voxel size. An edit changes the map first, then writes the
 * record, then publishes the whole map. Loading adds handles through the host, so the host has to
 * be injected before the database. The CSV import changes records alone, and InjectDB must follow
 * before the series in memory show it.
 */
#include "regions/pointtracemanager/oniontrackingmanager.h"

#include <cmath>

#include "regions/pointtracemanager/tracevoxelsize.h"
#include "regions/roimanager/colortables.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "kzframework/sha256.h"
#include "projectfileio/annotationfiles.h"

namespace {

constexpr const char* k_seriesPrefix = "multiTracking::";
constexpr const char* k_earlierSeriesPrefix = "onion_series::";

using ProjectIO::CoordinateFrame;

// The last ":"-separated piece of a key.
std::string LastKeyPiece(const std::string& key) { return key.substr(key.rfind(':') + 1); }

glm::vec3 VoxelSize(const ProjectIO::DBAccessor& db) { return TraceVoxelSize(db); }

// Converts a copy, component by component, between scene units and record units. With a voxel size
// of 0.5 a scene coordinate of 2 is stored as 4 (divide), and loading multiplies 4 by 0.5 to get 2
// again.
ProjectIO::OnionSeriesRecord Scaled(const ProjectIO::OnionSeriesRecord& record, const glm::vec3& factor, bool divide) {
    ProjectIO::OnionSeriesRecord scaled = record;
    for (auto& point : scaled.points) point.second = divide ? point.second / factor : point.second * factor;
    return scaled;
}

}  // namespace

float GetOnionPointRadius() { return 0.003f; }

OnionTrackingManager::OnionTrackingManager() = default;
OnionTrackingManager::~OnionTrackingManager() = default;

// ---- records ----------------------------------------------------------------------------------

bool OnionTrackingManager::MayWrite() const { return FullWriteGuard(m_host->GetWriteGuardAnswers()); }

// When the guard refuses, the write is skipped without a message. The callers still publish, so
// the edit lives on in memory and in the shared state but not in the project.
void OnionTrackingManager::WriteSeries(int32_t id, const OnionPointSeries& series) {
    // Before a project is bound there is nowhere to write.
    if (!MayWrite() || !m_db.IsOpen()) return;
    ProjectIO::OnionSeriesRecord record{series.m_color, series.m_framePositions};
    if (!m_db.WriteExperimentValue(k_seriesPrefix + std::to_string(id), Scaled(record, VoxelSize(m_db), true)))
        Print(LogError, "Onion series %d could not be written to the project.", id);
}

// Earlier records hold scene units, hence the division on the way to the present form. The series
// number is kept: a key ending in "onion_series::7" becomes "multiTracking::7".
void OnionTrackingManager::MigrateEarlierRecords(const glm::vec3& voxelSize) {
    std::vector<std::pair<std::string, ProjectIO::OnionSeriesRecord>> earlier;
    ReadOnionPointSeriesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_earlierSeriesPrefix), earlier);
    if (earlier.empty()) return;
    for (const auto& [key, record] : earlier)
        m_db.WriteExperimentValue(k_seriesPrefix + LastKeyPiece(key), Scaled(record, voxelSize, true));
    // Without this deletion the next bind would find the earlier records again and write them over
    // later edits.
    m_db.DeletePrefix(k_earlierSeriesPrefix);
    Print(LogInfo, "Moved %zu onion series of an earlier version to their present records.", earlier.size());
}

void OnionTrackingManager::DropSeries() {
    // No handle stays in the scene without a series behind it.
    for (auto& entry : m_series)
        if (entry.second.m_grabHandle) m_host->RemoveHandle(entry.second.m_grabHandle);
    m_series.clear();
}

void OnionTrackingManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    DropSeries();
    const glm::vec3 voxelSize = VoxelSize(m_db);
    // Has to run before the records are read, so that series moved just now are loaded by this
    // same call.
    MigrateEarlierRecords(voxelSize);
    std::vector<std::pair<std::string, ProjectIO::OnionSeriesRecord>> records;
    ReadOnionPointSeriesFromDB(m_db, ProjectIO::ExperimentKey(m_db, k_seriesPrefix), records);
    for (auto& [key, record] : records) {
        int32_t id = 0;
        if (!ProjectIO::ParseInt32(LastKeyPiece(key), id)) {
            Print(LogWarning, "Onion series record %s has no series number; skipped.", key.c_str());
            continue;
        }
        // A series in memory has at least one point, so an empty record must not become one.
        if (record.points.empty()) {
            Print(LogWarning, "Onion series record %s holds no point; skipped.", key.c_str());
            continue;
        }
        OnionPointSeries series;
        series.m_framePositions = Scaled(record, voxelSize, false).points;
        series.m_color = record.color;
        // The frame to show is not known here, so the handle is added without a position and the
        // dirty flag leaves its placing to the next update.
        series.m_grabHandle = m_host->AddHandle(0.0f);
        series.m_isGrabHandleDirty = true;
        // If two keys give the same number the later record wins. The handle of the replaced
        // series has to be removed first, or it would stay in the scene with no series behind it.
        auto found = m_series.find(id);
        if (found != m_series.end()) m_host->RemoveHandle(found->second.m_grabHandle);
        m_series[id] = std::move(series);
    }
}

// ---- editing ----------------------------------------------------------------------------------

OnionTrackingManager::SeriesMap::iterator OnionTrackingManager::FindByHandle(const OnionHandlePtr& handle) {
    // A null handle matches nothing, not even a series whose own handle is null.
    for (auto it = m_series.begin(); it != m_series.end(); ++it)
        if (handle && it->second.m_grabHandle == handle) return it;
    return m_series.end();
}

int32_t OnionTrackingManager::CreatePointSeries(int32_t frame, const glm::vec3& position, const glm::ivec3& color) {
    OnionPointSeries series;
    series.m_grabHandle = m_host->AddHandle(0.0f);
    series.m_grabHandle->SetPosition(position);
    series.m_framePositions[frame] = position;
    series.m_color = color;
    // Numbers continue from the largest one in use and gaps stay open: 1, 2, 5 gives 6. Once 5 is
    // deleted, the next series is 3.
    const int32_t id = m_series.empty() ? 1 : m_series.rbegin()->first + 1;
    // The local series is moved from here, so the write below has to use the reference to the
    // map's element.
    const OnionPointSeries& stored = m_series[id] = std::move(series);
    WriteSeries(id, stored);
    UpdateWorldState();
    return id;
}

void OnionTrackingManager::ChangeSeriesColor(const glm::ivec3& color, const OnionHandlePtr& handle) {
    auto it = FindByHandle(handle);
    if (it == m_series.end()) return;
    it->second.m_color = color;
    WriteSeries(it->first, it->second);
    UpdateWorldState();
}

void OnionTrackingManager::RemovePointFromSeries(int32_t frame, const OnionHandlePtr& handle) {
    auto it = FindByHandle(handle);
    // A frame without a point ends the call before anything is written or published.
    if (it == m_series.end() || it->second.m_framePositions.erase(frame) == 0) return;
    WriteSeries(it->first, it->second);
    // DeleteSeries publishes by itself, hence the else. It also deletes the record that was
    // written without points just above.
    if (it->second.m_framePositions.empty())
        DeleteSeries(handle);
    else
        UpdateWorldState();
}

void OnionTrackingManager::DeleteSeries(const OnionHandlePtr& handle) {
    auto it = FindByHandle(handle);
    if (it == m_series.end()) return;
    if (MayWrite()) m_db.Delete(k_seriesPrefix + std::to_string(it->first));
    // Must come before the erase: the caller may have passed a reference to the series' own
    // m_grabHandle, which the erase destroys. The handle is not null here, since FindByHandle
    // found it.
    handle->SetEnabled(false);
    m_series.erase(it);
    UpdateWorldState();
}

// ---- the shared form ------------------------------------------------------------------------

OnionTrackingManager::RecordMap OnionTrackingManager::GetSeries() const {
    RecordMap records;
    for (const auto& [id, series] : m_series) records[id] = {series.m_color, series.m_framePositions};
    return records;
}

// The map's ascending order makes the bytes depend on the content alone, not on the order of
// edits, so equal maps get equal digests. An empty map is just the count 0.
std::string OnionTrackingManager::SerialiseSeries(const RecordMap& series) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    bool ok = KZ::Write(file, static_cast<int32_t>(series.size()));
    for (const auto& [id, record] : series) ok = ok && KZ::Write(file, id) && ProjectIO::Write(file, record);
    QVASSERT(ok, "the onion series map could not be serialised");
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

std::string OnionTrackingManager::HashSeries(const RecordMap& series) {
    const std::string bytes = SerialiseSeries(series);
    return sha256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// An empty map passes, so a peer that has deleted its last series can still be followed.
bool OnionTrackingManager::IsAcceptableSharedSeries(const RecordMap& series) {
    for (const auto& [id, record] : series) {
        if (record.points.empty()) return false;
        for (int i = 0; i < 3; ++i)
            if (record.color[i] < 0 || record.color[i] > 255) return false;
        for (const auto& point : record.points)
            if (!std::isfinite(point.second.x) || !std::isfinite(point.second.y) || !std::isfinite(point.second.z))
                return false;
    }
    return true;
}

void OnionTrackingManager::UpdateWorldState() {
    // These positions are in scene units as in memory, not divided by the voxel size as in the
    // project's records.
    const RecordMap records = GetSeries();
    const std::string hash = HashSeries(records);
    // Our own map is what the shared state now holds: it is not loaded back from there.
    m_lastAppliedHash = hash;
    m_host->PublishOnionSeries(hash, records);
}

// ---- files ------------------------------------------------------------------------------------

bool OnionTrackingManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    // IngestCSV skips this line by its first word and expects these six fields in this order. The
    // colour is written as a name, not as its three components.
    std::string text = "SERIES,COLOR,FRAME,X,Y,Z\n";
    for (const auto& [id, series] : m_series) {
        const std::string name = GetOnionColorName(GetOnionColorByValue(series.m_color));
        for (const auto& [frameNumber, position] : series.m_framePositions) {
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
    RecordMap imported;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        // Counts the header and blank pieces too, so it is the piece's place in the file and not
        // the number of the point.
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
        // The first line of a series sets its colour, and names on its later lines are ignored.
        // When a series repeats a frame, the last position stays.
        auto [it, created] = imported.try_emplace(id);
        if (created) it->second.color = GetOnionColorValue(GetOnionColorByName(fields[1]));
        it->second.points[frameNumber] = frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
    }
    // Waits until the whole file is parsed, because a bad line returns above and must leave the
    // records untouched. Series absent from the file disappear, and a file with only the header
    // removes them all.
    m_db.DeletePrefix(k_seriesPrefix);
    // Written without Scaled, unlike in WriteSeries: the positions were already converted to
    // voxels when the lines were read, and dividing again would shift them.
    for (const auto& [id, series] : imported)
        m_db.WriteExperimentValue(k_seriesPrefix + std::to_string(id), series);
    return true;
}

#pragma once
// Counting points: coloured markers in seven colours that count cells or other objects in the
// volume. The manager keeps them in memory in project coordinates, in the project's database
// in voxel units (one 20-byte record per point) and hands whole lists to the multiplayer side;
// it also holds the temporary points of automatic counting and proofreading, draws everything
// once a frame, and moves the points between the project and CSV, Vaa3D and JSON files.
// Frame thread only, except InsertTempPoints and SetDrawTempPoints (see m_mutex).
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "pointannotations/countingpointmanager/countingpointhost.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;

class CountingPointManager {
public:
    // Position in scene units (voxel units times the voxel size), colour id, unique id.
    using ColorPoint = ProjectIO::ColorPointRecord;
    struct ProofPoint {
        int id = -2;  // -2: a temporary point (or nothing found)
        glm::vec3 position{0.0f};
    };
    static constexpr int k_eraserColor = 7;
    // Larger lists are not handed to a connected session's update messages one commit at a
    // time (see ClearTempPoints).
    static constexpr size_t k_maxSyncedCommit = 3000;

    CountingPointManager();

    // The project's offer (not owned; it outlives the manager). Without one the manager
    // writes unguarded and publishes nothing.
    void InjectHost(CountingPointHost* host) { m_host = host; }
    // A host the manager keeps for itself, in place of any injected before.
    void AdoptHost(std::unique_ptr<CountingPointHost> host) {
        m_ownedHost = std::move(host);
        m_host = m_ownedHost.get();
    }
    // Whether another (its project) serves the manager with a host it does not own.
    bool HasLentHost() const { return m_host != nullptr && m_host != m_ownedHost.get(); }
    // Binds the manager to the database and loads the current experiment's points, migrating
    // legacy "points::" records.
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- queries ---------------------------------------------------------------------------
    std::vector<ColorPoint> GetCountPointList() const { return m_points; }
    const std::vector<ColorPoint>& GetPoints() const { return m_points; }
    std::map<int, int> GetCountMap() const { return m_countMap; }
    int GetTotalCount() const { return m_totalCount; }
    int GetNextUniqueID() const { return m_countUniqueID; }
    // The nearest point, or {origin, colour 9, id -1} when there is none.
    ColorPoint GetNearestPoint(const glm::vec3& position) const;
    static glm::ivec3 GetColorByID(int id);
    // "Red" to "Violet" for 0 to 6, "Eraser" for 7, "Error" otherwise.
    static std::string GetColorNameByID(int id);
    // -1 when the name is none of the eight (case matters).
    static int GetColorIDByName(const std::string& name);
    // One of the colours points are counted in (not the eraser).
    static bool IsCountingColor(int id);
    float GetDefaultPointRadius() const { return m_defaultPointRadius; }
    float GetKernelSize() const;
    void SetKernelSize(int kernel);

    // ---- changes ---------------------------------------------------------------------------
    // A colour that is no counting colour is refused (logged): nothing is placed.
    void InsertPoint(const glm::vec3& position, int color);
    void ErasePoint(ColorPoint point);
    void EraseAllPoints();
    void ResetCountMap();
    // The voice command's colour word ("red" .. "violet", "eraser") shows or hides a colour.
    void ToggleColorShown(const std::string& voiceWord);
    bool GetColorShown(int color) const;

    // A colour that is no counting colour is refused (logged); the current one stays.
    void SetAutoCountColor(int color);
    int GetAutoCountColor() const { return m_autoCountColor; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    bool GetShowLastProofOutput() const { return m_showLastProofOutput; }
    void SetShowLastProofOutput(bool show) { m_showLastProofOutput = show; }
    bool GetShowCount() const { return m_showCount; }
    void SetShowCount(bool show, std::pair<bool, bool> menusDirty = {true, true}) {
        m_showCount = show;
        m_menusDirty = menusDirty;
    }
    bool GetShowOutsideROI() const { return m_showOutsideROI; }
    void SetShowOutsideROI(bool show, std::pair<bool, bool> menusDirty = {true, true}) {
        m_showOutsideROI = show;
        m_menusDirty = menusDirty;
    }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }

    // ---- temporary points ------------------------------------------------------------------
    void AddTempPoint(const glm::vec3& position);
    // Each point clamped into the box. May come from the automatic counter's worker.
    void InsertTempPoints(const std::vector<glm::vec3>& points, const CountingBox& box);
    // Commits the temporary points as counting points of the automatic colour, or drops them
    // (kept as the last list and stored as "lastTempPoints").
    void ClearTempPoints(bool commit);
    // False takes the last list back as the current one; true discards it.
    void ChooseTempPointsList(bool discard);
    int GetTempPointCount() const { return static_cast<int>(m_tempPoints.size()); }
    const std::vector<glm::vec3>& GetTempPoints() const { return m_tempPoints; }
    const std::vector<glm::vec3>& GetLastTempPoints() const { return m_lastTempPoints; }
    void SetDrawTempPoints(bool draw);
    bool GetDrawTempPoints();
    void SetDrawLastTempPoints(bool show);
    bool GetDrawLastTempPoints() const { return m_drawLastTempPoints; }

    // ---- proofreading ----------------------------------------------------------------------
    // A session over the drawn region of interest, or else the whole volume.
    void SetupProofreading();
    void StartProofreading();
    // False when the stored session cannot be resumed (then nothing changes).
    bool ResumeProofreading();
    void StopProofreading();
    ProofPoint GetNearestProofPoint(const glm::vec3& position) const;
    // True when a temporary point or a counting point was removed.
    bool EraseProofPoint(glm::vec3 position, int uniqueID);
    void MoveProofPoint(glm::vec3 from, glm::vec3 to);

    // ---- per frame -------------------------------------------------------------------------
    void Update(float dt, GeometryRenderer* renderer);
    void SyncCountingPoints();

    // ---- files -----------------------------------------------------------------------------
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // The imports replace the stored points of the experiment (records 0 to n-1 and
    // "countUniqueID" n) and drop the stored proofreading session; the manager's own list is
    // unchanged until the next InjectDB. A file that cannot be read, or a line or member that
    // is malformed, is reported and leaves the records as they were.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestCSVFromVaa3D(const std::filesystem::path& path, glm::vec3 size);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // The mask pass: the points strictly inside the region of interest become texels of a
    // new mask of the region, which is stored. False when the project offers no mask.
    bool CreateMaskRasterWithPoints();
    // The "Proofreading Statistics" block of the exports, with `lead` ("# " or "* ") before
    // each statistics line; empty without a finished session.
    std::string StatisticsBlock(const char* lead) const;

private:
    // False, logged with what `refused` says, for a colour that is no counting colour.
    static bool CheckCountingColor(int color, const char* refused);
    bool FullWriteGuard() const;
    glm::vec3 VoxelSize() const;
    std::string Key(const std::string& name) const;
    std::string PointKey(int id) const;
    void WritePoint(const ColorPoint& point, const glm::vec3& voxelSize);
    void WriteUniqueID();
    void Publish();
    void DeleteProofSession();
    // Replaces the experiment's stored points with these (voxel units, ids 0..n-1).
    void StorePoints(const std::vector<ColorPoint>& points);
    void DrawPoints(GeometryRenderer& renderer);

    int m_totalCount = 0;
    int m_countUniqueID = 0;
    std::mutex m_mutex;  // guards m_drawTempPoints
    std::vector<ColorPoint> m_points;
    std::vector<glm::vec3> m_tempPoints;
    std::vector<glm::vec3> m_lastTempPoints;
    std::map<int, int> m_countMap;
    std::map<int, bool> m_colorShown;
    bool m_showCount = true;
    bool m_showOutsideROI = false;
    bool m_drawTempPoints = false;
    bool m_drawLastTempPoints = false;
    bool m_showLastProofOutput = false;
    std::pair<bool, bool> m_menusDirty{false, false};
    float m_defaultPointRadius = 0.005f;
    ProjectIO::DBAccessor m_db;
    CountingPointHost* m_host = nullptr;
    std::unique_ptr<CountingPointHost> m_ownedHost;
    int m_autoCountColor = 0;
    int m_state = 0;
    float m_proofOutputTimer = 31.0f;
};

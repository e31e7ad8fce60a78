#pragma once
// Onion-skin point series: objects followed through the frames of a time series, each a
// colour, one position per frame (scene units) and a grab handle that stands at the series'
// point of the current frame. The manager keeps the series of one experiment, writes every
// edit through to the project, publishes the whole map with its digest to the shared state,
// follows the shared map when its digest changes, takes over dragged handles and draws the
// series for the current frame. Frame thread only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "regions/pointtracemanager/onionhost.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;

// The fixed onion point radius in scene units, before the "radiusMultiplier" setting.
float GetOnionPointRadius();

class OnionTrackingManager {
public:
    using Points = std::map<int32_t, glm::vec3>;  // frame -> position
    struct OnionPointSeries {
        Points m_framePositions;  // never empty while the series exists
        OnionHandlePtr m_grabHandle;
        glm::ivec3 m_color{0};
        // Asks the next update to put the handle on the series' point for the current frame.
        bool m_isGrabHandleDirty = false;
    };
    using SeriesMap = std::map<int32_t, OnionPointSeries>;
    using RecordMap = std::map<int32_t, ProjectIO::OnionSeriesRecord>;

    OnionTrackingManager();
    ~OnionTrackingManager();
    OnionTrackingManager(const OnionTrackingManager&) = delete;
    OnionTrackingManager& operator=(const OnionTrackingManager&) = delete;

    // The project's services; the manager is neither edited nor updated before. Without a
    // call it works with an EmptyOnionTrackingHost (no scene, no shared state).
    void InjectHost(OnionTrackingHost* host) { m_host = host ? host : &m_defaultHost; }
    // A host the manager keeps for itself, in place of any injected before.
    void AdoptHost(std::unique_ptr<OnionTrackingHost> host) {
        m_ownedHost = std::move(host);
        InjectHost(m_ownedHost.get());
    }
    // Whether another (its project) serves the manager with a host it does not own.
    bool HasLentHost() const { return m_host != &m_defaultHost && m_host != m_ownedHost.get(); }
    // The services in use (the defaults when none was given).
    OnionTrackingHost& GetHost() const { return *m_host; }
    // Binds and loads the series (positions in scene units), moving records of earlier
    // versions ("onion_series::") to their present keys first. Handles of the series loaded
    // before leave the scene.
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- editing (written through under the saving rule, then published) --------------------
    // A series with one point; its id (1 with no series, else the largest id plus 1).
    int32_t CreatePointSeries(int32_t frame, const glm::vec3& position, const glm::ivec3& color);
    // The series is the first, by ascending id, whose grab handle is `handle`; none: nothing.
    void ChangeSeriesColor(const glm::ivec3& color, const OnionHandlePtr& handle);
    // Removing the last point deletes the series.
    void RemovePointFromSeries(int32_t frame, const OnionHandlePtr& handle);
    // The handle stays in the scene, disabled.
    void DeleteSeries(const OnionHandlePtr& handle);
    // Publishes the whole map and its SHA-256 digest.
    void UpdateWorldState();

    // Once a frame: follows the shared state, keeps the handles on the current frame, takes
    // dragged positions over and queues the drawing (sizes in room units, see OnionFrameState).
    void Update(GeometryRenderer* renderer);

    // ---- files ---------------------------------------------------------------------------------
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replaces every series record; a malformed line is reported and changes nothing. The
    // series in memory stay as they are until the next InjectDB.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // ---- the serialised map (the shared form, from which the digest is made) ----------------
    // Little-endian: count, then per series in ascending id the id and the record layout.
    static std::string SerialiseSeries(const RecordMap& series);
    // Lower-case hex SHA-256 of the serialised map.
    static std::string HashSeries(const RecordMap& series);
    // Whether a map from a peer may replace the series: every series has points, every
    // position is finite and every colour component lies in 0..255.
    static bool IsAcceptableSharedSeries(const RecordMap& series);
    // Series, colours and points without handles.
    RecordMap GetSeries() const;
    const SeriesMap& GetPointSeries() const { return m_series; }

    // ---- accessors -------------------------------------------------------------------------------
    bool GetShowPoints() const { return m_showPoints; }
    void SetShowPoints(bool show) { m_showPoints = show; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    void SetHighlightedPoint(OnionHandlePtr handle) { m_highlightedPoint = std::move(handle); }
    // Sets the flag of one hand, the other stays.
    void SetIsDragging(bool dragging, bool hand) { (hand ? m_isDraggingFirst : m_isDraggingSecond) = dragging; }
    const std::string& GetLastAppliedHash() const { return m_lastAppliedHash; }

private:
    SeriesMap::iterator FindByHandle(const OnionHandlePtr& handle);
    bool MayWrite() const;
    // The series' record under "multiTracking::%d", positions divided by the voxel size.
    void WriteSeries(int32_t id, const OnionPointSeries& series);
    void MigrateEarlierRecords(const glm::vec3& voxelSize);
    void DropSeries();
    // Replaces the series by a shared map (already checked).
    void ApplySharedSeries(const RecordMap& series, int32_t frame);
    void FollowSharedState(int32_t frame);
    void DrawSeries(GeometryRenderer& renderer, int32_t id, OnionPointSeries& series, const OnionFrameState& state,
                    float multiplier, bool showNumbers);
    void DrawTrails(GeometryRenderer& renderer, int32_t frame, float roomToProject);

    ProjectIO::DBAccessor m_db;
    SeriesMap m_series;
    std::map<int32_t, std::shared_ptr<KZ::Texture>> m_labelTextures;  // by series id, kept for good
    OnionHandlePtr m_highlightedPoint;
    bool m_showPoints = true;
    int32_t m_lastFrame = -1;
    std::pair<bool, bool> m_areMenusDirty{false, false};
    bool m_isDraggingFirst = false;
    bool m_isDraggingSecond = false;
    std::string m_lastAppliedHash;
    bool m_isSharedStatePending = false;  // shared content arrived and is not yet followed
    EmptyOnionTrackingHost m_defaultHost;
    OnionTrackingHost* m_host = &m_defaultHost;
    std::unique_ptr<OnionTrackingHost> m_ownedHost;
};

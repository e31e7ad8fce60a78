#pragma once
// Length and angle measurements of one project. The manager keeps them in memory in the
// project's physical coordinates, in the project's database in voxel units (one record per
// anchor, per angle and per label position, and two counts) and hands the whole lists to the
// shared world state after every interactive change; while the world state holds applied
// state (a session, a narration, key frames) it follows the world state's lists instead. It
// also owns the label handles of the length measurements and the scale bar, draws all of it
// once a frame, and moves the records between the project and CSV and JSON files.
// Frame thread only.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "pointannotations/measuringtoolmanager/measuringtoolhost.h"
#include "foundation/pointgrid/pointgrid.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;

class MeasuringToolManager {
public:
    using Anchor = ProjectIO::AnchorRecord;
    using AngleAnchor = ProjectIO::AngleRecord;

    // What a hand's last hover query found. Indices into the lists, not pointers: the lists
    // are replaced whenever the world state hands new ones over.
    struct HoveredMeasurement {
        int kind = 0;          // 0 nothing, 1 an anchor of a length measurement, 2 a point of an angle
        int measurement = -1;  // kind 1: the length measurement; kind 2: the angle
        int anchor = -1;       // kind 1: the anchor within it
        int pointIndex = 0;    // kind 2: 1 the vertex, 2 ref1, 3 ref2
    };

    MeasuringToolManager();
    ~MeasuringToolManager();
    MeasuringToolManager(const MeasuringToolManager&) = delete;
    MeasuringToolManager& operator=(const MeasuringToolManager&) = delete;

    // The project's offer (not owned; it outlives the manager). Without one the manager makes
    // no label handles, writes unguarded and publishes nothing.
    void InjectHost(MeasuringToolHost* host) { m_host = host; }
    // Binds the manager and loads the measurements (physical positions) of the accessor's
    // experiment, converting the older "measurements::" and "angles::" records.
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- changes (the measuring tool) ---------------------------------------------------------
    // segmentLengths[i]: the distance of anchor i from anchor i - 1 as the tool measured it.
    void AddLengthMeasurement(const std::vector<glm::vec3>& positions, const std::vector<float>& segmentLengths);
    void AddAngleMeasurement(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2);
    // Degrees at `vertex` between the directions to `a` and `b`; 0 when an arm has no length.
    static float ComputeAngle(const glm::vec3& a, const glm::vec3& vertex, const glm::vec3& b);
    void RemoveLastLength();
    void RemoveLastAngle();
    void ClearLengths();
    void ClearAngles();
    // Rewrites every length and angle record from the lists and mirrors both lists.
    void SaveMeasurements();

    // ---- label handles, hovering, moving and deleting ------------------------------------------
    // The handle of the newest length measurement at `position` (physical coordinates).
    void AddLabelPosition(const glm::vec3& position);
    void ClearLabels();
    // The nearest measurement point within 0.01 world units of `pointer` (world coordinates).
    const HoveredMeasurement& GetHoveredMeasurement(const glm::vec3& pointer, bool hand);
    void ClearHoveredMeasurement(bool hand);
    // The hand's last record; kind 0 once the measurement it named was removed or replaced.
    const HoveredMeasurement& GetHoveredRecord(bool hand) const { return m_hovered[hand ? 1 : 0]; }
    // Moves the hovered point to `position` (physical) and recomputes what depends on it;
    // nothing when the hovered point no longer exists.
    void MoveHoveredPoint(bool hand, const glm::vec3& position);
    void DeleteHoveredMeasurement(bool hand);

    // ---- per frame ------------------------------------------------------------------------------
    // Follows the world state, reloads when a session or narration ends, and draws into the
    // renderer when there is one.
    void Update(GeometryRenderer* renderer);
    void DrawScaleBar(GeometryRenderer& renderer);
    // Places the scale bar from the upper corner of the project's box (physical units).
    void InitScaleBar(const glm::vec3& upperCorner);

    // ---- files ----------------------------------------------------------------------------------
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // CSV values are positions in the frame, as DumpCSV writes them.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // ---- accessors --------------------------------------------------------------------------------
    const std::vector<std::vector<Anchor>>& GetLengthMeasurements() const { return m_lengthMeasurements; }
    const std::vector<AngleAnchor>& GetAngleMeasurements() const { return m_angleMeasurements; }
    const std::vector<std::shared_ptr<MeasurementLabel>>& GetLabels() const { return m_labels; }
    bool GetShowMeasurements() const { return m_showMeasurements; }
    void SetShowMeasurements(bool show) { m_showMeasurements = show; }
    bool GetIsAngleMode() const { return m_isAngleMode; }
    void SetIsAngleMode(bool angleMode) { m_isAngleMode = angleMode; }
    bool GetIsFollowingWorldState() const { return m_isFollowingWorldState; }
    void SetIsFollowingWorldState(bool follow) { m_isFollowingWorldState = follow; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    bool GetIsHovering() const { return m_isHovering; }
    glm::vec3& GetScaleBarPosition() { return m_scaleBarPosition; }
    void SetScaleBarPosition(const glm::vec3& position) { m_scaleBarPosition = position; }
    float GetScaleBarLength() const { return m_scaleBarLength; }
    bool GetIsScaleBarHighlighted() const { return m_isScaleBarHighlighted; }
    void SetIsScaleBarHighlighted(bool highlighted) { m_isScaleBarHighlighted = highlighted; }

private:
    bool FullWriteGuard() const;
    // The lists changed shape: a hover index may now name another measurement, so both
    // hands' records end (a point being dragged is let go rather than moved elsewhere).
    void ForgetHovers();
    glm::vec3 VoxelSize() const;
    void Publish();
    // Appends one measurement; writes its records when `write`.
    void AppendLength(const std::vector<glm::vec3>& positions, const std::vector<float>& segmentLengths, bool write);
    void AppendAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2, bool write);
    // Appends the lists again in order; with `write` they replace every length or angle
    // record of the experiment.
    void RewriteLengthRecords(bool write);
    void RewriteAngleRecords(bool write);
    void RewriteLabelRecords(int firstNumber);
    void LoadLengths(const glm::vec3& voxelSize);
    void LoadAngles(const glm::vec3& voxelSize);
    void MakeLoadedLabel(int recordNumber, const std::vector<Anchor>& anchors, const glm::vec3& voxelSize);
    std::shared_ptr<MeasurementLabel> MakeLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                                const glm::vec3& voxelSize);
    void FollowWorldState();
    // The hover query through the grid of stored points; false when the model matrix gives no
    // usable bound (the caller then walks every point).
    bool FindHoveredThroughGrid(const glm::vec3& pointer, const glm::mat4& model, HoveredMeasurement& found);
    void DrawDashedLine(GeometryRenderer& renderer, const glm::vec3& s, const glm::vec3& e, float dash,
                        const glm::ivec4& colour) const;
    void DrawText(GeometryRenderer& renderer, const glm::vec3& at, const std::string& text, const glm::ivec2& size,
                  const glm::vec4& background, bool flag, const glm::ivec4& anchorColour) const;
    float Size(float roomSize) const;

    MeasuringToolHost* m_host = nullptr;
    std::vector<std::vector<Anchor>> m_lengthMeasurements;
    std::vector<AngleAnchor> m_angleMeasurements;
    glm::vec3 m_scaleBarPosition{0.0f};
    float m_scaleBarLength = 0.0f;
    bool m_isScaleBarHighlighted = false;
    bool m_showMeasurements = true;
    ProjectIO::DBAccessor m_db;
    bool m_isAngleMode = false;
    std::array<HoveredMeasurement, 2> m_hovered{};
    bool m_isHovering = false;
    // Every stored point in project coordinates (owner: the length measurement, or the angle
    // with the top bit set; part: the anchor, or the angle's point 0 to 2), rebuilt on the
    // first hover after the lists changed or the hover reach outgrew its cells.
    PointGrid m_hoverGrid;
    bool m_hoverGridStale = true;
    bool m_wasConnected = false;
    bool m_wasNarrationActive = false;
    bool m_isFollowingWorldState = true;
    std::pair<bool, bool> m_areMenusDirty{false, false};
    std::vector<std::shared_ptr<MeasurementLabel>> m_labels;
    glm::mat4 m_lastModelMatrix{1.0f};
    // The stored length records are numbered otherwise than the list (a stored measurement
    // was too short to load): the next guarded write renumbers them all first.
    bool m_lengthRecordsOutOfStep = false;
    // Room-to-project scale of the current Update's drawing, and the dashes it may still draw.
    float m_drawScale = 1.0f;
    mutable int m_dashesLeft = 0;
};

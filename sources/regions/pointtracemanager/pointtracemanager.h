#pragma once
// Point traces: seven traces named after the counting colours, each a position per frame
// (scene units). The manager keeps the traces of one experiment, writes every edit through
// (outside demo mode), answers where a trace is at any frame, draws the traces with a marker
// at the current frame and moves them between the project and CSV and JSON files. Traces
// take no part in the shared state. Frame thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;

class PointTraceManager {
public:
    using Trace = ProjectIO::TraceRecord;
    using FrameKey = uint32_t;  // frames order as unsigned numbers
    static constexpr int k_traceCount = 7;
    static constexpr int k_eraserId = 7;  // a name with an id but no trace

    // The stored point nearest to a position: frame, trace id, position.
    struct NearestPoint {
        FrameKey frame = FrameKey(-1);
        int id = k_traceCount;
        glm::vec3 position{0.0f};
    };
    // A position at a frame and whether it is a stored point (see the queries below).
    using FramePosition = std::pair<bool, glm::vec3>;

    // Seven empty traces named "Red" to "Violet".
    PointTraceManager();
    ~PointTraceManager();

    // Binds and loads the traces (scene units) over those in memory, moving records of
    // earlier versions ("traces::") to their present keys first; records of other names
    // have no slot and are skipped.
    void InjectDB(ProjectIO::DBAccessor db);
    // Edits are not written while `isDemoMode` answers true.
    void SetWriteGuards(ProjectIO::WriteGuardAnswers guards) { m_guards = std::move(guards); }

    // ---- editing: ids outside 0..6 are ignored -------------------------------------------------
    // Sets the point of a frame and writes the trace.
    void InsertPoint(int id, FrameKey frame, const glm::vec3& position);
    // Removes the point of a frame, if any, and writes the trace in any case.
    void ErasePoint(int id, FrameKey frame);
    // Empties the seven traces in memory only.
    void ClearAllTrace();

    // ---- queries ---------------------------------------------------------------------------------
    // Ties go to the lower trace id, then the lower frame; with no point: frame -1, id 7.
    NearestPoint GetNearestPoint(const glm::vec3& position) const;
    // Below the first stored frame the first point, above the last the last point, between
    // two stored frames the linear interpolation (flag false); (false, 0) for a trace id
    // outside 0..6 or a trace without points.
    FramePosition GetPositionAtFrame(int id, FrameKey frame) const;
    // The point of the largest stored frame below `frame` (the first point when `frame` lies
    // below every stored frame).
    FramePosition GetPositionLowerBoundAtFrame(int id, FrameKey frame) const;
    // The point of the smallest stored frame above `frame`.
    FramePosition GetPositionUpperBoundAtFrame(int id, FrameKey frame) const;

    // Draws the traces; `currentFrame` and `frameCount` are -1 without a volume project.
    // Sizes are room units, drawn as `roomToProject` project units each.
    void Update(GeometryRenderer* renderer, int currentFrame, int frameCount, float roomToProject = 1.0f);

    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replace every trace record once the whole file has been read; a malformed line or
    // member is reported and changes nothing.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // The id of a colour name: 0..6 for "Red".."Violet", 7 for "Eraser", -1 otherwise.
    static int GetIDNameByColor(const std::string& name);
    // The counting colours: RGB of ids 0..6, else black; names, "Eraser" for 7, else "Error".
    static glm::ivec3 GetColorByID(int id);
    static std::string GetColorNameByID(int id);
    float GetDefaultPointRadius() const { return m_defaultPointRadius; }
    const std::array<Trace, k_traceCount>& GetTraces() const { return m_traces; }

    // Whether the traces are drawn.
    bool GetShowPoints() const { return m_showPoints; }
    void SetShowPoints(bool show) { m_showPoints = show; }

private:
    static bool IsTraceId(int id) { return static_cast<unsigned>(id) < static_cast<unsigned>(k_traceCount); }
    void StoreTraces(const std::vector<Trace>& traces);
    void WriteTrace(int id);
    void MigrateEarlierRecords(const glm::vec3& voxelSize);

    ProjectIO::DBAccessor m_db;
    ProjectIO::WriteGuardAnswers m_guards;
    std::array<Trace, k_traceCount> m_traces;
    bool m_showPoints = true;
    float m_defaultPointRadius = 0.001f;
};

#pragma once
// Point traces: seven traces named after the counting colours, each a position per frame.
// This part holds the records of one experiment and moves them between the project and
// CSV and JSON files.
#include <array>
#include <filesystem>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class PointTraceManager {
public:
    using Trace = ProjectIO::TraceRecord;
    static constexpr int k_traceCount = 7;

    // Seven empty traces named "Red" to "Violet".
    PointTraceManager();
    ~PointTraceManager();

    // Binds and loads the traces (scene units); records of other names have no slot.
    void InjectDB(ProjectIO::DBAccessor db);

    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replace every trace record once the whole file has been read; a malformed line or
    // member is reported and changes nothing.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // The slot of a trace name, or -1.
    static int GetIDNameByColor(const std::string& name);
    const std::array<Trace, k_traceCount>& GetTraces() const { return m_traces; }

    // Whether the traces are drawn.
    bool GetShowPoints() const { return m_showPoints; }
    void SetShowPoints(bool show) { m_showPoints = show; }

private:
    void StoreTraces(const std::vector<Trace>& traces);

    ProjectIO::DBAccessor m_db;
    std::array<Trace, k_traceCount> m_traces;
    bool m_showPoints = true;
};

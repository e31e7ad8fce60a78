#pragma once
// Length and angle measurements. This part holds the records of one experiment and moves
// them between the project and CSV and JSON files.
#include <filesystem>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class MeasuringToolManager {
public:
    using Anchor = ProjectIO::AnchorRecord;
    using AngleAnchor = ProjectIO::AngleRecord;

    MeasuringToolManager();
    ~MeasuringToolManager();

    // Binds the manager and loads the measurements (physical positions).
    void InjectDB(ProjectIO::DBAccessor db);

    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // CSV values are physical positions centred on the volume; no frame applies.
    bool IngestCSV(const std::filesystem::path& path);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // Degrees at `vertex` between the directions to `a` and `b`; 0 for a zero-length arm.
    static float ComputeAngle(const glm::vec3& a, const glm::vec3& vertex, const glm::vec3& b);

    const std::vector<std::vector<Anchor>>& GetLengthMeasurements() const { return m_lengthMeasurements; }
    const std::vector<AngleAnchor>& GetAngleMeasurements() const { return m_angleMeasurements; }

private:
    ProjectIO::DBAccessor m_db;
    std::vector<std::vector<Anchor>> m_lengthMeasurements;
    std::vector<AngleAnchor> m_angleMeasurements;
};

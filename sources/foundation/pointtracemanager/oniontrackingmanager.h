#pragma once
// Onion-skin point series: per series a colour and one position per frame. This part holds
// the records of one experiment and moves them between the project and CSV files.
#include <filesystem>
#include <map>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class OnionTrackingManager {
public:
    using Series = ProjectIO::OnionSeriesRecord;

    OnionTrackingManager();
    ~OnionTrackingManager();

    // Binds and loads the series (positions in scene units).
    void InjectDB(ProjectIO::DBAccessor db);

    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replaces every series record; a malformed line is reported and changes nothing.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    const std::map<int32_t, Series>& GetSeries() const { return m_series; }

private:
    ProjectIO::DBAccessor m_db;
    std::map<int32_t, Series> m_series;  // by series id
};

#pragma once
// Counting points: coloured markers in seven colours. This part holds the records of one
// experiment and moves them between the project and CSV, Vaa3D and JSON files.
#include <utility>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class CountingPointManager {
public:
    // Position in scene units (voxel units times the voxel size), colour id, unique id.
    using ColorPoint = ProjectIO::ColorPointRecord;

    CountingPointManager();

    // Binds the manager to the database and loads the current experiment's points.
    void InjectDB(ProjectIO::DBAccessor db);

    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // The imports replace the stored points of the experiment. A file that cannot be read,
    // or a line or member that is malformed, is reported and leaves the records as they were.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestCSVFromVaa3D(const std::filesystem::path& path, glm::vec3 size);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    const std::vector<ColorPoint>& GetPoints() const { return m_points; }
    int GetTotalCount() const { return m_totalCount; }

    // "Red" to "Violet" for 0 to 6, "Eraser" for 7, "Error" otherwise.
    static std::string GetColorNameByID(int id);
    // -1 when the name is none of the eight.
    static int GetColorIDByName(const std::string& name);

    // Whether the points are drawn; `menusDirty` flags the two point menus for rebuilding.
    bool GetShowCount() const { return m_showCount; }
    void SetShowCount(bool show, std::pair<bool, bool> menusDirty = {true, true}) {
        m_showCount = show;
        m_menusDirty = menusDirty;
    }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }

private:
    // Replaces the experiment's points with these (voxel units).
    void StorePoints(const std::vector<ColorPoint>& points);

    ProjectIO::DBAccessor m_db;
    std::vector<ColorPoint> m_points;
    std::map<int, int> m_countMap;
    int m_totalCount = 0;
    int m_uniqueID = 0;
    bool m_showCount = true;
    std::pair<bool, bool> m_menusDirty{true, true};
};

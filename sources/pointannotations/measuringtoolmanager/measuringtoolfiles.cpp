// Measurements as CSV and JSON files: the project store's exports and imports.
#include <cmath>

#include <glm/geometric.hpp>
#include <json/value.h>

#include "pointannotations/measuringtoolmanager/measurementkeys.h"
#include "pointannotations/measuringtoolmanager/measurementrecords.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"

using namespace MeasurementKeys;

namespace {

using ProjectIO::CoordinateFrame;

Json::Value Point(const glm::vec3& p) {
    Json::Value value(Json::objectValue);
    value["x"] = p.x;
    value["y"] = p.y;
    value["z"] = p.z;
    return value;
}

bool ReadPoint(ProjectIO::JsonFields& fields, const Json::Value& parent, const char* name, const std::string& where,
               glm::vec3& p) {
    const Json::Value* member = nullptr;
    // Names the point in error texts: where "angles[0]" and name "ref1" give "angles[0].ref1".
    const std::string path = where + "." + name;
    // `member` is followed only once Member has succeeded, and the chain stops at the first field
    // that fails.
    return fields.Member(parent, name, where, member) && fields.Float(*member, "x", path, p.x) &&
           fields.Float(*member, "y", path, p.y) && fields.Float(*member, "z", path, p.z);
}

}  // namespace

// Writes the length measurements in memory, one line each; only DumpJSON writes the angles too.
bool MeasuringToolManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text = "x1,y1,z1,...,xn,yn,zn\n";
    for (const auto& anchors : m_lengthMeasurements) {
        for (const Anchor& anchor : anchors) {
            const glm::vec3 p = frame.ToCustomFrame(anchor.position, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
            // A comma follows each number, the last one too, so two anchors give six values and a
            // closing comma that IngestCSV drops again.
            text += ProjectIO::FormatFloat(p.x) + "," + ProjectIO::FormatFloat(p.y) + "," + ProjectIO::FormatFloat(p.z) + ",";
        }
        text += "\n";
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool MeasuringToolManager::DumpJSON(const std::filesystem::path& path, const CoordinateFrame& frame) {
    Json::Value root(Json::objectValue);
    Json::Value measurements;  // an empty list stays null
    for (const auto& anchors : m_lengthMeasurements) {
        Json::Value measurement(Json::objectValue);
        Json::Value list(Json::arrayValue);
        float length = 0.0f;
        glm::vec3 previous(0.0f);
        for (size_t i = 0; i < anchors.size(); ++i) {
            const glm::vec3 p = frame.ToCustomFrame(anchors[i].position, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
            // Summed between the converted points, so the length agrees with the coordinates in
            // the file; the anchors' own totalLength is not used. Points at x = 0, 3 and 7 give 3
            // + 4 = 7.
            if (i > 0) length += glm::distance(previous, p);
            previous = p;
            list.append(Point(p));
        }
        measurement["anchors"] = list;
        measurement["length"] = length;
        measurements.append(measurement);
    }
    Json::Value angles;
    for (const AngleAnchor& angle : m_angleMeasurements) {
        auto map = [&](const glm::vec3& p) {
            return frame.ToCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
        };
        const glm::vec3 position = map(angle.position), ref1 = map(angle.ref1), ref2 = map(angle.ref2);
        Json::Value value(Json::objectValue);
        value["position"] = Point(position);
        value["ref1"] = Point(ref1);
        value["ref2"] = Point(ref2);
        // Computed from the converted points and not taken from angle.angle, so it matches the
        // coordinates written beside it.
        value["angle"] = ComputeAngle(ref1, position, ref2);
        angles.append(value);
    }
    root["measurements"] = measurements;
    root["angles"] = angles;
    return ProjectIO::WriteWholeFile(path, ProjectIO::StyledJson(root));
}

// Parses the whole file into `measurements` first. The store and the lists in memory are replaced
// only after every line has passed, so a false return leaves both as they were.
bool MeasuringToolManager::IngestCSV(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) {
        Print(LogWarning, "Path provided to MeasuringToolManager::IngestCSV could not be used to open file.");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    const std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    std::vector<std::vector<glm::vec3>> measurements;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), ",");
        // Every exported line ends in ','; the empty field after it carries nothing.
        if (!fields.empty() && ProjectIO::Trim(fields.back()).empty()) fields.pop_back();
        // Blank lines, such as the one after the file's last line break, make no measurement.
        if (fields.empty()) continue;
        std::vector<glm::vec3> positions;
        // Only full triples are read: with 7 values the loop takes those starting at 0 and 3 and
        // leaves the seventh to the check below, where 7 % 3 = 1 rejects the file.
        for (size_t f = 0; f + 2 < fields.size(); f += 3) {
            glm::vec3 p;
            if (!ProjectIO::ParseFloat(fields[f], p.x) || !ProjectIO::ParseFloat(fields[f + 1], p.y) ||
                !ProjectIO::ParseFloat(fields[f + 2], p.z)) {
                Print(LogError, "Line %zu of %s: a coordinate is not a number; nothing was imported.", i + 1,
                      path.string().c_str());
                return false;
            }
            // Held as physical positions centred on the volume, as the export reads them.
            positions.push_back(frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits));
        }
        // Runs after the triples, so an unreadable number in a full triple is reported before a
        // wrong count.
        if (fields.size() % 3 != 0) {
            Print(LogError, "Line %zu of %s: %zu values do not make whole anchors; nothing was imported.", i + 1,
                  path.string().c_str(), fields.size());
            return false;
        }
        measurements.push_back(std::move(positions));
    }
    m_db.DeletePrefix(k_distancePrefix);
    m_db.DeletePrefix(k_labelPositionPrefix);
    // The count starts at 0 and is raised after each measurement's anchors, so it does not run
    // ahead of the records.
    WriteIntToDB(m_db, k_measurementCountKey, 0);
    m_lengthMeasurements.clear();
    m_hoverGridStale = true;
    const glm::vec3 voxelSize = VoxelSize();
    for (const auto& positions : measurements) {
        const int m = static_cast<int>(m_lengthMeasurements.size()) + 1;
        std::vector<Anchor> anchors;
        for (size_t i = 0; i < positions.size(); ++i) {
            Anchor anchor;
            anchor.position = positions[i];
            anchor.segmentLength = i == 0 ? 0.0f : glm::distance(positions[i - 1], positions[i]);
            // Reads the previous anchor's total, so it must come before the push_back. Positions
            // at x = 0, 3 and 7 give segments 0, 3, 4 and totals 0, 3, 7.
            anchor.totalLength = (anchors.empty() ? 0.0f : anchors.back().totalLength) + anchor.segmentLength;
            anchors.push_back(anchor);
            Anchor stored = anchor;
            // Memory keeps physical positions while the store holds voxel units, so only the copy
            // is divided: with a voxel size of 2, x = 10 is stored as 5.
            stored.position /= voxelSize;
            WriteAnchorToDB(m_db, Key(m_db, AnchorName(m, static_cast<int>(i + 1))), stored);
        }
        m_lengthMeasurements.push_back(std::move(anchors));
        m_hoverGridStale = true;
        WriteIntToDB(m_db, k_measurementCountKey, m);
    }
    return true;
}

bool MeasuringToolManager::IngestJSON(const std::filesystem::path& path, const CoordinateFrame& frame) {
    std::string text;
    ProjectIO::ReadWholeFile(path, text);  // an unreadable file gives no text, which fails to parse
    // Keeps the text up to the first NUL; without one, find gives npos and substr keeps it all.
    text = text.substr(0, text.find('\0'));
    Json::Value root;
    if (!ProjectIO::ParseJsonFileText(path, text, root)) return false;
    std::string error;
    // Read and check everything before anything is replaced.
    ProjectIO::JsonFields fields(error);
    std::vector<std::vector<glm::vec3>> lengths;
    std::vector<AngleAnchor> angles;
    const Json::Value* list = nullptr;
    bool ok = fields.Member(root, "measurements", "(root)", list) && fields.Array(*list, "measurements");
    // `ok` is part of each loop's condition, so the first bad field stops the reading. The isArray
    // test passes over a null list, which is what DumpJSON writes when it has nothing to list.
    for (Json::ArrayIndex m = 0; ok && list->isArray() && m < list->size(); ++m) {
        const std::string where = "measurements[" + std::to_string(m) + "]";
        const Json::Value* anchors = nullptr;
        ok = fields.Member((*list)[m], "anchors", where, anchors) && fields.Array(*anchors, where + ".anchors");
        std::vector<glm::vec3> points;
        for (Json::ArrayIndex a = 0; ok && anchors->isArray() && a < anchors->size(); ++a) {
            const std::string anchorWhere = where + ".anchors[" + std::to_string(a) + "]";
            glm::vec3 p;
            ok = fields.Float((*anchors)[a], "x", anchorWhere, p.x) && fields.Float((*anchors)[a], "y", anchorWhere, p.y) &&
                 fields.Float((*anchors)[a], "z", anchorWhere, p.z);
            // Converted straight to voxel units, which IngestCSV reaches by dividing by the voxel
            // size, so these points go to the store as they are.
            points.push_back(frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels));
        }
        lengths.push_back(std::move(points));
    }
    ok = ok && fields.Member(root, "angles", "(root)", list) && fields.Array(*list, "angles");
    for (Json::ArrayIndex n = 0; ok && list->isArray() && n < list->size(); ++n) {
        const std::string where = "angles[" + std::to_string(n) + "]";
        AngleAnchor angle;
        ok = ReadPoint(fields, (*list)[n], "position", where, angle.position) &&
             ReadPoint(fields, (*list)[n], "ref1", where, angle.ref1) && ReadPoint(fields, (*list)[n], "ref2", where, angle.ref2);
        angle.position = frame.FromCustomFrame(angle.position, CoordinateFrame::Center, CoordinateFrame::Voxels);
        angle.ref1 = frame.FromCustomFrame(angle.ref1, CoordinateFrame::Center, CoordinateFrame::Voxels);
        angle.ref2 = frame.FromCustomFrame(angle.ref2, CoordinateFrame::Center, CoordinateFrame::Voxels);
        // Recomputed from the converted points; the "angle" and "length" values in the file are
        // not read.
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        m_hoverGridStale = true;
        angles.push_back(angle);
    }
    // The last exit before the store is changed: everything below deletes and writes.
    if (!ok) {
        Print(LogError, "%s: %s; nothing was imported.", path.string().c_str(), error.c_str());
        return false;
    }
    m_db.DeletePrefix(k_distancePrefix);
    m_db.DeletePrefix(k_labelPositionPrefix);
    for (size_t m = 0; m < lengths.size(); ++m) {
        // Restarts for each measurement, so totals do not run on from the one before.
        float total = 0.0f;
        for (size_t a = 0; a < lengths[m].size(); ++a) {
            Anchor anchor;
            anchor.position = lengths[m][a];
            anchor.segmentLength = a == 0 ? 0.0f : glm::distance(lengths[m][a - 1], lengths[m][a]);
            total += anchor.segmentLength;
            anchor.totalLength = total;
            // The loops count from 0 but the records from 1, so the first anchor is
            // "distanceMeasurements::1::1".
            WriteAnchorToDB(m_db, Key(m_db, AnchorName(static_cast<int>(m + 1), static_cast<int>(a + 1))), anchor);
        }
    }
    WriteIntToDB(m_db, k_measurementCountKey, static_cast<int>(lengths.size()));
    // Deleted before the rewrite, so a file with fewer angles leaves none of the old higher
    // numbers behind.
    m_db.DeletePrefix(k_anglePrefix);
    for (size_t n = 0; n < angles.size(); ++n) WriteExperimentAngleAnchorToDB(m_db, k_anglePrefix + std::to_string(n + 1), angles[n]);
    WriteIntToDB(m_db, k_angleCountKey, static_cast<int>(angles.size()));
    return true;
}

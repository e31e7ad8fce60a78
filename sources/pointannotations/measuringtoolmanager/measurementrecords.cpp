/*
 * Writes and reads measurement records through a DBAccessor, turning a record name into a full key
 * where needed.
 */
#include "pointannotations/measuringtoolmanager/measurementrecords.h"

bool WriteAnchorToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::AnchorRecord& anchor) {
    // An empty key, which stands for a name that did not fit, is refused before the store is
    // touched.
    return !fullKey.empty() && db.WriteValue(fullKey, anchor);
}

bool WriteAngleAnchorToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::AngleRecord& angle) {
    return !fullKey.empty() && db.WriteValue(fullKey, angle);
}

bool WriteExperimentAngleAnchorToDB(ProjectIO::DBAccessor& db, const std::string& name, const ProjectIO::AngleRecord& angle) {
    return WriteAngleAnchorToDB(db, ProjectIO::ExperimentKey(db, name), angle);
}

bool ReadAnchorsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                       std::vector<std::pair<std::string, ProjectIO::AnchorRecord>>& anchors) {
    db.ReadAllWithPrefix(fullPrefix, anchors);
    // True says nothing about how many records were found; an empty list is a normal result.
    return true;
}

bool ReadAngleAnchorsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                            std::vector<std::pair<std::string, ProjectIO::AngleRecord>>& angles) {
    db.ReadAllWithPrefix(fullPrefix, angles);
    return true;
}

#pragma once
// The record helpers of measurements over a DBAccessor: the 20-byte anchor and the 40-byte
// angle encodings under full keys, and the readers of every record under a full prefix.
#include <string>
#include <utility>
#include <vector>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/dbaccessor.h"

bool WriteAnchorToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::AnchorRecord& anchor);
bool WriteAngleAnchorToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::AngleRecord& angle);
// The record name with the accessor's experiment in front.
bool WriteExperimentAngleAnchorToDB(ProjectIO::DBAccessor& db, const std::string& name, const ProjectIO::AngleRecord& angle);
// Empty the list, then one pair (full key, value) per record under the prefix, in key order;
// empty values and values that do not decode whole are skipped.
bool ReadAnchorsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                       std::vector<std::pair<std::string, ProjectIO::AnchorRecord>>& anchors);
bool ReadAngleAnchorsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                            std::vector<std::pair<std::string, ProjectIO::AngleRecord>>& angles);

/*
 * Builds the names that measurement records and their counts are stored under, and puts the
 * accessor's experiment in front of them. A record's name is a prefix plus numbers, so deleting or
 * reading by prefix covers a whole group.
 */
#pragma once
// The record names of measurements within an experiment.
#include <string>

#include "projectfileio/annotationrecords.h"
#include "projectfileio/dbaccessor.h"

namespace MeasurementKeys {

inline constexpr const char* k_distancePrefix = "distanceMeasurements::";
// The closing "::" keeps this prefix from matching "measurementsLabelPos::" names as well.
inline constexpr const char* k_legacyDistancePrefix = "measurements::";
inline constexpr const char* k_labelPositionPrefix = "measurementsLabelPos::";
inline constexpr const char* k_anglePrefix = "angleMeasurements::";
inline constexpr const char* k_legacyAnglePrefix = "angles::";
inline constexpr const char* k_measurementCountKey = "numberOfMeasurements";
inline constexpr const char* k_angleCountKey = "numberOfAngles";
inline constexpr const char* k_voxelSizeKey = "voxelSize";

// "distanceMeasurements::%d::%d".
inline std::string AnchorName(int measurement, int anchor) {
    // Measurement 1, anchor 2 gives "distanceMeasurements::1::2"; the file imports count both from
    // 1.
    return k_distancePrefix + std::to_string(measurement) + "::" + std::to_string(anchor);
}
// "measurementsLabelPos::%d".
inline std::string LabelName(int measurement) { return k_labelPositionPrefix + std::to_string(measurement); }
// The accessor's experiment, "::" and the name.
inline std::string Key(const ProjectIO::DBAccessor& db, const std::string& name) { return ProjectIO::ExperimentKey(db, name); }

}  // namespace MeasurementKeys

#pragma once
// The stored label instances: "labelInstances::" (older, position and text) and
// "labelInstancesScaled::" (voxel-unit position, text and scale), with their record names.
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

struct LabelInstanceRecord {
    glm::vec3 position{0.0f};
    std::string text;
    float scale = 0.0f;
};

// Each record is its full key and what it holds; records with an empty value are skipped and
// damaged ones logged and skipped.
using LabelInstanceRecords = std::vector<std::pair<std::string, LabelInstanceRecord>>;

// x, y, z and the text; the scale is left 0.
bool ReadLabelInstancesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                              LabelInstanceRecords& instances);
// `groupName` is put behind the current experiment.
bool ReadScaledLabelInstancesFromDB(const ProjectIO::DBAccessor& db, const std::string& groupName,
                                    LabelInstanceRecords& instances);
// `recordName` is put behind the current experiment; false when the key would not fit.
bool WriteScaledLabelInstanceToDB(ProjectIO::DBAccessor& db, const std::string& recordName,
                                  const LabelInstanceRecord& instance);

// The record names: the text directly followed by x "_" y "_" z, and "_scale:" s for the
// scaled ones, each number written with "%f".
std::string LegacyLabelRecordName(const LabelInstanceRecord& instance);
std::string ScaledLabelRecordName(const LabelInstanceRecord& instance);

// The encodings themselves (20 + N and 16 + N bytes).
bool WriteScaledLabelInstance(const KZ::FileHandle& file, const LabelInstanceRecord& instance);
bool ReadScaledLabelInstance(const KZ::FileHandle& file, LabelInstanceRecord& instance);
bool ReadLegacyLabelInstance(const KZ::FileHandle& file, LabelInstanceRecord& instance);

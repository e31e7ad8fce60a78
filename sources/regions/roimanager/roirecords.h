#pragma once
// The project-database records of regions of interest and their masks: "roiMeta::%d" (id and
// box in voxel units, 28 bytes), "roiMask::%d" (a raster record), "roiMin::%d" and
// "roiMax::%d" (the box's corners in model space). Also used by the project's metadata code.
#include <string>
#include <utility>
#include <vector>

#include "regions/roimanager/roimanager.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

// The record's fields in order: int32 id, then the minimum and maximum corner. False when the
// handle holds fewer bytes.
bool ReadRoiMetaRecord(const KZ::FileHandle& file, ROIManager::RoiMeta& meta);
bool WriteRoiMetaRecord(const KZ::FileHandle& file, const ROIManager::RoiMeta& meta);
bool WriteRoiMetaToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ROIManager::RoiMeta& meta);
// Every readable record under the full prefix, in key order; empty values and records that
// are cut short or hold numbers that are not finite are skipped. Always true.
bool ReadRoiMetasFromDB(const ProjectIO::DBAccessor& db, const std::string& prefixKey,
                        std::vector<std::pair<std::string, ROIManager::RoiMeta>>& list);
bool WriteRasterToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const Raster& raster);
// The raster under the full key, or `fallback` (sharing its buffer) when the key is absent or
// its record cannot be read.
Raster ReadRasterFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey, const Raster& fallback);
// "%s::%s" of the accessor's experiment and the key.
std::string RoiFullKey(const ProjectIO::DBAccessor& db, const std::string& key);

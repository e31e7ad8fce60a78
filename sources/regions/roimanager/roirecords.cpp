/*
 * Turns region boxes and mask rasters into project-database values and back. A box goes through a
 * fixed field order that reader and writer share, by way of an in-memory file, while rasters are
 * left to the accessor's own conversion. Listing checks each box record and passes over damaged
 * ones, so one bad record does not hide the others.
 */
#include "regions/roimanager/roirecords.h"

#include <cmath>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace {

bool FiniteRecordCorner(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool ReadRoiMetaRecord(const KZ::FileHandle& file, ROIManager::RoiMeta& meta) {
    // Read into a local first, so a record that ends early leaves the caller's meta unchanged.
    ROIManager::RoiMeta read;
    if (!(KZ::Read(file, read.id) && KZ::Read(file, read.bb.min) && KZ::Read(file, read.bb.max))) return false;
    meta = read;
    return true;
}

// The order and types must match ReadRoiMetaRecord: 4 bytes of id and two corners of 12 bytes make
// 28.
bool WriteRoiMetaRecord(const KZ::FileHandle& file, const ROIManager::RoiMeta& meta) {
    return KZ::Write(file, meta.id) && KZ::Write(file, meta.bb.min) && KZ::Write(file, meta.bb.max);
}

bool WriteRoiMetaToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ROIManager::RoiMeta& meta) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    if (!WriteRoiMetaRecord(file, meta)) return false;
    // The length is given explicitly because the binary record can contain zero bytes.
    return db.Put(fullKey, std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize()));
}

bool ReadRoiMetasFromDB(const ProjectIO::DBAccessor& db, const std::string& prefixKey,
                        std::vector<std::pair<std::string, ROIManager::RoiMeta>>& list) {
    // Earlier contents are dropped even when no record is found.
    list.clear();
    for (ProjectIO::DBAccessor::Iterator it(db, prefixKey); it.Valid(); it.Next()) {
        if (it.IsValueEmpty()) continue;
        ROIManager::RoiMeta meta;
        const std::string key = it.GetKey();
        // A record that is cut short, names no region or holds a box that is not finite
        // would put a region nobody can use into the list.
        const KZ::FileHandle value = it.GetValue();
        // The size is tested before anything is read, and longer records are accepted. Id 0 is
        // refused because SelectRoiByID uses it for no selection.
        if (value.GetSize() < uint64_t(ROIManager::RoiMeta::size) || !ReadRoiMetaRecord(value, meta) || meta.id == 0 || !FiniteRecordCorner(meta.bb.min) || !FiniteRecordCorner(meta.bb.max)) {
            Print(LogWarning, "Region of interest record %s is damaged and was skipped", key.c_str());
            continue;
        }
        list.emplace_back(key, meta);
    }
    return true;
}

bool WriteRasterToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const Raster& raster) {
    return db.WriteValue(fullKey, raster);
}

Raster ReadRasterFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey, const Raster& fallback) {
    return db.ReadValue(fullKey, fallback);
}

std::string RoiFullKey(const ProjectIO::DBAccessor& db, const std::string& key) {
    return db.GetCurrentExperiment() + "::" + key;
}

/*
 * Keeps the stored bytes of every record the given mesh names key, so that Restore can later write
 * them back over whatever replaced them. A record Take could not get is held as an empty optional,
 * and Restore deletes what has since appeared under its key.
 */
#include "meshes/meshset/meshrecordsnapshot.h"

#include "meshes/meshset/meshrecords.h"

namespace {

// Every record family a mesh's name keys.
constexpr const char* k_families[] = {MeshRecords::k_meshes,    MeshRecords::k_boxes,        MeshRecords::k_meta,
                                      MeshRecords::k_colors,    MeshRecords::k_materials,    MeshRecords::k_specificTags,
                                      MeshRecords::k_transform, MeshRecords::k_parts};

}  // namespace

void MeshRecordSnapshot::Take(const ProjectIO::DBAccessor& db, const std::vector<std::string>& names) {
    m_records.clear();
    for (const std::string& name : names) {
        for (const char* family : k_families) {
            const std::string key = family + name;
            std::string fullKey, bytes;
            std::optional<std::string> value;
            if (db.MakeExperimentKey(key, fullKey) && db.Get(fullKey, bytes)) value = std::move(bytes);
            // Two names give 16 entries, those without a value included. A record of zero bytes
            // still has a value, so it is written back, not deleted.
            m_records.emplace_back(key, std::move(value));
        }
    }
}

bool MeshRecordSnapshot::Restore(ProjectIO::DBAccessor& db) const {
    bool ok = true;
    for (const auto& [key, value] : m_records) {
        if (!value) {
            std::string fullKey, bytes;
            // Only records the job made are removed.
            if (db.MakeExperimentKey(key, fullKey) && db.Get(fullKey, bytes)) ok = db.Delete(key) && ok;
            continue;
        }
        std::string fullKey;
        // `&& ok` stands last so that an earlier failure does not skip this Put: the remaining
        // records are still restored, and the result stays false.
        ok = db.MakeExperimentKey(key, fullKey) && db.Put(fullKey, *value) && ok;
    }
    return ok;
}

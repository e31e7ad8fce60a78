#pragma once
// The stored records of some meshes as they were, so that a job that stores several meshes
// can put the project back when one of them fails: records that existed get their old
// bytes again, records that did not are removed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "projectfileio/dbaccessor.h"

class MeshRecordSnapshot {
public:
    // Keeps every per-mesh record of each name, in the accessor's current experiment.
    void Take(const ProjectIO::DBAccessor& db, const std::vector<std::string>& names);
    // Writes the kept state back; false when a write or a removal failed.
    bool Restore(ProjectIO::DBAccessor& db) const;

private:
    // Inner key and its bytes, or none when the record did not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_records;
};

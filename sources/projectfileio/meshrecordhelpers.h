#pragma once
// The surface-mesh record helpers over the metadata database: each writer serialises one value
// and puts it under a full key; each reader returns every value under a full prefix (the
// experiment, "::" and an inner prefix such as "meshMeta::") with its key, skipping values
// that do not decode as their shape (logged by the accessor).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbvalues.h"

namespace ProjectIO {

class DBAccessor;

template <typename T>
using KeyedValues = std::vector<std::pair<std::string, T>>;

bool WriteIntPairToDB(DBAccessor& db, const std::string& fullKey, const std::array<int32_t, 2>& pair);
bool WriteBoxToDB(DBAccessor& db, const std::string& fullKey, const Box& box);
bool WriteVec3ToDB(DBAccessor& db, const std::string& fullKey, const glm::vec3& value);
bool WriteMeshRecordToDB(DBAccessor& db, const std::string& fullKey, const MeshRecord& record);
bool WriteMaterialRecordToDB(DBAccessor& db, const std::string& fullKey, const MaterialRecord& record);

KeyedValues<std::array<int32_t, 2>> ReadIntPairsFromDB(const DBAccessor& db, const std::string& fullPrefix);
KeyedValues<Box> ReadBoxesFromDB(const DBAccessor& db, const std::string& fullPrefix);
KeyedValues<glm::vec3> ReadVec3sFromDB(const DBAccessor& db, const std::string& fullPrefix);
KeyedValues<MeshRecord> ReadMeshRecordsFromDB(const DBAccessor& db, const std::string& fullPrefix);

}  // namespace ProjectIO

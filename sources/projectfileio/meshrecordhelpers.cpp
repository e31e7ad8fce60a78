/*
 * Puts and lists the surface-mesh values through DBAccessor, with one named function per shape.
 * The writers return what WriteValue reports. The readers all go through ReadAll, so the value
 * type in the signature decides how stored values are decoded. Material records have a writer but
 * no reader among these functions.
 */
#include "projectfileio/meshrecordhelpers.h"

#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

namespace {

// T appears only in the result, so it cannot be deduced and each reader names it. The list is all
// a caller gets back; no status of the read is passed on.
template <typename T>
KeyedValues<T> ReadAll(const DBAccessor& db, const std::string& fullPrefix) {
    KeyedValues<T> values;
    db.ReadAllWithPrefix(fullPrefix, values);
    return values;
}

}  // namespace

bool WriteIntPairToDB(DBAccessor& db, const std::string& fullKey, const std::array<int32_t, 2>& pair) {
    return db.WriteValue(fullKey, pair);
}

bool WriteBoxToDB(DBAccessor& db, const std::string& fullKey, const Box& box) { return db.WriteValue(fullKey, box); }

bool WriteVec3ToDB(DBAccessor& db, const std::string& fullKey, const glm::vec3& value) {
    return db.WriteValue(fullKey, value);
}

bool WriteMeshRecordToDB(DBAccessor& db, const std::string& fullKey, const MeshRecord& record) {
    return db.WriteValue(fullKey, record);
}

bool WriteMaterialRecordToDB(DBAccessor& db, const std::string& fullKey, const MaterialRecord& record) {
    return db.WriteValue(fullKey, record);
}

KeyedValues<std::array<int32_t, 2>> ReadIntPairsFromDB(const DBAccessor& db, const std::string& fullPrefix) {
    return ReadAll<std::array<int32_t, 2>>(db, fullPrefix);
}

KeyedValues<Box> ReadBoxesFromDB(const DBAccessor& db, const std::string& fullPrefix) {
    return ReadAll<Box>(db, fullPrefix);
}

KeyedValues<glm::vec3> ReadVec3sFromDB(const DBAccessor& db, const std::string& fullPrefix) {
    return ReadAll<glm::vec3>(db, fullPrefix);
}

KeyedValues<MeshRecord> ReadMeshRecordsFromDB(const DBAccessor& db, const std::string& fullPrefix) {
    return ReadAll<MeshRecord>(db, fullPrefix);
}

}  // namespace ProjectIO

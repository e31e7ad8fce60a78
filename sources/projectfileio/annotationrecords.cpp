/*
 * Encodes annotation records field by field, without names or padding, so the order of the fields
 * in a Write is the stored format and the matching Read must follow it exactly. Lists and point
 * maps put a count in front, which is held against the bytes left before it is used. The second
 * half offers these records, along with plain integers, vectors and strings, through a DBAccessor.
 * There an empty key or prefix stands for one that could not be built, and the helpers that test
 * for it neither write nor scan.
 */
#include "projectfileio/annotationrecords.h"

#include <cmath>

#include "kzframework/kzfilesystem/kzserialisation.h"

namespace ProjectIO {

// Each read stops at the first field that fails, so a damaged value is never half taken.

bool Write(const KZ::FileHandle& file, const ColorPointRecord& x) {
    // 12 + 4 + 4 = 20 bytes. The && chain fixes the order and stops at the first failure, so the
    // fields before it may already be in the file.
    return KZ::Write(file, x.position) && KZ::Write(file, x.color) && KZ::Write(file, x.uniqueID);
}

bool Read(const KZ::FileHandle& file, ColorPointRecord& x) {
    return KZ::Read(file, x.position) && KZ::Read(file, x.color) && KZ::Read(file, x.uniqueID);
}

// Writes the colour, the count and then 16 bytes per point. The map is walked by ascending frame,
// so equal series give equal bytes.
bool Write(const KZ::FileHandle& file, const OnionSeriesRecord& x) {
    if (!KZ::Write(file, x.color) || !KZ::Detail::WriteCount(file, x.points.size())) return false;
    for (const auto& [frame, position] : x.points)
        if (!KZ::Write(file, frame) || !KZ::Write(file, position)) return false;
    return true;
}

bool Read(const KZ::FileHandle& file, OnionSeriesRecord& x) {
    int32_t count = 0;
    // 16 is the size of one point: 4 bytes of frame and 12 of position. A count of 3 therefore
    // needs 48 more bytes.
    if (!KZ::Read(file, x.color) || !KZ::Detail::ReadCount(file, count, 16)) return false;
    // Drops what a reused record held. If a later point fails, x keeps the points read so far, and
    // only the false result tells the caller not to use them.
    x.points.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t frame = 0;
        glm::vec3 position;
        if (!KZ::Read(file, frame) || !KZ::Read(file, position)) return false;
        x.points[frame] = position;  // a frame met twice keeps the last position
    }
    return true;
}

bool Write(const KZ::FileHandle& file, const TraceRecord& x) {
    if (!KZ::Write(file, x.name) || !KZ::Detail::WriteCount(file, x.points.size())) return false;
    for (const auto& [frame, position] : x.points)
        if (!KZ::Write(file, frame) || !KZ::Write(file, position)) return false;
    return true;
}

// The name comes first and varies in length, so a trace has no fixed size; only its points can be
// held against the bytes left.
bool Read(const KZ::FileHandle& file, TraceRecord& x) {
    int32_t count = 0;
    if (!KZ::Read(file, x.name) || !KZ::Detail::ReadCount(file, count, 16)) return false;
    x.points.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Frames are unsigned here but signed in OnionSeriesRecord. Both take four bytes, so a
        // point is 16 bytes in either format.
        uint32_t frame = 0;
        glm::vec3 position;
        if (!KZ::Read(file, frame) || !KZ::Read(file, position)) return false;
        x.points[frame] = position;
    }
    return true;
}

// Written one field at a time because the struct is padded in memory: `visited` takes a single
// byte and `type` follows it directly, at offset 37.
bool Write(const KZ::FileHandle& file, const SwcVertexRecord& x) {
    return KZ::Write(file, x.id) && KZ::Write(file, x.x) && KZ::Write(file, x.y) && KZ::Write(file, x.z) &&
           KZ::Write(file, x.radius) && KZ::Write(file, x.visited) && KZ::Write(file, x.type);
}

// Skeleton records come from projects of any age: a short value is refused before the reads,
// which would assert on it.
bool Read(const KZ::FileHandle& file, SwcVertexRecord& x) {
    // 8 for the id, 3 * 8 for the coordinates, 4 for the radius, 1 for `visited` and 4 for `type`
    // make 41. Only a shortage is refused; bytes beyond these are left unread. A new field must
    // raise this number too.
    if (file.Remaining() < 41) return false;
    return KZ::Read(file, x.id) && KZ::Read(file, x.x) && KZ::Read(file, x.y) && KZ::Read(file, x.z) &&
           KZ::Read(file, x.radius) && KZ::Read(file, x.visited) && KZ::Read(file, x.type);
}

bool Write(const KZ::FileHandle& file, const SwcEdgeRecord& x) {
    return KZ::Write(file, x.idParent) && KZ::Write(file, x.idChild);
}

bool Read(const KZ::FileHandle& file, SwcEdgeRecord& x) {
    // Two int64 ids of 8 bytes each, the parent first. Swapping them in one of the two functions
    // would turn the edges round.
    if (file.Remaining() < 16) return false;
    return KZ::Read(file, x.idParent) && KZ::Read(file, x.idChild);
}

bool Write(const KZ::FileHandle& file, const SectionMappingRecord& x) {
    return KZ::Write(file, x.vertexId) && KZ::Write(file, x.section);
}

bool Read(const KZ::FileHandle& file, SectionMappingRecord& x) {
    // 8 bytes of vertex id and 4 of section.
    if (file.Remaining() < 12) return false;
    return KZ::Read(file, x.vertexId) && KZ::Read(file, x.section);
}

bool Write(const KZ::FileHandle& file, const AnchorRecord& x) {
    return KZ::Write(file, x.position) && KZ::Write(file, x.segmentLength) && KZ::Write(file, x.totalLength);
}

bool Read(const KZ::FileHandle& file, AnchorRecord& x) {
    return KZ::Read(file, x.position) && KZ::Read(file, x.segmentLength) && KZ::Read(file, x.totalLength);
}

// Three positions of 12 bytes and the angle make 40. The angle is stored as given, not worked out
// from the positions, so whoever changes a position must update it.
bool Write(const KZ::FileHandle& file, const AngleRecord& x) {
    return KZ::Write(file, x.position) && KZ::Write(file, x.ref1) && KZ::Write(file, x.ref2) && KZ::Write(file, x.angle);
}

bool Read(const KZ::FileHandle& file, AngleRecord& x) {
    return KZ::Read(file, x.position) && KZ::Read(file, x.ref1) && KZ::Read(file, x.ref2) && KZ::Read(file, x.angle);
}

// 32 bytes for a and b, 8 for threshold_along, 32 for the two colours, 12 for the three floats and
// 4 for the id make 88. That is k_arrowRecordSize, which ReadArrowList uses to judge a count, so a
// change of fields here must change Read and the constant as well.
bool Write(const KZ::FileHandle& file, const ArrowRecord& x) {
    return KZ::Write(file, x.a) && KZ::Write(file, x.b) && KZ::Write(file, x.threshold_along) &&
           KZ::Write(file, x.color) && KZ::Write(file, x.alternativeColor) && KZ::Write(file, x.length) &&
           KZ::Write(file, x.aRadius) && KZ::Write(file, x.bRadius) && KZ::Write(file, x.id);
}

bool Read(const KZ::FileHandle& file, ArrowRecord& x) {
    // Not part of the stored bytes, so it is reset here; a reused record would otherwise keep its
    // old selection.
    x.isSelected = false;
    return KZ::Read(file, x.a) && KZ::Read(file, x.b) && KZ::Read(file, x.threshold_along) && KZ::Read(file, x.color) &&
           KZ::Read(file, x.alternativeColor) && KZ::Read(file, x.length) && KZ::Read(file, x.aRadius) &&
           KZ::Read(file, x.bRadius) && KZ::Read(file, x.id);
}

// Four vectors of 16 bytes, the edge radius and the id make 72, which must stay equal to
// k_boxRecordSize.
bool Write(const KZ::FileHandle& file, const BoxRecord& x) {
    return KZ::Write(file, x.min) && KZ::Write(file, x.max) && KZ::Write(file, x.color) &&
           KZ::Write(file, x.alternativeColor) && KZ::Write(file, x.edgeRadius) && KZ::Write(file, x.id);
}

bool Read(const KZ::FileHandle& file, BoxRecord& x) {
    x.isSelected = false;
    return KZ::Read(file, x.min) && KZ::Read(file, x.max) && KZ::Read(file, x.color) &&
           KZ::Read(file, x.alternativeColor) && KZ::Read(file, x.edgeRadius) && KZ::Read(file, x.id);
}

namespace {

// The unqualified Write picks the overload for T. The count goes out first, so after a failure
// midway it promises more records than follow.
template <typename T>
bool WriteList(const KZ::FileHandle& file, const std::vector<T>& list) {
    if (!KZ::Detail::WriteCount(file, list.size())) return false;
    for (const T& x : list)
        if (!Write(file, x)) return false;
    return true;
}

// The count is believed only as far as the bytes behind it reach.
template <typename T>
bool ReadList(const KZ::FileHandle& file, std::vector<T>& list, uint64_t recordSize) {
    // Emptied before the first check, so every failure leaves an empty list and never the caller's
    // old one.
    list.clear();
    int32_t count = 0;
    if (!KZ::Detail::ReadCount(file, count, recordSize)) return false;
    // Allocated only once the count has passed: with 100 bytes left, one arrow of 88 fits and a
    // count of 2 does not. The records are read into a local vector and moved over at the end, so
    // the caller gets the whole list or none of it.
    std::vector<T> parsed(static_cast<size_t>(count));
    for (T& x : parsed)
        if (!Read(file, x)) return false;
    list = std::move(parsed);
    return true;
}

}  // namespace

bool WriteArrowList(const KZ::FileHandle& file, const std::vector<ArrowRecord>& list) { return WriteList(file, list); }
bool ReadArrowList(const KZ::FileHandle& file, std::vector<ArrowRecord>& list) {
    return ReadList(file, list, k_arrowRecordSize);
}
bool WriteBoxList(const KZ::FileHandle& file, const std::vector<BoxRecord>& list) { return WriteList(file, list); }
bool ReadBoxList(const KZ::FileHandle& file, std::vector<BoxRecord>& list) { return ReadList(file, list, k_boxRecordSize); }

// Folds the failure of MakeExperimentKey into an empty string, which callers must test before they
// use the key.
std::string ExperimentKey(const DBAccessor& db, const std::string& key) {
    std::string fullKey;
    if (!db.MakeExperimentKey(key, fullKey)) return {};
    return fullKey;
}

}  // namespace ProjectIO

using ProjectIO::DBAccessor;

int ReadIntFromDB(const DBAccessor& db, const std::string& key, int defaultValue) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, key);
    // A key that cannot be built reads like a missing record, so the caller cannot tell the two
    // apart.
    if (fullKey.empty()) return defaultValue;
    return db.ReadRaw(fullKey, int32_t(defaultValue));
}

bool WriteIntToDB(DBAccessor& db, const std::string& key, int value) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, key);
    // With an empty key the && stops before the database is touched and the answer is false. The
    // cast fixes the stored width at the four bytes that ReadIntFromDB takes back.
    return !fullKey.empty() && db.WriteRaw(fullKey, static_cast<int32_t>(value));
}

glm::vec3 ReadVec3FromDB(const DBAccessor& db, const std::string& fullKey, const glm::vec3& defaultValue) {
    return db.ReadValue(fullKey, defaultValue);
}

bool WriteVec3ToDB(DBAccessor& db, const std::string& fullKey, const glm::vec3& value) {
    return !fullKey.empty() && db.WriteValue(fullKey, value);
}

std::vector<glm::vec3> ReadVec3ListFromDB(const DBAccessor& db, const std::string& fullKey,
                                          const std::vector<glm::vec3>& defaultValue) {
    return db.ReadValue(fullKey, defaultValue);
}

bool WriteVec3ListToDB(DBAccessor& db, const std::string& fullKey, const std::vector<glm::vec3>& value) {
    return !fullKey.empty() && db.WriteValue(fullKey, value);
}

// True means that the change may be written. Each answer is tested before it is called, because
// calling an empty std::function throws; with both left empty the result is true.
bool FullWriteGuard(const ProjectIO::WriteGuardAnswers& answers) {
    if (answers.isDemoMode && answers.isDemoMode()) return false;
    return !(answers.isSessionActive && answers.isSessionActive());
}

// Does not ask about the session: with demo mode off and a session active this allows the write,
// while FullWriteGuard refuses it.
bool DemoWriteGuard(const ProjectIO::WriteGuardAnswers& answers) { return !(answers.isDemoMode && answers.isDemoMode()); }

bool ReadStringsFromDB(const DBAccessor& db, const std::string& fullPrefix,
                       std::vector<std::pair<std::string, std::string>>& values) {
    return db.ReadAllWithPrefix(fullPrefix, values);
}

bool ReadColorPointsFromDB(const DBAccessor& db, const std::string& fullPrefix,
                           std::vector<ProjectIO::ColorPointRecord>& points) {
    std::vector<std::pair<std::string, ProjectIO::ColorPointRecord>> records;
    // Cleared ahead of the prefix test, so points from an earlier call do not survive an empty
    // prefix.
    points.clear();
    if (fullPrefix.empty()) return true;  // a prefix that did not fit: not every record of the store
    db.ReadAllWithPrefix(fullPrefix, records);
    // The record keys are dropped here, so from now on a point is told apart by its uniqueID.
    for (auto& record : records) points.push_back(record.second);
    return true;
}

// An empty key is one that did not fit the key buffer: never stored under "".
bool WriteColorPointToDB(DBAccessor& db, const std::string& fullKey, const ProjectIO::ColorPointRecord& point) {
    return !fullKey.empty() && db.WriteValue(fullKey, point);
}

glm::vec3 ReadVoxelSizeFromDB(const DBAccessor& db) {
    const glm::vec3 size = ReadVec3FromDB(db, "voxelSize", glm::vec3(1.0f));
    // One bad component replaces the whole vector: (0.5, 0, 2) gives (1, 1, 1) and not (0.5, 1,
    // 2), so stored and default sizes are never mixed.
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(size[a]) || size[a] == 0.0f) return glm::vec3(1.0f);
    return size;
}

bool WriteArrowToDB(DBAccessor& db, const std::string& fullKey, const ProjectIO::ArrowRecord& arrow) {
    return !fullKey.empty() && db.WriteValue(fullKey, arrow);
}

bool WriteBoxToDB(DBAccessor& db, const std::string& fullKey, const ProjectIO::BoxRecord& box) {
    return !fullKey.empty() && db.WriteValue(fullKey, box);
}

bool ReadArrowsFromDB(const DBAccessor& db, const std::string& fullPrefix,
                      std::vector<std::pair<std::string, ProjectIO::ArrowRecord>>& arrows) {
    arrows.clear();
    // An empty prefix counts as success with no arrows. The || skips the scan, since every key
    // starts with an empty prefix and records of other kinds would be read as arrows.
    return fullPrefix.empty() || db.ReadAllWithPrefix(fullPrefix, arrows);
}

bool ReadBoxesFromDB(const DBAccessor& db, const std::string& fullPrefix,
                     std::vector<std::pair<std::string, ProjectIO::BoxRecord>>& boxes) {
    // Boxes follow the same rule as arrows: old content goes first, and an empty prefix gives an
    // empty result and true.
    boxes.clear();
    return fullPrefix.empty() || db.ReadAllWithPrefix(fullPrefix, boxes);
}

bool ReadOnionPointSeriesFromDB(const DBAccessor& db, const std::string& fullPrefix,
                                std::vector<std::pair<std::string, ProjectIO::OnionSeriesRecord>>& series) {
    // The prefix reaches the accessor as given, and its answer is the result, so the caller must
    // pass a prefix that was built in full. The same holds for the trace and vertex reads below.
    return db.ReadAllWithPrefix(fullPrefix, series);
}

bool ReadTracesFromDB(const DBAccessor& db, const std::string& fullPrefix,
                      std::vector<std::pair<std::string, ProjectIO::TraceRecord>>& traces) {
    return db.ReadAllWithPrefix(fullPrefix, traces);
}

bool ReadSWCVerticesFromDB(const DBAccessor& db, const std::string& fullPrefix,
                           std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>>& vertices) {
    return db.ReadAllWithPrefix(fullPrefix, vertices);
}

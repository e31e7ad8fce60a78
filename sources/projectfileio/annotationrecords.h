#pragma once
// Byte layouts of the annotation records that both the project's metadata operations and
// the annotation managers read and write, with the record helpers over a DBAccessor.
// Keeping them here lets either side use them without reaching into the other.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

// "countingPoints::%d": position (voxel units), colour id, unique id; 20 bytes.
struct ColorPointRecord {
    glm::vec3 position{0.0f};
    int32_t color = 0;
    int32_t uniqueID = 0;
};

// "multiTracking::%d": colour as three ints, then per point its frame and position.
struct OnionSeriesRecord {
    glm::ivec3 color{0};
    std::map<int32_t, glm::vec3> points;  // frame -> position
};

// "tracking::%s": the trace's name, then per point its frame and position.
struct TraceRecord {
    using PointMap = std::map<uint32_t, glm::vec3>;
    std::string name;
    PointMap points;  // frame -> position
};

// "swcVertices::%lld": 41 bytes.
struct SwcVertexRecord {
    int64_t id = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    float radius = 0.0f;
    uint8_t visited = 0;
    int32_t type = 0;
};

// "edge::%s" (parent "-" child): 16 bytes.
struct SwcEdgeRecord {
    int64_t idParent = 0;
    int64_t idChild = 0;
};

// "sectionMapping::%s": 12 bytes.
struct SectionMappingRecord {
    int64_t vertexId = 0;
    int32_t section = 0;
};

// "distanceMeasurements::%d::%d": one anchor, 20 bytes.
struct AnchorRecord {
    glm::vec3 position{0.0f};
    float segmentLength = 0.0f;
    float totalLength = 0.0f;
};

// "angleMeasurements::%d": vertex, two arm ends and the angle in degrees, 40 bytes.
struct AngleRecord {
    glm::vec3 position{0.0f};
    glm::vec3 ref1{0.0f};
    glm::vec3 ref2{0.0f};
    float angle = 0.0f;
};

// "arrowDecorations::%d" and the arrow list of the shared state: 88 bytes. The selection
// flag is never stored.
struct ArrowRecord {
    glm::vec4 a{0.0f};  // the tip
    glm::vec4 b{0.0f};  // the tail
    glm::vec2 threshold_along{0.0f};
    glm::ivec4 color{0};
    glm::ivec4 alternativeColor{0};
    float length = 0.0f;
    float aRadius = 0.0f;
    float bRadius = 0.0f;
    bool isSelected = false;
    int32_t id = 0;
};

// "boxDecorations::%d" and the box list of the shared state: 72 bytes.
struct BoxRecord {
    glm::vec4 min{0.0f};
    glm::vec4 max{0.0f};
    glm::ivec4 color{0};
    glm::ivec4 alternativeColor{0};
    float edgeRadius = 0.0f;
    bool isSelected = false;
    int32_t id = 0;
};

constexpr uint64_t k_arrowRecordSize = 88;
constexpr uint64_t k_boxRecordSize = 72;

bool Write(const KZ::FileHandle& file, const ArrowRecord& x);
bool Read(const KZ::FileHandle& file, ArrowRecord& x);
bool Write(const KZ::FileHandle& file, const BoxRecord& x);
bool Read(const KZ::FileHandle& file, BoxRecord& x);
// The list encodings: an int32 count, then the records. A count that the rest of the file
// cannot hold is refused before anything is allocated (false, list emptied).
bool WriteArrowList(const KZ::FileHandle& file, const std::vector<ArrowRecord>& list);
bool ReadArrowList(const KZ::FileHandle& file, std::vector<ArrowRecord>& list);
bool WriteBoxList(const KZ::FileHandle& file, const std::vector<BoxRecord>& list);
bool ReadBoxList(const KZ::FileHandle& file, std::vector<BoxRecord>& list);

bool Write(const KZ::FileHandle& file, const ColorPointRecord& x);
bool Read(const KZ::FileHandle& file, ColorPointRecord& x);
bool Write(const KZ::FileHandle& file, const OnionSeriesRecord& x);
bool Read(const KZ::FileHandle& file, OnionSeriesRecord& x);
bool Write(const KZ::FileHandle& file, const TraceRecord& x);
bool Read(const KZ::FileHandle& file, TraceRecord& x);
bool Write(const KZ::FileHandle& file, const SwcVertexRecord& x);
bool Read(const KZ::FileHandle& file, SwcVertexRecord& x);
bool Write(const KZ::FileHandle& file, const SwcEdgeRecord& x);
bool Read(const KZ::FileHandle& file, SwcEdgeRecord& x);
bool Write(const KZ::FileHandle& file, const SectionMappingRecord& x);
bool Read(const KZ::FileHandle& file, SectionMappingRecord& x);
bool Write(const KZ::FileHandle& file, const AnchorRecord& x);
bool Read(const KZ::FileHandle& file, AnchorRecord& x);
bool Write(const KZ::FileHandle& file, const AngleRecord& x);
bool Read(const KZ::FileHandle& file, AngleRecord& x);

// The current experiment's name, "::" and the key; empty when it would not fit.
std::string ExperimentKey(const DBAccessor& db, const std::string& key);

// What the write guards of interactive annotation changes ask of the running session. An
// answer left empty counts as false, so a manager outside a session (the project store's
// short-lived ones) is never held back.
struct WriteGuardAnswers {
    std::function<bool()> isDemoMode;
    std::function<bool()> isSessionActive;
};

}  // namespace ProjectIO

// ---- record helpers ------------------------------------------------------------------------
// Two take a record name and put the current experiment in front; the others take the full
// key or prefix.

// The first four bytes of the value as a little-endian int32, or the default when absent.
int ReadIntFromDB(const ProjectIO::DBAccessor& db, const std::string& key, int defaultValue);
// The four bytes of the int32, no length field.
bool WriteIntToDB(ProjectIO::DBAccessor& db, const std::string& key, int value);
glm::vec3 ReadVec3FromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey, const glm::vec3& defaultValue);
bool WriteVec3ToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const glm::vec3& value);
// The list encoding: an int32 count, then x, y, z of each element. A damaged list (logged)
// gives the default.
std::vector<glm::vec3> ReadVec3ListFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey,
                                          const std::vector<glm::vec3>& defaultValue);
bool WriteVec3ListToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const std::vector<glm::vec3>& value);
// The full write guard: demoMode is false, and then no multiplayer session is active (asked
// only when demoMode is false). The demo write guard: demoMode is false.
bool FullWriteGuard(const ProjectIO::WriteGuardAnswers& answers);
bool DemoWriteGuard(const ProjectIO::WriteGuardAnswers& answers);
bool ReadStringsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                       std::vector<std::pair<std::string, std::string>>& values);
bool ReadColorPointsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                           std::vector<ProjectIO::ColorPointRecord>& points);
bool WriteColorPointToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::ColorPointRecord& point);
// The project-wide "voxelSize" record; (1, 1, 1) when it is missing or holds a zero or a value
// that is not finite, which would turn positions into infinities or NaN.
glm::vec3 ReadVoxelSizeFromDB(const ProjectIO::DBAccessor& db);
bool WriteArrowToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::ArrowRecord& arrow);
bool WriteBoxToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProjectIO::BoxRecord& box);
// Records whose value is empty are skipped, damaged ones logged and skipped.
bool ReadArrowsFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                      std::vector<std::pair<std::string, ProjectIO::ArrowRecord>>& arrows);
bool ReadBoxesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                     std::vector<std::pair<std::string, ProjectIO::BoxRecord>>& boxes);
bool ReadOnionPointSeriesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                                std::vector<std::pair<std::string, ProjectIO::OnionSeriesRecord>>& series);
bool ReadTracesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                      std::vector<std::pair<std::string, ProjectIO::TraceRecord>>& traces);
bool ReadSWCVerticesFromDB(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                           std::vector<std::pair<std::string, ProjectIO::SwcVertexRecord>>& vertices);

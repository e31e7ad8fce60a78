/*
 * Loads one experiment's coloured counting points from the database and applies single insertions
 * and erasures to them. The list, the count per colour and the total are kept in step in memory,
 * in scene units, while the records hold voxel units, so positions are divided by the voxel size
 * on writing and multiplied by it on loading. InjectDB has to run before points are changed, as it
 * sets the accessor, the list and the next id. A change alters memory whatever the write guard
 * says; the guard decides only about the records. Afterwards the whole list is published and the
 * proofreading session deleted.
 */
#include "pointannotations/countingpointmanager/countingpointmanager.h"

#include <cmath>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "kzframework/kzassert.h"
#include "pointannotations/countingpointmanager/countingpointkeys.h"

namespace {

using namespace CountingPointKeys;

constexpr const char* k_legacyPrefix = "points::";
constexpr const char* k_voxelSizeKey = "voxelSize";
// The index is the colour id, so this table, the voice words and k_colors must keep the same
// order.
constexpr const char* k_colorNames[] = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet", "Eraser"};
constexpr const char* k_voiceColorNames[] = {"red", "orange", "yellow", "green", "cyan", "blue", "violet", "eraser"};
constexpr int k_colorNameCount = 8;
// Seven entries, as the eraser has no colour of its own: GetColorByID(7) falls back to black.
constexpr glm::ivec3 k_colors[] = {{240, 0, 15},   {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                                   {0, 255, 255},  {0, 0, 255},   {139, 0, 139}};
constexpr int k_countingColors = 7;

}  // namespace

CountingPointManager::CountingPointManager() {
    // The eraser gets no entry, so GetColorShown(7) is false until its voice word is toggled.
    for (int c = 0; c < k_countingColors; ++c) {
        m_countMap[c] = 0;
        m_colorShown[c] = true;
    }
    ConfigManager::SetIntVariable("autoCountChn", 0);
}

std::string CountingPointManager::GetColorNameByID(int id) {
    return id >= 0 && id < k_colorNameCount ? k_colorNames[id] : "Error";
}

int CountingPointManager::GetColorIDByName(const std::string& name) {
    for (int id = 0; id < k_colorNameCount; ++id)
        if (name == k_colorNames[id]) return id;
    return -1;
}

bool CountingPointManager::IsCountingColor(int id) { return id >= 0 && id < k_countingColors; }

glm::ivec3 CountingPointManager::GetColorByID(int id) {
    return id >= 0 && id < k_countingColors ? k_colors[id] : glm::ivec3(0);
}

bool CountingPointManager::FullWriteGuard() const {
    // The leading :: is needed, since the member of the same name would otherwise hide the free
    // function. Without a host, default answers are judged.
    return ::FullWriteGuard(m_host ? m_host->GetWriteGuardAnswers() : ProjectIO::WriteGuardAnswers{});
}

// One unusable axis discards the whole size: {0.5, 0, 2} gives {1, 1, 1}. The result is thus fit
// to divide by. It is read from the database on each call, so loops over many points should fetch
// it once.
glm::vec3 CountingPointManager::VoxelSize() const {
    const glm::vec3 size = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    // A stored size that would turn positions into infinities or NaN is not used.
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(size[a]) || size[a] == 0.0f) return glm::vec3(1.0f);
    return size;
}

std::string CountingPointManager::Key(const std::string& name) const { return ProjectIO::ExperimentKey(m_db, name); }

std::string CountingPointManager::PointKey(int id) const { return Key(k_pointsPrefix + std::to_string(id)); }

void CountingPointManager::WritePoint(const ColorPoint& point, const glm::vec3& voxelSize) {
    // With a voxel size of 0.5 a scene coordinate of 3 is stored as 6, and InjectDB turns it back
    // into 3.
    WriteColorPointToDB(m_db, PointKey(point.uniqueID), ColorPoint{point.position / voxelSize, point.color, point.uniqueID});
}

void CountingPointManager::WriteUniqueID() { WriteIntToDB(m_db, k_uniqueIDKey, m_countUniqueID); }

void CountingPointManager::Publish() {
    if (m_host) m_host->PublishCountingPoints(m_points, m_countMap);
}

void CountingPointManager::DeleteProofSession() {
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    if (proofreader)
        proofreader->DeleteSession();
    else
        m_db.Delete("proofSession");
}

void CountingPointManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    ResetCountMap();
    m_points.clear();
    m_totalCount = 0;

    // Legacy records hold scene units under their own ids.
    std::vector<ColorPoint> legacy;
    // Has to come before the read of the current records, so that the migrated points are loaded
    // with them. WritePoint converts them to voxel units on the way.
    ReadColorPointsFromDB(m_db, Key(k_legacyPrefix), legacy);
    for (const ColorPoint& point : legacy) WritePoint(point, VoxelSize());
    if (!legacy.empty()) m_db.DeletePrefix(k_legacyPrefix);

    std::vector<ColorPoint> stored;
    ReadColorPointsFromDB(m_db, Key(k_pointsPrefix), stored);
    const glm::vec3 voxelSize = VoxelSize();
    for (ColorPoint point : stored) {
        point.position *= voxelSize;
        m_points.push_back(point);
        ++m_countMap[point.color];
        ++m_totalCount;
    }

    // Without a stored next id the loaded ids decide; with no points either the first new
    // point gets -1.
    m_countUniqueID = ReadIntFromDB(m_db, k_uniqueIDKey, -1);
    // Loaded ids 2, 9 and 4 raise the next id from -1 to 3 and then to 10, where it stays.
    if (m_countUniqueID == -1)
        for (const ColorPoint& point : m_points)
            if (point.uniqueID >= m_countUniqueID) m_countUniqueID = point.uniqueID + 1;
    // A stored next id at or below a loaded id would overwrite that point's record.
    for (const ColorPoint& point : m_points)
        if (point.uniqueID >= m_countUniqueID && point.uniqueID < INT32_MAX) m_countUniqueID = point.uniqueID + 1;

    m_lastTempPoints = ReadVec3ListFromDB(m_db, Key(k_lastTempPointsKey), {});
    m_showCount = true;
    m_menusDirty = {true, true};
}

bool CountingPointManager::CheckCountingColor(int color, const char* refused) {
    if (IsCountingColor(color)) return true;
    Print(LogError, "Counting colour %d is none of the seven counting colours (0 to 6); %s", color, refused);
    return false;
}

void CountingPointManager::SetAutoCountColor(int color) {
    if (CheckCountingColor(color, "the automatic colour stays as it was")) m_autoCountColor = color;
}

void CountingPointManager::InsertPoint(const glm::vec3& position, int color) {
    // A colour outside the table would be counted and stored as one the tool cannot show.
    if (!CheckCountingColor(color, "no point was placed")) return;
    const int id = m_countUniqueID;
    ++m_countUniqueID;
    m_points.push_back({position, color, id});
    ++m_countMap[color];
    ++m_totalCount;
    // Record and next id are written together, so that after a reload the next point does not take
    // this one's id.
    if (FullWriteGuard()) {
        WritePoint(m_points.back(), VoxelSize());
        WriteUniqueID();
    }
    Publish();
    DeleteProofSession();
    m_showCount = true;
    m_menusDirty = {true, true};
}

// By value: callers pass entries of the list itself.
void CountingPointManager::ErasePoint(ColorPoint point) {
    // The cast turns negative colours into huge values, so they are refused too. Colour 9,
    // GetNearestPoint's answer for "nothing found", also ends here, so its result can be passed on
    // unchecked.
    if (static_cast<unsigned>(point.color) > 8u) return;
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        if (it->uniqueID != point.uniqueID) continue;
        // The point's own colour is counted down, whatever colour the caller's copy says.
        --m_countMap[it->color];
        m_points.erase(it);
        --m_totalCount;
        if (FullWriteGuard()) m_db.Delete(k_pointsPrefix + std::to_string(point.uniqueID));
        // The erase invalidated the iterator, so the loop must end here. The next id is not
        // lowered: erased ids are not handed out again by this call.
        break;
    }
    Publish();
    DeleteProofSession();
    m_menusDirty = {true, true};
}

void CountingPointManager::EraseAllPoints() {
    // Ids start again from 0 only when the stored records went too: otherwise a new point
    // would take the id, and so the record, of a point still stored.
    const bool erased = FullWriteGuard() && m_db.DeletePrefix(k_pointsPrefix);
    ResetCountMap();
    m_points.clear();
    m_totalCount = 0;
    if (erased) m_countUniqueID = 0;
    Publish();
    DeleteProofSession();
    m_menusDirty = {true, true};
}

// Clears the counts only; the callers here empty m_points and m_totalCount themselves to keep the
// three in agreement.
void CountingPointManager::ResetCountMap() {
    for (int c = 0; c < k_countingColors; ++c) m_countMap[c] = 0;
}

CountingPointManager::ColorPoint CountingPointManager::GetNearestPoint(const glm::vec3& position) const {
    double best = 1e12;
    ColorPoint result{glm::vec3(0.0f), 9, -1};
    for (const ColorPoint& point : m_points) {
        const glm::vec3 d = point.position - position;
        const double distance = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        // Strictly less, so of two equally near points the earlier in the list wins.
        if (distance < best) {
            best = distance;
            result = point;
        }
    }
    return result;
}

float CountingPointManager::GetKernelSize() const {
    const glm::vec3 v = VoxelSize();
    // Undoes SetKernelSize: with voxels of 3 by 4 the diagonal is 5, a kernel of 10 is stored as
    // 50 and read back as 10. The z size plays no part.
    return ConfigManager::GetFloatVariable("autoCountKernel") / std::sqrt(v.x * v.x + v.y * v.y);
}

void CountingPointManager::SetKernelSize(int kernel) {
    const glm::vec3 v = VoxelSize();
    ConfigManager::SetFloatVariable("autoCountKernel", std::sqrt(v.x * v.x + v.y * v.y) * float(kernel));
}

void CountingPointManager::ToggleColorShown(const std::string& voiceWord) {
    for (int id = 0; id < k_colorNameCount; ++id) {
        // Whole lower-case words only; an unknown word changes nothing.
        if (voiceWord != k_voiceColorNames[id]) continue;
        m_colorShown[id] = !m_colorShown[id];
        return;
    }
}

bool CountingPointManager::GetColorShown(int color) const {
    // Looks up with find, as operator[] would add an entry and cannot be used in a const method.
    const auto it = m_colorShown.find(color);
    return it != m_colorShown.end() && it->second;
}

/*
 * Creates, selects, deletes, loads and draws arrow and box annotations. A push, delete or clear
 * changes the list in memory, touches the database only when FullWriteGuard allows it, and goes
 * through SaveArrowCounters or SaveBoxCounters, which also publish the list to the host. Memory
 * holds project coordinates while records hold voxel units, so ScaleRecord is applied at each
 * crossing between the two. InjectDB replaces the accessor and empties both lists, so it has to
 * run before edits that are meant to be stored. A selection lasts only until the end of the next
 * Update, so deleting what was selected must happen before that.
 */
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "pointannotations/decoratortoolmanager/decorationhost.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzassert.h"

namespace {

// A record's name is its group followed by its id, for example "arrowDecorations::7"; TakeFreeId
// probes for the same names that the push methods write.
constexpr const char* k_arrowGroup = "arrowDecorations::";
constexpr const char* k_boxGroup = "boxDecorations::";
constexpr const char* k_olderArrowGroup = "arrows::";
constexpr const char* k_olderBoxGroup = "boxes::";
const glm::ivec4 k_white{255, 255, 255, 255};

// Box edges drawn for this project only: nobody copies the runs.
class NoLineRunSync : public LineRunSync {
public:
    void EndLines() override {}
};

float Length3(const glm::vec4& a, const glm::vec4& b) { return glm::length(glm::vec3(b) - glm::vec3(a)); }

// Works per axis, so voxels of unequal sides are handled: with a factor of (2, 2, 4), dividing
// (10, 10, 8) gives (5, 5, 2). The fourth component of the input is dropped and comes back as 1.
glm::vec4 Scaled(const glm::vec4& p, const glm::vec3& factor, bool divide) {
    const glm::vec3 q = divide ? glm::vec3(p) / factor : glm::vec3(p) * factor;
    return glm::vec4(q, 1.0f);
}

// Compares positions and colour only. Ids, radii and the selection flag are left out, so a
// difference in those alone does not make TakeIfChanged replace the list.
bool SameArrowEnd(const DecoratorToolManager::Arrow& x, const DecoratorToolManager::Arrow& y) {
    return x.a == y.a && x.b == y.b && x.color == y.color;
}

bool SameBoxEnd(const DecoratorToolManager::Box& x, const DecoratorToolManager::Box& y) {
    return x.min == y.min && x.max == y.max && x.color == y.color;
}

// The lists are replaced when their lengths differ or their last elements differ; anything
// else is taken as the list already held.
template <typename T, typename Same>
void TakeIfChanged(std::vector<T>& held, std::vector<T>& read, Same same) {
    // The emptiness test keeps back() from being called on two empty lists. With three elements on
    // both sides and equal last ones, the held list stays even if the first elements differ.
    if (held.size() != read.size() || (!held.empty() && !same(held.back(), read.back()))) held = std::move(read);
}

// Positions of a record scaled by the voxel size into memory (or divided into voxel units).
void ScaleRecord(DecoratorToolManager::Arrow& arrow, const glm::vec3& factor, bool divide) {
    arrow.a = Scaled(arrow.a, factor, divide);
    arrow.b = Scaled(arrow.b, factor, divide);
}

void ScaleRecord(DecoratorToolManager::Box& box, const glm::vec3& factor, bool divide) {
    box.min = Scaled(box.min, factor, divide);
    box.max = Scaled(box.max, factor, divide);
}

// This overload and the next let the group templates pick the reader by record type alone; a new
// kind of decoration needs its own pair of ReadGroup and WriteRecord, plus a ScaleRecord.
bool ReadGroup(const ProjectIO::DBAccessor& db, const std::string& prefix,
               std::vector<std::pair<std::string, DecoratorToolManager::Arrow>>& records) {
    return ReadArrowsFromDB(db, prefix, records);
}

bool ReadGroup(const ProjectIO::DBAccessor& db, const std::string& prefix,
               std::vector<std::pair<std::string, DecoratorToolManager::Box>>& records) {
    return ReadBoxesFromDB(db, prefix, records);
}

bool WriteRecord(ProjectIO::DBAccessor& db, const std::string& key, const DecoratorToolManager::Arrow& x) {
    return WriteArrowToDB(db, key, x);
}

bool WriteRecord(ProjectIO::DBAccessor& db, const std::string& key, const DecoratorToolManager::Box& x) {
    return WriteBoxToDB(db, key, x);
}

// Older records hold physical coordinates; they become voxel-unit records under their own
// ids, without a guard, and the older group goes.
template <typename T>
void ConvertOlderGroup(ProjectIO::DBAccessor& db, const char* older, const char* group, const glm::vec3& voxelSize) {
    std::vector<std::pair<std::string, T>> records;
    ReadGroup(db, ProjectIO::ExperimentKey(db, older), records);
    // With no older records there is nothing to convert, and the prefix delete below is skipped as
    // well.
    if (records.empty()) return;
    for (auto& [key, record] : records) {
        ScaleRecord(record, voxelSize, true);
        WriteRecord(db, ProjectIO::ExperimentKey(db, group + std::to_string(record.id)), record);
    }
    db.DeletePrefix(older);
}

// Appends the group's records in key order, in project coordinates, unselected; `next`
// moves past every id read.
template <typename T>
void LoadGroup(const ProjectIO::DBAccessor& db, const char* group, const glm::vec3& voxelSize, std::vector<T>& list,
               int& next) {
    std::vector<std::pair<std::string, T>> records;
    ReadGroup(db, ProjectIO::ExperimentKey(db, group), records);
    for (auto& [key, record] : records) {
        record.isSelected = false;
        ScaleRecord(record, voxelSize, false);
        list.push_back(record);
        // Example: with a stored counter of 3 and records 2 and 7, `next` ends at 8. The upper
        // bound keeps id + 1 from overflowing for a record that carries the largest int.
        if (record.id >= next && record.id < 0x7fffffff) next = record.id + 1;
    }
}

// Removes the selected elements, keeping the order of the rest, and their records when
// `write` allows.
template <typename T>
void EraseSelected(std::vector<T>& list, int& count, bool write, ProjectIO::DBAccessor& db, const char* group) {
    std::vector<T> kept;
    for (const T& x : list) {
        if (!x.isSelected) {
            kept.push_back(x);
            continue;
        }
        // The count drops by one per removed element instead of being set from the list's size, so
        // a stored count that already differed from the list keeps its difference.
        --count;
        if (write) db.Delete(group + std::to_string(x.id));
    }
    list = std::move(kept);
}

}  // namespace

bool DecoratorToolManager::FullWriteGuard() const {
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::FullWriteGuard(m_host ? m_host->GetWriteGuardAnswers() : ProjectIO::WriteGuardAnswers{});
}

// Read from the database at each call and not cached, so a record is scaled by the size stored at
// that moment.
glm::vec3 DecoratorToolManager::VoxelSize() const { return ReadVoxelSizeFromDB(m_db); }

std::string DecoratorToolManager::Key(const std::string& name) const { return ProjectIO::ExperimentKey(m_db, name); }

int DecoratorToolManager::TakeFreeId(int& next, const char* group) {
    std::string ignored;
    // Example: with `next` at 4 and records 4 and 5 stored, the loop stops at 6, which is
    // returned, and `next` becomes 7. An empty key ends the search without a lookup.
    while (next < 0x7fffffff) {
        const std::string key = Key(group + std::to_string(next));
        if (key.empty() || !m_db.Get(key, ignored)) break;
        ++next;
    }
    return next++;
}

void DecoratorToolManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    m_arrows.clear();
    m_boxes.clear();
    // These counts come from their own records, not from the number of decorations loaded below; a
    // missing record gives 0.
    m_arrow_count = ReadIntFromDB(m_db, "m_arrow_count", 0);
    m_box_count = ReadIntFromDB(m_db, "m_box_count", 0);
    m_next_arrow_id = ReadIntFromDB(m_db, "m_next_arrow_id", 0);
    m_next_box_id = ReadIntFromDB(m_db, "m_next_box_id", 0);
    const glm::vec3 voxelSize = VoxelSize();
    // Conversion runs before loading, so converted records come in through LoadGroup like the
    // others and also push the next id forward.
    ConvertOlderGroup<Arrow>(m_db, k_olderArrowGroup, k_arrowGroup, voxelSize);
    ConvertOlderGroup<Box>(m_db, k_olderBoxGroup, k_boxGroup, voxelSize);
    // Ids continue after the stored ones even when a counter record is missing or behind.
    LoadGroup(m_db, k_arrowGroup, voxelSize, m_arrows, m_next_arrow_id);
    // Stored lengths are in voxel units, so they are measured again from the scaled ends.
    // SelectArrow divides by this value and needs it in project coordinates.
    for (Arrow& arrow : m_arrows) arrow.length = Length3(arrow.a, arrow.b);
    LoadGroup(m_db, k_boxGroup, voxelSize, m_boxes, m_next_box_id);
}

void DecoratorToolManager::PushArrow(const glm::vec4& tip, const glm::vec4& tail, float width, const glm::ivec4& color) {
    Arrow arrow;
    arrow.id = TakeFreeId(m_next_arrow_id, k_arrowGroup);
    ++m_arrow_count;
    arrow.a = tip;
    arrow.b = tail;
    arrow.threshold_along = glm::vec2(0.0f, 1.0f);
    arrow.color = color;
    arrow.alternativeColor = k_white;
    arrow.length = Length3(tip, tail);
    // The near-zero radius at `a` draws the head as a point; `width` becomes the radius of the
    // shaft and the reach within which SelectArrow accepts a hit.
    arrow.aRadius = 0.001f;
    arrow.bRadius = width;
    m_arrows.push_back(arrow);
    if (FullWriteGuard()) {
        const glm::vec3 voxelSize = VoxelSize();
        // A copy is scaled, so the element already in the list keeps its project coordinates.
        Arrow stored = arrow;
        ScaleRecord(stored, voxelSize, true);
        // Voxel sides may differ, so the length in voxel units depends on the arrow's direction
        // and has to be measured again, not divided by one factor.
        stored.length = Length3(stored.a, stored.b);
        WriteArrowToDB(m_db, Key(k_arrowGroup + std::to_string(arrow.id)), stored);
    }
    // Comes after the push because it publishes the whole list; it does so even when the guard
    // refuses the database write.
    SaveArrowCounters();
}

void DecoratorToolManager::PushBox(const glm::vec4& cornerA, const glm::vec4& cornerB, float edgeRadius,
                                   const glm::ivec4& color) {
    Box box;
    box.id = TakeFreeId(m_next_box_id, k_boxGroup);
    ++m_box_count;
    // Sorts the corners per axis, so the caller may pass any two opposite ones: (5, 0, 2) and (1,
    // 4, 3) give min (1, 0, 2) and max (5, 4, 3). SelectBox relies on min not exceeding max.
    box.min = glm::vec4(glm::min(glm::vec3(cornerA), glm::vec3(cornerB)), 1.0f);
    box.max = glm::vec4(glm::max(glm::vec3(cornerA), glm::vec3(cornerB)), 1.0f);
    box.color = color;
    box.alternativeColor = k_white;
    box.edgeRadius = edgeRadius;
    m_boxes.push_back(box);
    if (FullWriteGuard()) {
        const glm::vec3 voxelSize = VoxelSize();
        Box stored = box;
        ScaleRecord(stored, voxelSize, true);
        WriteBoxToDB(m_db, Key(k_boxGroup + std::to_string(box.id)), stored);
    }
    SaveBoxCounters();
}

// Projects the point onto the axis, then checks its distance from it. For a = (0,0,0), b =
// (10,0,0) and point (3,1,0), t is 30 / 100 = 0.3 and d is 10 / 10 = 1, so the arrow is selected
// if bRadius is at least 1. Every arrow that matches is selected, and earlier selections stay.
void DecoratorToolManager::SelectArrow(const glm::vec4& point) {
    const glm::vec3 P(point);
    for (Arrow& arrow : m_arrows) {
        const glm::vec3 A(arrow.a), B(arrow.b);
        const float L = arrow.length;
        // Written so that an undefined t (length 0) fails both comparisons.
        const float t = glm::dot(A - B, A - P) / (L * L);
        if (!(arrow.threshold_along.x <= t) || t > arrow.threshold_along.y) continue;
        const float d = glm::length(glm::cross(B - A, P - A)) / L;
        if (!(d > arrow.bRadius)) arrow.isSelected = true;
    }
}

void DecoratorToolManager::SelectBox(const glm::vec4& point) {
    for (Box& box : m_boxes) {
        bool inside = true;
        // The bounds are inclusive, so a point on a face counts as inside; nested or overlapping
        // boxes are all selected.
        for (int c = 0; c < 3; ++c) inside = inside && box.min[c] <= point[c] && point[c] <= box.max[c];
        if (inside) box.isSelected = true;
    }
}

void DecoratorToolManager::UnselectAll() {
    for (Arrow& arrow : m_arrows) arrow.isSelected = false;
    for (Box& box : m_boxes) box.isSelected = false;
}

void DecoratorToolManager::DeleteSelectedArrows() {
    EraseSelected(m_arrows, m_arrow_count, FullWriteGuard(), m_db, k_arrowGroup);
    SaveArrowCounters();
}

void DecoratorToolManager::DeleteSelectedBoxes() {
    EraseSelected(m_boxes, m_box_count, FullWriteGuard(), m_db, k_boxGroup);
    SaveBoxCounters();
}

void DecoratorToolManager::ClearArrows() {
    m_arrows.clear();
    m_arrow_count = 0;
    // Ids start over from 0. If the guard kept the old records in the database, TakeFreeId steps
    // past them at the next push.
    m_next_arrow_id = 0;
    SaveArrowCounters();
    if (FullWriteGuard()) m_db.DeletePrefix(k_arrowGroup);
}

void DecoratorToolManager::ClearBoxes() {
    m_boxes.clear();
    m_box_count = 0;
    m_next_box_id = 0;
    SaveBoxCounters();
    if (FullWriteGuard()) m_db.DeletePrefix(k_boxGroup);
}

void DecoratorToolManager::SaveArrowCounters() {
    if (FullWriteGuard()) {
        WriteIntToDB(m_db, "m_arrow_count", m_arrow_count);
        WriteIntToDB(m_db, "m_next_arrow_id", m_next_arrow_id);
    }
    if (m_host) m_host->PublishArrows(m_arrows);
}

void DecoratorToolManager::SaveBoxCounters() {
    if (FullWriteGuard()) {
        WriteIntToDB(m_db, "m_box_count", m_box_count);
        WriteIntToDB(m_db, "m_next_box_id", m_next_box_id);
    }
    if (m_host) m_host->PublishBoxes(m_boxes);
}

void DecoratorToolManager::Update(GeometryRenderer* renderer, const ITransformation* transformation, float dt) {
    (void)dt;
    std::vector<Arrow> arrows;
    std::vector<Box> boxes;
    bool hasArrows = false, hasBoxes = false;
    if (m_host && m_host->ReadAppliedDecorations(arrows, hasArrows, boxes, hasBoxes)) {
        // A section that could not be read leaves the list as it is.
        if (hasArrows) TakeIfChanged(m_arrows, arrows, SameArrowEnd);
        if (hasBoxes) TakeIfChanged(m_boxes, boxes, SameBoxEnd);
    }

    if (m_isShowingDecorations && renderer) {
        const float s = transformation ? transformation->GetScale() : 1.0f;
        for (const Arrow& arrow : m_arrows) {
            const glm::ivec4 colour = arrow.isSelected ? arrow.alternativeColor : arrow.color;
            const glm::vec3 A(arrow.a), B(arrow.b);
            // The head takes the first third of the way from a to b: on an arrow from x = 0 to x =
            // 10 it ends at 3.3. Two vertices at this same place, the first 1.75 times as wide,
            // make the step from head to shaft.
            const glm::vec3 H = A + 0.33f * (B - A);
            renderer->AddVertex(A, s * arrow.aRadius, colour);
            renderer->AddVertex(H, s * arrow.bRadius * 1.75f, colour);
            renderer->AddVertex(H, s * arrow.bRadius, colour);
            renderer->AddVertex(B, s * arrow.bRadius, colour);
            renderer->EndCylinderStrip();
        }
        NoLineRunSync sync;
        for (const Box& box : m_boxes) {
            const glm::ivec4 colour = box.isSelected ? box.alternativeColor : box.color;
            renderer->DrawBox(sync, glm::vec3(box.min), glm::vec3(box.max), glm::mat4(1.0f), -1.0f,
                              s * box.edgeRadius * 0.5f, colour);
        }
    }
    // Runs after drawing, so elements selected since the last Update appear in the alternative
    // colour for this frame. It also runs when decorations are hidden or no renderer is given.
    UnselectAll();
}

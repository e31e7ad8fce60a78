/*
 * Collects the coloured markers painted on meshes during review, draws those of the mesh under
 * review and keeps them, with grades and times, in a JSON record. AddPoint puts a marker both in
 * its mesh's list and in the pending group; CloseUndoGroup files that group under the id of the
 * mesh's last marker, where UndoLastGroup looks it up. Painting and undoing raise a dirty flag,
 * and Update writes the whole record when it finds the flag raised. InjectDB has to come before
 * Load and Update, since both work through the accessor.
 */
#include "meshes/meshset/meshreviewpointmanager.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"

namespace {

constexpr const char* k_recordName = "meshReview";
constexpr int k_colorCount = 8;
const char* const k_voiceWords[k_colorCount] = {"red", "orange", "yellow", "green", "cyan", "blue", "violet", "eraser"};
const glm::ivec3 k_colors[k_colorCount] = {{240, 0, 15},   {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                                           {0, 255, 255},  {0, 0, 255},   {139, 0, 139},  {250, 250, 250}};
const char* const k_gradeNames[3] = {"Unreviewed", "Good", "Bad"};

// NaN compares false both ways, so a direction of zeros, negative zeros or NaN counts as none and
// ToJson leaves it out.
bool HasDirection(const glm::vec3& d) {
    for (int c = 0; c < 3; ++c)
        if (d[c] < 0.0f || d[c] > 0.0f) return true;
    return false;
}

// A member read as a number; a missing member is 0, one of another kind is refused (logged).
bool ReadNumber(const Json::Value& object, const char* name, const std::string& where, double& value) {
    const Json::Value& member = object[name];
    value = 0.0;
    if (member.isNull()) return true;
    if (!member.isNumeric()) {
        Print(LogWarning, "Mesh review: \"%s\" of %s is no number; skipped", name, where.c_str());
        return false;
    }
    value = member.asDouble();
    return true;
}

bool ReadMarker(const Json::Value& m, const std::string& where, MeshReviewPointManager::PointMarker& marker,
                bool& hasDirection) {
    if (!m.isObject()) {
        Print(LogWarning, "Mesh review: a marker of %s is no object; skipped", where.c_str());
        return false;
    }
    const Json::Value& color = m["color"];
    // A number with a fraction passes if it fits an int, and asInt below cuts it: 3.7 becomes 3.
    // The range is not checked here; GetColorByID gives black for values outside 0 to 7.
    if (!color.isNull() && !(color.isInt() || (color.isDouble() && color.isConvertibleTo(Json::intValue)))) {
        Print(LogWarning, "Mesh review: \"color\" of a marker of %s is no integer; skipped", where.c_str());
        return false;
    }
    marker.color = color.isNull() ? 0 : color.asInt();
    double v[6] = {};
    const char* names[6] = {"x", "y", "z", "direction_x", "direction_y", "direction_z"};
    for (int i = 0; i < 6; ++i)
        if (!ReadNumber(m, names[i], "a marker of " + where, v[i])) return false;
    marker.position = glm::vec3(float(v[0]), float(v[1]), float(v[2]));
    hasDirection = m.isMember("direction_x");
    marker.direction = hasDirection ? glm::vec3(float(v[3]), float(v[4]), float(v[5])) : glm::vec3(0.0f);
    return true;
}

}  // namespace

MeshReviewPointManager::MeshReviewPointManager() {
    // Colours 0 to 6 start shown. The eraser, 7, gets no entry, and a missing entry means hidden
    // to GetColorShown, Update and ToggleColorShown.
    for (int i = 0; i < 7; ++i) m_colorShown[i] = true;
}

std::string MeshReviewPointManager::Key() const { return ProjectIO::ExperimentKey(m_db, k_recordName); }

glm::ivec3 MeshReviewPointManager::GetColorByID(int index) {
    return index >= 0 && index < k_colorCount ? k_colors[index] : glm::ivec3(0);
}

// Ids run on across all meshes, so undo groups can be keyed by id alone. The mesh's list and the
// pending group get the same marker with the same id, which is how undo finds it again.
void MeshReviewPointManager::AddPoint(const glm::vec3& position, const glm::vec3& direction, int color,
                                      const MeshPtr& mesh) {
    const PointMarker marker{position, direction, color, m_nextPointId};
    m_pointsByMesh[mesh].push_back(marker);
    ++m_nextPointId;
    ++m_gradeCounts[color];
    m_isDirty = true;
    m_pendingGroup.push_back(marker);
}

void MeshReviewPointManager::AddPoint(const glm::vec3& position, int color, const MeshPtr& mesh) {
    AddPoint(position, glm::vec3(0.0f), color, mesh);
}

void MeshReviewPointManager::CountGrade(const glm::vec3&, int grade) { ++m_gradeCounts[grade]; }

int MeshReviewPointManager::GetGradeCount(int grade) const {
    const auto it = m_gradeCounts.find(grade);
    return it == m_gradeCounts.end() ? 0 : it->second;
}

// Creates the list if it is missing, so merely asking for a mesh's list puts that mesh in the next
// record. Without a set or a review mesh the list belongs to the null key, which ToJson passes
// over.
std::vector<MeshReviewPointManager::PointMarker>& MeshReviewPointManager::ReviewMeshList(const MeshSet* set) {
    return m_pointsByMesh[set ? set->GetReviewMesh() : MeshPtr()];
}

std::vector<MeshReviewPointManager::PointMarker> MeshReviewPointManager::GetPoints(const MeshPtr& mesh) const {
    const auto it = m_pointsByMesh.find(mesh);
    return it == m_pointsByMesh.end() ? std::vector<PointMarker>() : it->second;
}

// Of two markers equally near, the first in the list wins, and none at 1e12 or beyond is found.
// The result carries id and colour, but its direction is zero whatever the marker's was.
MeshReviewPointManager::PointMarker MeshReviewPointManager::GetNearestPoint(const glm::vec3& position,
                                                                            const MeshSet* set) {
    PointMarker result{glm::vec3(0.0f), glm::vec3(0.0f), 9, -1};
    if (!set) return result;
    double best = 1e12;
    for (const PointMarker& marker : ReviewMeshList(set)) {
        const double d = glm::distance(marker.position, position);
        if (d < best) {
            best = d;
            result = {marker.position, glm::vec3(0.0f), marker.color, marker.id};
        }
    }
    return result;
}

void MeshReviewPointManager::RemoveReviewMeshPoint(const PointMarker& marker, const MeshSet* set) {
    // Colour 9, which GetNearestPoint returns when it finds no marker, is refused here, so its
    // result can be passed on as it is. The marker is then matched by id alone.
    if (marker.color < 0 || marker.color > 8 || !set) return;
    std::vector<PointMarker>& list = ReviewMeshList(set);
    const auto it = std::find_if(list.begin(), list.end(), [&](const PointMarker& m) { return m.id == marker.id; });
    if (it == list.end()) return;
    list.erase(it);
    m_isDirty = true;
}

// Leaves the dirty flag alone; a caller that wants the removal stored must raise it, as
// UndoLastGroup does.
void MeshReviewPointManager::RemovePoint(const PointMarker& marker, const MeshPtr& mesh) {
    std::vector<PointMarker>& list = m_pointsByMesh[mesh];
    const auto it = std::find_if(list.begin(), list.end(), [&](const PointMarker& m) { return m.id == marker.id; });
    if (it != list.end()) list.erase(it);
}

// Two strokes with ids 0 to 2 and 3 to 5 are filed under 2 and 5; once the second is undone,
// marker 2 is last again and leads to the first. Call it before painting on another mesh, or one
// group would hold markers of both. If the mesh has no markers left, the group is dropped.
void MeshReviewPointManager::CloseUndoGroup(const MeshPtr& mesh) {
    if (m_pendingGroup.empty()) return;
    const std::vector<PointMarker>& list = m_pointsByMesh[mesh];
    if (!list.empty()) m_undoGroups[list.back().id] = m_pendingGroup;
    m_pendingGroup.clear();
}

void MeshReviewPointManager::UndoLastGroup(const MeshPtr& mesh, const MeshSet* set) {
    const std::vector<PointMarker>& list = m_pointsByMesh[mesh];
    if (list.empty()) return;
    m_isDirty = true;
    const int k = list.back().id;
    const auto group = m_undoGroups.find(k);
    if (group == m_undoGroups.end()) return;
    const std::vector<PointMarker> markers = group->second;
    for (const PointMarker& marker : markers) {
        // The stroke may lie on the review mesh or on the given one. When both are the same mesh,
        // the second call finds the id gone and does nothing.
        RemoveReviewMeshPoint(marker, set);
        RemovePoint(marker, mesh);
    }
    m_undoGroups[k].clear();
}

// Words must match exactly, case included; others change nothing. A colour without an entry counts
// as hidden, so the first "eraser" shows it and the second hides it.
void MeshReviewPointManager::ToggleColorShown(const std::string& voiceWord) {
    for (int i = 0; i < k_colorCount; ++i) {
        if (voiceWord != k_voiceWords[i]) continue;
        const auto it = m_colorShown.find(i);
        m_colorShown[i] = it == m_colorShown.end() ? true : !it->second;
        return;
    }
}

bool MeshReviewPointManager::GetColorShown(int color) const {
    const auto it = m_colorShown.find(color);
    return it != m_colorShown.end() && it->second;
}

void MeshReviewPointManager::Update(GeometryRenderer* renderer, const MeshSet* set) {
    // This return also comes before the write, so a raised dirty flag waits until review mode is
    // on again. A null renderer skips only the drawing.
    if (!set || !set->IsInReviewMode()) return;
    const glm::mat4 M = set->GetModelMatrix();
    if (set->GetReviewMesh()) {
        const std::vector<PointMarker> list = ReviewMeshList(set);
        if (!list.empty() && renderer) {
            const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * m_defaultPointRadius;
            for (const PointMarker& marker : list) {
                auto shown = m_colorShown.find(marker.color);
                if (shown == m_colorShown.end()) shown = m_colorShown.emplace(marker.color, false).first;
                if (!shown->second) continue;
                renderer->AddVertex(glm::vec3(M * glm::vec4(marker.position, 1.0f)), size,
                                    glm::ivec4(GetColorByID(marker.color), 255));
            }
            renderer->EndPoints();
        }
    }
    if (m_isDirty) {
        WriteJsonToDB(m_db, Key(), ToJson());
        m_isDirty = false;
    }
}

Json::Value MeshReviewPointManager::ToJson() const {
    // Stays null until the first append turns it into an array, so a project without reviews
    // stores null; FromJson takes that as an empty list. The map is ordered by pointer, so the
    // order of elements may differ between runs.
    Json::Value list(Json::nullValue);
    for (const auto& [mesh, markers] : m_pointsByMesh) {
        if (!mesh) continue;
        Json::Value element(Json::objectValue);
        const int grade = mesh->GetReviewGrade();
        element["grade"] = k_gradeNames[grade >= 0 && grade <= 2 ? grade : 0];
        element["label"] = mesh->GetName();
        Json::Value points(Json::nullValue);
        for (const PointMarker& marker : markers) {
            Json::Value m(Json::objectValue);
            m["color"] = marker.color;
            m["x"] = double(marker.position.x);
            m["y"] = double(marker.position.y);
            m["z"] = double(marker.position.z);
            if (HasDirection(marker.direction)) {
                m["direction_x"] = double(marker.direction.x);
                m["direction_y"] = double(marker.direction.y);
                m["direction_z"] = double(marker.direction.z);
            }
            points.append(m);
        }
        element["pointMarkers"] = points;
        element["reviewTime"] = double(mesh->GetReviewTime());
        list.append(element);
    }
    Json::Value document(Json::objectValue);
    document["meshReview"] = list;
    return document;
}

bool MeshReviewPointManager::Load(const MeshManager* meshes) {
    const Json::Value document = ReadJsonFromDB(m_db, Key(), Json::Value());
    if (!document.isObject() || !document.isMember("meshReview")) return false;
    // What is held gives way to the record, so that loading again repeats nothing.
    m_pointsByMesh.clear();
    m_pendingGroup.clear();
    m_undoGroups.clear();
    return FromJson(document, meshes);
}

// Returns true on every path; a bad element or marker is skipped without stopping the rest.
// Restored markers go through AddPoint, so they are numbered from 0 and raise the dirty flag, and
// Update writes the record again.
bool MeshReviewPointManager::FromJson(const Json::Value& document, const MeshManager* meshes) {
    m_nextPointId = 0;
    if (!document.isObject()) return true;
    const Json::Value& list = document["meshReview"];
    if (list.isNull() || (list.isArray() && list.empty())) return true;
    if (!list.isArray()) {
        Print(LogWarning, "Mesh review: \"meshReview\" is no list; nothing restored");
        return true;
    }
    const std::map<std::string, MeshPtr> byName = meshes ? meshes->GetMeshesByName() : std::map<std::string, MeshPtr>();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        const std::string where = "element " + std::to_string(i);
        if (!e.isObject() || !(e["label"].isString() || e["label"].isNull())) {
            Print(LogWarning, "Mesh review: %s is no object with a text \"label\"; skipped", where.c_str());
            continue;
        }
        const std::string label = e["label"].asString();
        const auto found = byName.find(label);
        if (found == byName.end() || !found->second) {
            Print(LogWarning, "Mesh review: the project has no mesh \"%s\"; its review is skipped", label.c_str());
            continue;
        }
        const MeshPtr& mesh = found->second;
        const Json::Value& grade = e["grade"];
        const std::string gradeText = grade.isString() ? grade.asString() : std::string();
        if (!grade.isNull() && !grade.isString()) Print(LogWarning, "Mesh review: \"grade\" of \"%s\" is no text", label.c_str());
        // Compared as exact text: anything but "Good" or "Bad", a missing grade included, resets
        // the mesh to Unreviewed.
        mesh->SetReviewGrade(gradeText == "Good" ? SurfaceMesh::Good : gradeText == "Bad" ? SurfaceMesh::Bad : SurfaceMesh::Unreviewed);
        // The entry keeps a mesh graded without markers in the next record.
        m_pointsByMesh[mesh];
        const Json::Value& markers = e["pointMarkers"];
        if (markers.isArray()) {
            for (Json::ArrayIndex j = 0; j < markers.size(); ++j) {
                PointMarker marker;
                bool hasDirection = false;
                if (ReadMarker(markers[j], "\"" + label + "\"", marker, hasDirection))
                    AddPoint(marker.position, marker.direction, marker.color, mesh);
            }
        } else if (!markers.isNull()) {
            Print(LogWarning, "Mesh review: \"pointMarkers\" of \"%s\" is no list; skipped", label.c_str());
        }
        double time = 0.0;
        // The result can be ignored because ReadNumber sets the value to 0 before it checks the
        // kind, so a missing or refused member resets the review time to 0.
        ReadNumber(e, "reviewTime", "\"" + label + "\"", time);
        mesh->SetReviewTime(float(time));
    }
    return true;
}

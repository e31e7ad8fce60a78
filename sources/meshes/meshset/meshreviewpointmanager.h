#pragma once
// Mesh review: the coloured markers the user paints onto the surface meshes of a project
// while grading them one after another, with undo groups per stroke, and the stored review
// record ("meshReview", a JSON document of every visited mesh's name, grade, review time and
// markers), which the project store exports and imports in the same layout. Frame thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <json/value.h>

#include "projectfileio/dbaccessor.h"

class GeometryRenderer;
class MeshManager;
class MeshSet;
class SurfaceMesh;

class MeshReviewPointManager {
public:
    struct PointMarker {
        glm::vec3 position{0.0f};   // the meshes' own coordinates
        glm::vec3 direction{0.0f};  // (0, 0, 0) when none was given
        int color = 0;
        int id = 0;
    };
    using MeshPtr = std::shared_ptr<SurfaceMesh>;

    MeshReviewPointManager();

    // Binds the accessor; loads nothing.
    void InjectDB(ProjectIO::DBAccessor db) { m_db = std::move(db); }
    // Replaces what is held with the stored record, applied to the project's meshes by name.
    // False (nothing changed) when there is no record or it lacks "meshReview".
    bool Load(const MeshManager* meshes);

    void AddPoint(const glm::vec3& position, const glm::vec3& direction, int color, const MeshPtr& mesh);
    void AddPoint(const glm::vec3& position, int color, const MeshPtr& mesh);
    // The marker of the set's review mesh nearest to the position; colour 9 and id -1 when
    // there is none (or no set).
    PointMarker GetNearestPoint(const glm::vec3& position, const MeshSet* set);
    void RemoveReviewMeshPoint(const PointMarker& marker, const MeshSet* set);
    void RemovePoint(const PointMarker& marker, const MeshPtr& mesh);
    void CloseUndoGroup(const MeshPtr& mesh);
    // The markers added since the last commit become the mesh's newest undo step.
    void CommitStroke(const MeshPtr& mesh) { CloseUndoGroup(mesh); }
    // One more marker of that grade counted (the position is not kept).
    void CountGrade(const glm::vec3& position, int grade);
    int GetGradeCount(int grade) const;
    static glm::ivec3 GetColorByGrade(int grade) { return GetColorByID(grade); }
    float GetPointSize() const { return m_defaultPointRadius; }
    void UndoLastGroup(const MeshPtr& mesh, const MeshSet* set);
    void SetDirty(bool dirty) { m_isDirty = dirty; }
    bool GetIsDirty() const { return m_isDirty; }
    static glm::ivec3 GetColorByID(int index);
    float GetDefaultPointRadius() const { return m_defaultPointRadius; }
    // Draws the review mesh's markers and writes the record when it changed; nothing while the
    // set is not in review mode.
    void Update(GeometryRenderer* renderer, const MeshSet* set);
    // The voice command's colour word ("red" .. "violet", "eraser") shows or hides a colour.
    void ToggleColorShown(const std::string& voiceWord);
    bool GetColorShown(int color) const;

    Json::Value ToJson() const;
    // Applies a review document on top of what is held. Elements naming no mesh of the
    // project, and members of the wrong kind, are skipped with a log line.
    bool FromJson(const Json::Value& document, const MeshManager* meshes);

    std::vector<PointMarker> GetPoints(const MeshPtr& mesh) const;
    const std::vector<PointMarker>& GetPendingGroup() const { return m_pendingGroup; }
    const std::map<int, std::vector<PointMarker>>& GetUndoGroups() const { return m_undoGroups; }

private:
    std::vector<PointMarker>& ReviewMeshList(const MeshSet* set);
    std::string Key() const;

    int m_nextPointId = 0;
    std::map<int, bool> m_colorShown;
    std::map<int, int> m_gradeCounts;
    bool m_isDirty = false;
    std::map<int, std::vector<PointMarker>> m_undoGroups;
    std::vector<PointMarker> m_pendingGroup;
    std::map<MeshPtr, std::vector<PointMarker>> m_pointsByMesh;
    float m_defaultPointRadius = 0.005f;
    ProjectIO::DBAccessor m_db;
};

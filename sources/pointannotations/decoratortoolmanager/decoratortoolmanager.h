#pragma once
// Arrows and boxes that the user places in a project to point at structures and frame
// regions. The manager keeps them in memory in project coordinates, in the project's database
// in voxel units (one fixed-size record each, plus four counters) and hands the whole lists to
// the shared world state after every change; while the world state holds applied state it
// takes the lists back from there every frame. Frame thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "pointannotations/decoratortoolmanager/decorationhost.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/dbaccessor.h"

class GeometryRenderer;
class ITransformation;

class DecoratorToolManager {
public:
    using Arrow = ProjectIO::ArrowRecord;
    using Box = ProjectIO::BoxRecord;

    DecoratorToolManager() = default;

    // The project's offer (not owned; it outlives the manager). Without one the manager
    // writes unguarded and publishes nothing.
    void InjectHost(DecorationHost* host) { m_host = host; }
    // A host the manager keeps for itself, in place of any injected before.
    void AdoptHost(std::unique_ptr<DecorationHost> host) {
        m_ownedHost = std::move(host);
        m_host = m_ownedHost.get();
    }
    // Whether another (its project) serves the manager with a host it does not own.
    bool HasLentHost() const { return m_host != nullptr && m_host != m_ownedHost.get(); }
    // Binds the accessor and loads the counters and the decorations, converting the older
    // "arrows::" and "boxes::" records. A second call starts from empty lists.
    void InjectDB(ProjectIO::DBAccessor db);

    void PushArrow(const glm::vec4& tip, const glm::vec4& tail, float width, const glm::ivec4& color);
    void PushBox(const glm::vec4& cornerA, const glm::vec4& cornerB, float edgeRadius, const glm::ivec4& color);
    void SelectArrow(const glm::vec4& point);
    void SelectBox(const glm::vec4& point);
    void UnselectAll();
    void DeleteSelectedArrows();
    void DeleteSelectedBoxes();
    void ClearArrows();
    void ClearBoxes();

    std::vector<Arrow> GetArrowContainer() const { return m_arrows; }
    std::vector<Box> GetBoxContainer() const { return m_boxes; }
    bool GetIsShowingDecorations() const { return m_isShowingDecorations; }
    void SetIsShowingDecorations(bool show) { m_isShowingDecorations = show; }
    int GetArrowCount() const { return m_arrow_count; }
    int GetBoxCount() const { return m_box_count; }
    int GetNextArrowId() const { return m_next_arrow_id; }
    int GetNextBoxId() const { return m_next_box_id; }

    // Pickup from the world state, drawing (sizes times the transformation's scale) and the
    // end of this frame's selections. `dt` is not used.
    void Update(GeometryRenderer* renderer, const ITransformation* transformation, float dt);

    void SaveArrowCounters();
    void SaveBoxCounters();

private:
    bool FullWriteGuard() const;
    glm::vec3 VoxelSize() const;
    std::string Key(const std::string& name) const;
    // The next id whose record is not stored: records left by a clear that the guard kept
    // from the database are never overwritten.
    int TakeFreeId(int& next, const char* group);

    DecorationHost* m_host = nullptr;
    std::unique_ptr<DecorationHost> m_ownedHost;
    ProjectIO::DBAccessor m_db;
    std::vector<Arrow> m_arrows;
    std::vector<Box> m_boxes;
    int m_arrow_count = 0;
    int m_box_count = 0;
    int m_next_arrow_id = 0;
    int m_next_box_id = 0;
    bool m_isShowingDecorations = true;
};

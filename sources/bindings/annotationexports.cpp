/*
 * Prepares the host's annotation calls for the managers: a project is reduced to frame numbers, a
 * packed vertex is taken apart, and a borrowed pick structure is cloned. The three InjectCore
 * functions share one template that builds a host over a Core, and OnionSceneOf later recognises
 * such a host by its dynamic type. Onion series leave here as raw heap pointers that this code
 * does not keep.
 */
#include "bindings/annotationexports.h"

#include "bindings/nullargument.h"
#include "application/core/core.h"
#include "application/services/projects/coreprojectsession.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "rendering/kzscene/kzraypick.h"
#include "projects/baseproject.h"
#include "projects/projectcountinghost.h"
#include "projects/projectdecorationhost.h"
#include "projects/projectonionhost.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvBindings {

// Points of equal colour count as equivalent, so only a stable sort keeps their mutual order.
bool ColorPointCompare(const CountingPointManager::ColorPoint& a, const CountingPointManager::ColorPoint& b) {
    return a.color < b.color;
}

void UpdateTraces(PointTraceManager& traces, GeometryRenderer* renderer, BaseProject* project) {
    // Both stay -1 when the project does not convert to a VoxelProject; Update still runs.
    int frame = -1, frames = -1;
    if (VoxelProject* volume = BaseProject::ToVoxelProject(project)) {
        frame = volume->GetCurrentFrameId();
        frames = volume->GetFrameCount();
    }
    traces.Update(renderer, frame, frames);
}

VertexRadius GetVertex(const SWCManager& skeletons, int64_t id, bool skeleton) {
    const glm::vec4 found = skeletons.GetVertex(id, skeleton);
    // The radius comes first: (2, 10, 20, 30) is radius 2 at (10, 20, 30).
    return {found.x, glm::vec3(found.y, found.z, found.w)};
}

OnionTrackingManager::OnionPointSeries* NewOnionSeries() {
    auto* series = new OnionTrackingManager::OnionPointSeries();
    series->m_isGrabHandleDirty = true;
    return series;
}

OnionTrackingManager::OnionPointSeries* NewOnionSeries(int32_t frame, const glm::vec3& position,
                                                       const glm::ivec3& color, const InteractivePointPtr& handle) {
    // Refused before the allocation, so the throw leaks no series.
    if (!handle) throw NullArgument("Attempt to dereference null InteractivePointPtr");
    auto* series = new OnionTrackingManager::OnionPointSeries();
    series->m_framePositions[frame] = position;
    series->m_color = color;
    series->m_grabHandle = handle;
    series->m_isGrabHandleDirty = false;
    return series;
}

namespace {

template <class Host, class Manager>
void AdoptCoreHost(Manager& manager, Core* core) {
    // A lent host stays in place even when core is null.
    if (manager.HasLentHost()) return;
    manager.AdoptHost(core ? std::make_unique<Host>(CoreSessionLink(*core)) : nullptr);
}

}  // namespace

void InjectCore(CountingPointManager& manager, Core* core) { AdoptCoreHost<ProjectCountingHost>(manager, core); }
void InjectCore(DecoratorToolManager& manager, Core* core) { AdoptCoreHost<ProjectDecorationHost>(manager, core); }
void InjectCore(OnionTrackingManager& manager, Core* core) { AdoptCoreHost<ProjectOnionHost>(manager, core); }

ObjectScenePtr OnionSceneOf(const OnionTrackingManager& manager) {
    // The pointer form of the cast gives null for another kind of host instead of throwing.
    const auto* host = dynamic_cast<const ProjectOnionHost*>(&manager.GetHost());
    return host ? host->GetObjectScene() : nullptr;
}

void MeshToMask(ROIManager& manager, const ROIManager::aabbf& box, const ROIManager::aabbf& reference,
                const glm::mat4& voxelToMesh, const ROIManager::dvrPtr& renderer, const KZ::RayPick* picker) {
    std::shared_ptr<const KZ::RayPick> own;
    // The clone is taken before the manager is called; a null picker leaves this pointer empty.
    if (picker) own = picker->Clone();
    manager.MeshToMask(box, reference, voxelToMesh, renderer, std::move(own));
}

std::string ProjectNameOf(BaseProject* project) { return project ? project->GetProjectName() : std::string(); }

}  // namespace QvBindings

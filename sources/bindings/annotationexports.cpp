#include "bindings/annotationexports.h"

#include "bindings/nullargument.h"
#include "foundation/swcmanager/swcmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvBindings {

bool ColorPointCompare(const CountingPointManager::ColorPoint& a, const CountingPointManager::ColorPoint& b) {
    return a.color < b.color;
}

void UpdateTraces(PointTraceManager& traces, GeometryRenderer* renderer, BaseProject* project) {
    int frame = -1, frames = -1;
    if (VoxelProject* volume = BaseProject::ToVoxelProject(project)) {
        frame = volume->GetCurrentFrameId();
        frames = volume->GetFrameCount();
    }
    traces.Update(renderer, frame, frames);
}

VertexRadius GetVertex(const SWCManager& skeletons, int64_t id, bool skeleton) {
    const glm::vec4 found = skeletons.GetVertex(id, skeleton);
    return {found.x, glm::vec3(found.y, found.z, found.w)};
}

OnionTrackingManager::OnionPointSeries* NewOnionSeries() {
    auto* series = new OnionTrackingManager::OnionPointSeries();
    series->m_isGrabHandleDirty = true;
    return series;
}

OnionTrackingManager::OnionPointSeries* NewOnionSeries(int32_t frame, const glm::vec3& position,
                                                       const glm::ivec3& color, const InteractivePointPtr& handle) {
    if (!handle) throw NullArgument("Attempt to dereference null InteractivePointPtr");
    auto* series = new OnionTrackingManager::OnionPointSeries();
    series->m_framePositions[frame] = position;
    series->m_color = color;
    series->m_grabHandle = handle;
    series->m_isGrabHandleDirty = false;
    return series;
}

std::string ProjectNameOf(BaseProject* project) { return project ? project->GetProjectName() : std::string(); }

}  // namespace QvBindings

#pragma once
// The engine side of the annotation exports (sources/generated/annotationexports.i,
// regionexports.i, skeletonexports.i): records the host reads by address, and the members
// that need a translation before the call.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "regions/roimanager/roimanager.h"

class BaseProject;
class Core;
class DecoratorToolManager;
class GeometryRenderer;
class ObjectScene;
class SWCManager;
namespace KZ {
class RayPick;
}

// The host's name of an onion series' grab handle (a shared scene object).
using InteractiveObjectPtr = OnionHandlePtr;
using InteractivePointPtr = OnionHandlePtr;
// The onion series' scene as the host shares it.
using ObjectScenePtr = std::shared_ptr<ObjectScene>;

namespace QvBindings {

// The manager's seven traces, as the host reaches them by address.
using TraceArray = std::array<PointTraceManager::Trace, PointTraceManager::k_traceCount>;

// A skeleton vertex as the host reads it: radius, then the world position.
struct VertexRadius {
    float radius = 0.0f;
    glm::vec3 position{0.0f};
};

// Counting points sort by colour id alone.
bool ColorPointCompare(const CountingPointManager::ColorPoint& a, const CountingPointManager::ColorPoint& b);

// The traces drawn up to the project's current frame (no frames without a volume project).
void UpdateTraces(PointTraceManager& traces, GeometryRenderer* renderer, BaseProject* project);

VertexRadius GetVertex(const SWCManager& skeletons, int64_t id, bool skeleton);

// A series as the host builds it: empty and asking for its handle to be placed, or one point
// with its colour and handle in place.
OnionTrackingManager::OnionPointSeries* NewOnionSeries();
OnionTrackingManager::OnionPointSeries* NewOnionSeries(int32_t frame, const glm::vec3& position,
                                                       const glm::ivec3& color, const InteractivePointPtr& handle);

// A manager the host made takes the session services of `core` (null: none again); one its
// project serves keeps its project's, which reach the same session.
void InjectCore(CountingPointManager& manager, Core* core);
void InjectCore(DecoratorToolManager& manager, Core* core);
void InjectCore(OnionTrackingManager& manager, Core* core);
// The scene the series' grab handles stand in (their project's, or the one of a Core's
// services), shared; null when they stand in none.
ObjectScenePtr OnionSceneOf(const OnionTrackingManager& manager);

// The conversion works on a copy of the host's pick structure: the host may change or free
// its own as soon as the call returns, whatever the worker is doing. A null structure starts
// nothing (the manager says so).
void MeshToMask(ROIManager& manager, const ROIManager::aabbf& box, const ROIManager::aabbf& reference,
                const glm::mat4& voxelToMesh, const ROIManager::dvrPtr& renderer, const KZ::RayPick* picker);

// The project's name for the skeleton's proofreading file; empty without a project.
std::string ProjectNameOf(BaseProject* project);

}  // namespace QvBindings

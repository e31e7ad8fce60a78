// Point traces: editing, the frame queries and the per-frame drawing.
#include <cmath>
#include <iterator>

#include "configsettings/configmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "regions/pointtracemanager/tracevoxelsize.h"
#include "regions/roimanager/colortables.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "regions/pointtracemanager/pointtracekeys.h"

namespace {

using namespace PointTraceKeys;

constexpr float k_markerScale = 3.0f;
// Alpha of the marker between two stored frames; on a stored point it is opaque.
constexpr int k_interpolatedAlpha = 120;

}  // namespace

glm::ivec3 PointTraceManager::GetColorByID(int id) { return GetOnionColorValue(id); }

std::string PointTraceManager::GetColorNameByID(int id) {
    // The bound stops at the eraser, so id 8, which the colour table names "Unknown", gives
    // "Error" here.
    return id >= 0 && id <= k_eraserId ? GetOnionColorName(id) : "Error";
}

void PointTraceManager::WriteTrace(int id) {
    if (!DemoWriteGuard(m_guards)) return;
    // Works on a copy, because the division below turns scene units into the units of the record
    // while the trace in memory must stay in scene units. With a voxel size of 2, a coordinate of
    // 10 is written as 5.
    Trace trace = m_traces[id];
    const glm::vec3 voxelSize = TraceVoxelSize(m_db);
    for (auto& point : trace.points) point.second /= voxelSize;
    if (!m_db.WriteExperimentValue(k_tracePrefix + GetColorNameByID(id), trace))
        Print(LogError, "Trace %s could not be written to the project.", trace.name.c_str());
}

void PointTraceManager::InsertPoint(int id, FrameKey frame, const glm::vec3& position) {
    if (!IsTraceId(id)) return;
    m_traces[id].points[frame] = position;
    WriteTrace(id);
}

void PointTraceManager::ErasePoint(int id, FrameKey frame) {
    if (!IsTraceId(id)) return;
    m_traces[id].points.erase(frame);
    WriteTrace(id);
}

void PointTraceManager::ClearAllTrace() {
    for (Trace& trace : m_traces) trace.points.clear();
}

PointTraceManager::NearestPoint PointTraceManager::GetNearestPoint(const glm::vec3& position) const {
    NearestPoint nearest;
    // Also the search limit: a point at this distance or farther is not found, and the result
    // keeps its defaults.
    float best = 1e12f;
    for (int id = 0; id < k_traceCount; ++id) {
        for (const auto& [frame, point] : m_traces[id].points) {
            const glm::vec3 d = point - position;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The strict comparison leaves the earlier find in place on a tie; ids and frames are
            // both walked in ascending order.
            if (distance < best) {
                best = distance;
                nearest = {frame, id, point};
            }
        }
    }
    return nearest;
}

PointTraceManager::FramePosition PointTraceManager::GetPositionAtFrame(int id, FrameKey frame) const {
    if (!IsTraceId(id) || m_traces[id].points.empty()) return {false, glm::vec3(0.0f)};
    const auto& points = m_traces[id].points;
    auto above = points.lower_bound(frame);
    // Past the last stored frame the flag is true although the frame has no point of its own, so
    // Update draws the large opaque marker there.
    if (above == points.end()) return {true, points.rbegin()->second};
    if (above->first == frame || above == points.begin()) return {true, above->second};
    auto below = std::prev(above);
    // Here below < frame < above, so neither unsigned difference wraps and the divisor is not
    // zero. With points at 10 and 20, frame 15 gives t = 0.5, halfway between them.
    const float t = float(frame - below->first) / float(above->first - below->first);
    return {false, below->second + (above->second - below->second) * t};
}

PointTraceManager::FramePosition PointTraceManager::GetPositionLowerBoundAtFrame(int id, FrameKey frame) const {
    if (!IsTraceId(id) || m_traces[id].points.empty()) return {false, glm::vec3(0.0f)};
    const auto& points = m_traces[id].points;
    if (frame < points.begin()->first) return {true, points.begin()->second};
    auto at = points.lower_bound(frame);
    // Reached when the frame is exactly the first stored one: nothing lies below it, so the answer
    // is false and zero. With points at 10 and 20, frame 5 gives the point of 10, frame 10 gives
    // false, and frame 20 gives the point of 10.
    if (at == points.begin()) return {false, glm::vec3(0.0f)};
    return {true, std::prev(at)->second};
}

PointTraceManager::FramePosition PointTraceManager::GetPositionUpperBoundAtFrame(int id, FrameKey frame) const {
    if (!IsTraceId(id) || m_traces[id].points.empty()) return {false, glm::vec3(0.0f)};
    // upper_bound skips a point at the frame itself. With points at 10 and 20, frame 10 gives the
    // point of 20, and frame 20 gives false.
    auto above = m_traces[id].points.upper_bound(frame);
    if (above == m_traces[id].points.end()) return {false, glm::vec3(0.0f)};
    return {true, above->second};
}

void PointTraceManager::Update(GeometryRenderer* renderer, int currentFrame, int frameCount, float roomToProject) {
    const float multiplier = ConfigManager::GetFloatVariable("radiusMultiplier") * roomToProject;
    if (!renderer || !m_showPoints) return;
    // Without a volume project the frame is -1, read as the largest unsigned frame.
    const FrameKey frame = static_cast<FrameKey>(currentFrame);
    const float size = multiplier * m_defaultPointRadius;
    for (int id = 0; id < k_traceCount; ++id) {
        if (m_traces[id].points.empty()) continue;
        const glm::ivec4 colour(GetColorByID(id), 255);
        for (const auto& point : m_traces[id].points) renderer->AddVertex(point.second, size, colour);
        // The connecting line and the marker need more than one frame. Otherwise, including a
        // count of -1, the points are closed by EndPoints alone.
        if (frameCount > 1) {
            // The trace is closed here, before the marker is added, so the marker does not become
            // part of the line.
            renderer->EndPointLineStrip();
            const auto [stored, position] = GetPositionAtFrame(id, frame);
            renderer->AddVertex(position, stored ? size * k_markerScale : size,
                                glm::ivec4(GetColorByID(id), stored ? 255 : k_interpolatedAlpha));
        }
        renderer->EndPoints();
    }
}

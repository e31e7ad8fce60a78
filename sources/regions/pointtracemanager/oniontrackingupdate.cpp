// The onion series' frame: following the shared state, the handles on the current frame,
// dragged positions and the drawing of points, fading segments, labels and trails.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "configsettings/configmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"

namespace {

using Points = OnionTrackingManager::Points;

// In pixels; DrawSeries passes both constants to the billboard and takes the longer side, 50, for
// the label's size in the model.
constexpr glm::ivec2 k_labelSize{50, 35};
constexpr glm::ivec2 k_labelHalfSize{25, 17};
// A label is 0.00025 model units per pixel; this renderer takes the billboard's longer side.
constexpr float k_labelUnitsPerPixel = 0.00025f;
constexpr float k_segmentSize = 0.0006f;
constexpr float k_highlightScale = 1.15f;
constexpr float k_trailSize = 0.00025f;
constexpr float k_labelOffset = 0.015f;
constexpr float k_sharedHandleRadius = 0.1f;  // the sphere's own default

// The point with the largest frame strictly below `frame`.
const glm::vec3* PreviousPoint(const Points& points, int32_t frame) {
    auto it = points.lower_bound(frame);
    // With points at frames 10 and 20, frame 20 gives the point of 10, and frame 10 gives null
    // because nothing lies strictly below it.
    return it == points.begin() ? nullptr : &std::prev(it)->second;
}

// The point at `frame`; else the latest below it; else (all above) the first.
const glm::vec3& CurrentPoint(const Points& points, int32_t frame) {
    auto it = points.upper_bound(frame);
    // The map must hold at least one point, since an empty one would have its end iterator
    // dereferenced here. With points at 10 and 20, frame 15 gives the point of 10, and frame 5
    // also gives that of 10.
    return it == points.begin() ? it->second : std::prev(it)->second;
}

// The point with the smallest frame at or above `frame`; with none, the current point.
const glm::vec3& LowerBoundPoint(const Points& points, int32_t frame) {
    auto it = points.lower_bound(frame);
    // With points at 10 and 20, frame 15 gives the point of 20, where CurrentPoint gives that of
    // 10. Frame 25 has nothing at or above it and falls back to 20.
    return it == points.end() ? CurrentPoint(points, frame) : it->second;
}

}  // namespace

void OnionTrackingManager::ApplySharedSeries(const RecordMap& series, int32_t frame) {
    DropSeries();
    for (const auto& [id, record] : series) {
        OnionPointSeries& added = m_series[id];
        added.m_framePositions = record.points;
        added.m_color = record.color;
        added.m_grabHandle = m_host->AddHandle(k_sharedHandleRadius);
        added.m_grabHandle->SetPosition(CurrentPoint(record.points, frame));
        // The handle already stands on the current point. Left dirty, it would be moved by
        // DrawSeries to the next stored point at or above the frame instead.
        added.m_isGrabHandleDirty = false;
    }
}

void OnionTrackingManager::FollowSharedState(int32_t frame) {
    // The flag is kept across frames, so content noticed during a drag is still read after the
    // drag ends.
    if (m_host->HasSharedContent()) m_isSharedStatePending = true;
    // A handle in a hand keeps its series until the hand lets go; the state that arrived
    // meanwhile is followed then.
    if (!m_isSharedStatePending || m_isDraggingFirst || m_isDraggingSecond) return;
    m_isSharedStatePending = false;
    std::string hash;
    // An unchanged digest leaves the series and their handles in place instead of rebuilding them.
    if (!m_host->ReadSharedSeriesHash(hash) || hash == m_lastAppliedHash) return;
    // Remembered before the series are read and checked, so a damaged state is reported once and
    // not again for as long as the digest stays the same.
    m_lastAppliedHash = hash;
    RecordMap shared;
    if (!m_host->ReadSharedSeries(shared) || !IsAcceptableSharedSeries(shared)) {
        Print(LogWarning, "The shared onion series (digest %s) are damaged; the series stay as they were.", hash.c_str());
        return;
    }
    ApplySharedSeries(shared, frame);
}

void OnionTrackingManager::Update(GeometryRenderer* renderer) {
    OnionFrameState state;
    if (!m_host->GetFrameState(state)) return;
    const float multiplier = ConfigManager::GetFloatVariable("radiusMultiplier") * state.roomToProject;
    if (!m_showPoints) {
        for (auto& entry : m_series) entry.second.m_grabHandle->SetEnabled(false);
        return;
    }
    const int32_t frame = state.currentFrame;
    // The shared state comes first because it may replace the handles. The handles are updated
    // next, since DrawSeries asks each one whether it has moved.
    FollowSharedState(frame);
    m_host->UpdateHandles();
    const bool showNumbers = ConfigManager::GetBoolVariable("showOnionSeriesNumbers");
    for (auto& [id, series] : m_series) {
        if (renderer) DrawSeries(*renderer, id, series, state, multiplier, showNumbers);
    }
    if (renderer) renderer->EndPoints();
    // Set after the loop: DrawSeries compares against the previous value to notice that the frame
    // has changed.
    m_lastFrame = frame;
    if (renderer && ConfigManager::GetBoolVariable("showOnionTrails")) DrawTrails(*renderer, frame, state.roomToProject);
}

// Brings the handle and the stored points into line, then draws. A dragged position is stored
// before the points are looked up, so the segment and the point drawn in this frame already show
// it.
void OnionTrackingManager::DrawSeries(GeometryRenderer& renderer, int32_t id, OnionPointSeries& series,
                                      const OnionFrameState& state, float multiplier, bool showNumbers) {
    const int32_t frame = state.currentFrame;
    OnionHandle& handle = *series.m_grabHandle;
    if (series.m_isGrabHandleDirty) {
        handle.SetPosition(LowerBoundPoint(series.m_framePositions, frame));
        series.m_isGrabHandleDirty = false;
    }
    if (handle.GetMoved()) {
        // On a frame without a point of its own this adds one, otherwise it replaces the stored
        // one. With points at 10 and 20, a drag at frame 12 leaves points at 10, 12 and 20.
        series.m_framePositions[frame] = handle.GetPosition();
        WriteSeries(id, series);
    }
    const glm::vec3* previous = PreviousPoint(series.m_framePositions, frame);
    const glm::vec3 current = CurrentPoint(series.m_framePositions, frame);
    handle.SetEnabled(true);
    // On a new frame the handle follows the current point. Within the same frame it is left where
    // the hand or the dirty branch above put it.
    if (frame != m_lastFrame) handle.SetPosition(current);
    const glm::ivec3 rgb = series.m_color;
    if (previous) {
        // Alpha runs from 0 at the previous point to 40 at the current one, so the segment fades
        // out towards the past.
        renderer.AddVertex(*previous, multiplier * k_segmentSize, glm::ivec4(rgb, 0));
        renderer.AddVertex(current, multiplier * k_segmentSize, glm::ivec4(rgb, 40));
        renderer.EndLineStrip();
    }
    const float radius = multiplier * GetOnionPointRadius();
    if (m_highlightedPoint && m_highlightedPoint == series.m_grabHandle)
        renderer.AddVertex(current, radius * k_highlightScale, glm::ivec4(255, 60, 0, 255));
    // A frame without its own point shows the one carried over, darkened to a fifth by integer
    // division: (240, 0, 15) becomes (48, 0, 3).
    const bool stored = series.m_framePositions.count(frame) != 0;
    renderer.AddVertex(current, radius, glm::ivec4(stored ? rgb : rgb / 5, 255));
    renderer.EndPoints();
    if (!showNumbers) return;
    auto texture = m_labelTextures.find(id);
    if (texture == m_labelTextures.end()) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", id);
        std::shared_ptr<KZ::Texture> made = m_host->GetNumberTexture(text);
        // A missing texture is not cached, so it is asked for again on the next draw; the point
        // itself has already been drawn by then.
        if (!made) return;
        texture = m_labelTextures.emplace(id, std::move(made)).first;
    }
    // Shifts the label along the third column of the inverse model matrix, so that it does not sit
    // on the point itself.
    const glm::vec3 offset = glm::vec3(state.inverseModel[2]) * k_labelOffset;
    // 50 pixels at 0.00025 units make 0.0125 units, before roomToProject scales them.
    const float labelSize = k_labelUnitsPerPixel * float(std::max(k_labelSize.x, k_labelSize.y)) * state.roomToProject;
    renderer.AddVertex(current + offset, labelSize, glm::ivec4(0, 0, 0, 255));
    renderer.SetBillboardTexture(texture->second, k_labelSize, k_labelHalfSize);
    renderer.EndBillboards();
}

void OnionTrackingManager::DrawTrails(GeometryRenderer& renderer, int32_t frame, float roomToProject) {
    for (const auto& [id, series] : m_series) {
        const Points& points = series.m_framePositions;
        auto end = points.lower_bound(frame);
        if (end == points.begin()) continue;
        // Runs from the latest point below the frame back to the first. With points at 10, 20 and
        // 30, frame 30 draws 20 and then 10; a series with nothing below the frame was skipped
        // above.
        for (auto it = std::make_reverse_iterator(end); it != points.rend(); ++it)
            renderer.AddVertex(it->second, k_trailSize * roomToProject, glm::ivec4(series.m_color, 100));
        renderer.EndLineStrip();
    }
}

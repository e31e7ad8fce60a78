// Once a frame: task completions, the box with its handles and dimension labels, the box
// published to or taken from the shared world state, and the box handed to the renderers.
#include <cmath>
#include <cstdio>

#include <glm/vector_relational.hpp>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "taskmanager/taskmanager.h"

namespace {

const glm::ivec4 k_boxColour(158, 43, 17, 255);
const glm::ivec4 k_lockedBoxColour(10, 160, 10, 255);
const glm::ivec4 k_hoveredColour(25, 235, 15, 255);
const glm::ivec4 k_leaderColour(158, 43, 17, 100);
const glm::ivec4 k_lockedLeaderColour(10, 160, 10, 100);
constexpr float k_edgeWidth = 0.002f;
constexpr float k_handleSize = 0.005f;
constexpr float k_hoveredHandleSize = 0.0075f;
constexpr float k_labelSize = 0.0012f;
constexpr float k_leaderSize = 0.0008f;

// Corner pairs of the twelve edges, in handle order.
constexpr int k_edgeCorners[12][2] = {{0, 1}, {0, 2}, {0, 4}, {7, 6}, {7, 5}, {7, 3},
                                      {6, 4}, {5, 4}, {2, 3}, {1, 3}, {1, 5}, {2, 6}};

// A line strip that ignores what other sessions copy: the box is shared as values.
class LocalRuns : public LineRunSync {
public:
    void EndLines() override {}
};

bool FiniteSharedCorner(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Runs finished tasks' completions without drawing or publishing anything.
void ROIManager::Update() { m_taskManager->ProcessMainThreadTasks(); }

// The order matters: completions come first, so a box set by FinishMeshToMask is drawn in the same
// frame. Drawing precedes the shared state, so a box taken from there is drawn from the next frame
// on, though the renderers get it at the end of this one.
void ROIManager::Update(GeometryRenderer* target) {
    m_taskManager->ProcessMainThreadTasks();
    const bool capturing = m_host && m_host->IsCapturingKeyFrames();
    if (m_showRoi && !capturing) {
        // Without a target the geometry goes into a throwaway renderer, and the corner and edge
        // lists are still brought up to date.
        GeometryRenderer scratch(0);
        GeometryRenderer& renderer = target ? *target : scratch;
        LocalRuns runs;
        renderer.DrawBox(runs, m_min, m_max, glm::mat4(1.0f), -1.0f, k_edgeWidth,
                         m_locked ? k_lockedBoxColour : k_boxColour);
        // The bits of the index choose the maximum per axis: 4 for x, 2 for y, 1 for z. Corner 5
        // is therefore (max.x, min.y, max.z), and the two corners of an edge differ in exactly one
        // bit.
        m_corners.resize(8);
        for (int i = 0; i < 8; ++i)
            m_corners[size_t(i)] = glm::vec3((i & 4) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y,
                                             (i & 1) ? m_max.z : m_min.z);
        m_edges.resize(12);
        for (int j = 0; j < 12; ++j)
            m_edges[size_t(j)] = {m_corners[size_t(k_edgeCorners[j][0])], m_corners[size_t(k_edgeCorners[j][1])]};
        // A locked box shows no handles, though its corners and edges are still listed above.
        if (!m_locked) {
            for (int i = 0; i < 8; ++i) {
                const bool hovered = i == m_highlightedCorner;
                renderer.AddVertex(m_corners[size_t(i)], hovered ? k_hoveredHandleSize : k_handleSize,
                                   hovered ? k_hoveredColour : k_boxColour);
            }
            for (int j = 0; j < 12; ++j) {
                const bool hovered = j == m_highlightedEdge;
                renderer.AddVertex((m_edges[size_t(j)].first + m_edges[size_t(j)].second) * 0.5f,
                                   hovered ? k_hoveredHandleSize : k_handleSize, hovered ? k_hoveredColour : k_boxColour);
            }
        }
        renderer.EndSpheres();
        if (ConfigManager::GetBoolVariable("roiShowDimensions")) DrawDimensionBillboard(renderer);
    } else {
        // A hidden box leaves no corners or edges behind, and -1 matches no handle index.
        m_corners.clear();
        m_edges.clear();
        m_highlightedCorner = -1;
        m_highlightedEdge = -1;
    }

    // A local change wins: it is published and the shared state is not read in this frame, so the
    // older shared box cannot undo it.
    if (m_performRoi) {
        if (m_host) {
            m_host->PublishRoi(m_min, m_max, false, false);
            m_host->PublishShaderVariant(m_host->GetActiveVariant());
            m_host->ClipMeshesToRoi();
        }
        m_performRoi = false;
        UpdateKeyFrame();
    } else if (m_host && m_host->IsWorldStateShared()) {
        FollowSharedState();
    }

    // Tested again here because FollowSharedState may have changed both the box and its
    // visibility.
    if (m_showRoi && m_host) {
        m_host->SetDriverRoi(m_min, m_max);
        ApplyRoiToRenderer(m_host->GetRenderer());
    }
}

// Takes over the box, lock and mask strokes found in the shared state. The host must not be null;
// Update checks that before calling.
void ROIManager::FollowSharedState() {
    SharedRoiState shared;
    if (!m_host->ReadSharedRoi(shared)) return;
    const dvrPtr renderer = m_host->GetRenderer();
    // Strokes are taken only when there is a renderer, and before the box is checked, so a bad box
    // does not hold them back.
    if (renderer) {
        renderer->SetMaskBitMode(shared.locked && shared.bitMask);
        renderer->SetFillCarved(shared.showHideMasks);
        std::vector<PaintStroke> strokes;
        m_host->TakeSharedMaskStrokes(strokes);
        m_sharedStrokesTaken += strokes.size();
        for (const PaintStroke& stroke : strokes) m_host->PaintSharedStroke(stroke);
    }
    // A box from outside with a corner that is not finite is no box: it is ignored whole.
    if (!FiniteSharedCorner(shared.min) || !FiniteSharedCorner(shared.max)) return;
    // Two corners at the origin stand for no box at all.
    const bool any = shared.min != glm::vec3(0.0f) || shared.max != glm::vec3(0.0f);
    // Exact comparison is enough because the box travels as plain values. An unchanged box only
    // passes on the lock.
    if (shared.min == m_min && shared.max == m_max) {
        m_locked = shared.locked;
    } else {
        bool show = any;
        // The region has to be deselected before SetRoiBB below, since SelectRoiByID(0) resets the
        // box and would wipe the new one.
        if (m_locked && !shared.locked) {
            SelectRoiByID(0);
            if (renderer) renderer->ClearMaskStrokes();
            show = false;
        }
        // SetRoiBB orders the corners, so an inverted box arrives as the box it spans.
        SetRoiBB(shared.min, shared.max, show);
        m_host->ClipMeshesToRoi();
    }
    m_isRoiDrawn = any;
    if (m_selectedRoiID != 0 && !any) SelectRoiByID(0);
    // Worked out last, from the corners as the calls above left them. A box that is flat along one
    // axis still counts as visible, because one differing component is enough.
    m_showRoi = m_max != m_min;
}

// Draws one label per axis, each tied by a leader line to the middle of the edge that leaves the
// minimum corner along that axis.
void ROIManager::DrawDimensionBillboard(GeometryRenderer& renderer) {
    if (!m_host) return;
    const std::string unit = m_host->GetUnitText();
    const glm::ivec4 leader = m_locked ? k_lockedLeaderColour : k_leaderColour;
    for (int i = 0; i < 3; ++i) {
        glm::vec3 anchor = m_min;
        anchor[i] = (m_min[i] + m_max[i]) * 0.5f;
        // Moves the label off the box by 5% of its diagonal. For a box from 0 to 100 the x anchor
        // (50, 0, 0) gets its label at (45, -5, -5).
        const glm::vec3 position = anchor + 0.05f * (m_min - m_max);
        char text[96];
        // snprintf cuts a long unit text to fit the buffer and still terminates it.
        std::snprintf(text, sizeof(text), "%.2f %s", double(m_dimensions[i]), unit.c_str());
        glm::ivec2 size = m_host->MeasureLabel(text);
        size.x += 16;
        const std::shared_ptr<KZ::Texture> texture = m_host->GetLabelTexture(text, size);
        if (texture) {
            renderer.AddVertex(position, k_labelSize, glm::ivec4(0, 0, 0, 255));
            renderer.SetBillboardTexture(texture, size, size / 2);
            // Each label has its own texture, so its batch is closed before the next one begins.
            // Without a texture the leader below is still drawn.
            renderer.EndBillboards();
        }
        renderer.AddVertex(position, k_leaderSize, leader);
        renderer.AddVertex(anchor, k_leaderSize, leader);
        renderer.EndLineStrip();
    }
}

void ROIManager::UpdateKeyFrame() {
    if (m_host) m_host->UpdateWorldStateKeyFrame();
}

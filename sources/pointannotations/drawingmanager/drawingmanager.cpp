#include "pointannotations/drawingmanager/drawingmanager.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace {

constexpr int k_connected = 2;
constexpr int k_narrationPlaying = 2;

}  // namespace

const std::array<glm::ivec3, DrawingManager::k_colorCount>& DrawingManager::GetColorTable() {
    static const std::array<glm::ivec3, k_colorCount> s_colors = {
        glm::ivec3(255, 0, 15),  glm::ivec3(255, 127, 0), glm::ivec3(255, 240, 15), glm::ivec3(0, 240, 15),
        glm::ivec3(0, 255, 255), glm::ivec3(0, 0, 255),   glm::ivec3(139, 0, 139),  glm::ivec3(255, 255, 255)};
    return s_colors;
}

int DrawingManager::LocalSlot() {
    const int id = m_host.GetUserId();
    return id >= 0 && id < k_slotCount ? id : 0;
}

void DrawingManager::AddStroke(const Stroke& stroke) {
    if (stroke.empty()) return;  // a stroke is never empty
    m_eraseGridStale = true;
    const int slot = m_host.GetMultiplayerState() == k_connected ? LocalSlot() : 0;
    m_strokes[size_t(slot)].push_back(stroke);
}

DrawingManager::Drawing& DrawingManager::GetLocalStrokes() {
    m_eraseGridStale = true;
    return m_strokes[size_t(LocalSlot())];
}

void DrawingManager::ClearDrawing() {
    m_eraseGridStale = true;
    const int id = m_host.GetUserId();
    if (id < 0 || id >= k_slotCount) {
        // Offline the clear can be undone: slot 0's strokes wait in the undo buffer.
        m_undoBuffer = m_strokes[0];
        for (Drawing& drawing : m_strokes) drawing.clear();
        return;
    }
    m_strokes[size_t(id)].clear();
    DrawingNode clear;
    clear.kind = DrawingNode::Clear;
    m_host.SendDrawingNode(clear);
}

void DrawingManager::Undo() {
    m_eraseGridStale = true;
    Drawing& local = m_strokes[0];
    if (!local.empty()) {
        m_undoBuffer.push_back(std::move(local.back()));
        local.pop_back();
    } else if (!m_undoBuffer.empty()) {
        local = std::move(m_undoBuffer);
        m_undoBuffer.clear();
    }
}

void DrawingManager::Redo() {
    m_eraseGridStale = true;
    Drawing& local = m_strokes[0];
    if (local.empty() && !m_undoBuffer.empty()) {
        local = std::move(m_undoBuffer);
        m_undoBuffer.clear();
    } else if (!m_undoBuffer.empty()) {
        local.push_back(std::move(m_undoBuffer.back()));
        m_undoBuffer.pop_back();
    }
}

void DrawingManager::SelectColor(int index, bool isRight) {
    if (index >= k_colorCount) index = 0;
    if (index < 0) index = k_colorCount - 1;
    m_colorIndex[Hand(isRight)] = index;
}

glm::ivec3 DrawingManager::GetBrushColor(bool isRight) const {
    const int index = m_colorIndex[Hand(isRight)];
    return index >= 0 && index < k_colorCount ? GetColorTable()[size_t(index)] : glm::ivec3(0);
}

void DrawingManager::Update(float) {
    glm::mat4 model(1.0f);
    float scale = 1.0f;
    if (!m_host.GetProjectPlacement(model, scale)) {
        // Strokes belong to a project's space: without one there is nothing to draw in.
        for (Drawing& drawing : m_strokes) drawing.clear();
        m_eraseGridStale = true;
        return;
    }
    if (m_host.GetMultiplayerState() == k_connected || m_host.GetNarrationPlayerState() == k_narrationPlaying)
        TakeSharedNodes();
    FillRenderLists(model, scale);
}

// The shared state keeps only the newest node of each slot; a node is taken over once, when
// its position or kind differs from the last one taken for that slot. Nodes of states that
// arrived and were replaced within this frame come first, in order.
void DrawingManager::TakeSharedNodes() {
    const int self = m_host.GetUserId();
    const bool connected = m_host.GetMultiplayerState() == k_connected;
    const uint32_t occupied = m_host.GetClientSlots();
    const size_t local = size_t(LocalSlot());
    const auto take = [&](size_t s, const DrawingNode& node) {
        DrawingNode& last = m_lastNodes[s];
        if (node.kind < DrawingNode::Point || node.kind > DrawingNode::Clear || !IsFiniteNode(node)) return;
        if (node.position == last.position && node.kind == last.kind) return;
        last = node;
        if (int(s) == self || (connected && !(occupied & (1u << s)))) return;
        // Outside a session a narration's nodes land in slot 0, the local drawing.
        if (s == local) m_eraseGridStale = true;
        ApplyNode(m_strokes[s], node);
    };
    m_host.ReadEarlierNodes(m_earlierNodes);
    for (const auto& [slot, node] : m_earlierNodes)
        if (slot >= 0 && slot < k_slotCount) take(size_t(slot), node);
    if (!m_host.ReadSharedNodes(m_sharedNodes)) return;
    // Entries past the 32 slots are no one's.
    const size_t count = std::min(m_sharedNodes.size(), size_t(k_slotCount));
    for (size_t s = 0; s < count; ++s) take(s, m_sharedNodes[s]);
}

void DrawingManager::ApplyNode(Drawing& drawing, const DrawingNode& node) {
    switch (node.kind) {
    case DrawingNode::Point:
        if (!drawing.empty() && drawing.back().back().strokeId == node.strokeId)
            drawing.back().push_back(node);
        else
            drawing.push_back(Stroke{node});
        break;
    case DrawingNode::Erase:
        std::erase_if(drawing, [&node](const Stroke& stroke) {
            for (const DrawingNode& point : stroke)
                if (glm::distance(point.position, node.position) < node.size) return true;
            return false;
        });
        break;
    case DrawingNode::Clear:
        drawing.clear();
        break;
    default:
        break;
    }
}

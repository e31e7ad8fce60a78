/*
 * Lets a test steer DrawingManager by setting plain fields in place of a running session. Every
 * getter answers from its field at the moment of the call, so a value changed between two updates
 * is what the manager's next question gets. Node builds the stroke points that tests put into
 * those fields or hand to AddStroke directly.
 */
#pragma once
// A session for the drawing manager that the tests set: multiplayer and narration states,
// the shared nodes and the project's placement; it records the nodes the manager sends.
#include <utility>
#include <vector>

#include "pointannotations/drawingmanager/drawingmanager.h"

namespace QvTest {

class FakeDrawingHost : public DrawingHost {
public:
    int GetMultiplayerState() override { return m_state; }
    int GetUserId() override { return m_userId; }
    uint32_t GetClientSlots() override { return m_slots; }
    void SendDrawingNode(const DrawingNode& node) override { m_sent.push_back(node); }
    int GetNarrationPlayerState() override { return m_narration; }
    // The list is copied out even when m_hasShared makes the call return false.
    bool ReadSharedNodes(std::vector<DrawingNode>& nodes) override {
        nodes = m_shared;
        return m_hasShared;
    }
    // Reading does not empty the list: it comes back at each call until the test replaces it.
    void ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>& nodes) override { nodes = m_earlier; }
    bool GetProjectPlacement(glm::mat4& model, float& scale) override {
        model = m_model;
        scale = m_scale;
        return m_projectOpen;
    }

    int m_state = 0;
    int m_userId = -1;
    uint32_t m_slots = 0;
    int m_narration = 0;
    bool m_hasShared = true;
    // The index is the slot: m_shared[3] is slot 3's node.
    std::vector<DrawingNode> m_shared = std::vector<DrawingNode>(32);
    std::vector<std::pair<int, DrawingNode>> m_earlier;
    bool m_projectOpen = true;
    glm::mat4 m_model{1.0f};
    float m_scale = 1.0f;
    std::vector<DrawingNode> m_sent;
};

inline DrawingNode Node(glm::vec3 position, uint16_t strokeId, int kind = DrawingNode::Point, float size = 0.1f,
                        int brushType = DrawingNode::Plane) {
    DrawingNode node;
    node.position = position;
    node.normal = {0.0f, 0.0f, 1.0f};
    node.color = {255.0f, 0.0f, 15.0f};
    node.size = size;
    node.strokeId = strokeId;
    node.kind = kind;
    node.brushType = brushType;
    return node;
}

}  // namespace QvTest

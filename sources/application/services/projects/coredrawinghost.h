#pragma once
// The session as the drawing manager sees it: the multiplayer client, the narration player,
// the shared state's drawing nodes and the current project's placement.
#include "pointannotations/drawingmanager/drawinghost.h"

class Core;
class MultiplayerClient;
class NarrationPlayer;
class OpenProjects;
namespace StateSync {
class WorldState;
}

class CoreDrawingHost : public DrawingHost {
public:
    explicit CoreDrawingHost(Core& core);
    int GetMultiplayerState() override;
    int GetUserId() override;
    uint32_t GetClientSlots() override;
    void SendDrawingNode(const DrawingNode& node) override;
    int GetNarrationPlayerState() override;
    bool ReadSharedNodes(std::vector<DrawingNode>& nodes) override;
    void ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>& nodes) override;
    bool GetProjectPlacement(glm::mat4& model, float& scale) override;

private:
    // Made before the drawing manager and destroyed after it.
    MultiplayerClient* const m_client;
    NarrationPlayer* const m_narration;
    const StateSync::WorldState* const m_world;
    // Read at each call: the projects come and go.
    const OpenProjects* const m_projects;
};

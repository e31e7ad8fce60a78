#pragma once
// The session as the drawing manager sees it: the multiplayer client, the narration player,
// the shared state's drawing nodes and the current project's placement.
#include "pointannotations/drawingmanager/drawinghost.h"

class Core;
struct SessionObjects;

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
    // Read at each call: the objects come and go with the session.
    const SessionObjects& m_live;
};

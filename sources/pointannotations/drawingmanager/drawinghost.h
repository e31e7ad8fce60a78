#pragma once
// What the drawing manager reaches of the session: the multiplayer client's state, slot and
// occupied slots, the node it sends, the narration player's state, the shared state's node
// list and the open project's placement. The defaults answer "offline, nothing open".
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "pointannotations/drawingmanager/drawingnode.h"

class DrawingHost {
public:
    virtual ~DrawingHost() = default;

    // 0 offline, 2 connected, 4 recording.
    virtual int GetMultiplayerState() { return 0; }
    // The local user slot (0 to 31), -1 without one.
    virtual int GetUserId() { return -1; }
    // Bit s set while user slot s is occupied.
    virtual uint32_t GetClientSlots() { return 0; }
    // Queues the node for the other users (dropped offline, while recording and during a
    // narration's playback).
    virtual void SendDrawingNode(const DrawingNode&) {}
    // 2 while a narration plays.
    virtual int GetNarrationPlayerState() { return 0; }
    // The shared state's newest node of every user slot; false when it is missing or does
    // not parse inside its own bytes.
    virtual bool ReadSharedNodes(std::vector<DrawingNode>&) { return false; }
    // The nodes, as (slot, node) oldest first, of shared states that newer ones replaced in
    // this frame before the manager read them.
    virtual void ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>&) {}
    // The current project's model matrix (project coordinates to the world) and scale;
    // false when no project is open.
    virtual bool GetProjectPlacement(glm::mat4& model, float& scale) { return false; }
};

#pragma once
// What the drawing manager reaches of the session: the multiplayer client's state, slot and
// occupied slots, the node it sends, the narration player's state, the shared state's node
// list and the open project's placement. EmptyDrawingHost answers "offline, nothing open".
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "pointannotations/drawingmanager/drawingnode.h"

class DrawingHost {
public:
    virtual ~DrawingHost() = default;

    // 0 offline, 2 connected, 4 recording.
    virtual int GetMultiplayerState() = 0;
    // The local user slot (0 to 31), -1 without one.
    virtual int GetUserId() = 0;
    // Bit s set while user slot s is occupied.
    virtual uint32_t GetClientSlots() = 0;
    // Queues the node for the other users (dropped offline, while recording and during a
    // narration's playback).
    virtual void SendDrawingNode(const DrawingNode&) = 0;
    // 2 while a narration plays.
    virtual int GetNarrationPlayerState() = 0;
    // The shared state's newest node of every user slot; false when it is missing or does
    // not parse inside its own bytes.
    virtual bool ReadSharedNodes(std::vector<DrawingNode>&) = 0;
    // The nodes, as (slot, node) oldest first, of shared states that newer ones replaced in
    // this frame before the manager read them.
    virtual void ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>&) = 0;
    // The current project's model matrix (project coordinates to the world) and scale;
    // false when no project is open.
    virtual bool GetProjectPlacement(glm::mat4& model, float& scale) = 0;
};

// An offline host with nothing open: no user slot, nothing sent or shared, no project.
// Hosts that answer only a few calls (tests, benchmarks) derive from it.
class EmptyDrawingHost : public DrawingHost {
public:
    int GetMultiplayerState() override { return 0; }
    int GetUserId() override { return -1; }
    uint32_t GetClientSlots() override { return 0; }
    void SendDrawingNode(const DrawingNode&) override {}
    int GetNarrationPlayerState() override { return 0; }
    bool ReadSharedNodes(std::vector<DrawingNode>&) override { return false; }
    void ReadEarlierNodes(std::vector<std::pair<int, DrawingNode>>&) override {}
    bool GetProjectPlacement(glm::mat4& model, float& scale) override { return false; }
};

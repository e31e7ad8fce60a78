#pragma once
// What the hand tools that edit the open project's own managers (point traces, onion series,
// skeleton proofreading, the crosshair, the scatter plots) reach of the session; the core
// fills it. Members may be empty: the tool then skips what needs them.
#include <functional>
#include <string>

#include "toolchain/controllerdisplay.h"

class GeometryRenderer;
namespace KZ {
class EventManager;
}
class LineRunSync;
class VoxelProject;

struct ProjectToolServices {
    // The open project as a volume project, and the attached one while the two are bound
    // (edits of the open project then apply to it too); null without them.
    std::function<VoxelProject*()> project;
    std::function<VoxelProject*()> boundProject;
    // The frame's geometry and the sharing of its runs with the other users.
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    std::function<void()> sharePoints;
    std::function<void()> shareSpheres;
    std::function<bool()> capturingKeyFrames;
    // Carries the user to the skeleton's next unvisited node (the camera and the scene centre
    // are the session's).
    std::function<void(VoxelProject&)> teleportToNextNode;
    std::function<void(const std::string& text, int milliseconds)> warn;
    // Draws a controller display's lines with the session's text engine.
    DisplayDrawer drawDisplay;
    // Where rebuilt menu items send their events.
    std::function<KZ::EventManager*()> events;
};

#pragma once
// What the region tool reaches of the session; the core fills it. Members may be empty: the
// tool then skips what needs them. Without a region manager there is no current project.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "volume/octreedriver/paintstroke.h"

class GeometryRenderer;
namespace KZ {
class EventManager;
}
class LineRunSync;
class ROIManager;
class RoiToolLogic;
class VoxelProject;
class TaskManager;

// What the region tools of both hands share (frame thread only): mesh tasks the menu queued
// that were neither kept nor dropped yet, and a supervoxel job in flight (or its launch not
// ended). One per services object, so one per engine.
struct RoiToolJobs {
    bool meshTasksPending = false;
    bool supervoxelsRunning = false;
};

struct RoiToolServices {
    // The current project's region manager, and the project itself (its renderer, octree,
    // statistics and transformation); the tool edits the manager even without the project.
    std::function<ROIManager*()> roi;
    std::function<VoxelProject*()> project;
    // The attached project when edits of the current one apply to it too; null otherwise.
    std::function<VoxelProject*()> boundProject;
    std::function<bool()> hasAttachedProject;
    // The region tool's logic of a hand, when that hand holds it.
    std::function<RoiToolLogic*(bool rightHand)> handLogic;
    // Sharing with the other users of a room.
    std::function<bool()> multiplayerActive;
    std::function<void(const MaskStroke& stroke)> shareStroke;
    std::function<void(int visibility)> shareMaskVisibility;
    std::function<void(const glm::vec3& min, const glm::vec3& max, bool locked, bool overlap)> shareRoi;
    // The prompt that keeps or drops the surfaces new mesh tasks made, and the radial views
    // it leaves when the project goes.
    std::function<void(std::function<void()> save, std::function<void()> discard)> askSurfaces;
    std::function<void()> hideRadialViews;
    // Whether the mesh work the menu queued still runs (busy or with pending work), and
    // keeping or dropping the surfaces it made.
    std::function<bool()> meshTasksRunning;
    std::function<void()> saveSurfaces;
    std::function<void()> discardSurfaces;
    std::function<void()> refreshToolList;
    // A line for the user (the HUD), and the log.
    std::function<void(const std::string& text)> notify;
    // Where the supervoxel job runs; its completion comes back on the frame thread.
    std::function<TaskManager*()> tasks;
    // Where the menu's list rows take their clicks.
    std::function<KZ::EventManager*()> events;
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    std::shared_ptr<RoiToolJobs> jobs = std::make_shared<RoiToolJobs>();
};

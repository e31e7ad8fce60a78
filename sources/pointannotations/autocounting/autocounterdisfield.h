#pragma once
// Automatic counting: the bright objects of one channel inside the region of interest (or
// the whole volume) found on the GPU and handed to the counting points as temporary points.
// The box is cut into tiles of at most 256 voxels per axis that end on block boundaries;
// each tile is filtered from the finest resident octree node that holds it (a thresholded
// convolution, then a distance field), its distance maxima are climbed to, and the
// detections of all tiles are merged once at the end. A tile's region reaches a margin past
// the tile where its node's texture has voxels, and keeps only the detections inside the
// tile: an object across two tiles is found whole, once.
//
// The filters and the climb run on the processor, tile by tile from the node's block (read
// once per node), in place in per-thread buffers. Synchronous runs count every tile inside Run
// on all cores; asynchronous runs count one tile per task on the task manager's workers while
// the frame thread goes on drawing, and the worker that finishes the last tile merges and
// hands the points over. Dropping the counter while tiles are under way cancels them: later
// tasks find the run cancelled, and no points are handed over.
#include <chrono>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/project.h"

class CountingPointManager;
class OctreeDriver;
class TaskManager;

// What the counter reads of the open project.
struct AutoCounterServices {
    OctreeDriver* octree = nullptr;
    CountingPointManager* countingPoints = nullptr;
    ProjectIO::Project store{nullptr};
    // The region of interest in model space; both corners at the origin mean none.
    glm::vec3 roiMin{0.0f};
    glm::vec3 roiMax{0.0f};
};

class AutoCounter {
public:
    // One tile: its region in its node's texture and where it lies.
    struct Tile {
        int nodeId = 0;
        int depth = 0;
        glm::ivec3 regionMin{0};
        glm::ivec3 regionSize{0};
        glm::vec3 scale{1.0f};
        // Centre of the region in model space (the region reaches past the tile by a margin).
        glm::vec3 centre{0.0f};
        // The tile's own box in model space: only detections inside it are kept.
        glm::vec3 keepMin{0.0f};
        glm::vec3 keepMax{0.0f};
    };
    // A node of the block tree with a box in node-local units.
    struct NodeBox {
        int id = 0;
        glm::vec3 lo{0.0f};
        glm::vec3 hi{0.0f};
        int depth = 0;
    };
    // How long a tile waits for its node's block before it is given up.
    static constexpr int k_nodeWaitMs = 30000;

    // `threshold` is clamped to 1/255 .. 1 by the caller (the render's counting threshold).
    AutoCounter(const AutoCounterServices& services, TaskManager* taskManager, float threshold, bool async);
    virtual ~AutoCounter();
    AutoCounter(const AutoCounter&) = delete;
    AutoCounter& operator=(const AutoCounter&) = delete;

    virtual void Run();
    // From 0 to exactly 1 once the points have been handed over (also for a run without tiles).
    virtual float GetProgress() const;
    // The points have been handed over (possibly none).
    bool IsDone() const;
    // Drops the run: from now on it hands nothing over, whoever still holds it. True when it
    // had already handed its points over.
    bool Cancel();
    // Waits until the points have been handed over or the deadline has passed; IsDone then.
    bool WaitUntilDone(std::chrono::steady_clock::time_point deadline) const;
    bool IsAsync() const;

    // ---- geometry, for the run and its checks ---------------------------------------------
    // The tiles of the box, x outermost and z innermost; none when the box is below one voxel
    // on an axis. Each reads the finest node that holds it (the root with lowRes), with
    // residentOnly the finest whose texture is on the GPU.
    std::vector<Tile> PlanTiles(bool lowRes, bool residentOnly = true) const;
    NodeBox FindContainingNode(const glm::vec3& lo, const glm::vec3& hi) const;
    NodeBox StepToParent(const NodeBox& node) const;
    // The tile end moved back onto the block boundary it crosses.
    static int AlignTileEnd(int start, int end, int blockSize);
    // The margin of the regions, in full-resolution voxels (a multiple of 4).
    int GetMargin() const;
    glm::vec3 GetKernel() const;
    // What the run counts with: the threshold (fraction of the sample range), the channel and
    // whether it reads the root node only (set when it runs).
    float GetThreshold() const;
    int GetChannel() const;
    bool CountsAtLowRes() const;
    glm::vec3 GetRoiMin() const;
    glm::vec3 GetRoiMax() const;

    // The run's state, shared with its queued tasks so that they outlive a dropped counter.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

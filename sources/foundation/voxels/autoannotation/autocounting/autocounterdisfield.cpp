/*
 * Finds points in a region of the volume by cutting it into tiles, filtering each tile into a
 * distance image and letting a climber search that image for detections. Each tile keeps the
 * detections inside its own box, and the collected ones are merged and handed to the counting
 * points. An asynchronous run filters on the frame thread and climbs on workers, with the last
 * finished tile doing the hand-over; a synchronous run does everything in one loop. All stages
 * share one state object, which climb tasks keep alive after the counter is gone, while queued
 * frame tasks hold it only weakly. Run works once per counter.
 */
#include "foundation/voxels/autoannotation/autocounting/autocounterdisfield.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/countingpointmanager.h"
#include "foundation/voxels/autoannotation/autocounting/climber.h"
#include "foundation/voxels/imageprocessing/filters/convolutionfilter.h"
#include "foundation/voxels/imageprocessing/filters/distancefieldfilter.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int k_maxTile = 256;

// Round half away from zero.
float RoundAway(float v) { return v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace

struct AutoCounter::State {
    State(const glm::vec3& voxelSize, float threshold, const glm::vec3& kernel)
        : convolution(voxelSize, threshold), distanceField(voxelSize, threshold), climber(voxelSize, kernel) {}

    ConvolutionFilter convolution;
    DistanceFieldFilter distanceField;
    Climber climber;
    OctreeDriver* octree = nullptr;
    CountingPointManager* countingPoints = nullptr;
    TaskManager* taskManager = nullptr;
    // Guards the detections and the two plain counters tilesQueued and tilesFinished while workers
    // are running.
    std::mutex detectionsMutex;
    std::vector<glm::vec3> detections;
    int tilesQueued = 1;
    int tilesFinished = 0;
    std::atomic<int> tilesStarted{0};
    // Atomic like tilesStarted, because GetProgress reads both without the mutex. The initial 1
    // makes the tile share 0 of 1 before Run has planned anything.
    std::atomic<int> tilesPlanned{1};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    glm::vec3 roiMin{0.0f}, roiMax{0.0f};
    glm::ivec3 blockSize{0};
    glm::vec3 dimensions{0.0f};
    glm::vec3 voxelSize{1.0f};
    glm::vec3 kernel{1.0f};
    int pyramidHeight = 0;
    // 8 splits a node along all three axes, 4 only along x and y, so z then keeps full resolution
    // at every level.
    int treeK = 8;
    bool async = true;
    bool ran = false;
    std::chrono::steady_clock::time_point startTime;
};

namespace {

using State = std::shared_ptr<AutoCounter::State>;

}  // namespace

AutoCounter::AutoCounter(const AutoCounterServices& services, TaskManager* taskManager, float threshold, bool async) {
    ProjectIO::Project store = services.store;
    glm::vec3 voxelSize(1.0f);
    if (!store.IsEmpty()) {
        voxelSize = store.GetVoxelSize();
        // Written as a negated comparison so that NaN fails it as well; the sum catches infinite
        // sizes. Either way the voxel size falls back to 1.
        if (!(voxelSize.x > 0.0f && voxelSize.y > 0.0f && voxelSize.z > 0.0f) ||
            !std::isfinite(voxelSize.x + voxelSize.y + voxelSize.z))
            voxelSize = glm::vec3(1.0f);
    }
    const float configured = ConfigManager::GetFloatVariable("autoCountKernel");
    const float k = std::isfinite(configured) ? configured : 1.0f;
    // Turns the configured size into voxels per axis, with at least one. A setting of 6 with
    // voxels of 1, 1, 3 gives 6, 6, 2.
    const glm::vec3 kernel = glm::max(glm::vec3(k) / voxelSize, glm::vec3(1.0f));
    m_state = std::make_shared<State>(voxelSize, threshold, kernel);
    State& s = *m_state;
    s.startTime = std::chrono::steady_clock::now();
    s.octree = services.octree;
    s.countingPoints = services.countingPoints;
    s.taskManager = taskManager;
    s.async = async;
    s.voxelSize = voxelSize;
    s.kernel = kernel;
    if (!store.IsEmpty()) {
        s.blockSize = store.GetBlockSize();
        s.dimensions = store.GetProjectDimensions();
        s.pyramidHeight = std::max(store.GetPyramidHeight(), 0);
        s.treeK = store.GetTreeK() == 4 ? 4 : 8;
    }
    s.roiMin = services.roiMin;
    s.roiMax = services.roiMax;
    // Two zero corners stand for the whole volume, which is centred on the origin: a dimension of
    // 100 gives -50 to 50.
    if (s.roiMin == glm::vec3(0.0f) && s.roiMax == glm::vec3(0.0f)) {
        s.roiMin = -0.5f * s.dimensions;
        s.roiMax = 0.5f * s.dimensions;
    }
    s.convolution.SetKernelSize(kernel);
    s.convolution.SetChannel(std::clamp(ConfigManager::GetIntVariable("autoCountChn"), 0, 3));
}

// Does not wait for running tasks. They see the flag between their steps and deliver nothing more,
// and the state goes when its last holder ends.
AutoCounter::~AutoCounter() { m_state->cancelled = true; }

bool AutoCounter::IsDone() const { return m_state->done.load(); }
bool AutoCounter::IsAsync() const { return m_state->async; }
glm::vec3 AutoCounter::GetKernel() const { return m_state->kernel; }
glm::vec3 AutoCounter::GetRoiMin() const { return m_state->roiMin; }
glm::vec3 AutoCounter::GetRoiMax() const { return m_state->roiMax; }

// Started tiles make up a fifth of the value and the climber the rest: 5 of 10 tiles with the
// climber at 0.5 give 0.1 + 0.4 = 0.5. Only the done flag forces it to 1.
float AutoCounter::GetProgress() const {
    const State& s = *m_state;
    if (s.done) return 1.0f;
    const int planned = std::max(s.tilesPlanned.load(), 1);
    const float tiles = float(std::min(s.tilesStarted.load(), planned)) / float(planned);
    return std::min(tiles * 0.2f + s.climber.GetProgress() * 0.8f, 1.0f);
}

int AutoCounter::GetMargin() const {
    const glm::vec3 k = m_state->kernel;
    // Twice the largest kernel axis, rounded up, plus 2, then raised to a multiple of 4. A kernel
    // of 5 gives 12, and 5.2 gives 11 + 2 = 13, raised to 16.
    return (int(std::ceil(2.0f * std::max({k.x, k.y, k.z}))) + 2 + 3) & ~3;
}

int AutoCounter::AlignTileEnd(int start, int end, int blockSize) {
    if (blockSize <= 0) return end;
    // The last voxel is end - 1, so 0 to 128 in blocks of 128 stays whole. A range that crosses
    // one border ends there: 100 to 200 has 72 voxels past the border and is cut to 128.
    return end - ((end - 1) / blockSize - start / blockSize) * ((end - 1) % blockSize + 1);
}

// Walks down from the root as long as one child holds the whole box, and returns the deepest such
// node with the box relative to that node's lower corner.
AutoCounter::NodeBox AutoCounter::FindContainingNode(const glm::vec3& lo, const glm::vec3& hi) const {
    const State& s = *m_state;
    const glm::vec3 half = 0.5f * s.dimensions;
    glm::vec3 nodeMin = -half, nodeMax = half;
    NodeBox node;
    for (int level = 1; level <= s.pyramidHeight; ++level) {
        bool found = false;
        const glm::vec3 centre = 0.5f * (nodeMin + nodeMax);
        for (int j = 0; j < s.treeK && !found; ++j) {
            glm::vec3 childMin = nodeMin, childMax = nodeMax;
            const bool split[3] = {true, true, s.treeK == 8};
            for (int axis = 0; axis < 3; ++axis) {
                if (!split[axis]) continue;
                // Bit 0 of the child number picks the upper half in x, bit 1 in y and bit 2 in z.
                if ((j >> axis) & 1)
                    childMin[axis] = centre[axis];
                else
                    childMax[axis] = centre[axis];
            }
            // Both comparisons allow equality, so a box that ends exactly on the dividing plane
            // still fits into a child.
            if (glm::all(glm::lessThanEqual(childMin, lo)) && glm::all(glm::lessThanEqual(hi, childMax))) {
                nodeMin = childMin;
                nodeMax = childMax;
                // Children of node n are numbered from n * treeK + 1. In an octree, child 3 of the
                // root is node 4 and child 0 of that is node 33. StepToParent inverts this
                // formula.
                node.id = node.id * s.treeK + j + 1;
                node.depth = level;
                found = true;
            }
        }
        if (!found) break;
    }
    // One voxel of the node covers p finest voxels along a split axis: at depth 1 of a pyramid of
    // height 3, p is 4. Dividing by it expresses the box at the node's own resolution.
    const float p = std::ldexp(1.0f, s.pyramidHeight - node.depth);
    const glm::vec3 divisor(p, p, s.treeK == 8 ? p : 1.0f);
    node.lo = (lo - nodeMin) / divisor;
    node.hi = (hi - nodeMin) / divisor;
    return node;
}

// Re-expresses the box in the parent without walking from the root again. The root is returned
// unchanged.
AutoCounter::NodeBox AutoCounter::StepToParent(const NodeBox& node) const {
    const State& s = *m_state;
    if (node.id <= 0) return node;
    const int j = (node.id - 1) % s.treeK;
    // The size of one node at its own resolution, which is the same at every depth. With a unit of
    // 100, x = 10 in an upper child becomes (10 + 100) / 2 = 55 in the parent.
    const glm::vec3 unit = std::ldexp(1.0f, -s.pyramidHeight) * s.dimensions;
    const glm::vec3 offset(float(j & 1) * unit.x, float((j >> 1) & 1) * unit.y,
                           s.treeK == 8 ? float(j / 4) * unit.z : 0.0f);
    NodeBox parent = node;
    parent.id = (node.id - 1) / s.treeK;
    parent.depth = node.depth - 1;
    parent.lo = (node.lo + offset) * 0.5f;
    parent.hi = (node.hi + offset) * 0.5f;
    // A quadtree does not coarsen z, so the halving above is undone for that axis.
    if (s.treeK == 4) {
        parent.lo.z = node.lo.z;
        parent.hi.z = node.hi.z;
    }
    return parent;
}

std::vector<AutoCounter::Tile> AutoCounter::PlanTiles(bool lowRes) const {
    const State& s = *m_state;
    std::vector<Tile> tiles;
    const glm::vec3 vs = s.voxelSize;
    const glm::vec3 half = 0.5f * s.dimensions;
    const glm::vec3 extent = (s.roiMax - s.roiMin) / vs;
    // From here on tile positions are counted in voxels from the volume's lower corner, while the
    // region is given around the centre.
    const glm::vec3 first = (s.roiMin + half) / vs;
    const glm::vec3 last = (s.roiMax + half) / vs;
    // Beyond any volume a project can hold: a damaged box plans nothing rather than a flood.
    constexpr float k_limit = 1.0e7f;
    // The negated test also refuses NaN, and it must come before the conversion to int, which is
    // undefined for values out of range.
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(extent[axis]) < k_limit && std::fabs(first[axis]) < k_limit && std::fabs(last[axis]) < k_limit))
            return tiles;
    const glm::ivec3 n(extent), start(first), end(last);
    if (n.x <= 0 || n.y <= 0 || n.z <= 0) return tiles;
    // Tiles leave room for the margin on both sides within the 256 voxels a region may have.
    const int margin = std::min(GetMargin(), k_maxTile / 4);
    const glm::ivec3 size = glm::min(n, glm::ivec3(k_maxTile - 2 * margin));
    glm::ivec3 offset(0);
    // The loops have no step of their own: each offset moves to where the last tile ended, as
    // alignment can shorten a tile.
    for (offset.x = 0; offset.x < n.x;) {
        int nextX = n.x;
        for (offset.y = 0; offset.y < n.y;) {
            int nextY = n.y;
            for (offset.z = 0; offset.z < n.z;) {
                const glm::ivec3 p0 = start + offset;
                const glm::ivec3 raw = glm::min(p0 + size, end);
                glm::ivec3 p1;
                // Ending at a block border lets a deeper, finer node contain the tile.
                for (int axis = 0; axis < 3; ++axis) p1[axis] = AlignTileEnd(p0[axis], raw[axis], s.blockSize[axis]);
                // A box that ends before it starts (rounding at a corner) takes one voxel.
                p1 = glm::max(p1, p0 + 1);
                const glm::vec3 lo = glm::vec3(p0) * vs - half;
                const glm::vec3 hi = glm::vec3(p1) * vs - half;
                NodeBox node = FindContainingNode(lo, hi);
                VoxelTexture* texture = s.octree ? s.octree->GetNodeByID(node.id) : nullptr;
                // Moves up to the nearest ancestor with a valid texture, or right to the root for
                // low resolution. The root is accepted even without a texture; EnsureNode requests
                // its block later.
                while ((lowRes || !texture || !texture->IsValid()) && node.depth > 0) {
                    node = StepToParent(node);
                    texture = s.octree ? s.octree->GetNodeByID(node.id) : nullptr;
                }
                Tile tile;
                tile.nodeId = node.id;
                tile.depth = node.depth;
                const float scale = std::ldexp(1.0f, s.pyramidHeight - node.depth);
                tile.scale = glm::vec3(scale, scale, s.treeK == 8 ? scale : 1.0f);
                glm::vec3 mn, mx;
                for (int axis = 0; axis < 3; ++axis) {
                    // Gives the box in whole voxels of the node. Rounding rather than truncating
                    // keeps a quotient like 15.9999 from losing a voxel.
                    mn[axis] = RoundAway(node.lo[axis] / vs[axis]);
                    mx[axis] = RoundAway(node.hi[axis] / vs[axis]);
                }
                // The margin in the node's voxels, within its texture (a block of voxels).
                const glm::ivec3 reach = glm::ivec3(glm::ceil(glm::vec3(float(margin)) / tile.scale));
                const glm::ivec3 low = glm::max(glm::ivec3(mn) - reach, glm::ivec3(0));
                // Never below low, so the size cannot be negative. An empty region gets size 0,
                // which FilterTile turns into a null raster.
                const glm::ivec3 high = glm::max(glm::min(glm::ivec3(mx) + reach, s.blockSize), low);
                tile.regionMin = low;
                // Raised to a multiple of 4: a span of 22 becomes 24. The centre below uses this
                // raised size, so it matches the region that is filtered.
                tile.regionSize = (high - low + 3) & ~3;
                // Node voxel i spans nodeMin + i * vs * scale .. in model space.
                const glm::vec3 step = vs * tile.scale;
                // Recovers the node's corner from the box; this also holds after StepToParent,
                // which changes the relative box and the scale together.
                const glm::vec3 nodeMin = lo - node.lo * tile.scale;
                tile.centre = nodeMin + (glm::vec3(tile.regionMin) + 0.5f * glm::vec3(tile.regionSize)) * step;
                // The kept box is the tile without its margin, so neighbouring tiles filter
                // overlapping voxels but do not both report the same point.
                tile.keepMin = lo;
                tile.keepMax = hi;
                tiles.push_back(tile);
                offset.z = p1.z - start.z;
                // The y and x ends do not depend on z, so every tile of the inner loop sets the
                // same values here.
                nextY = p1.y - start.y;
                nextX = p1.x - start.x;
            }
            offset.y = nextY;
        }
        offset.x = nextX;
    }
    return tiles;
}

namespace {

// The detections inside the tile's own box (the region's margin belongs to its neighbours).
std::vector<glm::vec3> KeepInside(std::vector<glm::vec3> points, const glm::vec3& lo, const glm::vec3& hi) {
    // The lower faces belong to the box and the upper ones do not, so a point on a shared face is
    // kept by one tile only. Points with NaN coordinates fail the test and are dropped.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const glm::vec3& p) {
                                    return !glm::all(glm::greaterThanEqual(p, lo)) || !glm::all(glm::lessThan(p, hi));
                                }),
                 points.end());
    return points;
}

// The tile's node texture, read in when the view never streamed it. A synchronous run waits
// for it (bounded); an asynchronous one looks again next frame until the wait runs out.
enum class NodeState { Resident, Pending, Missing };

// Lives across repeated calls for one tile, so the block is requested once and the deadline counts
// from that first request.
struct NodeRequest {
    ProjectIO::BlockTicket ticket;
    bool requested = false;
    std::chrono::steady_clock::time_point deadline;
};

// Makes sure the node's texture is usable. Without waiting it can return Pending, and the caller
// must come back with the same request; with waiting it blocks until the deadline at most.
NodeState EnsureNode(AutoCounter::State& s, int id, NodeRequest& request, bool wait) {
    VoxelTexture* texture = s.octree ? s.octree->GetNodeByID(id) : nullptr;
    if (!texture) {
        Print(LogWarning, "Auto counting: node %d is not in the block tree; its tile is skipped", id);
        return NodeState::Missing;
    }
    if (texture->IsValid()) return NodeState::Resident;
    if (!request.requested) {
        request.ticket = s.octree->RequestNodeBlock(id);
        request.requested = true;
        request.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AutoCounter::k_nodeWaitMs);
    }
    if (wait) request.ticket.WaitUntil(request.deadline);
    switch (request.ticket.GetState()) {
        case ProjectIO::BlockTicket::State::Ready:
            // The upload must both succeed and leave the texture valid, because the filters read
            // the node's texture next.
            if (s.octree->UploadNodeBlock(id, request.ticket.GetRaster()) && texture->IsValid()) return NodeState::Resident;
            Print(LogWarning, "Auto counting: the block of node %d could not be uploaded; its tile is skipped", id);
            return NodeState::Missing;
        case ProjectIO::BlockTicket::State::Failed:
            Print(LogWarning, "Auto counting: the block of node %d was not read (%s); its tile is skipped", id,
                  request.ticket.GetReason().c_str());
            return NodeState::Missing;
        case ProjectIO::BlockTicket::State::Pending:
            break;
    }
    // Reached only while the block is still pending. Before the deadline the caller may try again;
    // afterwards the tile is given up.
    if (std::chrono::steady_clock::now() < request.deadline) return NodeState::Pending;
    Print(LogWarning, "Auto counting: the block of node %d did not arrive within %d s; its tile is skipped", id,
          AutoCounter::k_nodeWaitMs / 1000);
    return NodeState::Missing;
}

// The two filters over the tile; the distance image as a raster and its texture, or empty.
std::shared_ptr<Raster> FilterTile(AutoCounter::State& s, const AutoCounter::Tile& tile,
                                   std::shared_ptr<VoxelTexture>& output) {
    // Callers treat a null raster as a tile without detections.
    if (tile.regionSize.x <= 0 || tile.regionSize.y <= 0 || tile.regionSize.z <= 0) return nullptr;
    s.convolution.SetRegion(tile.regionMin, tile.regionSize, tile.scale);
    // The tree is used unchecked here, so EnsureNode must have returned Resident for this node
    // first.
    s.convolution.SetInputTexture(s.octree->GetNodeByID(tile.nodeId));
    output = std::make_shared<VoxelTexture>();
    output->Create();
    s.convolution.SetOutputTexture(output);
    // Must run before the distance filter, which takes both the texture written here and the
    // returned raster as its input.
    std::shared_ptr<Raster> raster = s.convolution.Apply();
    if (!raster) return nullptr;
    s.distanceField.SetTexture(output);
    s.distanceField.SetRaster(raster);
    return s.distanceField.Apply();
}

// The merged points handed to the counting points; then the run is done.
void HandOver(AutoCounter::State& s, const std::vector<glm::vec3>& detections) {
    Print(LogInfo, "%d points before filtering", int(detections.size()));
    const std::vector<glm::vec3> merged = s.climber.MergeDetections(detections);
    Print(LogInfo, "%d points after filtering", int(merged.size()));
    // A cancelled run inserts nothing, as its counter is gone, but is still marked done.
    if (s.countingPoints && !s.cancelled) {
        s.countingPoints->InsertTempPoints(merged, {s.roiMin, s.roiMax});
        s.countingPoints->SetDrawTempPoints(true);
        s.countingPoints->SetDrawLastTempPoints(true);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.startTime).count();
    Print(LogInfo, "---------------------- time = %.2f s", seconds);
    // Set last, so whoever sees IsDone return true finds the points already inserted.
    s.done = true;
}

// Worker side of an asynchronous tile: its climb, then its share of the detections; the
// last tile merges and hands over.
void ClimbTile(const State& state, const std::shared_ptr<Raster>& raster, const AutoCounter::Tile& tile) {
    AutoCounter::State& s = *state;
    ++s.tilesStarted;
    std::vector<glm::vec3> points;
    // A missing raster or a cancelled run skips the climb, yet the tile is still counted below.
    if (raster && !s.cancelled)
        points = KeepInside(s.climber.RunCPU(*raster, tile.centre, tile.scale), tile.keepMin, tile.keepMax);
    std::lock_guard<std::mutex> lock(s.detectionsMutex);
    s.detections.insert(s.detections.end(), points.begin(), points.end());
    // Counted under the same lock as the insertion, so exactly one worker sees the full total, and
    // by then all detections are in. The increment comes first and so happens for cancelled tiles
    // too.
    if (++s.tilesFinished != s.tilesQueued || s.cancelled) return;
    HandOver(s, s.detections);
}

void PostClimb(const State& state, std::shared_ptr<Raster> raster, const AutoCounter::Tile& tile) {
    // The task owns a share of the state, so the climber and the detections stay valid if the
    // counter is destroyed during the climb.
    state->taskManager->AddTask(std::make_unique<Task>(
        [state, raster = std::move(raster), tile] { ClimbTile(state, raster, tile); }, nullptr, "Auto counter tile"));
}

// Frame-thread side of an asynchronous tile: the node's block, the filters, then the climb
// on a worker. A counter dropped meanwhile leaves nothing to do.
void ProcessTile(const std::weak_ptr<AutoCounter::State>& weak, const AutoCounter::Tile& tile,
                 std::shared_ptr<NodeRequest> request) {
    // Only a weak pointer travels with the frame task; once the counter and all climbs are gone, a
    // queued tile ends here.
    const State state = weak.lock();
    if (!state || state->cancelled) return;
    AutoCounter::State& s = *state;
    switch (EnsureNode(s, tile.nodeId, *request, false)) {
        case NodeState::Pending:
            // Posts itself again instead of blocking the frame thread. The shared request goes
            // along, keeping the ticket and the deadline.
            s.taskManager->PostToMainThread([weak, tile, request] { ProcessTile(weak, tile, request); });
            return;
        case NodeState::Missing:
            // A skipped tile still goes through the worker with no raster; otherwise tilesFinished
            // would never reach tilesQueued and the run would not end.
            PostClimb(state, nullptr, tile);
            return;
        case NodeState::Resident:
            break;
    }
    std::shared_ptr<VoxelTexture> output;
    std::shared_ptr<Raster> raster = FilterTile(s, tile, output);
    // The tiles share the two filters, so each lets go of its textures before the next sets its
    // own. The climb on the worker needs only the raster.
    s.convolution.ReleaseTextures();
    s.distanceField.Release();
    PostClimb(state, std::move(raster), tile);
}

}  // namespace

void AutoCounter::Run() {
    State& s = *m_state;
    if (s.ran) return;
    s.ran = true;
    const std::vector<Tile> tiles =
        s.octree ? PlanTiles(ConfigManager::GetBoolVariable("autoCountUseLowRes")) : std::vector<Tile>();
    // May be 0 for an empty plan; GetProgress guards its division against that.
    s.tilesPlanned = int(tiles.size());
    if (s.async && s.taskManager && !tiles.empty()) {
        {
            // The totals are set before the first tile is posted, so an early finisher already
            // compares with the full count.
            std::lock_guard<std::mutex> lock(s.detectionsMutex);
            s.detections.clear();
            s.tilesQueued = int(tiles.size());
            s.tilesFinished = 0;
        }
        s.tilesStarted = 0;
        const std::weak_ptr<State> weak = m_state;
        for (const Tile& tile : tiles) {
            auto request = std::make_shared<NodeRequest>();
            s.taskManager->PostToMainThread([weak, tile, request] { ProcessTile(weak, tile, request); });
        }
        return;
    }
    // Synchronous (or nothing to hand out): every tile now, on the GPU climber.
    std::vector<glm::vec3> detections;
    for (const Tile& tile : tiles) {
        ++s.tilesStarted;
        NodeRequest request;
        // Waits for the block on the calling thread. A tile that fails is left out and the others
        // go on.
        if (EnsureNode(s, tile.nodeId, request, true) != NodeState::Resident) continue;
        std::shared_ptr<VoxelTexture> output;
        std::shared_ptr<Raster> raster = FilterTile(s, tile, output);
        s.convolution.ReleaseTextures();
        s.distanceField.Release();
        if (!raster) continue;
        s.climber.Setup(output, raster, tile.centre, tile.scale);
        const std::vector<glm::vec3> points = KeepInside(s.climber.ClimbGPU(), tile.keepMin, tile.keepMax);
        detections.insert(detections.end(), points.begin(), points.end());
        // Clears the climber's texture and raster, so they are not held while the next tile is
        // loaded and filtered.
        s.climber.Setup(nullptr, nullptr, tile.centre, tile.scale);
    }
    // Also runs with an empty plan, so that a run without tiles still becomes done.
    HandOver(s, detections);
}

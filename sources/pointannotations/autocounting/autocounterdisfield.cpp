/*
 * Counts objects in a region of the volume and hands the found points to the counting points. The
 * region is cut into tiles, and each is matched with the octree node whose block it is read from.
 * A tile's block is filtered into a distance raster, the climber finds points in it, and only
 * points inside the tile are kept. When the last tile is finished, all points are merged and
 * handed over once. Tiles run as tasks or on local threads; the state they share is
 * reference-counted, so tasks can outlive the counter.
 */
#include "pointannotations/autocounting/autocounterdisfield.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/autocounting/climber.h"
#include "pointannotations/autocounting/tilefilter.h"
#include "volume/octreedriver/octreedriver.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int k_maxTile = 256;

// Round half away from zero.
float RoundAway(float v) { return v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace

// Everything a run needs, owned jointly by the counter and its queued tasks. In an asynchronous
// run detectionsMutex guards the detections and the count of finished tiles, while the atomics can
// be read at any time for progress and cancelling.
struct AutoCounter::State {
    State(const glm::vec3& voxelSize, float threshold, const glm::vec3& kernel)
        : climber(voxelSize, kernel), threshold(threshold) {}

    Climber climber;
    float threshold;
    int channel = 0;
    OctreeDriver* octree = nullptr;
    CountingPointManager* countingPoints = nullptr;
    TaskManager* taskManager = nullptr;
    std::mutex detectionsMutex;
    std::vector<glm::vec3> detections;
    int tilesQueued = 1;
    int tilesFinished = 0;
    std::atomic<int> tilesStarted{0};
    std::atomic<int> tilesPlanned{1};
    std::atomic<bool> done{false};
    std::mutex doneMutex;  // with doneCondition, wakes those waiting for the hand-over
    std::condition_variable doneCondition;
    std::atomic<bool> cancelled{false};
    // Held while the points are handed over and while the run is cancelled: a hand-over on a
    // worker either ends before a cancel returns or inserts nothing.
    std::mutex handOverMutex;
    bool handedOver = false;
    glm::vec3 roiMin{0.0f}, roiMax{0.0f};
    glm::ivec3 blockSize{0};
    glm::vec3 dimensions{0.0f};
    glm::vec3 voxelSize{1.0f};
    glm::vec3 kernel{1.0f};
    int pyramidHeight = 0;
    int treeK = 8;
    bool async = true;
    bool lowRes = false;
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
        // Written as a negated test so that NaN is refused too; infinity is caught by the sum.
        // Later code divides by this size, so a bad one falls back to 1.
        if (!(voxelSize.x > 0.0f && voxelSize.y > 0.0f && voxelSize.z > 0.0f) ||
            !std::isfinite(voxelSize.x + voxelSize.y + voxelSize.z))
            voxelSize = glm::vec3(1.0f);
    }
    const float configured = ConfigManager::GetFloatVariable("autoCountKernel");
    const float k = std::isfinite(configured) ? configured : 1.0f;
    // Converts the configured size into voxels per axis, at least one: a setting of 2 gives 4
    // voxels of size 0.5, but 1 voxel of size 4.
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
    // Both corners at zero stand for no chosen region, and the whole volume is taken. It is
    // centred on the origin, so a dimension of 100 runs from -50 to 50.
    if (s.roiMin == glm::vec3(0.0f) && s.roiMax == glm::vec3(0.0f)) {
        s.roiMin = -0.5f * s.dimensions;
        s.roiMax = 0.5f * s.dimensions;
    }
    s.channel = std::clamp(ConfigManager::GetIntVariable("autoCountChn"), 0, 3);
}

// Tasks still in the queue keep the state alive and return early once they see the cancel flag.
AutoCounter::~AutoCounter() { Cancel(); }

// Returns true if the points had already been handed over, in which case cancelling does not take
// them back. It may block for a moment while a hand-over finishes.
bool AutoCounter::Cancel() {
    std::lock_guard<std::mutex> lock(m_state->handOverMutex);
    m_state->cancelled = true;
    return m_state->handedOver;
}

bool AutoCounter::IsDone() const { return m_state->done.load(); }

// Returns false if the deadline passes first. An asynchronous run cancelled before its last tile
// ends never sets done, so waiting for it lasts until the deadline.
bool AutoCounter::WaitUntilDone(std::chrono::steady_clock::time_point deadline) const {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.doneMutex);
    return s.doneCondition.wait_until(lock, deadline, [&] { return s.done.load(); });
}
bool AutoCounter::IsAsync() const { return m_state->async; }
glm::vec3 AutoCounter::GetKernel() const { return m_state->kernel; }
float AutoCounter::GetThreshold() const { return m_state->threshold; }
int AutoCounter::GetChannel() const { return m_state->channel; }
bool AutoCounter::CountsAtLowRes() const { return m_state->lowRes; }
glm::vec3 AutoCounter::GetRoiMin() const { return m_state->roiMin; }
glm::vec3 AutoCounter::GetRoiMax() const { return m_state->roiMax; }

float AutoCounter::GetProgress() const {
    const State& s = *m_state;
    if (s.done) return 1.0f;
    const int planned = std::max(s.tilesPlanned.load(), 1);
    // Started tiles make up a fifth of the progress and the climber the rest. With 5 of 10 tiles
    // started and the climber at 0.25, the result is 0.1 + 0.2 = 0.3.
    const float tiles = float(std::min(s.tilesStarted.load(), planned)) / float(planned);
    return std::min(tiles * 0.2f + s.climber.GetProgress() * 0.8f, 1.0f);
}

int AutoCounter::GetMargin() const {
    const glm::vec3 k = m_state->kernel;
    // Twice the largest kernel axis plus 2, rounded up to a multiple of 4: a kernel of 3 gives 8,
    // and one of 3.5 gives 9 and then 12.
    return (int(std::ceil(2.0f * std::max({k.x, k.y, k.z}))) + 2 + 3) & ~3;
}

// Cuts a tile that crosses one block boundary back to that boundary, so that it can fit in a
// single fine node; the next tile then starts on the boundary. With blocks of 64, a tile from 10
// to 100 crosses once and has 36 voxels beyond, so it ends at 64. A tile within one block keeps
// its end.
int AutoCounter::AlignTileEnd(int start, int end, int blockSize) {
    if (blockSize <= 0) return end;
    return end - ((end - 1) / blockSize - start / blockSize) * ((end - 1) % blockSize + 1);
}

// Walks down from the root for as long as one child holds the whole box, and stops at the first
// level where the box straddles a split. The result also carries the box relative to the node's
// corner, in units that shrink with the node's resolution.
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
                // Bits 0, 1 and 2 of the child index choose the upper half in x, y and z. A tree
                // of 4 leaves z whole.
                if ((j >> axis) & 1)
                    childMin[axis] = centre[axis];
                else
                    childMax[axis] = centre[axis];
            }
            if (glm::all(glm::lessThanEqual(childMin, lo)) && glm::all(glm::lessThanEqual(hi, childMax))) {
                nodeMin = childMin;
                nodeMax = childMax;
                // Children are numbered straight after their parents, level by level: in a tree of
                // 8, child 3 of the root is node 4, and child 0 of node 4 is node 33. StepToParent
                // reverses this, so both must change together.
                node.id = node.id * s.treeK + j + 1;
                node.depth = level;
                found = true;
            }
        }
        if (!found) break;
    }
    // The number of finest voxels that one voxel of this node spans per axis: at depth 1 of a
    // pyramid of height 3 it is 4, so an offset of 40 becomes 10.
    const float p = std::ldexp(1.0f, s.pyramidHeight - node.depth);
    const glm::vec3 divisor(p, p, s.treeK == 8 ? p : 1.0f);
    node.lo = (lo - nodeMin) / divisor;
    node.hi = (hi - nodeMin) / divisor;
    return node;
}

AutoCounter::NodeBox AutoCounter::StepToParent(const NodeBox& node) const {
    const State& s = *m_state;
    if (node.id <= 0) return node;
    const int j = (node.id - 1) % s.treeK;
    // In these scaled units every node is equally large, so a child in an upper half is shifted by
    // one such unit before halving. With a dimension of 800 and height 3 the unit is 100, and a
    // position of 20 in an upper child becomes (20 + 100) / 2 = 60 in the parent.
    const glm::vec3 unit = std::ldexp(1.0f, -s.pyramidHeight) * s.dimensions;
    const glm::vec3 offset(float(j & 1) * unit.x, float((j >> 1) & 1) * unit.y,
                           s.treeK == 8 ? float(j / 4) * unit.z : 0.0f);
    NodeBox parent = node;
    parent.id = (node.id - 1) / s.treeK;
    parent.depth = node.depth - 1;
    parent.lo = (node.lo + offset) * 0.5f;
    parent.hi = (node.hi + offset) * 0.5f;
    // A tree of 4 keeps full resolution in z, so the halving above must not apply to that axis.
    if (s.treeK == 4) {
        parent.lo.z = node.lo.z;
        parent.hi.z = node.hi.z;
    }
    return parent;
}

// Covers the region with boxes that do not overlap and chooses a node for each. With lowRes every
// tile is read from the root. With residentOnly, nodes whose texture is not valid are passed over
// for a parent. An empty region gives no tiles.
std::vector<AutoCounter::Tile> AutoCounter::PlanTiles(bool lowRes, bool residentOnly) const {
    const State& s = *m_state;
    std::vector<Tile> tiles;
    const glm::vec3 vs = s.voxelSize;
    const glm::vec3 half = 0.5f * s.dimensions;
    const glm::vec3 extent = (s.roiMax - s.roiMin) / vs;
    const glm::vec3 first = (s.roiMin + half) / vs;
    const glm::vec3 last = (s.roiMax + half) / vs;
    // Beyond any volume a project can hold: a damaged box plans nothing rather than a flood.
    constexpr float k_limit = 1.0e7f;
    // The negated comparison refuses NaN as well. It must precede the integer conversions below,
    // which are undefined for values that do not fit.
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(extent[axis]) < k_limit && std::fabs(first[axis]) < k_limit && std::fabs(last[axis]) < k_limit))
            return tiles;
    const glm::ivec3 n(extent), start(first), end(last);
    if (n.x <= 0 || n.y <= 0 || n.z <= 0) return tiles;
    // Tiles leave room for the margin on both sides within the 256 voxels a region may have.
    const int margin = std::min(GetMargin(), k_maxTile / 4);
    // With a margin of 8 a tile has at most 240 voxels per axis; with the largest margin of 64 it
    // still has 128.
    const glm::ivec3 size = glm::min(n, glm::ivec3(k_maxTile - 2 * margin));
    glm::ivec3 offset(0);
    // The loops step to where the tile really ended, not by a fixed size, since aligning can
    // shorten it. Each axis is aligned on its own, so all tiles of a row agree on nextX and nextY.
    // A tile is at least one voxel long, which guarantees that the loops end.
    for (offset.x = 0; offset.x < n.x;) {
        int nextX = n.x;
        for (offset.y = 0; offset.y < n.y;) {
            int nextY = n.y;
            for (offset.z = 0; offset.z < n.z;) {
                const glm::ivec3 p0 = start + offset;
                const glm::ivec3 raw = glm::min(p0 + size, end);
                glm::ivec3 p1;
                for (int axis = 0; axis < 3; ++axis) p1[axis] = AlignTileEnd(p0[axis], raw[axis], s.blockSize[axis]);
                // A box that ends before it starts (rounding at a corner) takes one voxel.
                p1 = glm::max(p1, p0 + 1);
                const glm::vec3 lo = glm::vec3(p0) * vs - half;
                const glm::vec3 hi = glm::vec3(p1) * vs - half;
                NodeBox node = FindContainingNode(lo, hi);
                VoxelTexture* texture = s.octree ? s.octree->GetNodeByID(node.id) : nullptr;
                // A node that the octree does not hold cannot be read, so its parent takes over
                // with coarser voxels. The root ends the search whether or not it has a texture.
                while ((lowRes || !texture || (residentOnly && !texture->IsValid())) && node.depth > 0) {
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
                    // Rounding instead of truncating keeps a tiny float error, such as 9.9999,
                    // from moving the tile's edge by a whole voxel.
                    mn[axis] = RoundAway(node.lo[axis] / vs[axis]);
                    mx[axis] = RoundAway(node.hi[axis] / vs[axis]);
                }
                // The margin in the node's voxels, within its texture (a block of voxels).
                const glm::ivec3 reach = glm::ivec3(glm::ceil(glm::vec3(float(margin)) / tile.scale));
                const glm::ivec3 low = glm::max(glm::ivec3(mn) - reach, glm::ivec3(0));
                const glm::ivec3 high = glm::max(glm::min(glm::ivec3(mx) + reach, s.blockSize), low);
                tile.regionMin = low;
                // Rounded up to a multiple of 4 per axis, so 21 voxels become 24. The centre below
                // uses this rounded size and not the original one.
                tile.regionSize = (high - low + 3) & ~3;
                // Node voxel i spans nodeMin + i * vs * scale .. in model space.
                const glm::vec3 step = vs * tile.scale;
                // Undoes the scaling of node.lo to recover the node's corner in model space, which
                // also holds after steps to a parent.
                const glm::vec3 nodeMin = lo - node.lo * tile.scale;
                tile.centre = nodeMin + (glm::vec3(tile.regionMin) + 0.5f * glm::vec3(tile.regionSize)) * step;
                tile.keepMin = lo;
                tile.keepMax = hi;
                tiles.push_back(tile);
                offset.z = p1.z - start.z;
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
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const glm::vec3& p) {
                                    // The box includes its lower faces but not its upper ones, so
                                    // a point on a face shared by two tiles is kept by one of them
                                    // only. Points with a NaN coordinate fail the comparison and
                                    // are dropped.
                                    return !glm::all(glm::greaterThanEqual(p, lo)) || !glm::all(glm::lessThan(p, hi));
                                }),
                 points.end());
    return points;
}

// The merged points handed to the counting points; then the run is done.
void HandOver(AutoCounter::State& s, const std::vector<glm::vec3>& detections) {
    Print(LogInfo, "%d points before filtering", int(detections.size()));
    const std::vector<glm::vec3> merged = s.climber.MergeDetections(detections);
    Print(LogInfo, "%d points after filtering", int(merged.size()));
    {
        std::lock_guard<std::mutex> lock(s.handOverMutex);
        // The cancel flag is tested under the same lock that Cancel takes, so it cannot change
        // between this test and the insertion.
        if (s.countingPoints && !s.cancelled) {
            s.countingPoints->InsertTempPoints(merged, {s.roiMin, s.roiMax});
            s.countingPoints->SetDrawTempPoints(true);
            s.countingPoints->SetDrawLastTempPoints(true);
            s.handedOver = true;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.startTime).count();
    Print(LogInfo, "---------------------- time = %.2f s", seconds);
    {
        // Setting the flag under the lock keeps a waiter from testing it just before the change
        // and then sleeping through the notification.
        std::lock_guard<std::mutex> lock(s.doneMutex);
        s.done = true;
    }
    s.doneCondition.notify_all();
}

// One tile on the calling thread: its node's block (read once for all the tiles it holds),
// both filters, the climb, and the detections inside the tile.
std::vector<glm::vec3> CountTile(AutoCounter::State& s, const AutoCounter::Tile& tile,
                                 const ProjectIO::BlockTicket& ticket, std::chrono::steady_clock::time_point deadline,
                                 AutoCount::TileBuffers& buffers) {
    // Counted before any early return, so that skipped and cancelled tiles still move the progress
    // forward.
    ++s.tilesStarted;
    if (s.cancelled) return {};
    switch (ticket.WaitUntil(deadline)) {
        case ProjectIO::BlockTicket::State::Ready:
            break;
        case ProjectIO::BlockTicket::State::Failed:
            Print(LogWarning, "Auto counting: the block of node %d was not read (%s); its tile is skipped", tile.nodeId,
                  ticket.GetReason().c_str());
            return {};
        case ProjectIO::BlockTicket::State::Pending:
            Print(LogWarning, "Auto counting: the block of node %d did not arrive within %d s; its tile is skipped",
                  tile.nodeId, AutoCounter::k_nodeWaitMs / 1000);
            return {};
    }
    const Raster node = ticket.GetRaster();
    // Brings the kernel into the node's coarser voxels, never below one: 9 at scale 2 becomes 4,
    // while 2 at scale 4 becomes 1.
    const glm::ivec3 kernel = glm::max(glm::ivec3(glm::max(s.kernel, tile.scale) / tile.scale), glm::ivec3(1));
    // The buffers grow with the tile: memory running out loses this tile, not the run.
    try {
        Raster distance;
        if (!AutoCount::FilterTile(node, s.channel, tile.regionMin, tile.regionSize, kernel, s.threshold, s.voxelSize,
                                   distance, buffers) ||
            s.cancelled)
            return {};
        return KeepInside(s.climber.RunCPU(distance, tile.centre, tile.scale), tile.keepMin, tile.keepMax);
    } catch (const std::exception& e) {
        Print(LogWarning, "Auto counting: the tile of node %d was not counted (%s)", tile.nodeId, e.what());
        // Fresh buffers return the memory and leave nothing half-grown for the next tile that this
        // thread counts.
        buffers = AutoCount::TileBuffers();
        return {};
    }
}

// Worker side of an asynchronous tile: its count, then its share of the detections; the last
// tile merges and hands over.
void CountTileAsync(const State& state, const AutoCounter::Tile& tile,
                    const std::shared_ptr<const ProjectIO::BlockTicket>& ticket,
                    std::chrono::steady_clock::time_point deadline) {
    AutoCounter::State& s = *state;
    AutoCount::TileBuffers buffers;
    const std::vector<glm::vec3> points = CountTile(s, tile, *ticket, deadline, buffers);
    // Held through the hand-over as well, which takes handOverMutex inside it. Code that holds
    // handOverMutex must therefore not lock this one, or the two could wait for each other.
    std::lock_guard<std::mutex> lock(s.detectionsMutex);
    s.detections.insert(s.detections.end(), points.begin(), points.end());
    // Skipped and failed tiles are counted too, otherwise the total would never be reached.
    // Counting under the lock lets exactly one tile see the final number and hand over.
    if (++s.tilesFinished != s.tilesQueued || s.cancelled) return;
    HandOver(s, s.detections);
}

}  // namespace

void AutoCounter::Run() {
    State& s = *m_state;
    // A counter runs once; later calls do nothing.
    if (s.ran) return;
    s.ran = true;
    // The finest node that holds each tile, whether or not the view has it on the GPU: the
    // filters run on the processor, from the node's block.
    s.lowRes = ConfigManager::GetBoolVariable("autoCountUseLowRes");
    // Without an octree the list is empty, and the run goes straight to the synchronous path,
    // which hands over no points and marks itself done.
    const std::vector<Tile> tiles = s.octree ? PlanTiles(s.lowRes, false) : std::vector<Tile>();
    s.tilesPlanned = int(tiles.size());
    // One read per node, asked for now (on the frame thread) and waited for by its tiles.
    std::map<int, std::shared_ptr<const ProjectIO::BlockTicket>> tickets;
    for (const Tile& tile : tiles)
        if (!tickets.count(tile.nodeId))
            tickets[tile.nodeId] = std::make_shared<const ProjectIO::BlockTicket>(s.octree->RequestNodeBlock(tile.nodeId));
    // One deadline for all tiles, measured from the requests: tiles that start late do not add
    // their own waiting time on top.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_nodeWaitMs);
    if (s.async && s.taskManager && !tiles.empty()) {
        {
            std::lock_guard<std::mutex> lock(s.detectionsMutex);
            s.detections.clear();
            // Set before the first task is added, because a fast worker could otherwise finish its
            // tile and compare against an old total.
            s.tilesQueued = int(tiles.size());
            s.tilesFinished = 0;
        }
        s.tilesStarted = 0;
        // Each task holds its own reference to the state, so destroying the counter while tasks
        // are queued is allowed.
        const std::shared_ptr<State> state = m_state;
        for (const Tile& tile : tiles) {
            const auto ticket = tickets[tile.nodeId];
            s.taskManager->AddTask(std::make_unique<Task>(
                [state, tile, ticket, deadline] { CountTileAsync(state, tile, ticket, deadline); }, nullptr,
                "Auto counter tile"));
        }
        return;
    }
    // Synchronous (or nothing to hand out): every tile now, on every core.
    std::vector<glm::vec3> detections;
    std::mutex detectionsMutex;
    // Threads draw the next tile index from here, so a slow tile does not hold up the others.
    std::atomic<size_t> next{0};
    auto work = [&] {
        // One set of buffers per thread, reused from tile to tile without locking.
        AutoCount::TileBuffers buffers;
        for (size_t i = next++; i < tiles.size(); i = next++) {
            const std::vector<glm::vec3> points = CountTile(s, tiles[i], *tickets[tiles[i].nodeId], deadline, buffers);
            std::lock_guard<std::mutex> lock(detectionsMutex);
            detections.insert(detections.end(), points.begin(), points.end());
        }
    };
    // hardware_concurrency may return 0, hence the lower bound of 1. There are never more threads
    // than tiles.
    const size_t threadCount = std::min<size_t>(tiles.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread does its share too. With no tiles, no thread is
    // started and work returns at once.
    for (size_t i = 1; i < threadCount; ++i) threads.emplace_back(work);
    work();
    // After the joins no other thread touches the detections, so they can be read below without
    // the lock.
    for (std::thread& thread : threads) thread.join();
    // Tiles finish in any order: the merge sorts its input, so the result does not depend on it.
    HandOver(s, detections);
}

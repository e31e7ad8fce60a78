/*
 * Binds octree drivers to projects, relays calls to a driver's mask octree and fills block tables.
 * InitDriver keeps one CoreOctreeHost for each driver bound with a Core, in a map guarded by
 * s_hostsMutex, because the driver is given just a raw pointer to it. The mask functions fetch the
 * mask octree anew on each call and must test it for null before use. Refused table arguments and
 * down-sample ids are thrown as std::out_of_range carrying the parameter's name.
 */
#include "bindings/octreeexports.h"

#include <climits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "bindings/coreadapters.h"
#include "application/core/core.h"
#include "application/services/projects/coreoctreehost.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"

#include "projectfileio/blockregion.h"
#include "projectfileio/index.h"

namespace QvBindings {

namespace {

// The argument a table would refuse, by the host's parameter names; null when all are sound.
const char* RefusedTableArgument(int K, int index, int depth) {
    // The first failure wins: K = 9 with index = -1 is reported as "K", and the index is not
    // looked at.
    if (K < 2 || K > 8) return "K";
    if (index < 0) return "index";
    if (depth < 0) return "depth";
    return nullptr;
}

// The hosts of drivers bound through the exports, by driver: a driver keeps its host's address.
std::mutex s_hostsMutex;
// The map is allocated on first use and not deleted, so no static destructor drops the hosts at
// process exit while a driver may still hold an address. Hold s_hostsMutex for as long as the
// returned reference is used.
std::unordered_map<const OctreeDriver*, std::shared_ptr<CoreOctreeHost>>& Hosts() {
    static auto* hosts = new std::unordered_map<const OctreeDriver*, std::shared_ptr<CoreOctreeHost>>();
    return *hosts;
}

// Returns a new heap object that the caller owns. An empty input still gives a real, empty set and
// not null.
MaskBlockIds* Unordered(const std::set<int>& ids) { return new MaskBlockIds(ids.begin(), ids.end()); }

}  // namespace

void InitDriver(OctreeDriver& driver, ProjectIO::Project project, ITransformation* transformation,
                RenderSchemes* schemes, DenseVoxelRenderer* renderer, Core* core, bool attached) {
    std::shared_ptr<CoreOctreeHost> host = core ? std::make_shared<CoreOctreeHost>(*core) : nullptr;
    // The driver gets the new host's raw address while the previous host is still in the map, so
    // both are alive during Init. The address stays good after this function because the shared
    // pointer is moved into the map below. The mutex is not held during this call.
    driver.Init(std::move(project), transformation, schemes, renderer, host.get(), attached);
    // The driver's host reaches into the Core until the next Init.
    NoteMadeOverCore(&driver, core);
    std::lock_guard<std::mutex> lock(s_hostsMutex);
    // The previous host goes only now: the driver no longer holds its address.
    if (host)
        Hosts()[&driver] = std::move(host);
    else
        Hosts().erase(&driver);
}

void SetIsSavingMaskBlock(OctreeDriver& driver, bool saving) {
    if (MaskOctree* masks = driver.GetMaskOctree()) masks->SetIsSavingMaskBlock(saving);
}

bool AppendMaskBlock(OctreeDriver& driver, int node) {
    MaskOctree* masks = driver.GetMaskOctree();
    return masks && masks->AppendMaskBlock(node);
}

int64_t GetOctreeBlockOffsetByID(OctreeDriver& driver, uint64_t id) {
    MaskOctree* masks = driver.GetMaskOctree();
    if (!masks) return -1;
    // The comparison is made in 64 bits, before narrowing: 4294967297 would otherwise become node
    // 1 and name a real block. It is passed on as -1 instead.
    return masks->GetOctreeBlockOffsetByID(id > uint64_t(INT_MAX) ? -1 : int(id));
}

Raster GetMaskBlockFromFile(OctreeDriver& driver, int node) {
    MaskOctree* masks = driver.GetMaskOctree();
    return masks ? masks->GetMaskBlockFromFile(node) : Raster();
}

int GetNextMaskBlockToSave(OctreeDriver& driver, bool force) {
    MaskOctree* masks = driver.GetMaskOctree();
    return masks ? masks->GetNextMaskBlockToSave(force) : -1;
}

MaskBlockIds* GetUpdatedMaskIDs(OctreeDriver& driver) {
    MaskOctree* masks = driver.GetMaskOctree();
    // The result is a copy, so later changes in the mask octree do not show in a set the host
    // already holds.
    return Unordered(masks ? masks->GetUpdatedMaskIDs() : std::set<int>());
}

MaskBlockIds* GetBlockIDsForDownSample(OctreeDriver& driver) {
    MaskOctree* masks = driver.GetMaskOctree();
    return Unordered(masks ? masks->GetBlockIDsForDownSample() : std::set<int>());
}

void ClearBlockIDsForDownSample(OctreeDriver& driver) {
    if (MaskOctree* masks = driver.GetMaskOctree()) masks->ClearBlockIDsForDownSample();
}

void DownSampleMaskBlocks(OctreeDriver& driver, const MaskBlockIds& nodes, bool async) {
    // A parent id is computed from each one: an id outside the tree would name blocks (and
    // overflow) far beyond it.
    for (const int node : nodes)
        if (node < 0 || node >= driver.GetNodeCount()) throw std::out_of_range("nodes");
    MaskOctree* masks = driver.GetMaskOctree();
    MaskBlockHolder* holder = driver.GetMaskBlocks();
    if (!masks || !holder || nodes.empty()) return;
    // The unordered ids are copied into a std::set, which hands them over in ascending order.
    masks->DownSampleMaskBlocks(std::set<int>(nodes.begin(), nodes.end()), async, *holder);
}

glm::vec3 GetBlockOffset(const ProjectIO::Project& project, unsigned int unused, int levels, int path) {
    return ProjectIO::GetBlockOffset(project, int(unused), levels, path);
}

Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous) {
    return ProjectIO::GetCustomBlock(project, frame, level, offset, size, synchronous);
}

void FillTable(int K, std::map<glm::ivec3, int, Conversion::comparator>& table, int index, int depth,
               glm::ivec3 position, int limit, int blockSize) {
    if (const char* refused = RefusedTableArgument(K, index, depth)) throw std::out_of_range(refused);
    // A fill that returns false is reported as "depth" too, so that name can also mean a depth
    // that is not negative but that the fill did not accept.
    if (!Conversion::FillTable(K, table, index, depth, position, limit, blockSize)) throw std::out_of_range("depth");
}

void FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int limit) {
    if (const char* refused = RefusedTableArgument(K, index, depth)) throw std::out_of_range(refused);
    if (!ProjectIO::FillTable(K, table, index, depth, position, limit)) throw std::out_of_range("depth");
}

}  // namespace QvBindings

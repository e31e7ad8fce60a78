#pragma once
// The engine side of the octree-driver exports (sources/generated/octreeexports.i): the free
// functions over a project's block tree under their host names, with the host's arguments
// checked before a table is filled.
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "storage/conversiondriver/conversiongeometry.h"
#include "voxels/raster.h"
#include "projectfileio/project.h"

class Core;
class DenseVoxelRenderer;
class ITransformation;
class OctreeDriver;
class RenderSchemes;

namespace QvBindings {

// The ids of cached blocks a host keeps (an opaque set to the host).
using CachedBlockIds = std::set<uint64_t>;

// A host's unsigned time point or block path as the engine's int: one beyond the int range
// names nothing (-1).
inline int HostIndex(unsigned int value) { return value > 0x7fffffffu ? -1 : int(value); }

// The block's first corner in voxels of the finest level; `unused` is not consulted.
glm::vec3 GetBlockOffset(const ProjectIO::Project& project, unsigned int unused, int levels, int path);
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous = false);
// Both tables refuse an arity outside 2 to 8 and a negative index or depth as an argument out
// of range (naming the argument), the table untouched.
void FillTable(int K, std::map<glm::ivec3, int, Conversion::comparator>& table, int index, int depth,
               glm::ivec3 position, int limit, int blockSize);
void FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int limit);

// ---- the driver's binding and its mask-block saving loop -----------------------------------
// The mask block ids a host reads or hands back (an opaque set to the host).
using MaskBlockIds = std::unordered_set<int>;

// Binds the driver to a project with the session as its host (the driver keeps the host's
// address: one per driver is kept here, replaced by the next binding). Null `core`: no host.
void InitDriver(OctreeDriver& driver, ProjectIO::Project project, ITransformation* transformation,
                RenderSchemes* schemes, DenseVoxelRenderer* renderer, Core* core, bool attached);
// The mask octree's members; a driver without one (no painted masks) answers false, -1, an
// empty raster or an empty set and does nothing.
void SetIsSavingMaskBlock(OctreeDriver& driver, bool saving);
bool AppendMaskBlock(OctreeDriver& driver, int node);
// An id beyond the 32-bit node range is no node: reported as a block without a record.
int64_t GetOctreeBlockOffsetByID(OctreeDriver& driver, uint64_t id);
Raster GetMaskBlockFromFile(OctreeDriver& driver, int node);
int GetNextMaskBlockToSave(OctreeDriver& driver, bool force);
MaskBlockIds* GetUpdatedMaskIDs(OctreeDriver& driver);
MaskBlockIds* GetBlockIDsForDownSample(OctreeDriver& driver);
void ClearBlockIDsForDownSample(OctreeDriver& driver);
// Every id must name a node of the driver's tree (argument out of range "nodes" otherwise,
// nothing done): the coarser levels above them are rebuilt up to the root.
void DownSampleMaskBlocks(OctreeDriver& driver, const MaskBlockIds& nodes, bool async);

}  // namespace QvBindings

/*
 * Turns a padded copy of a voxel region into triangle surfaces. Labels are marched together in one
 * pass and then merged per tag, while a level is first reduced to a 0/1 mask that is marched as
 * label 1. Both routes end in Finish, which smooths the mesh, moves it into finest-level
 * coordinates, computes normals and fills the caller's surface. Failures come back as false with a
 * reason in the error text; a mesh without triangles counts as success.
 */
#include "foundation/meshset/regionsurfaces.h"

#include <cstring>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"

namespace {

// The region surrounded by one voxel of outside on every side; the marched cubes then start
// half a voxel before the region and end half a voxel after it.
Raster Bordered(const Raster& region, Raster::DataType type) {
    // Two extra voxels per axis make one layer on each side: a 10x10x4 region becomes 12x12x6, and
    // its voxel (0, 0, 0) lands at (1, 1, 1).
    Raster bordered = Raster::ConstructEmpty(type, region.GetSize() + 2);
    if (bordered.Valid()) bordered.Place(region, glm::ivec3(1));
    return bordered;
}

MarchingCubes::CubeBox WholeBox(const Raster& bordered) {
    // The far corner is the index of the last voxel, not the size: 12 voxels along x give 0..11.
    const glm::ivec3 s = bordered.GetSize() - 1;
    return {0, 0, 0, s.x, s.y, s.z};
}

bool Finish(std::shared_ptr<MarchingCubes::MeshData> mesh, const RegionSurfaceOptions& options, RegionSurface& surface,
            std::string& error) {
    // Cleared before any return, so an empty or oversized mesh leaves an empty surface and never
    // the caller's previous one.
    surface = RegionSurface();
    if (mesh->vertexCount == 0 || mesh->triangleCount == 0) return true;
    if (mesh->vertexCount > UINT32_MAX) {
        error = "a mesh of " + std::to_string(mesh->vertexCount) + " vertices is too large";
        return false;
    }
    MarchingCubes::SmoothMesh(*mesh, options.smoothingIterations);
    // Bordered voxel i is the region's voxel i - 1.
    const glm::mat4 toFinest = glm::translate(glm::scale(glm::mat4(1.0f), glm::vec3(options.scale)), options.origin - 1.0f);
    // The shift applies before the scale: with origin 10 and scale 4, bordered coordinate 1
    // becomes (1 + 10 - 1) * 4 = 40.
    MarchingCubes::TransformMesh(*mesh, toFinest, true);
    // A uniform scale and a shift leave the normals' directions as they were.
    MarchingCubes::ComputeNormals(*mesh);
    surface.positions.reserve(mesh->vertices.size());
    for (const glm::vec4& v : mesh->vertices) surface.positions.emplace_back(v);
    surface.indices.assign(mesh->indices.begin(), mesh->indices.end());
    // Comes last because the copies above still read through the pointer.
    surface.mesh = std::move(mesh);
    return true;
}

std::shared_ptr<MarchingCubes::MeshData> Merge(const MarchingCubes::MeshBlockResults& results, uint16_t label,
                                               bool simplify) {
    return simplify ? MarchingCubes::MergeBlocksSimplified(results, false, label)
                    : MarchingCubes::MergeBlocks(results, false, label);
}

std::shared_ptr<MarchingCubes::MeshData> MarchMask(const Raster& mask, bool simplify) {
    MarchingCubes::MeshBlockResults results(1);
    MarchingCubes::MarchBlock(mask, WholeBox(mask), glm::ivec3(0), mask.GetSize(), results, 0);
    // 1 is the value Threshold writes for voxels that reach the level.
    return Merge(results, 1, simplify);
}

// T must be the raster's own sample type and channels its samples per voxel, since both set the
// byte offsets. The mask must be two voxels larger per axis than the volume; its frame is not
// written here.
template <typename T>
void Threshold(const Raster& volume, size_t channels, size_t channel, double level, Raster& mask) {
    const glm::ivec3 size = volume.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* line = volume.GetScanLinePtr(y, z);
            unsigned char* out = mask.GetScanLinePtr(y + 1, z + 1) + 1;
            for (int x = 0; x < size.x; ++x) {
                T value;
                // Copied bytewise, so the line needs no alignment for T. For channel 2 of voxel 5
                // in a three-channel 16-bit raster the sample index is 5 * 3 + 2 = 17, at byte 34.
                // A float NaN fails the comparison below and counts as outside.
                std::memcpy(&value, line + (size_t(x) * channels + channel) * sizeof(T), sizeof(T));
                out[x] = double(value) >= level ? 1 : 0;
            }
        }
}

}  // namespace

bool MarchRegionLabels(const Raster& labels, const std::vector<uint16_t>& tags, const RegionSurfaceOptions& options,
                       std::vector<RegionSurface>& surfaces, std::string& error) {
    if (!labels.Valid() || labels.GetDataType() != Raster::R16) {
        error = "the painted labels are not a 16-bit raster";
        return false;
    }
    for (uint16_t tag : tags)
        if (tag == 0) {
            error = "label 0 marks unpainted voxels and has no surface";
            return false;
        }
    const Raster bordered = Bordered(labels, Raster::R16);
    MarchingCubes::MeshBlockResults results(MarchingCubes::MeshBlockResults::k_labelSlots);
    if (!MarchingCubes::MarchBlockLabels(bordered, WholeBox(bordered), tags, glm::ivec3(0), bordered.GetSize(), results)) {
        error = "the labels could not be marched";
        return false;
    }
    surfaces.assign(tags.size(), RegionSurface());
    // Stops at the first tag that fails: surfaces before it stay filled, it and the later ones are
    // empty.
    for (size_t i = 0; i < tags.size(); ++i)
        if (!Finish(Merge(results, tags[i], options.simplify), options, surfaces[i], error)) return false;
    return true;
}

bool MarchRegionLevel(const Raster& volume, double level, int channel, const RegionSurfaceOptions& options,
                      RegionSurface& surface, std::string& error) {
    if (!volume.Valid() || channel < 0) {
        error = "no volume to mesh";
        return false;
    }
    Raster mask = Raster::ConstructEmpty(Raster::R8, volume.GetSize() + 2);
    const size_t k = size_t(channel);
    const size_t bytes = volume.GetBytesPerVoxel();
    switch (volume.GetDataType()) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8:
            if (k >= bytes) break;
            Threshold<uint8_t>(volume, bytes, k, level, mask);
            return Finish(MarchMask(mask, options.simplify), options, surface, error);
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16:
            // Bytes per voxel over sample size gives the channel count: 6 bytes of RGB16 are 3
            // channels, so channel 3 leaves the switch for the error below.
            if (k >= bytes / 2) break;
            Threshold<uint16_t>(volume, bytes / 2, k, level, mask);
            return Finish(MarchMask(mask, options.simplify), options, surface, error);
        case Raster::RF: case Raster::RGF: case Raster::RGBF: case Raster::RGBAF:
            if (k >= bytes / 4) break;
            Threshold<float>(volume, bytes / 4, k, level, mask);
            return Finish(MarchMask(mask, options.simplify), options, surface, error);
        default: break;
    }
    error = "channel " + std::to_string(channel) + " of this voxel format cannot be meshed";
    return false;
}

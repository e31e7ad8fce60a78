// Writing a placed image fragment into an existing project: the leaves it touches are read,
// patched and written back in parallel, then every inner block above them is built again.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/conversiondriverimpl.h"
#include "storage/conversiondriver/fragmentgeometry.h"
#include "kzframework/kzassert.h"
#include "projectfileio/index.h"
#include "taskmanager/kztime.h"

namespace {

bool IsFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

}  // namespace

// Blocks the caller until the write is over. After the checks, one task is posted for each leaf
// the box touches; once they are done, the ancestors are rebuilt level by level. A refusal happens
// before any block is changed, whereas an error in one leaf leaves the other leaves written.
void ConversionDriver::PlaceFragment(const Raster& fragment, const glm::mat4& transform, int frame) {
    ConversionDriverImpl& d = *m_impl;
    const ConversionRun run(d.m_activeRuns);
    d.m_startTime.store(KZ::GetTimeMilliseconds());
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        d.m_failed.store(false);
        d.m_failure.clear();
        d.m_overhangs.clear();
    }
    d.StorePercentage(0.0f);
    auto refuse = [&](const std::string& reason) {
        d.Fail("the image fragment was not written: " + reason);
        d.StorePercentage(100.0f);
    };

    ProjectIO::Project project = d.m_project;
    if (project.IsEmpty()) return refuse("there is no project to write it into.");
    if (project.GetStatus() != ProjectIO::PS_VALID)
        return refuse("the project is not open for changes (open it again once its conversion has finished).");
    const glm::ivec3 B = project.GetBlockSize();
    const int L = project.GetPyramidHeight();
    if (B.x < 1 || B.y < 1 || B.z < 1 || L < 0 || L > 9) return refuse("the project has no block pyramid.");
    const RasterDataTypes::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
    if (!fragment.Valid() || glm::any(glm::lessThan(fragment.GetSize(), glm::ivec3(1))))
        return refuse("the fragment holds no voxels.");
    if (fragment.GetDataType() != type) return refuse("its voxel format differs from the project's.");
    const int frames = project.GetFrameCount();
    if (frame < 0 || frame >= frames)
        return refuse("frame " + std::to_string(frame) + " is not one of the project's " + std::to_string(frames) +
                      " frames.");
    if (!IsFinite(transform)) return refuse("its placement is not a finite matrix.");

    d.m_blockSize = B;
    d.m_levelCount = L;
    // Each pyramid level doubles the edge: blocks of 64 voxels and 3 levels give 64 * 8 = 512
    // voxels.
    d.m_paddedSize = B * (1 << L);
    d.m_blockCountPerFrame = int(ProjectIO::Index::BlockCountPerFrame(8, L));
    d.m_rasterType = type;
    d.m_bytesPerVoxel = Raster::GetBytesPerVoxel(type);
    const glm::ivec3 extent = d.m_paddedSize;

    // Shifts by whole voxels copy the fragment's voxels; anything else samples the fragment
    // under each voxel of the leaves it covers.
    const bool shifted = Conversion::IsWholeVoxelTranslation(transform);
    // The conversion to int is exact, since the check above admits only integral shifts of at most
    // 1e9.
    const glm::ivec3 shift = shifted ? glm::ivec3(transform[3]) : glm::ivec3(0);
    glm::mat4 inverse(1.0f);
    Conversion::VoxelBox box;
    if (shifted) {
        for (int a = 0; a < 3; ++a) {
            box.m_min[a] = std::clamp(shift[a], 0, extent[a]);
            // The sum is formed in 64 bits because a shift near 1e9 plus the fragment's size may
            // exceed an int. With an extent of 512, a shift of -10 and a size of 100, the box runs
            // from 0 to 90.
            box.m_max[a] = int(std::clamp<int64_t>(int64_t(shift[a]) + fragment.GetSize()[a], 0, extent[a]));
        }
    } else {
        inverse = glm::inverse(transform);
        // A placement that flattens an axis, such as a scale of 0, has determinant 0. The second
        // test catches a tiny determinant whose inverse overflows.
        if (glm::determinant(transform) == 0.0f || !IsFinite(inverse))
            return refuse("its placement cannot be inverted.");
        box = Conversion::FragmentBounds(transform, fragment.GetSize(), extent);
    }
    // Missing the project entirely is not a failure: the run ends at 100 percent without an error.
    // Past this point the box holds at least one voxel, which the leaf range below relies on.
    if (box.IsEmpty()) {
        Print(LogInfo, "The image fragment lies outside the project; nothing was written.");
        d.StorePercentage(100.0f);
        return;
    }

    // Leaves are independent: they are patched in parallel. A leaf that cannot be patched is
    // remembered, and the coarser levels are still rebuilt over those that were.
    std::mutex errorMutex;
    // Holds the first error only, though each one is logged. Tasks write it under errorMutex; it
    // is read without the lock after the leaf tasks have been waited for.
    std::string leafError;
    const glm::ivec3 firstLeaf = box.m_min / B;
    // m_max is exclusive, hence the -1: with blocks of 64, a box ending at 128 has its last leaf
    // at 127 / 64 = 1, not 2.
    const glm::ivec3 lastLeaf = (box.m_max - 1) / B;
    // One set per level above the leaves, with index 0 for their direct parents. Neighbouring
    // leaves share parents, and a set makes sure that each is rebuilt once.
    std::vector<std::set<int>> ancestors(static_cast<size_t>(L));
    const uint64_t blockBytes = Conversion::BlockBytes(B, d.m_bytesPerVoxel);
    for (int gz = firstLeaf.z; gz <= lastLeaf.z; ++gz)
        for (int gy = firstLeaf.y; gy <= lastLeaf.y; ++gy)
            for (int gx = firstLeaf.x; gx <= lastLeaf.x; ++gx) {
                const glm::ivec3 o = glm::ivec3(gx, gy, gz) * B;
                const int path = ProjectIO::GetBlockAddressByPoint(glm::vec3(o), B, 8, L).path;
                Print(LogInfo, "offset for path %d is %f, %f, %f", path, double(o.x), double(o.y), double(o.z));
                const glm::ivec3 lo = glm::max(box.m_min, o);
                const glm::ivec3 hi = glm::min(box.m_max, o + B);
                // Blocks are numbered as a tree with eight children per node and root 0, so the
                // parent of q is (q - 1) / 8. With L = 3, leaf 74 enters 9, 1 and 0 into
                // ancestors[0], [1] and [2]. When the path is 0 the loop does not run, so an empty
                // vector is never indexed.
                for (int q = path, level = 0; q > 0; ++level) {
                    q = (q - 1) / 8;
                    ancestors[size_t(level)].insert(q);
                }
                // The loop's own values are captured by copy because they change before the task
                // may run. Everything else is captured by reference, so this function must not
                // return before the tasks have finished.
                d.Post([&, o, lo, hi, path] {
                    MemoryReservation reservation = d.Reserve(blockBytes + Conversion::Lz4Bound(blockBytes), "one leaf");
                    if (d.Failed()) return;
                    auto fail = [&](const std::string& why) {
                        std::lock_guard<std::mutex> lock(errorMutex);
                        if (leafError.empty()) leafError = why;
                        Print(LogError, "Image fragment: %s", why.c_str());
                    };
                    // The stored block may be the one the cache hands to the renderer: it is
                    // copied, never changed in place.
                    const Raster stored = project.GetBlockSynchronous(frame, path, MemoryReservation(), false);
                    if (!stored.Valid() || stored.GetSize() != B || stored.GetDataType() != type)
                        return fail("block " + std::to_string(path) + " of frame " + std::to_string(frame) +
                                    " could not be read.");
                    Raster leaf = Raster::ConstructEmpty(type, B);
                    if (!leaf.Valid()) return fail("a block could not be allocated.");
                    leaf.AssignMemoryReservation(reservation);
                    leaf.Place(stored, glm::ivec3(0));
                    // lo and hi are project voxels: subtracting shift gives fragment voxels,
                    // subtracting o gives leaf voxels. With a shift of 70 and the leaf at 64, lo =
                    // 70 reads from fragment voxel 0 and writes to leaf voxel 6. Voxels outside
                    // this range keep the stored values placed just before.
                    if (shifted)
                        leaf.Place(fragment.Crop(lo - shift, hi - lo), lo - o);
                    else
                        Conversion::ResampleFragment(leaf, o, lo - o, hi - o, fragment, inverse);
                    if (const KZ::Status added = project.AddBlock(leaf, frame, path, reservation, true);
                        !added.IsOk())
                        fail("the project refused block " + std::to_string(path) + " of frame " +
                             std::to_string(frame) + ": " + KZ::UserMessage(added));
                });
            }
    d.m_taskManager.WaitUntilIdle();
    project.Wait();

    // Parents first, the root last; each level waits for the complete level below.
    for (const std::set<int>& level : ancestors) {
        if (d.Failed()) break;
        for (int path : level) d.PostDownSample(path, frame, false);
        d.m_taskManager.WaitUntilIdle();
        project.Wait();
    }
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        d.m_overhangs.clear();
    }
    // Leaf errors are passed on only now, because a failure recorded earlier would stop the loop
    // above and leave the coarser levels out of step with the leaves already written.
    if (!leafError.empty()) d.Fail("the image fragment was written only in part: " + leafError);
    d.StorePercentage(100.0f);
}

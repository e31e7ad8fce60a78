// The mask of the selected region: selecting and loading it, reading it back from the GPU and
// saving it, clearing it, filling it from a closed mesh and trimming it to the render's
// threshold window.
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "regions/roimanager/roirecords.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "rendering/kzscene/kzraypick.h"
#include "taskmanager/taskmanager.h"

namespace {

// Gives id 3 the key "roiMask::3", without the experiment prefix; RoiFullKey puts that in front
// where a raster is read or written.
std::string MaskKey(int id) { return "roiMask::" + std::to_string(id); }

// The mask texture read back into `raster`, whose size must be the texture's.
bool ReadBackMask(const VoxelTexture& texture, Raster& raster) {
    // The read-back asks for one unsigned short per voxel, so only a 16-bit raster of exactly the
    // texture's size can take it. On false the raster has not been touched.
    if (!raster.Valid() || raster.GetDataType() != Raster::R16 || texture.GetSize() != raster.GetSize()) return false;
    // Painting passes write through images; make their stores visible to the read-back.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // The alignment is context state that other code may have changed, so it is set before the
    // read. With 4, GL pads each row to a multiple of four bytes: five 16-bit voxels take 12
    // bytes, not 10.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Passing the buffer's size bounds the write: GL raises an error instead of writing past the
    // end. The call needs the GL context current on this thread.
    glGetTextureImage(texture.GetID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(raster.GetDataSize()),
                      raster.GetBuffer().get());
    return true;
}

// Copies the voxels into a buffer of its own, where a plain copy of a Raster can share the
// source's buffer. The result is invalid if the allocation failed, so callers check Valid() before
// using it.
Raster CopyOf(const Raster& raster) {
    Raster copy = Raster::ConstructUninitialized(raster.GetDataType(), raster.GetSize());
    if (copy.Valid() && raster.GetDataSize() != 0)
        std::memcpy(copy.GetBuffer().get(), raster.GetBuffer().get(), raster.GetDataSize());
    return copy;
}

// An 8-bit mask widened voxel for voxel into a 16-bit one of the same size.
Raster Widen(const Raster& narrow) {
    Raster wide = Raster::ConstructEmpty(Raster::R16, narrow.GetSize());
    if (!wide.Valid()) return wide;
    const glm::ivec3 size = narrow.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const uint8_t* from = narrow.GetScanLinePtr(y, z);
            auto* to = reinterpret_cast<uint16_t*>(wide.GetScanLinePtr(y, z));
            // The number is kept, not rescaled to the 16-bit range: 3 stays 3, because mask voxels
            // hold ids, as FillInsideMesh writes them.
            for (int x = 0; x < size.x; ++x) to[x] = from[x];
        }
    return wide;
}

}  // namespace

// Makes the region with this id current and loads its stored mask into the renderer. Id 0, or an
// id that is not in the list, takes the clearing path instead: the box is reset and unlocked, and
// the histogram and colocalisation are computed again. Host and renderer may both be null; the box
// and flags are still updated then.
void ROIManager::SelectRoiByID(int id) {
    m_selectedRoiID = id;
    // Only the first m_roiCount entries of the list are live. The clamp keeps the end iterator
    // inside the container: a count of 12 over 10 slots searches 10, and a negative count searches
    // none.
    const auto listed = m_roiList.begin() + std::clamp<std::ptrdiff_t>(m_roiCount, 0, std::ptrdiff_t(m_roiList.size()));
    const auto found = std::find_if(m_roiList.begin(), listed, [id](const RoiMeta& m) { return m.id == id; });
    const dvrPtr renderer = m_host ? m_host->GetRenderer() : nullptr;
    if (m_host) m_host->SetResolutionMode(0);
    if (renderer) renderer->SetMaskType(false);
    if (id == 0 || found == listed) {
        m_isRoiDrawn = false;
        m_locked = false;
        ResetROI();
        if (m_host) {
            m_host->CreateHistogram();
            m_host->CalculateColoc();
        }
        if (renderer) renderer->SetMaskBitMode(false);
        return;
    }
    // A copy, so the steps below do not depend on the list staying unchanged while they call into
    // the host and renderer.
    const RoiMeta entry = *found;
    SetRoiBB(entry.bb.min, entry.bb.max, true);
    m_isRoiDrawn = true;
    m_locked = true;
    // Makes the next Update(target) publish this box and skip the shared state for that frame, so
    // an older shared box cannot replace it first.
    m_performRoi = true;
    if (m_host) m_host->ClipMeshesToRoi();
    const std::string key = RoiFullKey(m_db, MaskKey(entry.id));
    // The invalid fallback makes an absent record and an unreadable one look the same: both end in
    // the branch without a mask.
    Raster mask = ReadRasterFromDB(m_db, key, Raster());
    if (renderer) {
        if (mask.Valid()) {
            // The size goes in first, because the renderer may round it; the comparison below then
            // uses the size it really took.
            renderer->SetVolumeSize(mask.GetSize());
            renderer->ResetMaskTexture(false);
            if (mask.GetDataType() == Raster::R16) {
                *renderer->GetMaskRaster() = mask;
            } else if (mask.GetDataType() == Raster::R8) {
                // An older 8-bit mask: stored again as 16 bits. The region stays listed.
                if (!ConfigManager::GetBoolVariable("demoMode")) m_db.Delete(MaskKey(entry.id));
                const Raster wide = Widen(mask);
                if (wide.Valid()) {
                    WriteRasterToDB(m_db, key, wide);
                    *renderer->GetMaskRaster() = wide;
                }
            } else {
                QVASSERT(false, "Unsupported data type!");
            }
            // A mask whose size the renderer rounded is placed into the rounded raster.
            if (renderer->GetMaskRaster()->GetSize() != renderer->GetVolumeSize()) {
                // The stored mask goes to the origin of the larger raster, and the voxels beyond
                // its extent stay empty.
                Raster fitted = Raster::ConstructEmpty(Raster::R16, renderer->GetVolumeSize());
                if (fitted.Valid()) fitted.Place(*renderer->GetMaskRaster(), glm::ivec3(0));
                *renderer->GetMaskRaster() = fitted;
            }
            renderer->SetHasMask(true);
            ApplyRoiToRenderer(renderer);
            // Comes after the raster has been assigned and fitted, as in FinishMeshToMask; any
            // earlier and it would work with the previous raster.
            renderer->ResetMaskTexture(true);
        } else {
            renderer->ResetMaskTexture(false);
        }
    }
    m_needRunCountShader = true;
    if (renderer) {
        // Regions with a negative id use the bit mode of the mask, those with a positive id do
        // not.
        renderer->SetMaskBitMode(entry.id < 0);
        renderer->SetMaskID(m_maskID);
        renderer->ClearIdPair();
        renderer->ResetWorkMaskTexture(false);
    }
    ClearUndoIdPairs();
    // Done last, so that the statistics are computed with the new box and mask in place.
    if (m_host) {
        m_host->CreateHistogram();
        m_host->CalculateColoc();
        m_host->ClearMaskStatistics();
    }
}

// Reads the mask texture back into the renderer's raster, then writes that raster under the
// selected region's key, on a worker if no task is running. The read-back happens here in either
// case, so the caller must be on the thread that owns the GL context. In demo mode the stored
// masks are left alone.
void ROIManager::SaveRoiMask(bool dirtyMenus) {
    if (ConfigManager::GetBoolVariable("demoMode")) return;
    const int id = m_selectedRoiID;
    const std::string key = MaskKey(id);
    const dvrPtr renderer = m_host ? m_host->GetRenderer() : nullptr;
    if (!renderer) return;
    if (!renderer->GetHasMask()) {
        // Without a mask the record is removed rather than replaced by an empty raster.
        m_db.Delete(key);
        return;
    }
    const std::shared_ptr<Raster> mask = renderer->GetMaskRaster();
    // The read-back overwrites the renderer's own raster in place. If it fails, the record already
    // stored is kept.
    if (!mask || !ReadBackMask(renderer->GetMaskTexture(), *mask)) {
        Print(LogWarning, "The mask of region %d could not be read back; nothing was saved", id);
        return;
    }
    const std::string fullKey = RoiFullKey(m_db, key);
    // With another task still counted, the write is done before returning, so no second save is
    // queued beside it.
    if (GetHasRunningTasks()) {
        WriteRasterToDB(m_db, fullKey, *mask);
        if (dirtyMenus) m_areMenusDirty = {true, true};
        Print(LogInfo, "Mask raster saved from the main thread.");
        return;
    }
    // The task keeps its own copy under the key of the region selected now: a later
    // read-back into the renderer's raster or another selection cannot change what it writes.
    Raster copy = CopyOf(*mask);
    // Without memory for a private copy, the raster is written directly while it cannot change
    // under the writer.
    if (!copy.Valid()) {
        WriteRasterToDB(m_db, fullKey, *mask);
        return;
    }
    {
        // Counted before the task is queued, so that a MeshToMask call made right after this one
        // already sees it and declines to start.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_runningTasks;
    }
    Print(LogInfo, "Saving mask raster from a sub-thread.");
    // The task captures its own accessor, and the lambda is mutable because WriteRasterToDB takes
    // the accessor by non-const reference.
    ProjectIO::DBAccessor db = m_db;
    auto work = [db, fullKey, copy]() mutable { WriteRasterToDB(db, fullKey, copy); };
    // Runs from ProcessMainThreadTasks, so it may touch the menu flags without a lock. It uses
    // this, so the manager must outlive the task.
    auto completion = [this, dirtyMenus] {
        Print(LogInfo, "Mask raster saved.");
        if (dirtyMenus) m_areMenusDirty = {true, true};
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_runningTasks;
    };
    m_taskManager->AddTask(std::make_unique<Task>(std::move(work), std::move(completion), "Save mask raster"));
}

// Drops the mask from the renderer only. The stored record stays until SaveRoiMask finds no mask
// and deletes it.
void ROIManager::ResetCurrentMask() {
    if (!m_host) return;
    if (const dvrPtr renderer = m_host->GetRenderer()) {
        renderer->ResetMaskTexture(false);
        renderer->SetHasMask(false);
    }
    m_host->ResetMaskedVolume();
}

// Decides inside or outside by parity: a ray leaving a closed mesh crosses its surface an odd
// number of times. From inside a cube it meets one face, from in front of it two, from beside it
// none. Voxels outside keep their value, so several meshes could be filled into one raster. An
// open mesh gives no meaningful parity.
void ROIManager::FillInsideMesh(Raster& mask, const glm::mat4& voxelToMesh, const KZ::RayPick& picker, uint16_t id,
                                const std::atomic<bool>& stop) {
    if (!mask.Valid() || mask.GetDataType() != Raster::R16) return;
    const glm::ivec3 size = mask.GetSize();
    // Slightly off the grid's x axis: a ray along it from a regular grid meets the edges the
    // triangles of an axis-aligned face share, counts both triangles and flips inside to outside.
    const glm::vec3 direction(voxelToMesh * glm::vec4(1.0f, 0.0012345679f, 0.0023456791f, 0.0f));
    for (int x = 0; x < size.x; ++x)
        for (int y = 0; y < size.y; ++y) {
            // Checked once per column, so a stop request waits for at most size.z rays. The mask
            // is then left partly filled.
            if (stop.load(std::memory_order_relaxed)) return;
            for (int z = 0; z < size.z; ++z) {
                // The sample point is the integer voxel coordinate itself, with no half-voxel
                // offset: voxel (2, 3, 4) is tested at (2, 3, 4) taken through the matrix. Only
                // xyz is kept, so the matrix must be affine.
                const glm::vec3 origin(voxelToMesh * glm::vec4(float(x), float(y), float(z), 1.0f));
                float distance = 0.0f;
                int hits = 0;
                if (picker.IntersectRay(origin, direction, distance, hits) && hits > 0 && (hits & 1) == 1)
                    reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z))[x] = id;
            }
        }
}

// Starts filling the mask from a mesh on a worker and returns; FinishMeshToMask applies the result
// later. The call does nothing if any counted task is still running.
void ROIManager::MeshToMask(const aabbf& box, const aabbf& reference, const glm::mat4& voxelToMesh, dvrPtr renderer,
                            std::shared_ptr<const KZ::RayPick> picker) {
    {
        // Test and increment share one lock, so two calls cannot both find the counter at zero and
        // start.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_runningTasks != 0) return;
        ++m_runningTasks;
    }
    if (!renderer || !picker || !picker->IsBuilt()) {
        Print(LogWarning, "A mask from a mesh needs the volume renderer and a built mesh");
        // Each way out after the claim has to give the count back, or later calls would find a
        // task running forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_runningTasks;
        return;
    }
    renderer->ResetMaskTexture(false);
    // The worker fills a raster of its own; the renderer's is swapped for it on the frame
    // thread, so a draw never reads a raster being written.
    const glm::ivec3 size = renderer->GetVolumeSize();
    // Taken by value along with the size and matrix, so a later change of the current mask id
    // cannot mix two ids in one fill.
    const uint16_t id = m_maskID;
    // Carries the raster from the work to the completion, which reads it only after the work has
    // ended.
    auto result = std::make_shared<Raster>();
    auto work = [this, size, id, voxelToMesh, picker, result] {
        Raster mask = Raster::ConstructEmpty(Raster::R16, size);
        FillInsideMesh(mask, voxelToMesh, *picker, id, m_stopping);
        *result = mask;
    };
    // The completion holds the renderer weakly: the last reference never goes on a worker.
    std::weak_ptr<DenseVoxelRenderer> weak = renderer;
    // If the renderer has gone meanwhile, lock() yields null and FinishMeshToMask only lowers the
    // counter.
    auto completion = [this, box, reference, weak, result] { FinishMeshToMask(box, reference, weak.lock(), *result); };
    m_taskManager->AddTask(std::make_unique<Task>(std::move(work), std::move(completion), "Mesh to mask"));
}

void ROIManager::FinishMeshToMask(const aabbf& box, const aabbf& reference, const dvrPtr& renderer, const Raster& mask) {
    if (!renderer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_runningTasks;
        return;
    }
    SetRoiBB(box.min, box.max, true);
    m_needRunCountShader = true;
    if (m_host) m_host->SetDriverRoi(box.min, box.max);
    // The box is handed over as fractions of the reference box: 50 to 100 within 0 to 200 becomes
    // 0.25 to 0.5. A reference that is flat along an axis would divide by zero, so the call is
    // skipped for it.
    const glm::vec3 extent = reference.max - reference.min;
    if (extent.x != 0.0f && extent.y != 0.0f && extent.z != 0.0f)
        renderer->SetRoi((box.min - reference.min) / extent, (box.max - reference.min) / extent, false);
    // The volume may have been resized while the worker ran, for example by selecting another
    // region; a mask of the former size is then dropped.
    if (mask.Valid() && mask.GetSize() == renderer->GetVolumeSize()) {
        *renderer->GetMaskRaster() = mask;
        renderer->SetHasMask(true);
    }
    renderer->ResetMaskTexture(true);
    renderer->SetMaskBitMode(false);
    SaveRoiMeta(false);
    m_areMenusDirty = {true, true};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_runningTasks;
    }
    m_locked = true;
}

namespace {

// Both numbers of a "u_threshold" text ("LOW HIGH"), without exceptions; false for anything
// else.
bool ParseThreshold(const std::string& text, float& low, float& high) {
    const char* at = text.c_str();
    char* end = nullptr;
    // strtof sets errno on a range error but never clears it, so an old ERANGE would reject good
    // text.
    errno = 0;
    low = std::strtof(at, &end);
    if (end == at || errno == ERANGE || *end != ' ') return false;
    at = end + 1;
    high = std::strtof(at, &end);
    if (end == at || errno == ERANGE || (*end != '\0' && *end != ' ')) return false;
    // strtof also reads "inf" and "nan" as numbers, which would make a useless window.
    return std::isfinite(low) && std::isfinite(high);
}

// T must be the voxel type of both rasters, and their sizes must match; ThresholdMask checks this
// before it picks T. Both limits belong to the window, so a value equal to low or high is kept.
template <typename T>
void ClearOutside(Raster& mask, const Raster& data, float low, float high) {
    const glm::ivec3 size = mask.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const T* values = reinterpret_cast<const T*>(data.GetScanLinePtr(y, z));
            T* voxels = reinterpret_cast<T*>(mask.GetScanLinePtr(y, z));
            for (int x = 0; x < size.x; ++x)
                if (float(values[x]) < low || float(values[x]) > high) voxels[x] = 0;
        }
}

}  // namespace

Raster ROIManager::ThresholdMask(Raster mask, Raster data, ProjectIO::DBAccessor db) {
    if (!mask.Valid() || !data.Valid() || mask.GetSize() != data.GetSize() ||
        mask.GetDataType() != data.GetDataType()) {
        Print(LogWarning, "A mask can only be thresholded by data of its own size and type");
        return mask;
    }
    const std::string renderer = db.GetString(RoiFullKey(db, "activeRenderer"), "");
    std::vector<std::pair<std::string, std::string>> strings;
    const std::string prefix = RoiFullKey(db, "renders::" + renderer + "::");
    for (ProjectIO::DBAccessor::Iterator it(db, prefix); it.Valid(); it.Next()) {
        if (it.IsValueEmpty()) continue;
        std::string text;
        if (KZ::Read(it.GetValue(), text)) strings.emplace_back(it.GetKey(), text);
    }
    const std::string suffix = ":u_threshold";
    const auto found = std::find_if(strings.begin(), strings.end(), [&suffix](const auto& entry) {
        const std::string& key = entry.first;
        // The length test comes first because the sizes are unsigned: for a shorter key the
        // subtraction would wrap around.
        return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
    float first = 0.0f, second = 0.0f;
    // Without a readable window the mask is left as it is.
    if (found == strings.end() || !ParseThreshold(found->second, first, second)) {
        Print(LogWarning, "The active render has no readable threshold; the mask is unchanged");
        return mask;
    }
    // The window is stored as natural logarithms of fractions of the full range. A stored -0.6931
    // gives about 0.5, which is about 127.5 for 8-bit data, so as the lower limit it clears 127
    // and keeps 128.
    float low = std::exp(first), high = std::exp(second);
    if (mask.GetDataType() == Raster::R8) {
        low *= 255.0f;
        high *= 255.0f;
        ClearOutside<uint8_t>(mask, data, low, high);
    } else if (mask.GetDataType() == Raster::R16) {
        low *= 65535.0f;
        high *= 65535.0f;
        ClearOutside<uint16_t>(mask, data, low, high);
    }
    return mask;
}

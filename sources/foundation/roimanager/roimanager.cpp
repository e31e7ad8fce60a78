/*
 * Moves edited mask blocks into the mask octree file and keeps the box region of interest. An
 * asynchronous block save is read back on the calling thread, parked in m_queuedBlockSaves under a
 * ticket, claimed and written by a pool task, and finished by a completion that Update runs.
 * m_blockSaveMutex guards the queue and the count of running saves, which lets FinishBlockSaves
 * take over what has not started and wait for the rest. The box is held twice, in physical units
 * and as fractions of the volume, and SetRoiBB derives the second from the first.
 */
#include "foundation/roimanager/roimanager.h"

#include <cmath>
#include <utility>
#include <vector>
#include <glm/common.hpp>

#include "foundation/voxels/octreedriver/maskblockholder.h"
#include "foundation/voxels/octreedriver/maskoctree.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

ROIManager::ROIManager(bool forAttachedProject)
    : m_forAttachedProject(forAttachedProject), m_taskManager(std::make_unique<TaskManager>("ROI Manager")) {}

ROIManager::~ROIManager() {
    m_stopping = true;
    // Must come before StopWorkers: it empties the queue, so saves that no worker picked up are
    // still written, and a task that starts later finds its ticket gone and returns.
    FinishBlockSaves();
    m_taskManager->StopWorkers();
    // No save of ours runs any more, and completions still queued never will.
    if (std::shared_ptr<MaskOctree> file = MaskFile()) file->SetIsSavingMaskBlock(false);
    // The attached project's driver writes its own blocks when it goes.
    if (!m_forAttachedProject) WriteEditedBlocks();
    // Comes last because MaskFile and WriteEditedBlocks above both go through m_driver.
    SetOctreeDriver(nullptr);
}

void ROIManager::SetOctreeDriver(OctreeDriver* driver) {
    if (m_driver == driver) return;
    if (m_driver) m_driver->SetMaskBlockSaver(nullptr);
    m_driver = driver;
    if (m_driver) m_driver->SetMaskBlockSaver(this);
}

void ROIManager::SetMaskBlocks(std::shared_ptr<MaskOctree> file, MaskBlockHolder* holder) {
    m_ownFile = std::move(file);
    m_ownHolder = holder;
}

// The driver's file wins while a driver is set; the pair from SetMaskBlocks counts only without
// one. MaskBlocks follows the same rule, so file and holder come from the same source.
std::shared_ptr<MaskOctree> ROIManager::MaskFile() const {
    return m_driver ? m_driver->GetMaskOctreeHandle() : m_ownFile;
}

MaskBlockHolder* ROIManager::MaskBlocks() const { return m_driver ? m_driver->GetMaskBlocks() : m_ownHolder; }

bool ROIManager::WriteBlock(const BlockSave& save) {
    if (save.file->SaveMaskBlock(save.frame, save.node, save.raster)) return true;
    Print(LogInfo, "Failed saving mask block %d", save.node);
    save.file->KeepMaskBlockEdited(save.node);
    return false;
}

void ROIManager::SaveMaskBlock(int block, bool async) {
    std::shared_ptr<MaskOctree> file = MaskFile();
    MaskBlockHolder* holder = MaskBlocks();
    if (!file || !holder) return;
    // The read-back needs the frame thread's context; only the write leaves it.
    BlockSave save{file, file->GetFrame(), block, holder->Fetch(block)};
    if (!save.raster.Valid()) {
        // Nothing held (the block was released meanwhile): nothing to write or to wait for.
        if (async) file->SetIsSavingMaskBlock(false);
        return;
    }
    if (!async) {
        WriteBlock(save);
        return;
    }
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_blockSaveMutex);
        ticket = m_nextTicket++;
        m_queuedBlockSaves.emplace(ticket, std::move(save));
    }
    // Shared by the work on a pool thread and the completion on the frame thread, since both can
    // run after this call has returned.
    auto saved = std::make_shared<std::atomic<bool>>(false);
    auto work = [this, ticket, saved] {
        BlockSave mine;
        {
            std::lock_guard<std::mutex> lock(m_blockSaveMutex);
            auto it = m_queuedBlockSaves.find(ticket);
            if (it == m_queuedBlockSaves.end()) return;  // written already by FinishBlockSaves
            mine = std::move(it->second);
            m_queuedBlockSaves.erase(it);
            // Counted under the same lock that removes the ticket, so FinishBlockSaves sees a save
            // as either queued or running, with no gap between. The write itself runs unlocked, so
            // new saves can be queued meanwhile.
            ++m_runningBlockSaves;
        }
        saved->store(WriteBlock(mine));
        {
            std::lock_guard<std::mutex> lock(m_blockSaveMutex);
            --m_runningBlockSaves;
        }
        m_blockSaveDone.notify_all();
    };
    auto completion = [file, saved] {
        if (saved->load()) Print(LogInfo, "Mask raster saved.");
        file->SetIsSavingMaskBlock(false);
    };
    m_taskManager->AddTask(std::make_unique<Task>(std::move(work), std::move(completion), "Save mask block"));
}

void ROIManager::FinishBlockSaves() {
    std::map<uint64_t, BlockSave> queued;
    {
        std::unique_lock<std::mutex> lock(m_blockSaveMutex);
        queued.swap(m_queuedBlockSaves);
        // A running save may hold an older copy of a block written below: let it land first.
        m_blockSaveDone.wait(lock, [this] { return m_runningBlockSaves == 0; });
    }
    // Tickets rise and the map iterates in their order, so of two queued copies of one block the
    // newer is written last.
    for (auto& [ticket, save] : queued) {
        WriteBlock(save);
        // Its completion may never run: let the next block go.
        save.file->SetIsSavingMaskBlock(false);
    }
}

void ROIManager::WriteEditedBlocks() {
    if (m_driver) {
        m_driver->SaveEditedMaskBlocks();
    } else if (m_ownFile && m_ownHolder) {
        m_ownFile->SaveEditedMaskBlocks(*m_ownHolder);
    }
}

void ROIManager::OnMaskBlocksClosing(bool detach) {
    FinishBlockSaves();
    WriteEditedBlocks();
    if (detach) m_driver = nullptr;
}

void ROIManager::Update() { m_taskManager->ProcessMainThreadTasks(); }

bool ROIManager::GetHasRunningTasks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runningTasks != 0;
}

// Takes the corners in any order: on one axis 0.8 and -0.2 become 0.0 to 0.8. The box in physical
// units stays as it is.
void ROIManager::SetShownRoi(bool shown, const glm::vec3& low, const glm::vec3& high) {
    m_isRoiShown = shown;
    m_roiLow = glm::clamp(glm::min(low, high), glm::vec3(0.0f), glm::vec3(1.0f));
    m_roiHigh = glm::clamp(glm::max(low, high), glm::vec3(0.0f), glm::vec3(1.0f));
}

void ROIManager::SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show) {
    auto finite = [](const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (!finite(a) || !finite(b)) {
        Print(LogWarning, "A region of interest with a corner that is not finite is refused");
        return;
    }
    m_roiMin = glm::min(a, b);
    m_roiMax = glm::max(a, b);
    // Set before SetShowRoi below, which shows nothing while this flag is false.
    m_isRoiDrawn = true;
    // The same box as fractions of the volume, for the meshing and extent queries.
    const glm::vec3 d = m_volumeDimensions;
    // With an extent of 200 on an axis, -50 and 50 become 0.25 and 0.75. An extent of zero on one
    // axis skips the division for the whole box, and the fractions keep their earlier values.
    if (glm::all(glm::greaterThan(d, glm::vec3(0.0f))))
        SetShownRoi(show, m_roiMin / d + 0.5f, m_roiMax / d + 0.5f);
    SetShowRoi(show);
}

void ROIManager::ResetROI() {
    m_roiMin = -m_volumeDimensions * 0.5f;
    m_roiMax = m_volumeDimensions * 0.5f;
    m_roiLow = glm::vec3(0.0f);
    m_roiHigh = glm::vec3(1.0f);
    SetShowRoi(false);
}

void ROIManager::SetShowRoi(bool show) {
    m_isRoiShown = show && m_isRoiDrawn;
    if (m_isRoiShown && m_driver) m_driver->SetRoi(m_roiMin, m_roiMax);
}

std::pair<glm::vec3, glm::vec3> ROIManager::GetNormalizedRoiForMarchingCubes() const {
    if (!m_isRoiShown) return {glm::vec3(0.0f), glm::vec3(1.0f)};
    return {m_roiLow, m_roiHigh};
}

glm::vec3 ROIManager::GetROIDimensions() const {
    if (!m_isRoiShown) return m_volumeDimensions;
    return (m_roiHigh - m_roiLow) * m_volumeDimensions;
}

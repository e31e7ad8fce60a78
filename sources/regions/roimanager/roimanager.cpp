/*
 * Carries edited mask blocks from the octree driver, or from a separately set file and holder,
 * into the mask octree file. An asynchronous save is read back on the calling thread, queued under
 * a ticket, written by a task and reported by a completion that lets the next block go. The queue
 * and the count of running saves share one mutex, so closing can take over what has not started
 * and wait for the rest. Both the destructor and OnMaskBlocksClosing drain these saves before they
 * write the blocks still edited.
 */
#include "regions/roimanager/roimanager.h"

#include <utility>
#include <vector>

#include "volume/octreedriver/maskblockholder.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

ROIManager::ROIManager(bool forAttachedProject, ROIHost* host)
    : m_host(host), m_forAttachedProject(forAttachedProject), m_taskManager(std::make_unique<TaskManager>("ROI Manager")) {}

void ROIManager::SetHost(ROIHost* host) { m_host = host; }

ROIManager::~ROIManager() {
    m_stopping = true;
    FinishBlockSaves();
    m_taskManager->StopWorkers();
    // No save of ours runs any more, and completions still queued never will.
    if (std::shared_ptr<MaskOctree> file = MaskFile()) file->SetIsSavingMaskBlock(false);
    // The attached project's driver writes its own blocks when it goes.
    if (!m_forAttachedProject) WriteEditedBlocks();
    // Comes last because the steps above still find the file and blocks through m_driver; it also
    // takes this manager's pointer out of the driver.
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

// A bound driver takes precedence over the separately set file. MaskBlocks makes the same test, so
// file and holder come from the same source.
std::shared_ptr<MaskOctree> ROIManager::MaskFile() const {
    return m_driver ? m_driver->GetMaskOctreeHandle() : m_ownFile;
}

MaskBlockHolder* ROIManager::MaskBlocks() const { return m_driver ? m_driver->GetMaskBlocks() : m_ownHolder; }

// Uses nothing but the save itself, so a worker can run it whatever driver the manager is bound to
// by then.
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
    // Shared by the task and its completion, to carry the result of the write from one to the
    // other.
    auto saved = std::make_shared<std::atomic<bool>>(false);
    auto work = [this, ticket, saved] {
        BlockSave mine;
        {
            std::lock_guard<std::mutex> lock(m_blockSaveMutex);
            auto it = m_queuedBlockSaves.find(ticket);
            if (it == m_queuedBlockSaves.end()) return;  // written already by FinishBlockSaves
            mine = std::move(it->second);
            m_queuedBlockSaves.erase(it);
            // Counted under the same lock that removes the entry, so FinishBlockSaves sees a save
            // either as queued or as running, never as neither.
            ++m_runningBlockSaves;
        }
        saved->store(WriteBlock(mine));
        {
            std::lock_guard<std::mutex> lock(m_blockSaveMutex);
            --m_runningBlockSaves;
        }
        m_blockSaveDone.notify_all();
    };
    // Clears the flag after a failed write as well; otherwise one bad block would hold up those
    // after it.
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
        // Tasks that start after this swap no longer find their ticket and return without writing.
        queued.swap(m_queuedBlockSaves);
        // A running save may hold an older copy of a block written below: let it land first.
        m_blockSaveDone.wait(lock, [this] { return m_runningBlockSaves == 0; });
    }
    // The map runs in ticket order, so if tickets 4 and 7 hold the same block, the newer copy
    // lands last.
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
    // Dropped only after the writes, which need the driver. The driver itself is not called here,
    // unlike in SetOctreeDriver.
    if (detach) m_driver = nullptr;
}

bool ROIManager::GetHasRunningTasks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runningTasks != 0;
}

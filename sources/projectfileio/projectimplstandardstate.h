#pragma once
// The members of ProjectImplStandard, shared by its sources only.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/memorymanagement/memoryreserver.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzstatus.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/containerflusher.h"
#include "projectfileio/index.h"
#include "projectfileio/minheap.h"
#include "projectfileio/pendingtickets.h"
#include "projectfileio/windowwriter.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/storebudget.h"
#include "taskmanager/serialtaskqueue.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {

struct ProjectImplStandard::State {
    State();

    std::string projectHash = std::string(256, '\0');

    // ---- guarded by fileLock -------------------------------------------------------------
    // The first record after the index position became known went over the old table.
    bool overwrite = false;
    // Records were written after the last index table was written or read.
    bool indexDirty = false;
    FirstHeader firstHeader;
    MainHeader mainHeader;
    KZ::FileHandle file;
    std::mutex fileLock;
    // While converting, where the next record goes. Records are appended at positions handed
    // out here, and the compressing workers write theirs on their own through `directFile`
    // (a second descriptor of the container): the writes run side by side instead of one by
    // one behind a single writer.
    uint64_t appendPosition = 0;
    int directFile = -1;
    // The records are copied into windows of k_windowBytes from offset 0 (buffers of the
    // buffer pool, used again window after window), and a full window is written at once
    // through `alignedFile` (O_DIRECT), or through `directFile` where the file system refuses
    // that. Fresh page-cache pages for every byte written cost more on virtual machines than
    // the rest of the conversion; written directly they need none. Null where not begun yet.
    static constexpr uint64_t k_windowBytes = uint64_t(4) << 20;
    std::vector<std::shared_ptr<unsigned char>> windows;
    // Bytes copied into each window. A full window is written: records only follow, so no
    // later one falls in it.
    std::vector<uint64_t> windowFilled;
    // Where the first record went: what lies ahead of it is on file already (the headers).
    uint64_t windowsStart = 0;
    int alignedFile = -1;
    // Full windows being written outside the lock; a read of the file waits for them.
    int windowsWriting = 0;
    std::condition_variable windowsWritten;
    // Writes the full windows; whoever filled one goes on at once, unless this many are
    // still waiting for the disk (so the memory they hold stays bounded).
    std::unique_ptr<WindowWriter> windowWriter;
    static constexpr int k_windowWriterThreads = 2;
    static constexpr int k_maxWindowsWriting = 8;
    // Syncs the written windows while the conversion goes on.
    std::unique_ptr<ContainerFlusher> flusher;
    static constexpr uint64_t k_flushEveryBytes = uint64_t(8) << 20;

    std::filesystem::path containerPath;
    // The container file's identity when it was opened, to tell whether another program has
    // put a new project in its place since.
    bool containerIdentityKnown = false;
    uint64_t containerDevice = 0;
    uint64_t containerInode = 0;
    // Why the container could not be opened or its index not read; ok otherwise.
    KZ::Status openStatus;
    bool isMaskMode = false;
    // Byte size and voxel format of every block, from the main header.
    uint64_t blockBytes = 0;
    Raster::DataType rasterType = Raster::R8;

    // Started on first use (Pool(), Queue()): a store that is only read synchronously, or
    // converted into from whole encoded blocks, never needs them, and on virtual machines a
    // thread costs a good part of a millisecond to start and as much to join. Once the
    // background work stopped none starts again.
    mutable std::mutex threadsLock;
    std::unique_ptr<TaskManager> pool;        // compression and decoding
    std::unique_ptr<SerialTaskQueue> queue;  // record writes and asynchronous reads
    int32_t poolWorkers = 0;                 // 0: the task manager's default
    bool threadsStopped = false;

    // ---- guarded by cacheLock --------------------------------------------------------------
    Index index;
    int64_t useCounter = 0;
    MinHeap heap;
    // Stamps of cached entries changed since the heap was last ordered.
    bool heapDirty = false;
    // The tickets of the loads in flight.
    PendingTickets tickets;
    std::mutex cacheLock;

    std::atomic<ProjectStatus> status{PS_INVALID};
    // The main header's frame count, set with it (under the file lock) and read without.
    std::atomic<int32_t> frameCount{0};
    // Set by Terminate and closing: no new blocks, no new loads.
    std::atomic<bool> terminating{false};
    std::atomic<bool> stopped{false};
    // Opened for reading: no index, block or archive is ever written.
    bool readOnly = false;
    bool rootVoxelsUnread = false;
    // Blocks, index tables and headers that did not reach the file.
    std::atomic<int> writeFailures{0};
    std::atomic<bool> finished{false};
    // Held through FinishFiles; what its first call answered, which later calls answer too.
    std::mutex finishLock;
    KZ::Status finishedStatus;

    std::atomic<uint64_t> minCacheSize{0};
    std::atomic<uint64_t> maxCacheSize{0};
    // When the budget's limit was last set from the free memory (KZ::GetTimeMicroseconds);
    // 0 makes the next reservation set it again.
    std::atomic<int64_t> cacheSizeUpdated{0};

    std::mutex logLock;
    std::ofstream log;

    std::mutex reserverLock;
    MemoryReserver reserver;
    StoreBudget budget;
};

}  // namespace ProjectIO

#pragma once
// The members of ProjectImplStandard, shared by its sources only.
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/memorymanagement/memoryreserver.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/index.h"
#include "projectfileio/minheap.h"
#include "projectfileio/projectimplstandard.h"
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
    // Where the file system reserved the blocks ahead (fallocate), records are copied into
    // shared mappings of the container instead: page faults on a mapping run in parallel,
    // where buffered writes to one file queue behind its lock. Windows of k_windowBytes from
    // offset 0; null where not mapped yet.
    static constexpr uint64_t k_windowBytes = uint64_t(32) << 20;
    std::vector<unsigned char*> windows;
    // Bytes copied into each window. A full window is unmapped: records only follow, so no
    // later one falls in it, and its pages stay in the page cache, not in this process.
    std::vector<uint64_t> windowFilled;
    bool mapWindows = true;

    std::filesystem::path containerPath;
    bool isMaskMode = false;
    // Byte size and voxel format of every block, from the main header.
    uint64_t blockBytes = 0;
    Raster::DataType rasterType = Raster::R8;

    std::unique_ptr<TaskManager> pool;        // compression and decoding
    std::unique_ptr<SerialTaskQueue> queue;  // record writes and asynchronous reads

    // ---- guarded by cacheLock --------------------------------------------------------------
    Index index;
    int64_t useCounter = 0;
    MinHeap heap;
    // Stamps of cached entries changed since the heap was last ordered.
    bool heapDirty = false;
    std::mutex cacheLock;

    std::atomic<ProjectStatus> status{PS_INVALID};
    // Set by Terminate and closing: no new blocks, no new loads.
    std::atomic<bool> terminating{false};
    std::atomic<bool> stopped{false};
    // Opened for reading: no index, block or archive is ever written.
    bool readOnly = false;
    // Blocks, index tables and headers that did not reach the file.
    std::atomic<int> writeFailures{0};
    std::atomic<bool> finished{false};

    std::atomic<uint64_t> minCacheSize{0};
    std::atomic<uint64_t> maxCacheSize{0};
    // When the budget's limit was last set from the free memory (KZ::GetTimeMicroseconds);
    // 0 makes the next reservation set it again.
    std::atomic<int64_t> cacheSizeUpdated{0};

    std::mutex logLock;
    std::ofstream log;

    std::mutex reserverLock;
    MemoryReserver reserver;
    // What the budget's callbacks reach: reservations may outlive the store.
    struct CallbackTarget {
        std::shared_mutex lock;
        ProjectImplStandard* store = nullptr;
    };
    std::shared_ptr<CallbackTarget> callbackTarget = std::make_shared<CallbackTarget>();
};

}  // namespace ProjectIO

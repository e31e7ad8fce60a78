// Opening a container and delivering its blocks, asynchronously and synchronously.
#include <cinttypes>
#include <cstring>
#include <string>

#include "kzframework/kzcommon.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectimplstandardstate.h"
#include "projectfileio/record.h"
#include "taskmanager/kztime.h"

namespace ProjectIO {

namespace {

// The reason is set in the middle of the sentence, so callers pass a clause without a capital or a
// full stop.
KZ::Status Damaged(const std::filesystem::path& path, const std::string& why) {
    return KZ::Status::Corrupt("The block container " + path.string() + " is damaged: " + why + ".");
}

// Blocks can be served while a conversion is still running, not only once the container is
// complete.
bool ReadableStatus(ProjectStatus status) { return status == PS_VALID || status == PS_CONVERTING; }

// A time point repeated by a live project shares the records of the one it repeats, so a
// record of an earlier time point at the same path serves a later one too.
bool RecordServes(const BlockRecordHeader& r, int timepoint, int pyramidPath) {
    // If time point 5 repeats 4 and 4 repeats 3, the index entries of all three lead to the record
    // written for 3, which passes for a request at 5. A record naming time point 6 does not, nor
    // does one for another path.
    return r.pyramidPath == pyramidPath && r.timepoint >= 0 && r.timepoint <= timepoint;
}

}  // namespace

// The cache lock is taken before the file lock, as in SetLiveGeometry and AppendCopyOfLastFrame;
// the opposite order in one place could deadlock with these.
void ProjectImplStandard::CreateIndex() {
    State& s = *m_state;
    std::lock_guard<std::mutex> cache(s.cacheLock);
    std::lock_guard<std::mutex> lock(s.fileLock);
    // The store counts as unreadable until ReadIndex has passed its last check, so each early
    // return there leaves block requests refused.
    s.status = PS_INVALID;
    // A file that could not be opened keeps the reason it gave then.
    if (!s.file.Valid() && !s.openStatus.IsOk()) return;
    s.openStatus = ReadIndex();
}

// Takes the file lock because CreateIndex replaces the status while holding it.
KZ::Status ProjectImplStandard::GetOpenStatus() {
    std::lock_guard<std::mutex> lock(m_state->fileLock);
    return m_state->openStatus;
}

// Checks from the outside in: headers, end marker, trailer, table, offsets, then the root block.
// Sizes and positions taken from the file are compared with its real length before they are used
// to allocate or seek. Both locks must be held by the caller.
KZ::Status ProjectImplStandard::ReadIndex() {
    State& s = *m_state;
    const KZ::FileHandle& file = s.file;
    // A store over a file of its own (memory, tests) is named by that file.
    const std::filesystem::path path = s.containerPath.empty() ? file.GetPath() : s.containerPath;
    if (!file.Valid()) return KZ::Status::IOError("The block container " + path.string() + " cannot be opened.");
    const uint64_t fileSize = file.GetSize();
    file.Seek(k_firstHeaderOffset);
    if (fileSize < k_firstRecordOffset || !ProjectBlockContainer::ReadFirstHeader(file, s.firstHeader))
        return Damaged(path, "shorter than its headers");
    if (s.isMaskMode) {
        if (s.firstHeader.magicInt != IO_MAGIC_INT_MASK)
            return KZ::Status::Corrupt("The file " + path.string() + " is not a mask container.");
    } else {
        if (s.firstHeader.magicInt != IO_MAGIC_INT)
            return KZ::Status::Corrupt("The file " + path.string() + " is not a project file.");
        // Only the bits under IO_VERSION_MASK are compared, so other bits set in the version field
        // do not get a file refused. Mask containers skip this test.
        if ((s.firstHeader.version & IO_VERSION_MASK) > IO_VERSION)
            return KZ::Status::NotSupported("The file " + path.string() + " was created by a newer version of Qvistor.");
    }
    std::string why;
    if (!ProjectBlockContainer::ReadMainHeader(file, s.mainHeader) ||
        !ProjectBlockContainer::IsMainHeaderSound(s.mainHeader, why))
        return Damaged(path, why.empty() ? "main header cut short" : why);
    s.frameCount = s.mainHeader.frameCount;
    s.rasterType = DataTypeAndChannelToRasterType(s.mainHeader.dataType, s.mainHeader.channels);
    // The size of one block's voxels once decoded. Payload checks, memory reservations and
    // decoding in the read paths all measure against this figure.
    s.blockBytes = Raster::ComputeDataSize(s.rasterType, s.mainHeader.blockSize);

    // Stays 0 when the file is too short to hold a marker or the read fails, and both then count
    // as an interrupted conversion. That outcome gets its own project status, unlike the damage
    // found further down, which leaves PS_INVALID.
    uint32_t magicInt = 0;
    if (fileSize >= k_firstRecordOffset + 4) {
        file.Seek(fileSize - 4);
        if (!file.ReadUInt(magicInt)) magicInt = 0;
    }
    if (magicInt != IO_INDEX_TABLE_DONE) {
        s.status = PS_CONVERSION_WAS_INTERRUPTED;
        return KZ::Status::Corrupt("The block container " + path.string() +
                                   " has no index at its end: its conversion was interrupted.");
    }
    // The trailer's position, and the table's own count, must agree with the file's length
    // before anything of that size is read.
    uint64_t offset = 0;
    file.Seek(fileSize - k_indexTrailerSize);
    if (!file.ReadUInt64(offset) || offset < k_firstRecordOffset || offset > fileSize - 24)
        return Damaged(path, "the index position lies outside the file");
    // The third number is the entry count. A table takes 24 fixed bytes and 8 for each entry, so
    // 1024 entries need exactly 8216 bytes from the table's start to the end of the file. A
    // negative count is refused before the cast could turn it into a huge one.
    int32_t head[3] = {0, 0, 0};
    file.Seek(offset);
    if (!file.Read(head, sizeof(head)) || head[2] < 0 || fileSize - offset != 24 + 8 * uint64_t(uint32_t(head[2])))
        return Damaged(path, "the index entry count does not match the table's length");
    std::string table(size_t(fileSize - offset), '\0');
    file.Seek(offset);
    if (!file.Read(table.data(), table.size())) return Damaged(path, "the index table can not be read");
    // The table is parsed into a local index, so the store's own index stays as it was if a later
    // check fails.
    Index index;
    KZ::FileHandle tableFile(std::make_shared<KZ::MemoryFileNoCopy>(table.data(), table.size()), {});
    if (!ProjectBlockContainer::ReadIndexTable(tableFile, index, why)) return Damaged(path, why);
    if (index.index_magicword != IO_INDEX_TABLE_DONE || index.indexOffset != offset)
        return Damaged(path, "the index table does not match its trailer");

    // The entry count must be a power of two and large enough for every frame. With 73 blocks per
    // frame and 10 frames, 730 entries are needed: a count of 1024 passes, while 512 is too small
    // and 730 is not a power of two.
    const int64_t perFrame = Index::BlockCountPerFrame(8, s.mainHeader.pyramidHeight);
    const int32_t count = index.size;
    if (index.blockCountPerFrame != perFrame || (count & (count - 1)) != 0 ||
        int64_t(count) < perFrame * s.mainHeader.frameCount)
        return Damaged(path, "the index does not fit the main header");
    // Zero is allowed and means the block was never written. Any other offset must lie behind the
    // headers and leave room before the table for a record with at least one byte of payload.
    for (uint64_t blockOffset : index.offsets) {
        if (blockOffset != 0 && (blockOffset < k_firstRecordOffset || blockOffset + k_recordOverhead + 1 > offset))
            return Damaged(path, "a block offset lies outside the records");
    }
    // The root block must be readable for the file to count as a project.
    const uint64_t rootOffset = index.offsets.empty() ? 0 : index.offsets[0];
    if (rootOffset == 0) return Damaged(path, "its root block was never written");
    BlockRecordHeader root;
    file.Seek(rootOffset);
    if (KZ::Status header = root.ReadHeader(file); !header.IsOk())
        return Damaged(path, "the root block's record cannot be read (" + header.GetMessage() + ")");
    if (root.timepoint != 0 || root.pyramidPath != 0) return Damaged(path, "the root block's record names another block");
    unsigned char prefix[8];
    // With the voxels left unread, only the record's frame and the first 8 payload bytes are
    // fetched, which is enough for the payload check below. Masks are excluded because their
    // payload is judged by its length alone.
    const bool frameOnly = s.rootVoxelsUnread && !s.isMaskMode;
    if (!(frameOnly ? root.ReadBlockFrame(file, prefix) : root.ReadBlockData(file)))
        return Damaged(path, "the root block's record is cut short or has no end marker");
    const bool sound = s.isMaskMode ? uint64_t(root.dataSize) == s.blockBytes
                                    : CheckBlockPayload(frameOnly ? prefix : root.data.get(), uint64_t(root.dataSize),
                                                        s.blockBytes) == PayloadCheck::Ok;
    if (!sound) return Damaged(path, "the root block's payload does not describe a block of this container");

    // From here nothing can fail, so the store takes over the new index together with an empty
    // cache. The rasters and use stamps need one slot per index entry, and the heap orders entries
    // by the stamps it is pointed at here.
    s.index = std::move(index);
    s.index.rasters.assign(size_t(count), Raster());
    s.index.useStamps.assign(size_t(count), k_stampNotCached);
    s.heap.Clear();
    s.heap.values = &s.index.useStamps;
    s.heapDirty = false;
    s.overwrite = false;
    s.indexDirty = false;
    s.status = PS_VALID;
    return KZ::Status::Ok();
}

// Never waits for the disk: a cached block is returned at once, and in every other case the answer
// is an empty raster. With `request` set, a miss also queues a load, so a later call can find the
// block.
Raster ProjectImplStandard::GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) {
    State& s = *m_state;
    const ProjectStatus status = s.status.load();
    QVASSERT(status == PS_VALID || status == PS_CONVERTING, "Project is not in correct state for getting block");
    if (!ReadableStatus(status)) return Raster();
    {
        // Hits and loads in flight answer without a ticket.
        std::lock_guard<std::mutex> cache(s.cacheLock);
        const int64_t entry = s.index.GetEntry(timepoint, pyramidPath);
        if (entry < 0) return Raster();
        // One number holds the cache state: below k_stampLoadQueued it is the use order of a
        // cached block, equal to it a load is under way, and k_stampNotCached means neither.
        const int64_t stamp = s.index.useStamps[size_t(entry)];
        if (stamp < k_stampLoadQueued) return s.index.rasters[size_t(entry)];
        if (!request || stamp == k_stampLoadQueued) return Raster();
    }
    // The load just queued is not waited for, even when it is quick.
    RequestBlock(timepoint, pyramidPath, std::move(stillWanted));
    return Raster();
}

// Answers with a ticket that is ready for a cached block, shared with other askers for a load in
// flight, and already failed when no load can start. Otherwise the load goes through ReadBlock on
// the serial queue and DecodeBlock on the pool, and InsertLocked resolves the ticket.
BlockTicket ProjectImplStandard::RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) {
    State& s = *m_state;
    if (!ReadableStatus(s.status.load())) return BlockTicket::MakeFailed("the project is not open for reading");
    uint64_t offset = 0;
    int64_t entry = -1;
    BlockTicket ticket;
    {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        entry = s.index.GetEntry(timepoint, pyramidPath);
        if (entry < 0) return BlockTicket::MakeFailed("the block lies outside the project");
        int64_t& stamp = s.index.useStamps[size_t(entry)];
        // Hits keep their stamps: blocks read this way leave the cache in load order.
        if (stamp < k_stampLoadQueued) return BlockTicket::MakeReady(s.index.rasters[size_t(entry)]);
        // A load in flight answers on the ticket its first asker got.
        if (stamp == k_stampLoadQueued) return s.tickets.Get(entry);
        // Tested after the hits, so cached blocks are still handed out while the store closes;
        // only new loads are refused.
        if (s.terminating) return BlockTicket::MakeFailed("the project is closing");
        // Read plainly: a block never written is an answer here, not an error to log.
        offset = s.index.offsets[size_t(entry)];
        if (offset == 0) return BlockTicket::MakeFailed("the block was never written");
        // The mark is set under the same lock that found the block missing, so two threads asking
        // at once cannot both queue a read.
        stamp = k_stampLoadQueued;
        ticket = s.tickets.Get(entry);
    }
    // Tasks hold the store plainly: closing drains or drops them before anything goes.
    SerialTaskQueue* queue = Queue();
    // The mark is already set, so it has to be taken back. Clearing it also fails the ticket
    // returned here, and its holder learns the reason.
    if (!queue) {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        ClearPendingStamp(entry, "the project is closing");
        return ticket;
    }
    queue->Add([this, timepoint, pyramidPath, offset, stillWanted = std::move(stillWanted)] {
        ReadBlock(timepoint, pyramidPath, offset, stillWanted);
    });
    return ticket;
}

// Runs on the serial queue. Each early exit must go through giveUp: a stamp left at
// k_stampLoadQueued would make RequestBlock hand out the same unanswered ticket for this block
// from then on.
void ProjectImplStandard::ReadBlock(int timepoint, int pyramidPath, uint64_t offset,
                                    const std::function<bool()>& stillWanted) {
    State& s = *m_state;
    auto giveUp = [&](const char* reason) {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        ClearPendingStamp(s.index.GetEntry(timepoint, pyramidPath), reason);
    };
    if (s.terminating) return giveUp("the project is closing");
    // Asked when the load's turn comes, not when it was queued, so loads that became pointless
    // while waiting cost no disk access. An empty function ends the load just like one that
    // answers false.
    if (!stillWanted || !stillWanted()) return giveUp("the load was no longer wanted");

    // Header first, then the budget without any lock held (its purge takes the cache
    // lock), then the payload at the same place.
    BlockRecordHeader r;
    bool status = false;
    {
        std::unique_lock<std::mutex> file(s.fileLock);
        // A record written during a conversion may still be in a window.
        if (!s.windowFilled.empty()) ExposeWindows(file, offset);
        // The file position is shared by all users of the handle, so it is put back before the
        // lock is released.
        const uint64_t position = s.file.Tell();
        s.file.Seek(offset);
        status = r.Read(s.file);
        s.file.Seek(position);
    }
    QVASSERT(status, "Failed to read block %lld", static_cast<long long>(offset));
    if (!status) return giveUp("the block's record could not be read");
    QVASSERT(r.pyramidPath == pyramidPath, "Block path %d is not valid", r.pyramidPath);
    QVASSERT(r.timepoint <= timepoint, "Time point %d is not valid", r.timepoint);
    if (!RecordServes(r, timepoint, pyramidPath)) return giveUp("the record found there belongs to another block");

    // Room for the decoded block plus twice the stored payload. For a block of 1,000,000 bytes
    // stored in 400,000, that is 1,800,000: 400,000 is split off for the payload just below,
    // 1,000,000 goes to the raster in DecodeBlock, and the rest is held while decoding.
    const uint64_t need = s.blockBytes + 2 * uint64_t(r.dataSize);
    MakeRoom(need);
    MemoryReservation reservation = GetReserver().MakeReservation(need);
    // A partial grant counts as a refusal, because the splits further on rely on the full amount.
    if (reservation.GetSize() < need) {
        Print(LogError, "Block %d of time point %d not loaded: the memory budget refused %llu bytes.", pyramidPath,
              timepoint, static_cast<unsigned long long>(need));
        return giveUp("the memory budget refused the block");
    }
    MemoryReservation payloadReservation = SplitIfHeld(reservation, uint64_t(r.dataSize));
    bool read = false;
    {
        std::lock_guard<std::mutex> file(s.fileLock);
        const uint64_t position = s.file.Tell();
        // The payload starts 20 bytes into the record, right behind the header fields read above.
        // The lock was released in between, so the position has to be set again.
        s.file.Seek(offset + 20);
        read = r.ReadBlockData(s.file);
        s.file.Seek(position);
    }
    QVASSERT(read, "Failed to read block %lld", static_cast<long long>(offset));
    if (!read) return giveUp("the block's payload could not be read");
    TaskManager* pool = Pool();
    if (!pool) return giveUp("the project is closing");
    // Decoding moves to the pool so that the serial thread can go on with the next read or write.
    // The payload's reservation is captured although the body does not use it, which keeps those
    // bytes charged to the budget for as long as the task holds the payload.
    pool->AddTask(std::make_unique<Task>(
        [this, r, reservation, payloadReservation, timepoint, pyramidPath]() mutable {
            DecodeBlock(r, reservation, timepoint, pyramidPath);
        },
        std::function<void()>(), "Decode block"));
}

void ProjectImplStandard::DecodeBlock(const BlockRecordHeader& header, MemoryReservation reservation, int timepoint,
                                      int pyramidPath) {
    State& s = *m_state;
    auto giveUp = [&](const char* reason) {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        ClearPendingStamp(s.index.GetEntry(timepoint, pyramidPath), reason);
    };
    if (s.terminating) return giveUp("the project is closing");
    const uint64_t u = s.blockBytes;
    // The payload must describe exactly one block of this container's size before the decoder gets
    // to see it.
    const PayloadCheck check = CheckBlockPayload(header.data.get(), uint64_t(header.dataSize), u);
    if (check != PayloadCheck::Ok) {
        Print(LogError, "Block %d of time point %d is damaged: its payload does not describe a block of %llu bytes.",
              pyramidPath, timepoint, static_cast<unsigned long long>(u));
        return giveUp("the block is damaged");
    }
    MemoryReservation blockReservation = SplitIfHeld(reservation, u);
    std::shared_ptr<unsigned char> buffer = DecodeBlockVoxels(header.data, uint64_t(header.dataSize), u);
    if (!buffer) {
        Print(LogError, "Block %d of time point %d could not be decoded.", pyramidPath, timepoint);
        return giveUp("the block could not be decoded");
    }
    const glm::ivec3 blockSize = s.mainHeader.blockSize;
    Raster raster = Raster::ConstructFromData(s.rasterType, blockSize, buffer);
    // The raster carries the share for its voxels, so the budget gets it back when the raster is
    // released, for instance after an eviction.
    if (!blockReservation.IsEmpty()) raster.AssignMemoryReservation(blockReservation);
    QVASSERT(raster.Valid() || blockSize == glm::ivec3(), "Got invalid raster block");
    std::lock_guard<std::mutex> cache(s.cacheLock);
    const int64_t entry = s.index.GetEntry(timepoint, pyramidPath);
    if (entry < 0) return;
    // The status is looked at again under the cache lock, since the store may have stopped serving
    // blocks while this one was being decoded.
    if (!ReadableStatus(s.status.load()) || !raster.Valid()) {
        ClearPendingStamp(entry, "the project stopped serving blocks");
        return;
    }
    InsertLocked(entry, raster);
}

// Reads and decodes on the calling thread, within the reservation the caller brings; unlike
// ReadBlock it neither makes room nor reserves memory itself. An empty raster means the block
// could not be delivered.
Raster ProjectImplStandard::GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation,
                                                bool keepInCache) {
    State& s = *m_state;
    {
        // The lock covers only the question whether a log is open. The memory figures are gathered
        // after it is released, and only when they will be written.
        std::unique_lock<std::mutex> guard(s.logLock);
        if (s.log.is_open()) {
            guard.unlock();
            const SystemMemoryStatus memory = GetSystemMemoryStatus();
            LogLine(std::to_string(KZ::GetTimeMilliseconds()) + " GetBlockSynchronous.\n Cache size: " +
                    std::to_string(GetReserver().GetLimit()) + "Free ram: " + std::to_string(memory.availablePhysical) +
                    "\n");
        }
    }
    const ProjectStatus status = s.status.load();
    QVASSERT(status == PS_VALID || status == PS_CONVERTING, "Project is not in correct state for getting block");
    if (!ReadableStatus(status)) return Raster();

    // The cache lock is not held over the disk read and the decoding, so that cached blocks
    // stay available to other threads meanwhile.
    int64_t entry = -1;
    uint64_t offset = 0;
    bool markedPending = false;
    {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        entry = s.index.GetEntry(timepoint, pyramidPath);
        if (entry < 0) return Raster();
        int64_t& stamp = s.index.useStamps[size_t(entry)];
        if (stamp < k_stampLoadQueued) {
            // Unlike RequestBlock, a hit here renews the stamp. With the counter at 50, a block
            // stamped 12 becomes 50 and is evicted after those stamped 13 to 49. The heap still
            // has it in its old place, so it is flagged for a rebuild.
            stamp = s.useCounter++;
            s.heapDirty = true;
            return s.index.rasters[size_t(entry)];
        }
        offset = s.index.GetOffset(timepoint, pyramidPath);
        // Marking the entry makes asynchronous askers wait for this read instead of queuing their
        // own. If a load is already queued, this call reads the block anyway but leaves the mark
        // alone.
        if (stamp == k_stampNotCached) {
            stamp = k_stampLoadQueued;
            markedPending = true;
        }
    }
    auto giveUp = [&](const char* reason) {
        // Only a mark set by this call is cleared; otherwise the failure here would also fail the
        // tickets of a load still under way elsewhere.
        if (!markedPending) return Raster();
        std::lock_guard<std::mutex> cache(s.cacheLock);
        ClearPendingStamp(entry, reason);
        return Raster();
    };

    BlockRecordHeader r;
    bool headerRead = false;
    bool read = false;
    MemoryReservation payloadReservation;
    {
        std::unique_lock<std::mutex> file(s.fileLock);
        // A record written during a conversion may still be in a window.
        if (!s.windowFilled.empty()) ExposeWindows(file, offset);
        const uint64_t position = s.file.Tell();
        s.file.Seek(offset);
        // Offset 0 stands for a block that was never written, so nothing is read there. The
        // payload is fetched only after the header proves to belong to the requested block.
        headerRead = offset != 0 && r.Read(s.file);
        if (headerRead && RecordServes(r, timepoint, pyramidPath)) {
            payloadReservation = SplitIfHeld(reservation, uint64_t(r.dataSize));
            read = r.ReadBlockData(s.file);
        }
        s.file.Seek(position);
    }
    QVASSERT(headerRead && read, "Failed to read block %lld", static_cast<long long>(offset));
    if (headerRead) {
        QVASSERT(r.pyramidPath == pyramidPath, "Block path %d is not valid", r.pyramidPath);
        QVASSERT(r.timepoint <= timepoint, "Time point %d is not valid", r.timepoint);
    }
    if (!read) return giveUp(offset == 0 ? "the block was never written" : "the block's record could not be read");

    const uint64_t u = s.blockBytes;
    // A mask block is stored as plain voxels, so its length has to equal the block size exactly;
    // other payloads are checked through their prefix.
    if (s.isMaskMode ? uint64_t(r.dataSize) != u
                     : CheckBlockPayload(r.data.get(), uint64_t(r.dataSize), u) != PayloadCheck::Ok) {
        Print(LogError, "Block %d of time point %d is damaged: its payload does not describe a block of %llu bytes.",
              pyramidPath, timepoint, static_cast<unsigned long long>(u));
        return giveUp("the block is damaged");
    }
    MemoryReservation blockReservation = SplitIfHeld(reservation, u);
    std::shared_ptr<unsigned char> buffer;
    if (s.isMaskMode) {
        // The raster will share the record's buffer, with no copy. Resetting the record's pointer
        // below then gives up just one of the two owners.
        buffer = r.data;
    } else {
        buffer = DecodeBlockVoxels(r.data, uint64_t(r.dataSize), u);
        if (!buffer) {
            Print(LogError, "Block %d of time point %d could not be decoded.", pyramidPath, timepoint);
            return giveUp("the block could not be decoded");
        }
    }
    // Stored bytes that were decoded are freed first and their reservation is returned after that,
    // so the budget does not offer memory that is still in use.
    r.data.reset();
    payloadReservation = MemoryReservation();
    const glm::ivec3 blockSize = s.mainHeader.blockSize;
    Raster raster = Raster::ConstructFromData(s.rasterType, blockSize, buffer);
    if (!blockReservation.IsEmpty()) raster.AssignMemoryReservation(blockReservation);
    QVASSERT(raster.Valid() || blockSize == glm::ivec3(), "Got invalid raster block");

    std::lock_guard<std::mutex> cache(s.cacheLock);
    if (keepInCache && raster.Valid() && ReadableStatus(s.status.load())) {
        // This also resolves the tickets of anyone waiting. If a queued load of the same block
        // finishes later, it finds the entry cached and merely replaces the raster and renews the
        // stamp.
        InsertLocked(entry, raster);
    } else if (markedPending) {
        // Whoever asked asynchronously meanwhile gets this read's block.
        if (raster.Valid()) s.tickets.Resolve(entry, raster);
        // The block is not kept, so the entry goes back to not cached; with the mark left in
        // place, later requests would wait for a load that nobody is running.
        ClearPendingStamp(entry, "the project stopped serving blocks");
    }
    return raster;
}

}  // namespace ProjectIO

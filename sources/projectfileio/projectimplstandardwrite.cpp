// Creating a container, accepting blocks, compressing and writing them, and the index at
// the end of conversion or on closing.
#include <fcntl.h>
#include <lz4.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/memorymanagement/bufferpool.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectimplstandardstate.h"
#include "projectfileio/lz4joined.h"
#include "projectfileio/record.h"
#include "taskmanager/kztime.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

// Checks the header first, then writes both headers, sizes the index and sets the store to
// PS_CONVERTING under cacheLock and fileLock. The status is set last, so a call that returns early
// leaves it as it was. An unsound header or a container that is not open is only logged, while a
// failed header write also counts in writeFailures.
void ProjectImplStandard::Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount,
                               int pyramidHeight) {
    State& s = *m_state;
    MainHeader header;
    header.blockSize = blockSize;
    header.frameCount = frameCount;
    header.pyramidHeight = pyramidHeight;
    header.channels = channels;
    header.dataType = dataType;
    std::string why;
    if (!ProjectBlockContainer::IsMainHeaderSound(header, why)) {
        Print(LogError, "Can not create a project with block size (%d, %d, %d), %d frames, height %d: %s.",
              blockSize.x, blockSize.y, blockSize.z, frameCount, pyramidHeight, why.c_str());
        return;
    }
    {
        // Where both locks are held, cacheLock is taken before fileLock, here as in AddBlock and
        // FinalizeConversion. Taking them the other way round could deadlock with those methods.
        std::lock_guard<std::mutex> cache(s.cacheLock);
        std::lock_guard<std::mutex> file(s.fileLock);
        if (!s.file.Valid()) {
            Print(LogError, "Can not create a project: its container file is not open.");
            return;
        }
        s.firstHeader.magicInt = s.isMaskMode ? IO_MAGIC_INT_MASK : IO_MAGIC_INT;
        s.firstHeader.version = IO_VERSION;
        s.mainHeader = header;
        s.frameCount = header.frameCount;
        s.file.Seek(k_firstHeaderOffset);
        bool written = ProjectBlockContainer::WriteFirstHeader(s.file, s.firstHeader);
        // The call stands left of && so that the main header is attempted even when the first
        // header failed.
        written = ProjectBlockContainer::WriteMainHeader(s.file, s.mainHeader) && written;
        if (!written) {
            Print(LogError, "Can not write the headers of %s.", s.containerPath.string().c_str());
            ++s.writeFailures;
            return;
        }
        s.rasterType = DataTypeAndChannelToRasterType(dataType, channels);
        s.blockBytes = Raster::ComputeDataSize(s.rasterType, blockSize);
        s.index = Index();
        s.index.Resize(8, frameCount, pyramidHeight);
        // Stamps and rasters run parallel to the index entries, one slot for each, and must keep
        // the length s.index.size. A new project starts with every slot marked as not cached.
        s.index.useStamps.assign(size_t(s.index.size), k_stampNotCached);
        s.index.rasters.assign(size_t(s.index.size), Raster());
        s.heap.Clear();
        // The heap orders entries by the stamps it reaches through this pointer. It points at the
        // vector inside s.index, so later changes to the stamps must happen in that vector and not
        // in a copy.
        s.heap.values = &s.index.useStamps;
        s.overwrite = false;
        s.indexDirty = true;
        // The headers must leave the stdio buffer before the first record arrives:
        // WriteOrQueueRuns reads them back through the separate descriptor to fill the start of
        // window 0. The position after them becomes the place of the first record.
        s.file.Flush();
        s.appendPosition = s.file.Tell();
        // Without directFile the records take the other route, through the queue and WriteBlock;
        // mask projects always do. A failed open of alignedFile is no error, since WriteWindow
        // then uses directFile.
        if (s.directFile < 0 && !s.isMaskMode) {
            s.directFile = ::open(s.containerPath.c_str(), O_RDWR | O_CLOEXEC);
            if (s.directFile >= 0) s.alignedFile = ::open(s.containerPath.c_str(), O_WRONLY | O_CLOEXEC | O_DIRECT);
            if (s.directFile >= 0) s.flusher = std::make_unique<ContainerFlusher>(s.directFile, State::k_flushEveryBytes);
            if (s.directFile >= 0) s.windowWriter = std::make_unique<WindowWriter>(State::k_windowWriterThreads);
        }
        s.windowsStart = s.appendPosition;
        s.status = PS_CONVERTING;
    }
    // Blocks added whole are compressed on every core. A running pool is resized outside the
    // lock: it waits for its tasks, which may start the write queue.
    TaskManager* running = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.threadsLock);
        s.poolWorkers = TaskManager::UsableCoreCount();
        running = s.pool.get();
    }
    if (running) running->SetWorkerCount(TaskManager::UsableCoreCount());
    InitMemoryReservation();
    s.file.Flush();
    if (!m_projectFolder.empty()) {
        std::lock_guard<std::mutex> guard(s.logLock);
        s.log.open(std::filesystem::path(StringEncoding::WideToBytes(m_projectFolder)) / "log.txt", std::ios::out | std::ios::trunc);
        if (s.log.is_open()) s.log << "Starting log.\n" << KZ::GetTimeMilliseconds() << "\n" << std::flush;
    }
}

// Logs the reason and hands it back as an InvalidArgument status. A refused block does not count
// in writeFailures: that counter is for accepted data that failed to reach the file.
KZ::Status ProjectImplStandard::RefuseBlock(int pyramidPath, int timepoint, const std::string& why) {
    const std::string text =
        "Block " + std::to_string(pyramidPath) + " of time point " + std::to_string(timepoint) + " refused: " + why;
    Print(LogError, "%s", text.c_str());
    return KZ::Status::InvalidArgument(GetPathToQvgFile().string() + ": " + text);
}

// Accepts a block of raw voxels and leaves compression and writing to a pool task. Ok therefore
// means accepted, not stored; a later failure shows only in the log and in writeFailures. The task
// keeps the raster and the reservation until CompressBlock has run.
KZ::Status ProjectImplStandard::AddBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                                   bool addToCache) {
    State& s = *m_state;
    {
        std::unique_lock<std::mutex> guard(s.logLock);
        if (s.log.is_open()) {
            guard.unlock();
            LogLine(std::to_string(KZ::GetTimeMilliseconds()) + "Added block. Free ram: " +
                    std::to_string(GetSystemMemoryStatus().availablePhysical) + "\n");
        }
    }
    // Read once, so that all decisions below rest on the same state even if another thread changes
    // the status meanwhile.
    const ProjectStatus status = s.status.load();
    if (s.terminating || s.readOnly || !(status == PS_CONVERTING || status == PS_VALID || status == PS_CONVERSION_DONE)) {
        return RefuseBlock(pyramidPath, timepoint, "the project is not open for writing.");
    }
    // A block that does not match the container would be unreadable, or overrun the
    // reader's buffer: refuse it rather than write it.
    const glm::ivec3 blockSize = s.mainHeader.blockSize;
    // A block of another shape is the caller's mistake (the conversion makes blocks of the
    // project's own shape): reported as one, and refused.
    QVASSERT(raster.Valid() || GetBlockSize() == glm::ivec3(), "Got invalid raster block");
    const glm::ivec3 rasterSize = raster.GetSize();
    QVASSERT(rasterSize.x == blockSize.x, "Block size is wrong");
    QVASSERT(rasterSize.y == blockSize.y, "Block size is wrong");
    QVASSERT(rasterSize.z == blockSize.z, "Block size is wrong");
    const Raster::DataType dt = s.rasterType;
    QVASSERT(dt == raster.GetDataType(), "Raster has wrong data type.");
    // The assertions above only report the mismatch; this test is what keeps the block out. The
    // byte size is compared as well, because CompressBlock takes its lengths from the raster.
    if (!raster.Valid() || rasterSize != blockSize || dt != raster.GetDataType() ||
        raster.GetDataSize() != s.blockBytes) {
        return RefuseBlock(pyramidPath, timepoint, "it does not match the project's block size and voxel format.");
    }
    {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        std::lock_guard<std::mutex> file(s.fileLock);
        // The upper bound of the time point is left out here, because a project that is not
        // converting may grow by new time points, which the next test handles.
        if (timepoint < 0 || pyramidPath < 0 || pyramidPath >= s.index.blockCountPerFrame) {
            return RefuseBlock(pyramidPath, timepoint, "outside the block tree.");
        }
        if (timepoint >= s.mainHeader.frameCount) {
            if (status == PS_CONVERTING) {
                return RefuseBlock(pyramidPath, timepoint,
                                   "the project has " + std::to_string(s.mainHeader.frameCount) + " time points.");
            }
            // A new time point of an existing project: the tables grow, the cache keeps its blocks.
            if (!s.index.Resize(8, timepoint + 1, s.mainHeader.pyramidHeight))
                return RefuseBlock(pyramidPath, timepoint, "the index cannot grow to that time point.");
        }
        // Once conversion is done the request to cache is ignored. Otherwise the block can be in
        // the cache before its record is written; the entry's file offset follows only when the
        // write has ended.
        if (addToCache && status != PS_CONVERSION_DONE) {
            const int64_t entry = s.index.GetEntry(timepoint, pyramidPath);
            if (entry >= 0) InsertLocked(entry, raster);
        }
    }
    // Tasks hold the store plainly: closing waits for every accepted block first.
    TaskManager* pool = Pool();
    if (!pool) {
        return RefuseBlock(pyramidPath, timepoint, "the project is closing.");
    }
    pool->AddTask(std::make_unique<Task>(
        [this, raster, timepoint, pyramidPath, reservation]() mutable {
            CompressBlock(raster, timepoint, pyramidPath, reservation);
        },
        std::function<void()>(), "Compress block"));
    return KZ::Status::Ok();
}

// Takes a payload that is already encoded, given as one or more runs, and skips the pool: the
// calling thread places the record itself. The runs need to stay valid only during the call,
// because WriteOrQueueRuns copies or writes them before it returns. Accepted only while
// converting, and never for mask projects.
KZ::Status ProjectImplStandard::AddEncodedBlock(const std::vector<ByteRun>& payload, int timepoint, int pyramidPath,
                                          MemoryReservation reservation) {
    State& s = *m_state;
    {
        std::unique_lock<std::mutex> guard(s.logLock);
        if (s.log.is_open()) {
            guard.unlock();
            LogLine(std::to_string(KZ::GetTimeMilliseconds()) + "Added block. Free ram: " +
                    std::to_string(GetSystemMemoryStatus().availablePhysical) + "\n");
        }
    }
    if (s.terminating || s.readOnly || s.isMaskMode || s.status.load() != PS_CONVERTING) {
        return RefuseBlock(pyramidPath, timepoint, "the project is not converting.");
    }
    // The prefix may itself lie in more than one run.
    uint64_t bytes = 0;
    unsigned char prefix[k_payloadPrefixSize] = {};
    bool hasData = true;
    for (const ByteRun& run : payload) {
        // A null run is allowed only when it is empty. The first null run with a size ends the
        // loop, and the payload is refused below.
        hasData = hasData && (run.data || run.size == 0);
        if (!hasData) break;
        // Collects the leading bytes across run borders, with `bytes` counting what earlier runs
        // held. For an 8-byte prefix and runs of 3 and 10 bytes, the first run fills prefix[0] to
        // prefix[2] and the second fills prefix[3] to prefix[7].
        for (uint64_t i = 0; i < run.size && bytes + i < k_payloadPrefixSize; ++i) prefix[bytes + i] = run.data[i];
        bytes += run.size;
    }
    // The size bound must hold before the length is narrowed to int32_t for the header, and the
    // lower bound ensures that the prefix handed to CheckBlockPayload was filled completely.
    if (!hasData || bytes < k_payloadPrefixSize || bytes > uint64_t(k_maxRecordDataSize) ||
        CheckBlockPayload(prefix, bytes, s.blockBytes) != PayloadCheck::Ok) {
        return RefuseBlock(pyramidPath, timepoint, "its payload does not hold a block of this project.");
    }
    {
        std::lock_guard<std::mutex> cache(s.cacheLock);
        if (timepoint < 0 || timepoint >= s.mainHeader.frameCount || pyramidPath < 0 ||
            pyramidPath >= s.index.blockCountPerFrame) {
            return RefuseBlock(pyramidPath, timepoint, "outside the block tree.");
        }
    }
    BlockRecordHeader header;
    header.timepoint = timepoint;
    header.pyramidPath = pyramidPath;
    header.flags = k_recordFlagsProject;
    header.dataSize = int32_t(bytes);
    // No single buffer holds this payload, hence the null last argument: if the write has to be
    // queued, the runs are first gathered into one.
    WriteOrQueueRuns(payload, header, reservation, nullptr);
    return KZ::Status::Ok();
}

// What the tasks of one large block share. Each task holds it by shared_ptr, writes only its own
// element of `spans` and its own range of `packed`, and needs no lock for that. The task that
// brings `pending` to zero runs JoinPieces, so nobody reads the spans before all of them are
// final.
struct ProjectImplStandard::PiecedBlock {
    Raster raster;
    BlockRecordHeader header;
    MemoryReservation reservation;
    // The pieces' compressed bytes, packed in the order they finish: one buffer from the
    // buffer pool, of which only what the pieces take is ever touched.
    std::shared_ptr<unsigned char> packed;
    uint64_t capacity = 0;
    // Bytes of `packed` handed out so far. Each piece takes its range with one atomic addition.
    std::atomic<uint64_t> used{0};
    // Where each piece lies in `packed`; a length of 0 when LZ4 refused it.
    std::vector<Lz4Piece> spans;
    std::atomic<size_t> pending{0};
};

// Turns the voxels into a payload and passes it on for writing. Mask blocks are copied raw, blocks
// of at least two full pieces are split among the workers, and smaller ones are encoded whole on
// this thread. There is no caller left to answer, so failures are logged and counted in
// writeFailures.
void ProjectImplStandard::CompressBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation) {
    State& s = *m_state;
    const uint64_t u = raster.GetDataSize();
    if (!s.isMaskMode) QVASSERT((raster.GetDataSize() < LZ4_MAX_INPUT_SIZE), "Size of raster is too large to be compressed with LZ4");
    const uint64_t capacity = s.isMaskMode ? u : PayloadCapacity(u);
    if (capacity == 0 || u > uint64_t(k_maxRecordDataSize)) {
        Print(LogError, "Block %d of time point %d is too large for one record; not written.", pyramidPath, timepoint);
        ++s.writeFailures;
        return;
    }
    BlockRecordHeader header;
    header.timepoint = timepoint;
    header.pyramidPath = pyramidPath;
    if (!s.isMaskMode && u >= 2 * k_lz4PieceBytes) {
        auto block = std::make_shared<PiecedBlock>();
        block->header = header;
        // Rounds up, so a remainder gets a piece of its own: a block of two and a half pieces
        // gives a count of 3, and CompressPiece shortens the last one.
        const size_t count = size_t((u + k_lz4PieceBytes - 1) / k_lz4PieceBytes);
        block->reservation = SplitIfHeld(reservation, capacity);
        // Every piece is given the worst-case room of a full piece, so the packed bytes fit in
        // whatever order and size the pieces finish.
        block->capacity = uint64_t(count) * Lz4PieceBound(k_lz4PieceBytes);
        block->packed = BufferPool::Acquire(block->capacity, false);
        if (!block->packed) {
            Print(LogError, "Block %d of time point %d not written: out of memory.", pyramidPath, timepoint);
            ++s.writeFailures;
            return;
        }
        block->raster = std::move(raster);
        block->spans.assign(count, Lz4Piece());
        // Must be set before the first task is queued. A piece finishing earlier would count down
        // from the wrong number, and the join would run too soon or not at all.
        block->pending = count;
        // The pieces go to the front of the queue: a block under way finishes before the next
        // begins, which keeps few blocks and their buffers in flight.
        TaskManager* pool = Pool();
        for (size_t i = 1; i < count; ++i) {
            if (pool)
                pool->AddTaskToFront(std::make_unique<Task>([this, block, i] { CompressPiece(block, i); },
                                                            std::function<void()>(), "Compress piece"));
            else
                CompressPiece(block, i);  // the pool stopped: this thread does them all
        }
        // This thread compresses the first piece itself instead of waiting for the others. It does
        // not wait afterwards either: whichever thread finishes last joins the block.
        CompressPiece(block, 0);
        return;
    }
    MemoryReservation payloadReservation = SplitIfHeld(reservation, capacity);
    std::shared_ptr<unsigned char> payload = BufferPool::Acquire(capacity, false);
    if (!payload) {
        Print(LogError, "Block %d of time point %d not written: out of memory.", pyramidPath, timepoint);
        ++s.writeFailures;
        return;
    }
    if (s.isMaskMode) {
        std::memcpy(payload.get(), raster.GetBuffer().get(), u);
        header.dataSize = int32_t(u);
        header.flags = k_recordFlagsRawMask;
    } else {
        header.dataSize = int32_t(EncodeBlockPayload(raster.GetBuffer().get(), u, payload.get()));
        header.flags = k_recordFlagsProject;
    }
    raster = Raster();  // the voxels are no longer needed; the payload carries them
    WriteOrQueueBlock(payload, header, payloadReservation);
}

// Compresses one slice of the voxels and packs the result into the shared buffer. Pieces lie there
// in the order they finish, while `spans` keeps them in block order: if piece 2 ends first with
// 300 bytes and piece 0 next with 500, piece 2 lies at 0 and piece 0 at 300.
void ProjectImplStandard::CompressPiece(const std::shared_ptr<PiecedBlock>& block, size_t piece) {
    // Each worker compresses into a scratch buffer of its own, used again for every piece:
    // its output is then packed into the block's buffer.
    thread_local std::vector<unsigned char> t_scratch;
    t_scratch.resize(size_t(Lz4PieceBound(k_lz4PieceBytes)));
    const uint64_t u = block->raster.GetDataSize();
    const uint64_t begin = uint64_t(piece) * k_lz4PieceBytes;
    const uint64_t bytes = std::min(k_lz4PieceBytes, u - begin);
    uint64_t last = k_lz4LastUnknown;
    const uint64_t size =
        CompressLz4Piece(block->raster.GetBuffer().get() + begin, bytes, t_scratch.data(), t_scratch.size(), &last);
    const uint64_t at = block->used.fetch_add(size);
    // A piece that LZ4 refused has size 0 and keeps its empty span. JoinPieces takes that as the
    // sign to store the whole block raw.
    if (size > 0 && at + size <= block->capacity) {
        std::memcpy(block->packed.get() + at, t_scratch.data(), size_t(size));
        block->spans[piece] = {block->packed.get() + at, size, last};
    }
    // fetch_sub returns the value before the subtraction, so exactly one thread sees 1. The
    // acquire-release order makes the spans and packed bytes of the other threads visible to it.
    if (block->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) JoinPieces(*block);
}

// Runs once per block, on the thread that finished the last piece. If all pieces compressed and
// the joined stream is shorter than the voxels, the pieces are written as runs; otherwise the
// voxels are stored raw. One refused piece is enough for the raw form.
void ProjectImplStandard::JoinPieces(PiecedBlock& block) {
    const uint64_t u = block.raster.GetDataSize();
    std::vector<Lz4Piece> pieces;
    uint64_t total = 0;
    bool compressed = true;
    for (const Lz4Piece& piece : block.spans) {
        compressed = compressed && piece.size > 0;
        pieces.push_back(piece);
        total += piece.size;
    }
    BlockRecordHeader header = block.header;
    header.flags = k_recordFlagsProject;
    // Joined, the block is never longer than its pieces; past the raw size it is stored raw.
    // The joined record goes from the pieces straight to where it is written.
    std::vector<ByteRun> runs;
    std::vector<unsigned char> tokens;
    const uint64_t joined = compressed && total < u ? PlanLz4Join(pieces, runs, tokens) : 0;
    const int32_t raw = int32_t(u);
    if (joined > 0 && joined < u) {
        // The prefix holds the compressed length, then the raw length. It lives on this stack and
        // other runs point into `packed`, so both must last until WriteOrQueueRuns returns; only
        // then are the raster and the packed buffer released.
        int32_t prefix[2] = {int32_t(joined), raw};
        runs.insert(runs.begin(), ByteRun{reinterpret_cast<const unsigned char*>(prefix), k_payloadPrefixSize});
        header.dataSize = int32_t(k_payloadPrefixSize + joined);
        WriteOrQueueRuns(runs, header, block.reservation, nullptr);
        block.raster = Raster();
        block.packed.reset();
        return;
    }
    std::shared_ptr<unsigned char> payload = BufferPool::Acquire(k_payloadPrefixSize + u, false);
    if (!payload) {
        Print(LogError, "Block %d of time point %d not written: out of memory.", header.pyramidPath, header.timepoint);
        ++m_state->writeFailures;
        return;
    }
    // A compressed length of -1 marks a payload whose voxels follow uncompressed.
    const int32_t c = -1;
    std::memcpy(payload.get(), &c, 4);
    std::memcpy(payload.get() + 4, &raw, 4);
    std::memcpy(payload.get() + k_payloadPrefixSize, block.raster.GetBuffer().get(), u);
    header.dataSize = int32_t(k_payloadPrefixSize + u);
    // The voxels and the pieces are no longer needed; the payload carries them.
    block.raster = Raster();
    block.packed.reset();
    WriteOrQueueBlock(payload, header, block.reservation);
}

// Wraps the buffer as a single run and also passes it as `whole`, so that a queued write can keep
// the buffer alive instead of copying it.
void ProjectImplStandard::WriteOrQueueBlock(const std::shared_ptr<unsigned char>& payload,
                                            const BlockRecordHeader& header, const MemoryReservation& reservation) {
    WriteOrQueueRuns({{payload.get(), uint64_t(header.dataSize)}}, header, reservation, payload);
}

// Writes one record by one of two routes. While converting with an open directFile, it reserves a
// range under the lock and copies the record into windows on this thread; otherwise it queues a
// WriteBlock that appends through the stdio handle. On the first route the index entry is set only
// after the whole record was taken over.
void ProjectImplStandard::WriteOrQueueRuns(const std::vector<ByteRun>& payload, const BlockRecordHeader& header,
                                           const MemoryReservation& reservation,
                                           const std::shared_ptr<unsigned char>& whole) {
    State& s = *m_state;
    // Completion is judged by this number, so the parts must add up to it: the 20 head bytes and
    // the 4 of the end marker make up the overhead, and the runs must total header.dataSize.
    const uint64_t size = k_recordOverhead + uint64_t(header.dataSize);
    uint64_t position = 0;
    int fd = -1;
    unsigned char head[20];
    std::memcpy(head, &k_blockStartMarker, 4);
    std::memcpy(head + 4, &header.dataSize, 4);
    std::memcpy(head + 8, &header.timepoint, 4);
    std::memcpy(head + 12, &header.pyramidPath, 4);
    std::memcpy(head + 16, &header.flags, 4);
    std::vector<iovec> parts;
    parts.reserve(payload.size() + 2);
    parts.push_back({head, sizeof(head)});
    for (const ByteRun& run : payload)
        if (run.size > 0) parts.push_back({const_cast<unsigned char*>(run.data), size_t(run.size)});
    parts.push_back({const_cast<uint32_t*>(&k_blockEndMarker), 4});
    // The windows the record falls in, begun on first use.
    std::vector<unsigned char*> windows;
    bool windowsReady = true;
    {
        std::lock_guard<std::mutex> file(s.fileLock);
        if (s.status.load() == PS_CONVERTING && s.directFile >= 0 && header.dataSize > 0) {
            fd = s.directFile;
            // Handing out the range is the only step that fixes the order of records. Ranges never
            // overlap, so several threads can copy theirs at the same time without the lock.
            position = s.appendPosition;
            s.appendPosition += size;
            const uint64_t w = State::k_windowBytes;
            // Visits each window the range touches. With 4 MiB windows, a record of 300 bytes
            // starting 100 bytes before the 4 MiB mark touches windows 0 and 1. The raw pointers
            // collected here stay valid after the lock is released, because a window is not full,
            // and so not taken away, until this record's bytes are counted.
            for (uint64_t i = position / w; windowsReady && i <= (position + size - 1) / w; ++i) {
                if (s.windows.size() <= i) {
                    s.windows.resize(i + 1);
                    s.windowFilled.resize(i + 1, 0);
                }
                if (!s.windows[i]) {
                    std::shared_ptr<unsigned char> buffer = BufferPool::Acquire(w, false);
                    // The bytes ahead of the first record are on file: the window starts with them.
                    const uint64_t ahead = i * w < s.windowsStart ? std::min(w, s.windowsStart - i * w) : 0;
                    if (!buffer || (ahead > 0 && ::pread(s.directFile, buffer.get(), ahead, off_t(i * w)) != ssize_t(ahead))) {
                        windowsReady = false;
                        break;
                    }
                    s.windows[i] = buffer;
                    // Counting these bytes lets the first window reach its full size, although no
                    // record ever covers them.
                    s.windowFilled[i] += ahead;
                }
                windows.push_back(s.windows[i].get());
            }
        }
    }
    if (fd < 0) {
        // Queued writes outlive the call: the payload goes with them in one buffer.
        std::shared_ptr<unsigned char> buffer = whole;
        if (!buffer) {
            buffer = BufferPool::Acquire(uint64_t(header.dataSize), false);
            if (!buffer) {
                Print(LogError, "Block %d of time point %d not written: out of memory.", header.pyramidPath,
                      header.timepoint);
                ++s.writeFailures;
                return;
            }
            uint64_t at = 0;
            for (const ByteRun& run : payload) {
                if (run.size > 0) std::memcpy(buffer.get() + at, run.data, run.size);
                at += run.size;
            }
        }
        SerialTaskQueue* queue = Queue();
        if (!queue) {
            Print(LogError, "Block %d of time point %d not written: the project is closing.", header.pyramidPath,
                  header.timepoint);
            ++s.writeFailures;
            return;
        }
        // The task owns the payload and the reservation until the record is written, so the memory
        // stays accounted for while it waits.
        queue->Add([this, buffer, header, reservation] { WriteBlock(buffer, header); });
        return;
    }
    uint64_t written = 0;
    if (windowsReady && !windows.empty()) {
        const uint64_t w = State::k_windowBytes;
        uint64_t at = position;
        for (const iovec& part : parts) {
            const unsigned char* from = static_cast<const unsigned char*>(part.iov_base);
            for (uint64_t left = part.iov_len; left > 0;) {
                const uint64_t inWindow = std::min(left, w - at % w);
                // `windows` begins at the record's first window, hence the subtraction of position
                // / w; at % w is the place inside the window. A part that crosses a border is
                // copied in two or more steps.
                std::memcpy(windows[at / w - position / w] + at % w, from, inWindow);
                from += inWindow;
                at += inWindow;
                left -= inWindow;
            }
        }
        written = size;
        std::vector<std::pair<uint64_t, std::shared_ptr<unsigned char>>> full;
        // Room for every window the record touches, before any is counted as being written.
        full.reserve(size_t((position + size - 1) / w - position / w + 1));
        {
            std::lock_guard<std::mutex> file(s.fileLock);
            for (uint64_t i = position / w; i <= (position + size - 1) / w && i < s.windows.size(); ++i) {
                // Adds the overlap of record and window, and only after the copying is done. In
                // the example of 300 bytes starting 100 before the border, window 0 gains 100 and
                // window 1 gains 200. A window therefore counts as full only when no thread is
                // still copying into it.
                s.windowFilled[i] += std::min(position + size, (i + 1) * w) - std::max(position, i * w);
                if (s.windowFilled[i] == w && s.windows[i]) {
                    // Exactly one record completes a window and takes its buffer. The move leaves
                    // a null slot, which keeps ExposeWindows from writing the window again.
                    full.emplace_back(i * w, std::move(s.windows[i]));
                    ++s.windowsWriting;
                }
            }
        }
        // Whatever happens below, the windows stop counting as being written: a read or the
        // closing of the file waits for that count to reach zero.
        struct WritingDone {
            State& s;
            int count;
            ~WritingDone() {
                if (count == 0) return;
                {
                    std::lock_guard<std::mutex> file(s.fileLock);
                    s.windowsWriting -= count;
                }
                s.windowsWritten.notify_all();
            }
        } done{s, int(full.size())};
        for (auto& [offset, buffer] : full) {
            // The job copies the shared pointer, so the window's memory lives until it is written,
            // even after this call has returned. Only windows that reached the file are reported
            // to the flusher.
            auto write = [this, offset = offset, buffer = buffer] {
                State& state = *m_state;
                WritingDone one{state, 1};
                if (!WriteWindow(offset, buffer.get(), State::k_windowBytes, true))
                    ++state.writeFailures;
                else if (state.flusher)
                    state.flusher->Written(State::k_windowBytes);
            };
            if (s.windowWriter) {
                s.windowWriter->Add(std::move(write));
                --done.count;  // the writer's job ends the count for its window
            }
        }
        if (done.count > 0) {
            // No writer: written here, one after the other.
            bool stored = true;
            // WriteWindow stands left of && so that the remaining windows are still written after
            // one has failed.
            for (const auto& [offset, buffer] : full) stored = WriteWindow(offset, buffer.get(), w, true) && stored;
            if (!stored) ++s.writeFailures;
            if (stored && s.flusher) s.flusher->Written(w * full.size());
        } else if (!full.empty()) {
            std::unique_lock<std::mutex> file(s.fileLock);
            // Holds back only a thread that has just filled a window, until fewer than
            // k_maxWindowsWriting are in flight. The wait releases fileLock, which the jobs need
            // to lower the count.
            s.windowsWritten.wait(file, [&] { return s.windowsWriting < State::k_maxWindowsWriting; });
        }
    } else if (!windowsReady) {
        // Any value other than size leads to the failure branch below, and one above it also skips
        // the write loop.
        written = size + 1;  // nothing was written: the range stays unused
    }
    // Short writes go on where they stopped.
    size_t first = 0;
    while (written < size && windowsReady) {
        const int count = int(std::min<size_t>(parts.size() - first, IOV_MAX));
        const ssize_t n = ::pwritev(fd, parts.data() + first, count, off_t(position + written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += uint64_t(n);
        // Moves past the parts written completely and trims the one where the write stopped. After
        // 30 bytes of parts sized 20 and 50, the first is done and the second goes on 10 bytes in,
        // with 40 left.
        uint64_t left = uint64_t(n);
        while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<unsigned char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    if (written != size) {
        // The range stays unused: no index entry points at it.
        Print(LogError, "Block %d of time point %d was not written; the index keeps no entry for it.",
              header.pyramidPath, header.timepoint);
        ++s.writeFailures;
        return;
    }
    {
        std::lock_guard<std::mutex> file(s.fileLock);
        s.indexDirty = true;
    }
    // fileLock is released before cacheLock is taken, since holding it here would reverse the
    // order used elsewhere.
    std::lock_guard<std::mutex> cache(s.cacheLock);
    const int64_t entry = s.index.GetEntry(header.timepoint, header.pyramidPath);
    // The record may still lie in a window in memory; ExposeWindows brings such bytes to the file
    // before they are read. If a block is added twice, the entry points at the record whose write
    // ended last.
    if (entry >= 0) s.index.offsets[size_t(entry)] = position;
}

// Writes one range completely, first through O_DIRECT if asked and possible, then through
// directFile. The second attempt starts again at the beginning of the range, so whatever a broken
// first attempt left is overwritten with the same bytes. The caller counts the failure.
bool ProjectImplStandard::WriteWindow(uint64_t offset, const unsigned char* data, uint64_t bytes, bool aligned) {
    State& s = *m_state;
    auto writeAll = [&](int fd) {
        uint64_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(fd, data + done, size_t(bytes - done), off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += uint64_t(n);
        }
        return true;
    };
    // Whole windows at window offsets meet O_DIRECT's alignment; a refusal falls back.
    if (aligned && s.alignedFile >= 0 && writeAll(s.alignedFile)) return true;
    if (writeAll(s.directFile)) return true;
    Print(LogError, "%" PRIu64 " bytes at %" PRIu64 " of %s could not be written.", bytes, offset,
          s.containerPath.string().c_str());
    return false;
}

// Makes every reserved byte from `offset` on readable in the file. The caller must hold fileLock,
// which the wait releases for a time. Partly filled windows are written but kept, as later records
// still go into them. With appendPosition at 5 MiB, window 1 is written with only its first 1 MiB,
// a length not bound to O_DIRECT's alignment, hence the false.
void ProjectImplStandard::ExposeWindows(std::unique_lock<std::mutex>& fileLock, uint64_t offset) {
    State& s = *m_state;
    s.windowsWritten.wait(fileLock, [&] { return s.windowsWriting == 0; });
    const uint64_t w = State::k_windowBytes;
    // Only copied records are read back; bytes still being copied are written again later.
    for (size_t i = size_t(offset / w); i < s.windows.size(); ++i)
        if (s.windows[i] && uint64_t(i) * w < s.appendPosition)
            if (!WriteWindow(uint64_t(i) * w, s.windows[i].get(), std::min(w, s.appendPosition - uint64_t(i) * w), false))
                ++s.writeFailures;
}

// Ends the direct route: writes what the windows hold, sets the file's end, adds the index table
// if one is given, then syncs and closes. Returns the table's offset, or 0 when it was not written
// here, which tells FinalizeConversion to write it through the stdio handle. That is also the case
// when no record ever went through a window.
uint64_t ProjectImplStandard::CloseDirectFile(std::string* indexTable) {
    State& s = *m_state;
    uint64_t tableOffset = 0;
    std::unique_lock<std::mutex> file(s.fileLock);
    const bool windowed = !s.windowFilled.empty();
    if (windowed) ExposeWindows(file, 0);
    // Every queued window is written by now: the threads have nothing left to do.
    s.windowWriter.reset();
    s.windows.clear();
    s.windowFilled.clear();
    // A failed last record leaves its range unused, as any other.
    if (windowed && s.directFile >= 0 && ::ftruncate(s.directFile, off_t(s.appendPosition)) != 0)
        Print(LogError, "The container %s does not end where its last record does.", s.containerPath.string().c_str());
    else if (windowed && s.directFile >= 0 && indexTable && indexTable->size() >= k_indexTrailerSize) {
        // Through the same descriptor as the records: a write through the stdio handle would
        // first read back blocks that the direct writes took out of the page cache.
        const uint64_t at = s.appendPosition;
        // The table was encoded before its place was known. Its trailer begins with its own
        // offset, which is filled in now.
        std::memcpy(indexTable->data() + indexTable->size() - k_indexTrailerSize, &at, 8);
        if (WriteWindow(at, reinterpret_cast<const unsigned char*>(indexTable->data()), indexTable->size(), false))
            tableOffset = at;
    }
    // The flusher works on directFile, so it has to stop before that descriptor is closed.
    if (s.flusher && !s.flusher->Stop(false)) {
        Print(LogError, "The container %s could not be synced to the disk.", s.containerPath.string().c_str());
        ++s.writeFailures;
    }
    s.flusher.reset();
    if (s.alignedFile >= 0) ::close(s.alignedFile);
    if (s.directFile >= 0) ::close(s.directFile);
    // With directFile at -1, WriteOrQueueRuns sends later blocks through the queue.
    s.alignedFile = -1;
    s.directFile = -1;
    return tableOffset;
}

// Appends one record through the stdio handle, as a task of the serial queue. Position, record and
// a possible header update happen under one hold of fileLock, because the handle has a single file
// position that others move too.
void ProjectImplStandard::WriteBlock(const std::shared_ptr<unsigned char>& payload, const BlockRecordHeader& header) {
    State& s = *m_state;
    uint64_t position = 0;
    bool result = false;
    {
        std::lock_guard<std::mutex> file(s.fileLock);
        const bool converting = s.status.load() == PS_CONVERTING;
        if (converting) {
            position = s.appendPosition;
            s.file.Seek(position);
        } else {
            // The first record added to an existing project replaces the old table, later ones go
            // to the end. With a table at 1000 in a file of 1200 bytes, a record of 500 bytes goes
            // to 1000 and the next to 1500; after one of only 100 bytes the next goes to 1200.
            if (!s.overwrite && s.index.indexOffset != 0) {
                // The old table is dead from now on; its bytes take the next record.
                position = s.index.indexOffset;
                s.overwrite = true;
            } else {
                position = s.file.GetSize();
            }
            s.file.Seek(position);
        }
        result = WriteBlockRecord(s.file, header, payload.get());
        // Set even when the write failed, because part of a record may already have gone over the
        // old table.
        s.indexDirty = true;
        if (converting && result) s.appendPosition = s.file.Tell();
        if (!result) {
            // The next record takes the place of this broken one.
            s.file.Seek(position);
        } else if (!converting && header.timepoint >= s.mainHeader.frameCount && header.pyramidPath == 0) {
            // The frame count grows only once block 0 of a new time point is stored. With 10
            // frames, block 0 of time point 12 raises it to 13. Afterwards the handle returns to
            // the end of the record.
            s.mainHeader.frameCount = header.timepoint + 1;
            s.frameCount = header.timepoint + 1;
            const uint64_t end = s.file.Tell();
            s.file.Seek(k_mainHeaderOffset);
            ProjectBlockContainer::WriteMainHeader(s.file, s.mainHeader);
            s.file.Seek(end);
        }
    }
    QVASSERT(result, "Failed to append to file");
    if (!result) {
        Print(LogError, "Block %d of time point %d was not written; the index keeps no entry for it.",
              header.pyramidPath, header.timepoint);
        ++s.writeFailures;
        return;
    }
    std::lock_guard<std::mutex> cache(s.cacheLock);
    const int64_t entry = s.index.GetEntry(header.timepoint, header.pyramidPath);
    if (entry < 0) return;
    Print(LogInfo, "Offset for block %d set to %llu.", int(entry), static_cast<unsigned long long>(position));
    s.index.offsets[size_t(entry)] = position;
}

// Ends the conversion: waits for the accepted blocks, encodes the index, closes the direct route,
// then empties the cache and changes the status. The order matters, since a table encoded before
// the last record would lack its offset. A failed index write does not hold back
// PS_CONVERSION_DONE; it is logged and counted.
void ProjectImplStandard::FinalizeConversion() {
    State& s = *m_state;
    const ProjectStatus status = s.status.load();
    QVASSERT(status == PS_CONVERTING, "Project is not in conversion state, but 'FinalizeConversion' was called.");
    if (status != PS_CONVERTING) return;
    {
        // Queued block writes may still be changing the file.
        std::lock_guard<std::mutex> file(s.fileLock);
        if (!s.file.Valid()) return;
    }
    // Called with no lock held, because the tasks it waits for take both locks.
    Wait();
    std::string table;
    {
        // Every record is written: the offsets are final.
        std::lock_guard<std::mutex> cache(s.cacheLock);
        table = ProjectBlockContainer::EncodeIndexTable(s.index);
    }
    // CloseDirectFile takes fileLock itself, so this thread must not hold it here.
    const uint64_t tableOffset = CloseDirectFile(&table);
    std::lock_guard<std::mutex> cache(s.cacheLock);
    std::lock_guard<std::mutex> file(s.fileLock);
    // The slots stay, empty: blocks added later must find no stale cache.
    std::fill(s.index.rasters.begin(), s.index.rasters.end(), Raster());
    std::fill(s.index.useStamps.begin(), s.index.useStamps.end(), k_stampNotCached);
    s.heap.Clear();
    s.heapDirty = false;
    if (tableOffset > 0) {
        s.index.indexOffset = tableOffset;
        s.indexDirty = false;
        s.overwrite = false;
        s.status = PS_CONVERSION_DONE;
        return;
    }
    // The end of the file: a record that failed part-way may have left bytes past the position.
    s.index.indexOffset = s.file.GetSize();
    s.file.Seek(s.index.indexOffset);
    if (ProjectBlockContainer::WriteIndexTable(s.file, s.index)) {
        s.indexDirty = false;
        s.overwrite = false;
    } else {
        Print(LogError, "The index of %s could not be written.", s.containerPath.string().c_str());
        ++s.writeFailures;
    }
    s.file.Flush();
    // Buffered writes may fail only when they are flushed, so the handle is asked after the flush.
    if (s.file.HasFailed()) ++s.writeFailures;
    s.status = PS_CONVERSION_DONE;
}

// Appends a fresh index table unless the file already ends with a finished one and nothing changed
// since. Both conditions are needed: a file without the closing marker gets a table even if no
// record was added, and a valid marker is not enough once offsets have changed.
void ProjectImplStandard::WriteIndexIfChanged() {
    State& s = *m_state;
    std::lock_guard<std::mutex> file(s.fileLock);
    if (!s.file.Valid()) return;
    const uint64_t size = s.file.GetSize();
    uint32_t ending = 0;
    // A file shorter than the marker, or one whose end cannot be read, leaves `ending` at 0 and so
    // counts as having no table.
    if (size >= 4) {
        s.file.Seek(size - 4);
        if (!s.file.ReadUInt(ending)) ending = 0;
    }
    if (ending == IO_INDEX_TABLE_DONE && !s.indexDirty) return;
    s.index.indexOffset = size;
    s.file.Seek(size);
    if (ProjectBlockContainer::WriteIndexTable(s.file, s.index)) {
        s.indexDirty = false;
    } else {
        Print(LogError, "The index of %s could not be written.", s.containerPath.string().c_str());
        ++s.writeFailures;
    }
    s.file.Flush();
}

}  // namespace ProjectIO

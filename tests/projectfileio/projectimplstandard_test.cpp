/*
 * Writes block containers through Project handles, closes them, opens them again and compares what
 * is read with the blocks that went in. WriteProject fills and finalises a store and returns the
 * expected blocks keyed by time point and path, which ReadAllFromThreads then checks from several
 * threads. A container's path is create, add blocks, finalise or let the last handle go, then open
 * or call CreateIndex before reading. Where a test needs failing reads or writes, a FaultyFile
 * takes the place of the file on disk and its flags are switched between operations.
 */
#include "projectfileio/projectimplstandard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "blockstoretestsupport.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/record.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::Project;
using QvTest::Standard;

constexpr auto k_patience = std::chrono::seconds(20);
// 32 * 32 * 16 = 16384 voxels of 16 bits, so a block has 32768 bytes.
const glm::ivec3 k_standardBlockSize(32, 32, 16);

using Blocks = std::map<std::pair<int, int>, Raster>;

// Writes every block of `frames` trees of height `height` through AddBlock and finalises.
Blocks WriteProject(Project& project, int frames, int height, uint32_t seed) {
    Blocks blocks;
    // A tree of height 1 has 1 + 8 = 9 blocks, one of height 2 has 1 + 8 + 64 = 73.
    const int perFrame = int(ProjectIO::Index::BlockCountPerFrame(8, height));
    for (int t = 0; t < frames; ++t)
        for (int path = perFrame - 1; path >= 0; --path) {
            // The seed grows with each block, so no two blocks of a call share one and a mix-up of
            // paths or frames shows as a mismatch. Every third path gets the other setting of the
            // flag.
            const Raster block = QvTest::RandomBlock(project.GetBlockSize(), seed++, path % 3 != 0);
            EXPECT_TRUE(project.AddBlock(block, t, path, QvTest::ReserveForWrite(project, block), false).IsOk());
            blocks[{t, path}] = block;
        }
    // Moves the store to PS_CONVERSION_DONE, after which it refuses reads and encoded blocks; a
    // container must be opened again to be read.
    project.FinilizeConversion();
    return blocks;
}

// Waits on the asynchronous read's ticket.
Raster AwaitBlock(Project& project, int timepoint, int path) {
    const ProjectIO::BlockTicket ticket = project.RequestBlock(timepoint, path);
    ticket.WaitFor(k_patience);
    return ticket.GetRaster();
}

template <typename Predicate>
bool Eventually(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + k_patience;
    // The predicate is tried before the deadline, so it runs at least once and a condition that
    // already holds costs no sleep.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads every block from several threads, synchronously or asynchronously, and counts mismatches.
int ReadAllFromThreads(Project& project, const Blocks& blocks, bool synchronous, int threads = 4) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < threads; ++r)
        readers.emplace_back([&, r] {
            Project handle = project;  // copies share the store
            int i = 0;
            for (const auto& [key, expected] : blocks) {
                // Asynchronous readers share the blocks out: with 4 threads and 9 blocks, reader 1
                // takes the 1st, 5th and 9th and reader 0 the 4th and 8th. Synchronous readers
                // each read all of them, so the same block is asked for from several threads.
                if (++i % threads != r && !synchronous) continue;
                // The last argument keeps the block in the cache. For one block it differs between
                // neighbouring readers, so reads that keep it and reads that do not are mixed.
                const Raster block = synchronous
                                         ? handle.GetBlockSynchronous(key.first, key.second,
                                                                      QvTest::ReserveForRead(handle), (i + r) % 2 == 0)
                                         : AwaitBlock(handle, key.first, key.second);
                if (!QvTest::SameValidBytes(block, expected)) ++wrong;
            }
        });
    for (auto& reader : readers) reader.join();
    return wrong;
}

TEST(ProjectImplStandardTest, BlocksReadBackByteIdenticalSynchronouslyAndAsynchronously) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    for (int height : {1, 2}) {
        const std::string name = "random" + std::to_string(height);
        Blocks blocks;
        {
            Project project = QvTest::CreateContainer(dir.Path(), name, k_standardBlockSize, 2, height);
            blocks = WriteProject(project, 2, height, 100 * height);
            EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
            // The store refuses reads once conversion is done.
            EXPECT_FALSE(project.GetBlock(0, 0, true).Valid());
        }
        EXPECT_TRUE(fs::exists(dir / "log.txt"));
        Project project = QvTest::OpenContainer(dir.Path(), name);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
        EXPECT_EQ(project.GetFrameCount(), 2);
        // Each level doubles the sides: height 1 gives (64, 64, 32), height 2 (128, 128, 64).
        EXPECT_EQ(project.GetProjectDimensionsInUnitVoxels(), k_standardBlockSize * (1 << height));
        EXPECT_EQ(ReadAllFromThreads(project, blocks, true), 0) << "height " << height;
        EXPECT_EQ(ReadAllFromThreads(project, blocks, false), 0) << "height " << height;
    }
}

// Linux lists one entry per thread of the process in this folder, the calling thread included.
size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A store starts its compression pool and write queue only when work needs them: opening one
// and reading it synchronously costs no threads. Those started end with the store.
TEST(ProjectImplStandardTest, ThreadsStartWithTheFirstWorkAndEndWithTheStore) {
    QvTest::ScratchDir dir;
    // The process may already run other threads, so later counts are compared with this one and
    // not with 1.
    const size_t before = ThreadCount();
    Blocks blocks;
    {
        Project project = QvTest::CreateContainer(dir.Path(), "lazy", k_standardBlockSize, 1, 1);
        EXPECT_EQ(ThreadCount(), before) << "a new store runs no threads yet";
        blocks = WriteProject(project, 1, 1, 5);
        EXPECT_GT(ThreadCount(), before) << "compressing whole blocks starts the pool";
    }
    // An exact match right after the scope needs the threads to have ended by then, not merely
    // been told to stop.
    EXPECT_EQ(ThreadCount(), before) << "closing ends them";
    Project project = QvTest::OpenContainer(dir.Path(), "lazy");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    for (const auto& [key, block] : blocks)
        EXPECT_TRUE(QvTest::SameValidBytes(
            project.GetBlockSynchronous(key.first, key.second, QvTest::ReserveForRead(project), false), block));
    EXPECT_EQ(ThreadCount(), before) << "synchronous reads need none";
}

TEST(ProjectImplStandardTest, AppendingATimePointGrowsTheFrameCountAndReusesTheOldTable) {
    QvTest::ScratchDir dir;
    Blocks blocks;
    {
        Project project = QvTest::CreateContainer(dir.Path(), "grow", k_standardBlockSize, 2, 1);
        blocks = WriteProject(project, 2, 1, 7);
    }
    const std::string before = QvTest::ReadFileBytes(dir / "grow.qvg");
    uint64_t oldTable = 0;
    // The file ends in the table's 8-byte offset and the 4 bytes INDX, so the offset starts 12
    // bytes before the end.
    std::memcpy(&oldTable, before.data() + before.size() - 12, 8);
    {
        Project project = QvTest::OpenContainer(dir.Path(), "grow");
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
        // Time point 3 is added and 2 is skipped: the frame count becomes the highest time point
        // plus one, 4, and not the 3 frames that hold blocks.
        for (int path : {0, 4}) {
            const Raster block = QvTest::RandomBlock(k_standardBlockSize, 900 + path, true);
            ASSERT_TRUE(project.AddBlock(block, 3, path, QvTest::ReserveForWrite(project, block), true).IsOk());
            blocks[{3, path}] = block;
        }
        project.Wait();
        EXPECT_EQ(project.GetFrameCount(), 4);
        // The two records may be written in either order, so the lower offset is the first.
        const uint64_t first = std::min(Standard(project).GetRecordOffset(3, 0), Standard(project).GetRecordOffset(3, 4));
        EXPECT_EQ(first, oldTable) << "the first new record goes over the old table";
        // Blocks added to the cache are served from it at once.
        EXPECT_TRUE(QvTest::SameValidBytes(project.GetBlock(3, 4, false), blocks[{3, 4}]));
    }
    const std::string after = QvTest::ReadFileBytes(dir / "grow.qvg");
    int32_t frames = 0;
    std::memcpy(&frames, after.data() + 20, 4);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(after.substr(0, 8), before.substr(0, 8));
    // Records start at byte 36, after the header. From there up to the old table nothing may
    // change, as the blocks of the first two frames must stay where their index entries point.
    EXPECT_EQ(after.substr(36, oldTable - 36), before.substr(36, oldTable - 36)) << "old records were touched";
    EXPECT_EQ(after.substr(after.size() - 4), "INDX");

    Project project = QvTest::OpenContainer(dir.Path(), "grow");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(project.GetFrameCount(), 4);
    EXPECT_EQ(ReadAllFromThreads(project, blocks, true, 2), 0);
}

TEST(ProjectImplStandardTest, ClosingWithoutFinalisingWritesEveryAcceptedBlockAndTheIndex) {
    QvTest::ScratchDir dir;
    Blocks blocks;
    {
        Project project = QvTest::CreateContainer(dir.Path(), "unfinished", k_standardBlockSize, 1, 1);
        // Close empties only the handle it is called on; this second one still reaches the closed
        // store.
        Project other = project;
        for (int path = 0; path < 9; ++path) {
            const Raster block = QvTest::RandomBlock(k_standardBlockSize, path, true);
            ASSERT_TRUE(project.AddBlock(block, 0, path, QvTest::ReserveForWrite(project, block), false).IsOk());
            blocks[{0, path}] = block;
        }
        project.Close();  // Terminate with blocks still queued: they are written, not dropped
        EXPECT_TRUE(project.IsEmpty());
        const Raster late = QvTest::RandomBlock(k_standardBlockSize, 99, true);
        QvTest::LogRecorder log;
        // The store is closed, so the block must be refused and logged, not queued with nobody
        // left to write it.
        EXPECT_FALSE(other.AddBlock(late, 0, 1, MemoryReservation(), false).IsOk());
        EXPECT_TRUE(log.Contains("refused"));
    }
    // FinilizeConversion was not called: the 9 blocks can be found only if closing wrote the
    // index.
    Project project = QvTest::OpenContainer(dir.Path(), "unfinished");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(ReadAllFromThreads(project, blocks, true, 1), 0);
}

TEST(ProjectImplStandardTest, BlocksThatDoNotFitTheProjectAreRefusedUnwritten) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    Project project = QvTest::CreateContainer(dir.Path(), "refuse", k_standardBlockSize, 1, 1);
    QvTest::LogRecorder log;
    // A height of 1 gives paths 0 to 8, so 9 is the first past the end; with one frame, time point
    // 1 is.
    const struct {
        const char* what;
        Raster raster;
        int timepoint, path;
    } cases[] = {
        {"smaller block", QvTest::RandomBlock(glm::ivec3(32, 32, 8), 1, true), 0, 1},
        {"larger block", QvTest::RandomBlock(glm::ivec3(64, 32, 16), 1, true), 0, 2},
        {"8-bit voxels", Raster::ConstructEmpty(Raster::R8, k_standardBlockSize), 0, 3},
        {"two channels", Raster::ConstructEmpty(Raster::RG16, k_standardBlockSize), 0, 4},
        {"no voxels", Raster(), 0, 5},
        {"path beyond the tree", QvTest::RandomBlock(k_standardBlockSize, 1, true), 0, 9},
        {"negative path", QvTest::RandomBlock(k_standardBlockSize, 1, true), 0, -1},
        {"time point beyond the conversion", QvTest::RandomBlock(k_standardBlockSize, 1, true), 1, 0},
    };
    // true asks for the block to be cached, so a refused one that still got in would show in the
    // count below.
    for (const auto& c : cases) EXPECT_FALSE(project.AddBlock(c.raster, c.timepoint, c.path, MemoryReservation(), true).IsOk()) << c.what;
    EXPECT_TRUE(log.Contains("Block size is wrong"));
    EXPECT_TRUE(log.Contains("Raster has wrong data type."));
    // A record wrongly queued would reach the file by the end of Wait, and its offset would then
    // not be 0.
    project.Wait();
    // 0 stands for no record; the header occupies the start of the file, so no real record can lie
    // there.
    for (int path = 0; path < 9; ++path) EXPECT_EQ(Standard(project).GetRecordOffset(0, path), 0u);
    EXPECT_EQ(Standard(project).GetCachedBlockCount(), 0u);
}

TEST(ProjectImplStandardTest, AFailedRecordWriteLeavesNoIndexEntry) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    auto file = std::make_shared<QvTest::FaultyFile>();
    Blocks blocks;
    {
        Project project = QvTest::StoreOver(KZ::FileHandle(file, "faulty.qvg"));
        project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_standardBlockSize, 1, 1);
        for (int path : {0, 1, 2}) {
            // The switch changes only between blocks: Wait lets each write end first, so path 1
            // alone fails.
            file->failWrites = path == 1;
            const Raster block = QvTest::RandomBlock(k_standardBlockSize, path, path != 2);
            // AddBlock succeeds for path 1 too, as it accepts the block before the write has
            // failed; the failure shows only in the missing offset.
            ASSERT_TRUE(project.AddBlock(block, 0, path, QvTest::ReserveForWrite(project, block), false).IsOk());
            project.Wait();
            if (path != 1) blocks[{0, path}] = block;
        }
        // Writes must work again before finalising, or the index could not be stored.
        file->failWrites = false;
        EXPECT_NE(Standard(project).GetRecordOffset(0, 0), 0u);
        EXPECT_EQ(Standard(project).GetRecordOffset(0, 1), 0u);
        EXPECT_NE(Standard(project).GetRecordOffset(0, 2), 0u);
        project.FinilizeConversion();
    }
    const std::string bytes = file->Bytes();
    Project project = QvTest::StoreOver(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), {}));
    // A store over an open file has no index until this call reads it and sets the status.
    Standard(project).CreateIndex();
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(ReadAllFromThreads(project, blocks, true, 1), 0);
    QvTest::LogRecorder log;
    // The failed block has no record in the reopened index either, so the read ends in an invalid
    // raster and not in bytes taken from offset 0.
    EXPECT_FALSE(project.GetBlockSynchronous(0, 1, QvTest::ReserveForRead(project), false).Valid());
    EXPECT_TRUE(log.Contains("but it was zero."));
}

// Blocks handed over already encoded: compressed and raw payloads are written as they stand
// and read back while the conversion still holds them in its write windows, and after the
// container is reopened; payloads that do not describe a block of the project are refused.
TEST(ProjectImplStandardTest, EncodedBlocksAreWrittenAsTheyStandAndBadPayloadsRefused) {
    QvTest::ScratchDir dir;
    Blocks blocks;
    // Returns the payload and its length in bytes. The raw form first encodes and then overwrites:
    // the leading 4 bytes become -1, the voxels follow the prefix uncompressed, and the rest of
    // the prefix stays as the encoder wrote it. Its length is the prefix plus 32768 bytes for a
    // project block.
    auto encode = [](const Raster& block, bool raw) {
        const uint64_t u = block.GetDataSize();
        auto payload = std::shared_ptr<unsigned char>(new unsigned char[ProjectIO::PayloadCapacity(u)],
                                                      std::default_delete<unsigned char[]>());
        uint64_t bytes = ProjectIO::EncodeBlockPayload(block.GetBuffer().get(), u, payload.get());
        if (raw) {
            const int32_t c = -1;
            std::memcpy(payload.get(), &c, 4);
            std::memcpy(payload.get() + ProjectIO::k_payloadPrefixSize, block.GetBuffer().get(), u);
            bytes = ProjectIO::k_payloadPrefixSize + u;
        }
        return std::make_pair(payload, bytes);
    };
    {
        Project project = QvTest::CreateContainer(dir.Path(), "encoded", k_standardBlockSize, 1, 1);
        // Two choices cross. Paths 0, 3 and 6 are raw; odd paths go in as runs and even ones as
        // one buffer. So path 3 is raw in runs, 1 is encoded in runs, 0 is raw in one buffer and 2
        // is encoded in one buffer.
        for (int path = 8; path >= 0; --path) {
            const Raster block = QvTest::RandomBlock(k_standardBlockSize, 40 + path, path % 2 == 0);
            const auto [payload, bytes] = encode(block, path % 3 == 0);
            if (path % 2 == 0) {
                ASSERT_TRUE(project.AddEncodedBlock(payload, bytes, 0, path, MemoryReservation()).IsOk()) << path;
            } else {
                // Handed over in runs, the prefix split across the first three, one run empty.
                const unsigned char* p = payload.get();
                // The lengths add up to bytes: 3 + 0 + 2 + 700 + (bytes - 705). The payload must
                // have at least 705 bytes, or the unsigned subtraction would wrap.
                const std::vector<ProjectIO::ByteRun> runs = {
                    {p, 3}, {p + 3, 0}, {p + 3, 2}, {p + 5, 700}, {p + 705, bytes - 705}};
                ASSERT_TRUE(project.AddEncodedBlock(runs, 0, path, MemoryReservation()).IsOk()) << path;
            }
            blocks[{0, path}] = block;
        }
        project.Wait();
        EXPECT_EQ(ReadAllFromThreads(project, blocks, true, 2), 0);

        const Raster block = QvTest::RandomBlock(k_standardBlockSize, 7, true);
        const auto [good, bytes] = encode(block, false);
        const Raster other = QvTest::RandomBlock(glm::ivec3(32, 32, 8), 7, true);
        const auto [small, smallBytes] = encode(other, false);
        QvTest::LogRecorder log;
        const struct {
            const char* what;
            std::shared_ptr<unsigned char> payload;
            uint64_t bytes;
            int timepoint, path;
        } cases[] = {
            {"no payload", nullptr, bytes, 0, 1},
            {"a block of another size", small, smallBytes, 0, 1},
            {"a length other than the prefix says", good, bytes - 1, 0, 1},
            {"shorter than the prefix", good, 4, 0, 1},
            {"path beyond the tree", good, bytes, 0, 9},
            {"time point beyond the conversion", good, bytes, 1, 0},
        };
        for (const auto& c : cases)
            EXPECT_FALSE(project.AddEncodedBlock(c.payload, c.bytes, c.timepoint, c.path, MemoryReservation()).IsOk()) << c.what;
        // A null pointer is refused when its run has a length; together the lengths are right, so
        // only the missing bytes can be the reason.
        const std::vector<ProjectIO::ByteRun> missingRun = {{good.get(), 8}, {nullptr, bytes - 8}};
        EXPECT_FALSE(project.AddEncodedBlock(missingRun, 0, 1, MemoryReservation()).IsOk()) << "a run without bytes";
        EXPECT_FALSE(project.AddEncodedBlock(std::vector<ProjectIO::ByteRun>(), 0, 1, MemoryReservation()).IsOk()) << "no runs";
        project.FinilizeConversion();
        EXPECT_FALSE(project.AddEncodedBlock(good, bytes, 0, 1, MemoryReservation()).IsOk()) << "after the conversion";
    }
    // Several refused payloads named path 1, which already held a block: this read also shows that
    // none of them replaced it.
    Project project = QvTest::OpenContainer(dir.Path(), "encoded");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(ReadAllFromThreads(project, blocks, true, 2), 0);
}

// A finalised container of one tree of height 1 in a file whose reads can be made to fail.
std::shared_ptr<QvTest::FaultyFile> NineBlockFile(Blocks& blocks) {
    auto file = std::make_shared<QvTest::FaultyFile>();
    Project project = QvTest::StoreOver(KZ::FileHandle(file, {}));
    project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_standardBlockSize, 1, 1);
    blocks = WriteProject(project, 1, 1, 3);
    // project goes when the function returns, which closes the container; the file lives on
    // through this pointer.
    return file;
}

TEST(ProjectImplStandardTest, AFailedAsynchronousReadCanBeAskedForAgain) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    Blocks blocks;
    auto file = NineBlockFile(blocks);
    Project project = QvTest::StoreOver(KZ::FileHandle(file, {}));
    Standard(project).CreateIndex();
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);

    // Set only after CreateIndex, which must read the file itself.
    file->failReads = true;
    const ProjectIO::BlockTicket failed = project.RequestBlock(0, 5);
    EXPECT_EQ(failed.WaitFor(k_patience), ProjectIO::BlockTicket::State::Failed);
    EXPECT_EQ(failed.GetReason(), "the block's record could not be read");
    // Back to not cached: a stamp left at k_stampLoadQueued would make the next ask wait for a
    // load that has already ended.
    EXPECT_EQ(Standard(project).GetUseStamp(0, 5), ProjectIO::k_stampNotCached);
    file->failReads = false;
    EXPECT_TRUE(QvTest::SameValidBytes(AwaitBlock(project, 0, 5), blocks[{0, 5}]));
}

TEST(ProjectImplStandardTest, TicketsAnswerAtOnceWhatTheStoreCannotLoadAndShareALoadInFlight) {
    using State = ProjectIO::BlockTicket::State;
    // A tree of height 1 of which only the root and child 1 were written.
    auto file = std::make_shared<QvTest::FaultyFile>();
    Blocks blocks;
    {
        Project writer = QvTest::StoreOver(KZ::FileHandle(file, {}));
        writer.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_standardBlockSize, 1, 1);
        for (int path : {1, 0}) {
            blocks[{0, path}] = QvTest::RandomBlock(k_standardBlockSize, uint32_t(path), true);
            ASSERT_TRUE(writer.AddBlock(blocks[{0, path}], 0, path, QvTest::ReserveForWrite(writer, blocks[{0, path}]), false).IsOk());
        }
        writer.FinilizeConversion();
    }
    Project project = QvTest::StoreOver(KZ::FileHandle(file, {}));
    auto& store = Standard(project);
    store.CreateIndex();
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);

    // Never written, in the first frame and past it (the index has room for a second).
    for (const auto& [timepoint, path] : {std::pair{0, 5}, std::pair{0, 8}, std::pair{1, 0}}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        const ProjectIO::BlockTicket ticket = project.RequestBlock(timepoint, path);
        EXPECT_EQ(ticket.GetState(), State::Failed);
        EXPECT_EQ(ticket.GetReason(), "the block was never written");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(store.GetUseStamp(0, 5), ProjectIO::k_stampNotCached) << "nothing was queued";

    // Two asks while a load is held share one ticket, which wakes both when the block comes.
    std::atomic<bool> release{false};
    // The predicate runs in the load and holds it there until release is set, so the second ask
    // surely meets a load in flight.
    const ProjectIO::BlockTicket first =
        project.RequestBlock(0, 1, [&] { return Eventually([&] { return release.load(); }); });
    const ProjectIO::BlockTicket second = project.RequestBlock(0, 1);
    EXPECT_EQ(first.GetState(), State::Pending);
    release = true;
    EXPECT_EQ(second.WaitFor(k_patience), State::Ready);
    // No wait on first: the two tickets share one load, so both change together.
    EXPECT_EQ(first.GetState(), State::Ready);
    EXPECT_TRUE(QvTest::SameValidBytes(first.GetRaster(), blocks[{0, 1}]));
    // A cached block is ready at once.
    EXPECT_EQ(project.RequestBlock(0, 1).GetState(), State::Ready);

    // A load nobody wants any more fails its ticket, and the block can be asked for again.
    const ProjectIO::BlockTicket dropped = project.RequestBlock(0, 0, [] { return false; });
    EXPECT_EQ(dropped.WaitFor(k_patience), State::Failed);
    EXPECT_EQ(dropped.GetReason(), "the load was no longer wanted");
    EXPECT_TRUE(QvTest::SameValidBytes(AwaitBlock(project, 0, 0), blocks[{0, 0}]));
    // Once the store is closed, asking fails at once.
    project.GetImpl()->Terminate();
    EXPECT_EQ(project.RequestBlock(0, 1).GetState(), State::Ready) << "still cached";
    EXPECT_EQ(project.RequestBlock(0, 5).GetState(), State::Failed);
}

TEST(ProjectImplStandardTest, BlockCacheStampsLoadsAndEviction) {
    Blocks blocks;
    auto file = NineBlockFile(blocks);
    Project project = QvTest::StoreOver(KZ::FileHandle(file, {}));
    auto& store = Standard(project);
    store.CreateIndex();
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);

    // Two asks while a load is pending queue one load; the loader waits for the test here.
    std::atomic<bool> release{false};
    std::atomic<int> asked{0};
    // asked counts the predicate calls. The first holds its load until release is set; the second
    // ask meets a queued load, so its own predicate is never called and the count stays 1.
    EXPECT_FALSE(project.GetBlock(0, 1, true, [&] {
        ++asked;
        return Eventually([&] { return release.load(); });
    }).Valid());
    EXPECT_EQ(store.GetUseStamp(0, 1), ProjectIO::k_stampLoadQueued);
    EXPECT_FALSE(project.GetBlock(0, 1, true, [&] { return ++asked > 0; }).Valid());
    release = true;
    const Raster a = AwaitBlock(project, 0, 1);
    EXPECT_TRUE(QvTest::SameValidBytes(a, blocks[{0, 1}]));
    EXPECT_EQ(asked, 1);

    // A load nobody wants any more is dropped and can be asked for again.
    project.GetBlock(0, 2, true, [] { return false; });
    EXPECT_TRUE(Eventually([&] { return store.GetUseStamp(0, 2) == ProjectIO::k_stampNotCached; }));

    // Synchronous reads: without keepInCache the block does not stay; on a cached block the stamp is renewed.
    EXPECT_TRUE(QvTest::SameValidBytes(project.GetBlockSynchronous(0, 3, QvTest::ReserveForRead(project), false), blocks[{0, 3}]));
    EXPECT_EQ(store.GetUseStamp(0, 3), ProjectIO::k_stampNotCached);

    // Cache hits through GetBlock keep the load order: A (path 1) is evicted first.
    const Raster b = AwaitBlock(project, 0, 4);
    const int64_t stampA = store.GetUseStamp(0, 1);
    project.GetBlock(0, 1, true);
    EXPECT_EQ(store.GetUseStamp(0, 1), stampA);
    store.FreeBlock();
    EXPECT_EQ(store.GetUseStamp(0, 1), ProjectIO::k_stampNotCached);
    EXPECT_LT(store.GetUseStamp(0, 4), ProjectIO::k_stampLoadQueued);
    EXPECT_TRUE(QvTest::SameValidBytes(a, blocks[{0, 1}])) << "eviction only drops the cache's reference";

    // A synchronous hit renews: with 6 loaded after 4 and 4 read again, 6 goes first.
    AwaitBlock(project, 0, 6);
    // Path 4 is already cached, so the read needs no new memory and the reservation is empty.
    project.GetBlockSynchronous(0, 4, MemoryReservation(), true);
    // 4 now has the newer stamp, so this call evicts 6 and the next one 4.
    store.FreeBlock();
    EXPECT_EQ(store.GetUseStamp(0, 6), ProjectIO::k_stampNotCached);
    store.FreeBlock();
    EXPECT_EQ(store.GetCachedBlockCount(), 0u);
    QvTest::LogRecorder log;
    store.FreeBlock();  // nothing left
    EXPECT_EQ(store.GetCachedBlockCount(), 0u);

    project.SetMaxCacheSize(1000);
    EXPECT_EQ(project.GetMaxCacheSize(), 1000u);
    EXPECT_LE(project.GetCacheSize(), 1000u);
    project.SetMinCacheSize(5000);  // the minimum wins over the maximum
    EXPECT_EQ(project.GetCacheSize(), 5000u);
}

// A budget handed out lives on after its store: its callbacks then find nobody, and it still
// grants what fits.
TEST(ProjectImplStandardTest, ABudgetThatOutlivesItsStoreStillGrants) {
    QvTest::ScratchDir dir;
    std::optional<MemoryReserver> reserver;
    std::optional<MemoryReservation> held;
    {
        Project project = QvTest::CreateContainer(dir.Path(), "outlived", k_standardBlockSize, 1, 1);
        reserver = project.GetReserver();
        held = reserver->MakeReservation(4096);
        project.FinilizeConversion();
    }
    reserver->SetLimit(1 << 20);
    // 4096 bytes are still held, so 12288 are in use together, under the limit of 1048576. The
    // temporary reservation gives its bytes back at the end of this statement.
    EXPECT_EQ(reserver->MakeReservation(8192).GetSize(), 8192u);
    held.reset();
    EXPECT_EQ(reserver->GetUsed(), 0u);
}

TEST(ProjectImplStandardTest, ATinyMemoryBudgetThrottlesWritersAndReaders) {
    QvTest::ScratchDir dir;
    // 1 MiB is 32 blocks of 32768 bytes, while the test writes 2 * 73 = 146 blocks, about 4.6
    // times as much: writers depend on memory being given back.
    const uint64_t budget = 1 << 20;  // room for a few 32 KiB blocks and their buffers
    Blocks blocks;
    {
        Project project = QvTest::CreateContainer(dir.Path(), "tiny", k_standardBlockSize, 2, 2);
        project.SetMaxCacheSize(budget);
        project.SetMinCacheSize(budget);
        std::vector<std::thread> writers;
        std::mutex blocksLock;
        for (int t = 0; t < 2; ++t)
            writers.emplace_back([&, t] {
                for (int path = 0; path < 73; ++path) {
                    const Raster block = QvTest::RandomBlock(k_standardBlockSize, 1000 * t + path, path % 2 == 0);
                    // Every fourth block is to stay in the cache, so cached blocks and blocks
                    // waiting to be written compete for the same budget.
                    EXPECT_TRUE(project.AddBlock(block, t, path, QvTest::ReserveForWrite(project, block), path % 4 == 0).IsOk());
                    // The lock guards only the map. AddBlock stays outside it, so both writers can
                    // be held back by the budget at once.
                    std::lock_guard<std::mutex> guard(blocksLock);
                    blocks[{t, path}] = block;
                }
            });
        for (auto& writer : writers) writer.join();
        project.FinilizeConversion();
        EXPECT_LT(project.GetReserver().GetUsed(), budget);
    }
    Project project = QvTest::OpenContainer(dir.Path(), "tiny");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    project.SetMaxCacheSize(budget);
    project.SetMinCacheSize(budget);
    std::atomic<int> wrong{0};
    // Two synchronous and three asynchronous readers share the store and its budget. A reservation
    // that was never given back would leave them waiting or show in the usage check below.
    std::thread sync([&] { wrong += ReadAllFromThreads(project, blocks, true, 2); });
    wrong += ReadAllFromThreads(project, blocks, false, 3);
    sync.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(project.GetReserver().GetUsed(), budget);
    EXPECT_LE(Standard(project).GetCachedBlockCount() * 32768, budget);
}

}  // namespace

namespace {

TEST(ProjectImplStandardTest, MaskFilesCarryRawRecordsUnderTheirOwnMagic) {
    QvTest::ScratchDir dir;
    const Raster mask = QvTest::RandomBlock(k_standardBlockSize, 11, true);
    {
        Project project;
        Standard(project).SetMaskMode(true);
        Standard(project).SetPaths(dir.Path(), "masks.qvk");
        EXPECT_TRUE(Standard(project).GetArchivePath().empty());
        ASSERT_TRUE(Standard(project).OpenFile(KZ::IFile::FILE_WRITE_UPDATE));
        // Height 0 is a tree of one block, path 0. The scope ends without finalising; closing
        // writes the index.
        project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_standardBlockSize, 1, 0);
        ASSERT_TRUE(project.AddBlock(mask, 0, 0, MemoryReservation(), false).IsOk());
    }
    const std::string bytes = QvTest::ReadFileBytes(dir / "masks.qvk");
    uint32_t magic = 0;
    int32_t dataSize = 0, flags = 0;
    std::memcpy(&magic, bytes.data(), 4);
    // The header takes 36 bytes and the first record starts there: its data size lies at 36 + 4,
    // its flags at 36 + 16, and the voxels begin at 36 + 20 = 56, uncompressed and so comparable
    // byte for byte.
    std::memcpy(&dataSize, bytes.data() + 36 + 4, 4);
    std::memcpy(&flags, bytes.data() + 36 + 16, 4);
    EXPECT_EQ(magic, ProjectIO::IO_MAGIC_INT_MASK);
    EXPECT_EQ(dataSize, int32_t(mask.GetDataSize()));
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 56, mask.GetBuffer().get(), mask.GetDataSize()), 0);

    Project reader;
    Standard(reader).SetMaskMode(true);
    Standard(reader).SetPaths(dir.Path(), "masks.qvk");
    ASSERT_TRUE(Standard(reader).OpenFile(KZ::IFile::FILE_READ));
    // The reader is put into mask mode before this call, which checks the kind of file against the
    // mode.
    Standard(reader).CreateIndex();
    ASSERT_EQ(reader.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_TRUE(QvTest::SameValidBytes(reader.GetBlockSynchronous(0, 0, QvTest::ReserveForRead(reader), false), mask));
    // A project file is not a mask file.
    Project project = QvTest::CreateContainer(dir.Path(), "plain", k_standardBlockSize, 1, 0);
    ASSERT_TRUE(project.AddBlock(mask, 0, 0, MemoryReservation(), false).IsOk());
    // Assigning a null implementation lets the store go, so plain.qvg is complete before it is
    // opened again.
    project = Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    Project wrong;
    Standard(wrong).SetMaskMode(true);
    Standard(wrong).SetPaths(dir.Path(), "plain.qvg");
    ASSERT_TRUE(Standard(wrong).OpenFile(KZ::IFile::FILE_READ));
    // Starts after the open, so only CreateIndex is recorded. A wrong kind of file is told through
    // the status and its message, without a line marked E: in the log.
    QvTest::LogRecorder log;
    Standard(wrong).CreateIndex();
    EXPECT_EQ(wrong.GetStatus(), ProjectIO::PS_INVALID);
    const std::string why = wrong.GetOpenStatus().GetMessage();
    EXPECT_NE(why.find((dir / "plain.qvg").string() + " is not a mask container"), std::string::npos) << why;
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
}

}  // namespace

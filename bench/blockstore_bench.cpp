// Block write and random block read rates of the standard store on a 1 GiB project of
// 64^3 16-bit blocks, against raw LZ4 on the same blocks in the same run: compression and
// decompression alone, on one thread and on as many threads as the store's pool has.
// The project is written under $TMPDIR (or /tmp) and deleted afterwards.
#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/record.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const glm::ivec3 k_blockSize(64);
// The loops below split a running index by this count: block 2047 is time point 3 (2047 / 585),
// block 292 (2047 - 1755).
constexpr int k_height = 3;     // 585 blocks per time point
constexpr int k_blockCount = 2048;  // 2048 x 512 KiB = 1 GiB
// Block i carries content i % 32, so 16 MiB in memory stands in for the whole GiB, and the reader
// can work out what each block must contain.
constexpr int k_distinctBlocks = 32;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Microscopy-like voxels: a smooth field plus a little noise, so LZ4 has work to do.
Raster MakeBlock(uint32_t seed) {
    Raster raster = Raster::ConstructEmpty(Raster::R16, k_blockSize);
    // Seeding from the argument alone makes the same block come out on every run.
    std::mt19937 random(seed);
    auto* voxels = reinterpret_cast<uint16_t*>(raster.GetBuffer().get());
    const size_t count = raster.GetDataSize() / 2;
    for (size_t i = 0; i < count; ++i) {
        const size_t x = i % 64, y = (i / 64) % 64, z = i / 4096;
        // The field is constant over small cells and rises by 37 from one to the next. With seed 0
        // the voxel x = 8, y = 16, z = 4 gets (1 + 1 + 1) * 37 = 111. The remainder keeps it below
        // 4096.
        const uint16_t base = uint16_t(((x + seed) / 8 + y / 16 + z / 4) * 37 % 4096);
        // About one voxel in four draws noise of 0 to 63, so the largest value is 4095 + 63 =
        // 4158, well inside 16 bits.
        voxels[i] = uint16_t(base + (random() % 4 == 0 ? random() % 64 : 0));
    }
    return raster;
}

// Has the signature of LoggingFunc and drops the message.
void Silent(const char*, va_list) {}

// Runs work(i) for i in [0, n) on `threads` threads.
void Parallel(int threads, int n, const std::function<void(int)>& work) {
    // The shared counter hands each index to exactly one thread, and a thread that finishes early
    // simply takes the next, so uneven work balances itself. Each thread stops at its first index
    // of n or more.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < n; i = next++) work(i);
        });
    // The threads use next and work by reference, so they must end before this function returns.
    // The join also lets callers time the whole batch.
    for (auto& thread : pool) thread.join();
}

}  // namespace

int main() {
    LoggingFunc = Silent;  // the store logs one line per written block
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const fs::path folder = fs::path(tmp && *tmp ? tmp : "/tmp") / ("qvistor_blockstore_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Raw megabytes of 10^6 bytes: 2048 * 524288 / 1e6 = 1073.7. Every rate below divides this raw
    // size by the time, not the compressed size.
    const double megabytes = double(k_blockCount) * double(64 * 64 * 64 * 2) / 1e6;

    std::vector<Raster> blocks;
    for (int i = 0; i < k_distinctBlocks; ++i) blocks.push_back(MakeBlock(i * 7919u));
    const uint64_t u = blocks[0].GetDataSize();

    // ---- raw LZ4 on the same blocks ------------------------------------------------------
    std::vector<std::vector<char>> compressed(k_distinctBlocks);
    uint64_t compressedBytes = 0;
    auto start = Clock::now();
    // Each of the 32 buffers is filled 64 times and the last result stays for the decompression
    // passes, while compressedBytes sums all 2048 results to match the raw total in the printed
    // ratio.
    for (int i = 0; i < k_blockCount; ++i) {
        auto& out = compressed[i % k_distinctBlocks];
        // LZ4_compress_default fails when the output does not fit; a buffer of LZ4_compressBound
        // bytes rules that out.
        out.resize(LZ4_compressBound(int(u)));
        const int c = LZ4_compress_default(reinterpret_cast<const char*>(blocks[i % k_distinctBlocks].GetBuffer().get()),
                                           out.data(), int(u), int(out.size()));
        // Cut to the real length, because the decompression passes hand in.size() to LZ4 as the
        // compressed size.
        out.resize(size_t(c));
        compressedBytes += uint64_t(c);
    }
    const double lz4Compress1 = megabytes / Seconds(start);
    start = Clock::now();
    Parallel(threads, k_blockCount, [&](int i) {
        // Each task has its own output, since several threads may work on the same content at once
        // and must not write to compressed[]. The result is discarded, and the allocation is part
        // of the timed work.
        std::vector<char> out(LZ4_compressBound(int(u)));
        LZ4_compress_default(reinterpret_cast<const char*>(blocks[i % k_distinctBlocks].GetBuffer().get()), out.data(),
                             int(u), int(out.size()));
    });
    const double lz4CompressN = megabytes / Seconds(start);
    std::vector<char> decoded(u);
    start = Clock::now();
    for (int i = 0; i < k_blockCount; ++i) {
        const auto& in = compressed[i % k_distinctBlocks];
        LZ4_decompress_safe(in.data(), decoded.data(), int(in.size()), int(u));
    }
    const double lz4Decompress1 = megabytes / Seconds(start);
    start = Clock::now();
    Parallel(threads, k_blockCount, [&](int i) {
        std::vector<char> out(u);
        const auto& in = compressed[i % k_distinctBlocks];
        LZ4_decompress_safe(in.data(), out.data(), int(in.size()), int(u));
    });
    const double lz4DecompressN = megabytes / Seconds(start);

    // ---- the store: AddBlock of every block, then the index -------------------------------
    double writeRate = 0, syncRate1 = 0, syncRateN = 0, asyncRate = 0;
    uint64_t fileBytes = 0;
    {
        ProjectIO::Project project;
        // The cast is unchecked: it relies on a new Project holding the standard implementation.
        auto& store = static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl());
        store.SetPaths(folder, "bench");
        if (!store.OpenFile(KZ::IFile::FILE_WRITE_UPDATE)) {
            std::fprintf(stderr, "cannot create %s\n", store.GetPathToQvgFile().c_str());
            return 1;
        }
        project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_blockSize, 4, k_height);
        // Room for the raw block plus what PayloadCapacity gives for its payload.
        const uint64_t reserve = u + ProjectIO::PayloadCapacity(u);
        start = Clock::now();
        for (int i = 0; i < k_blockCount; ++i)
            (void)project.AddBlock(blocks[i % k_distinctBlocks], i / 585, i % 585,
                                   project.GetReserver().MakeReservation(reserve), false);
        // Inside the timing, so the write rate pays for finishing the project as well as for
        // adding blocks.
        project.FinilizeConversion();
        writeRate = megabytes / Seconds(start);
    }
    // Taken after the scope above has destroyed the writing project, and before the folder is
    // deleted.
    fileBytes = fs::file_size(folder / "bench.qvg");

    std::vector<int> order(k_blockCount);
    for (int i = 0; i < k_blockCount; ++i) order[i] = i;
    // A fixed seed gives all the read passes the same shuffled order.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    // Atomic because readOne runs on many threads; the one-thread and the parallel pass add to the
    // same count.
    std::atomic<int> wrong{0};
    {
        ProjectIO::Project project;
        auto& store = static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl());
        store.SetPaths(folder, "bench");
        store.OpenFile(KZ::IFile::FILE_READ);
        store.CreateIndex();
        if (project.GetStatus() != ProjectIO::PS_VALID) {
            std::fprintf(stderr, "the written project does not open\n");
            return 1;
        }
        // Random synchronous reads (read + decode), not kept: one thread, then all.
        auto readOne = [&](int i) {
            // For b = 700 this reads time point 1, block 115, and expects content 700 % 32 = 28.
            const int b = order[i];
            Raster block = project.GetBlockSynchronous(b / 585, b % 585, project.GetReserver().MakeReservation(3 * u), false);
            // The validity test comes first so that memcmp never sees the buffer of an invalid
            // block. The comparison runs within the timed passes.
            if (!block.Valid() ||
                std::memcmp(block.GetBuffer().get(), blocks[b % k_distinctBlocks].GetBuffer().get(), u) != 0)
                ++wrong;
        };
        start = Clock::now();
        for (int i = 0; i < k_blockCount; ++i) readOne(i);
        syncRate1 = megabytes / Seconds(start);
        start = Clock::now();
        Parallel(threads, k_blockCount, readOne);
        syncRateN = megabytes / Seconds(start);

        // The asynchronous loader under a 256 MiB cache: the serial reader feeds the decode
        // pool; requests are re-made until each block has been seen, evicting as it goes.
        project.SetMaxCacheSize(uint64_t(256) << 20);
        // Remembers delivered blocks even after the cache drops them, so none is asked for or
        // counted twice.
        std::vector<char> seen(k_blockCount, 0);
        int remaining = k_blockCount;
        start = Clock::now();
        // Ends the loop even if some block never arrives.
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        // Everything in order before this position has been seen, so later scans can start here.
        size_t window = 0;
        while (remaining > 0 && Clock::now() < deadline) {
            // Keep up to 64 requests in flight, in random order.
            int asked = 0;
            for (size_t k = window; k < size_t(k_blockCount) && asked < 64; ++k) {
                const int b = order[k];
                // The window moves only over an unbroken run of seen blocks. With positions 0, 1
                // and 3 seen, a scan from 0 moves it to 2, asks for position 2 and skips 3 without
                // moving further.
                if (seen[b]) {
                    if (k == window) ++window;
                    continue;
                }
                ++asked;
                // The call is both request and poll: an invalid result means the block is not
                // there yet, and a later scan asks again.
                Raster block = project.GetBlock(b / 585, b % 585, true);
                if (block.Valid()) {
                    seen[b] = 1;
                    --remaining;
                }
            }
            // Offers the core to the reader and decoder threads instead of polling without a
            // break.
            std::this_thread::yield();
        }
        // Counts only what arrived: 1024 of the 2048 blocks in 40 s would give 1073.7 * 0.5 / 40 =
        // 13.4 MB/s.
        asyncRate = megabytes * double(k_blockCount - remaining) / k_blockCount / Seconds(start);
        if (remaining > 0) std::printf("asynchronous reads: %d blocks did not arrive in time\n", remaining);
    }
    fs::remove_all(folder);

    // The LZ4 ratio is raw over compressed size from the one-thread pass above, not from the
    // project file, whose size is printed separately.
    std::printf("Standard block store, %d blocks of 64^3 UINT16 (%.0f MB raw, %.0f MB on disk, LZ4 ratio %.2f), %d threads\n",
                k_blockCount, megabytes, double(fileBytes) / 1e6, double(k_blockCount) * double(u) / double(compressedBytes),
                threads);
    std::printf("  raw LZ4 compress      %8.0f MB/s (1 thread)  %8.0f MB/s (%d threads)\n", lz4Compress1, lz4CompressN,
                threads);
    std::printf("  raw LZ4 decompress    %8.0f MB/s (1 thread)  %8.0f MB/s (%d threads)\n", lz4Decompress1,
                lz4DecompressN, threads);
    // Each store rate is set against the raw LZ4 rate with the matching thread count; 1.00 would
    // mean that the store adds no cost of its own.
    std::printf("  block write (compress + write)       %8.0f MB/s  = %.2f x raw parallel compress\n", writeRate,
                writeRate / lz4CompressN);
    std::printf("  random sync read (read + decode), 1  %8.0f MB/s  = %.2f x raw decompress on 1 thread\n", syncRate1,
                syncRate1 / lz4Decompress1);
    std::printf("  random sync read (read + decode), %d %8.0f MB/s  = %.2f x raw parallel decompress\n", threads,
                syncRateN, syncRateN / lz4DecompressN);
    std::printf("  random async read, 256 MiB cache     %8.0f MB/s  = %.2f x raw parallel decompress\n", asyncRate,
                asyncRate / lz4DecompressN);
    if (wrong) std::printf("  %d blocks read back wrong!\n", wrong.load());
    BenchConditions::Print(1, "timed pass over the blocks");
    return wrong ? 1 : 0;
}

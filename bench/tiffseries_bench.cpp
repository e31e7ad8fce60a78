// Reading a numbered series of 16-bit TIFF slices through the TIFF reader, plane by plane
// from 1, 2 and all worker threads, against reading the same files' bytes from disk.
//
//   tiffseries_bench [width height depth]   (default 1024 1024 128)
//
// The files are written first, so both runs read from the page cache. The reference is the
// least it takes to get the bytes: open, pread of the whole file into one buffer per thread
// that is used again for every file, close. The reader adds parsing the directory and
// whatever copying and fresh memory its planes cost; each plane is dropped at once, as the
// conversion drops it once copied, so steady-state reads can reuse their memory.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "voxels/raster.h"
#include "voxels/tiffreader.h"
#include "voxels/tiffwriter.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WriteSlice(const std::string& path, uint32_t width, uint32_t height, int seed) {
    std::vector<uint16_t> plane(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            plane[size_t(y) * width + x] = static_cast<uint16_t>(x * 3 + y * 7 + seed * 11);
    return TIFFWriter::WriteGrey16Plane(path, width, height, plane.data());
}

// Runs `work(z)` for every z on `threads` threads; seconds taken.
double Run(int threads, int depth, const std::function<bool(int)>& work, bool& ok) {
    std::atomic<int> next{0};
    std::atomic<bool> good{true};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int z = next++; z < depth; z = next++)
                if (!work(z)) good = false;
        });
    for (auto& thread : pool) thread.join();
    ok = good;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t width = argc > 3 ? static_cast<uint32_t>(atoi(argv[1])) : 1024;
    const uint32_t height = argc > 3 ? static_cast<uint32_t>(atoi(argv[2])) : 1024;
    const int depth = argc > 3 ? atoi(argv[3]) : 128;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvistor-tiffbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::vector<std::string> paths;
    for (int z = 0; z < depth; ++z) {
        char name[32];
        snprintf(name, sizeof name, "slice_z%04d.tif", z);
        paths.push_back((folder / name).string());
        if (!WriteSlice(paths.back(), width, height, z)) {
            fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }
    const double megabytes = double(width) * height * 2 * depth / (1024.0 * 1024.0);
    const int all = std::max(1u, std::thread::hardware_concurrency());
    printf("TIFF series %ux%ux%d, 16-bit, %.0f MB of voxels, %d hardware threads\n", width, height, depth, megabytes,
           all);
    printf("%-28s %8s %12s %10s %14s\n", "run", "workers", "planes/s", "MB/s", "time vs bytes");

    DataProvider provider = OpenTIFFs(paths, false).ValueOr({});
    if (!provider.Valid()) return 1;
    // The same planes as the pages of one file, as microscopes often store a stack.
    const std::string stackPath = (folder / "stack.tif").string();
    {
        Raster volume = Raster::ConstructUninitialized(Raster::R16, glm::ivec3(int(width), int(height), depth));
        for (int z = 0; z < depth; ++z)
            for (uint32_t y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<uint16_t*>(volume.GetScanLinePtr(int(y), z));
                for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint16_t>(x * 3 + y * 7 + z * 11);
            }
        if (!TIFFWriter::WriteRasterStack(stackPath, volume, 1)) {
            fprintf(stderr, "cannot write %s\n", stackPath.c_str());
            return 1;
        }
    }
    DataProvider stack = OpenTIFF(stackPath).ValueOr({});
    if (!stack.Valid()) return 1;
    // One untimed pass each warms the page cache and the reader's pool of open files.
    bool ok = true;
    size_t largest = 0;
    for (const std::string& path : paths) largest = std::max<size_t>(largest, std::filesystem::file_size(path));
    auto readBytes = [&](int z) {
        // One buffer per thread, touched once and then reused: no fresh memory in the loop.
        thread_local std::vector<char> bytes;
        if (bytes.size() < largest) bytes.assign(largest, 1);
        const int fd = open(paths[static_cast<size_t>(z)].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
        return got > 0;
    };
    auto readPlane = [&](int z) {
        return provider.ReadBlock({0, 0, z}, {int(width), int(height), 1}, 0).Valid();
    };
    // The stack's reference: a plane's worth of its bytes at the plane's place, one pread.
    const int stackFd = open(stackPath.c_str(), O_RDONLY | O_CLOEXEC);
    const uint64_t stackBytes = std::filesystem::file_size(stackPath);
    const size_t planeBytes = size_t(width) * height * 2;
    auto readStackBytes = [&](int z) {
        thread_local std::vector<char> bytes;
        if (bytes.size() < planeBytes) bytes.assign(planeBytes, 1);
        return pread(stackFd, bytes.data(), planeBytes, off_t(stackBytes / uint64_t(depth) * uint64_t(z))) > 0;
    };
    auto readStackPlane = [&](int z) {
        return stack.ReadBlock({0, 0, z}, {int(width), int(height), 1}, 0).Valid();
    };
    // The first pass warms the page cache; the reader's first pass also shows what its planes
    // cost while the buffer pool is still empty (fresh memory), as in a fresh process.
    Run(all, depth, readBytes, ok);
    const double firstPass = Run(all, depth, readPlane, ok);
    printf("%-28s %8d %12.1f %10.1f\n", "TIFFReader first pass", all, depth / firstPass, megabytes / firstPass);
    Run(all, depth, readStackPlane, ok);

    std::vector<int> workerCounts = {1, 2};
    if (all > 2) workerCounts.push_back(all);
    const int rounds = 3;  // best of, the two interleaved: the machine is shared
    for (int workers : workerCounts) {
        double reference = 1e30, reader = 1e30, stackReference = 1e30, stackReader = 1e30;
        for (int round = 0; round < rounds; ++round) {
            bool bytesOk = true, planesOk = true, stackOk = true;
            reference = std::min(reference, Run(workers, depth, readBytes, bytesOk));
            reader = std::min(reader, Run(workers, depth, readPlane, planesOk));
            stackReference = std::min(stackReference, Run(workers, depth, readStackBytes, stackOk));
            stackReader = std::min(stackReader, Run(workers, depth, readStackPlane, stackOk));
            if (!bytesOk || !planesOk || !stackOk) {
                fprintf(stderr, "a read failed\n");
                return 1;
            }
        }
        printf("%-28s %8d %12.1f %10.1f %14s\n", "file bytes (pread)", workers, depth / reference,
               megabytes / reference, "1.00");
        printf("%-28s %8d %12.1f %10.1f %14.2f\n", "TIFFReader planes", workers, depth / reader, megabytes / reader,
               reader / reference);
        printf("%-28s %8d %12.1f %10.1f %14s\n", "stack bytes (pread)", workers, depth / stackReference,
               megabytes / stackReference, "1.00");
        printf("%-28s %8d %12.1f %10.1f %14.2f\n", "TIFFReader pages of a stack", workers, depth / stackReader,
               megabytes / stackReader, stackReader / stackReference);
    }
    close(stackFd);
    std::filesystem::remove_all(folder);
    BenchConditions::PrintLoad();
    return 0;
}

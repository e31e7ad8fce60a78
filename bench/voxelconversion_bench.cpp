// Voxels per second of the two hot conversion paths: one DownSample2X level of a 16-bit
// 512^3 region and the 16-bit to 8-bit conversion, with memcpy of the same source bytes as
// the in-run reference. Each operation returns a new raster, so it pays for the first touch
// of fresh pages; the second reference (memcpy into a freshly allocated buffer) pays the same,
// which keeps the ratio readable on machines where page faults are dear.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "voxels/raster.h"
#include "benchconditions.h"

namespace {

double BestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best) best = elapsed.count();
    }
    return best;
}

void Report(const char* name, double voxels, double bytes, double seconds, double memcpySeconds,
            double freshSeconds) {
    std::printf("%-30s %8.1f Mvoxel/s  %6.2f GB/s of source  %6.2f x memcpy  %5.2f x fresh memcpy\n", name,
                voxels / seconds / 1e6, bytes / seconds / 1e9, seconds / memcpySeconds, seconds / freshSeconds);
}

}  // namespace

int main() {
    const glm::ivec3 size(512, 512, 512);
    Raster source = Raster::ConstructEmpty(Raster::R16, size);
    if (!source.Valid()) {
        std::fprintf(stderr, "could not allocate the 512^3 source\n");
        return 1;
    }
    uint16_t* samples = reinterpret_cast<uint16_t*>(source.GetBuffer().get());
    uint32_t state = 12345;
    for (size_t i = 0; i < source.GetDataSize() / 2; ++i) {
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<uint16_t>(state >> 16);
    }
    const double voxels = 512.0 * 512.0 * 512.0;
    const double bytes = static_cast<double>(source.GetDataSize());
    std::vector<unsigned char> copy(source.GetDataSize());
    const int runs = 3;
    std::printf("R16 region 512^3, %.0f MB, best of %d runs (source voxels per second)\n", bytes / 1e6, runs);

    // First as a fresh process allocates (every result on new pages), then with the heap
    // keeping freed buffers, as a long conversion run reuses its block memory.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
        }
        std::printf("\n%s\n", pass == 0 ? "-- fresh pages for every result" : "-- freed buffers reused by the heap");
        const double memcpySeconds =
            BestSeconds(runs, [&] { std::memcpy(copy.data(), source.GetBuffer().get(), source.GetDataSize()); });
        volatile unsigned char sink = 0;
        const double freshSeconds = BestSeconds(runs, [&] {
            unsigned char* fresh = static_cast<unsigned char*>(std::malloc(source.GetDataSize()));
            std::memcpy(fresh, source.GetBuffer().get(), source.GetDataSize());
            sink = sink + fresh[12345];
            std::free(fresh);
        });
        const double downSeconds = BestSeconds(runs, [&] { sink = sink + source.DownSample2X().GetBuffer().get()[0]; });
        const double majoritySeconds =
            BestSeconds(1, [&] { sink = sink + source.DownSample2X(glm::ivec3(0), true).GetBuffer().get()[0]; });
        const double convertSeconds = BestSeconds(runs, [&] { sink = sink + source.ConvertTo8Bit().GetBuffer().get()[0]; });

        Report("memcpy (reference)", voxels, bytes, memcpySeconds, memcpySeconds, freshSeconds);
        Report("memcpy into fresh buffer", voxels, bytes, freshSeconds, memcpySeconds, freshSeconds);
        Report("DownSample2X mean", voxels, bytes, downSeconds, memcpySeconds, freshSeconds);
        Report("DownSample2X majority (1 run)", voxels, bytes, majoritySeconds, memcpySeconds, freshSeconds);
        Report("ConvertTo8Bit 16->8", voxels, bytes, convertSeconds, memcpySeconds, freshSeconds);
    }
    BenchConditions::Print(3, "runs, the fastest taken");
    return 0;
}

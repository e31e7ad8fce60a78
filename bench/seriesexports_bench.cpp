// Reading a TIFF series and hashing a file through the C exports, beside the same work done in
// the same run by direct C++ calls, by tifffile (python3-tifffile under Debian's python3,
// scripts/bench-deps.sh) and by sha256sum. The box is 512x512x256 8-bit voxels read plane by
// plane (the TIFF reader reads whole planes); the hashed file is 1 GiB unless a size in MiB
// is given.
// Both box reads go to one provider (the one the export factory opened), so they read the same
// files through the same reader and only the call path differs; they alternate box by box, and
// each box is timed in wall time and in the thread's CPU time (the reads run on the calling
// thread: its CPU time leaves out the waits for a core that a loaded machine adds). The
// overhead is the median of the per-pair ratios, with its spread. The per-call cost of the
// boundary (handles, the checks, the result's copy) is measured apart on one-voxel blocks.
// Goals: under 1 % added by the exports; SHA-256 within 1.5 times sha256sum.
// usage: seriesexports_bench [FOLDER] [HASHED_MIB]   (default: a new folder under /tmp, 1024)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/emptyreader.h"
#include "voxels/ireader.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzfilesystem/kzfiledigest.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "exporthost.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_width = 512, k_height = 512, k_depth = 256, k_runs = 5, k_pairs = 100, k_calls = 200000;

using BenchHost::Seconds;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Wall and thread CPU seconds of one piece of work.
struct Timing {
    double wall, cpu;
};
Timing Time(const std::function<void()>& work) {
    const double cpu = ThreadSeconds();
    const double wall = Seconds(work);
    return {wall, ThreadSeconds() - cpu};
}

struct Figures {
    double median, low, high;
};

Figures Summary(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front(), runs.back()};
}

void Report(const char* what, const Figures& f, double reference) {
    std::printf("%-34s median %8.4f s  (%.4f .. %.4f)  ratio to reference %.3f\n", what, f.median, f.low, f.high,
                f.median / reference);
}

// The per-pair ratios of exports to C++ as an overhead in per cent: median, quartiles, range.
void ReportOverhead(const char* clock, const std::vector<double>& exported, const std::vector<double>& direct) {
    std::vector<double> ratios;
    for (size_t i = 0; i < exported.size(); ++i) ratios.push_back(100.0 * (exported[i] / direct[i] - 1.0));
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    std::printf("export overhead, %-10s median %+6.2f %%  quartiles %+6.2f .. %+6.2f %%  range %+6.2f .. %+6.2f %%\n",
                clock, ratios[n / 2], ratios[n / 4], ratios[(3 * n) / 4], ratios.front(), ratios.back());
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

// Plane z holds (x + 3 y + 7 z) mod 256, written by the engine's TIFF writer.
std::vector<std::string> WriteSeries(const fs::path& folder) {
    std::vector<std::string> files;
    void* size = CSharp_new_ivec3(k_width, k_height, 1);
    for (int z = 0; z < k_depth; ++z) {
        void* plane = CSharp_Raster_ConstructEmpty__SWIG_0(0, size);
        for (int y = 0; y < k_height; ++y) {
            auto* line = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(plane, y, 0));
            for (int x = 0; x < k_width; ++x) line[x] = static_cast<uint8_t>(x + 3 * y + 7 * z);
        }
        char name[32];
        std::snprintf(name, sizeof name, "plane_%03d.tif", z);
        files.push_back((folder / name).string());
        if (!fs::exists(files.back())) CSharp_WriteTiffFile__SWIG_0(plane, 1, const_cast<char*>(files.back().c_str()), false);
        CSharp_delete_Raster(plane);
    }
    CSharp_delete_ivec3(size);
    return files;
}

// Sums one byte per plane so that no read is optimised away; the same in both paths. The
// host's side of a call is what a host does: the offset is a new vec handle per plane.
uint64_t ReadThroughExports(void* provider) {
    void* size = CSharp_new_ivec3(k_width, k_height, 1);
    uint64_t sum = 0;
    for (int z = 0; z < k_depth; ++z) {
        void* offset = CSharp_new_ivec3(0, 0, z);
        void* plane = CSharp_DataProvider_ReadBlock(provider, offset, size, 0);
        sum += static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(plane, k_height - 1, 0))[k_width - 1];
        CSharp_delete_Raster(plane);
        CSharp_delete_ivec3(offset);
    }
    CSharp_delete_ivec3(size);
    return sum;
}

uint64_t ReadDirect(DataProvider& provider) {
    uint64_t sum = 0;
    for (int z = 0; z < k_depth; ++z) {
        Raster plane = provider.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(k_width, k_height, 1), 0);
        sum += plane.GetScanLinePtr(k_height - 1, 0)[k_width - 1];
    }
    return sum;
}

// Nanoseconds per ReadBlock call of a one-voxel block of an empty reader, through the exports
// and in C++, alternating in rounds; the medians of the rounds. Returns what the boundary adds.
double ReportCallCost() {
    DataProvider provider = OpenEmptyReader(glm::ivec3(4), ProjectIO::SingleChannel, ProjectIO::UINT8);
    void* handle = &provider;
    void* one = CSharp_new_ivec3(1, 1, 1);
    std::vector<double> viaExports, viaCpp;
    uint64_t sink = 0;
    for (int round = 0; round < 9; ++round) {
        viaExports.push_back(Time([&] {
            for (int i = 0; i < k_calls / 9; ++i) {
                void* offset = CSharp_new_ivec3(0, 0, i & 3);
                void* block = CSharp_DataProvider_ReadBlock(handle, offset, one, 0);
                sink += CSharp_Raster_GetDataSize(block);
                CSharp_delete_Raster(block);
                CSharp_delete_ivec3(offset);
            }
        }).cpu);
        viaCpp.push_back(Time([&] {
            for (int i = 0; i < k_calls / 9; ++i) {
                Raster block = provider.ReadBlock(glm::ivec3(0, 0, i & 3), glm::ivec3(1), 0);
                sink += block.GetDataSize();
            }
        }).cpu);
    }
    CSharp_delete_ivec3(one);
    const double perCall = 1e9 / double(k_calls / 9);
    const double exported = Summary(viaExports).median * perCall, direct = Summary(viaCpp).median * perCall;
    std::printf("one-voxel ReadBlock, thread CPU: exports %.0f ns, C++ %.0f ns a call: the boundary adds %.0f ns "
                "(%llu)\n", exported, direct, exported - direct, (unsigned long long)(sink & 1));
    return exported - direct;
}

}  // namespace

int main(int argc, char** argv) {
    BenchHost::Register();
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("seriesbench_" + std::to_string(getpid()));
    const long mib = argc > 2 ? std::atol(argv[2]) : 1024;
    fs::create_directories(folder);
    std::printf("machine: %ld cores, load %s\n", sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());

    const std::vector<std::string> files = WriteSeries(folder);
    const std::string list = (folder / "files.txt").string();
    {
        std::ofstream out(list);
        for (const auto& f : files) out << f << "\n";
    }
    const std::string reference = std::string(QV_BENCH_SOURCE_DIR) + "/seriesexports_reference.py";
    void* names = CSharp_new_StringList__SWIG_0();
    for (const auto& f : files) CSharp_StringList_Add(names, const_cast<char*>(f.c_str()));
    void* provider = CSharp_OpenTIFFs(names, false);
    CSharp_delete_StringList(names);
    DataProvider& same = *static_cast<DataProvider*>(provider);
    std::printf("box %dx%dx%d 8-bit, seconds per box; %d pairs (exports, C++) alternating in order, one provider\n",
                k_width, k_height, k_depth, k_pairs);
    std::vector<double> exportedWall, directWall, exportedCpu, directCpu, tifffile;
    uint64_t sums[2] = {};
    ReadDirect(same);  // the files into the page cache, the reader warm
    for (int pair = 0; pair < k_pairs; ++pair) {
        auto viaExports = [&] {
            const Timing t = Time([&] { sums[0] = ReadThroughExports(provider); });
            exportedWall.push_back(t.wall);
            exportedCpu.push_back(t.cpu);
        };
        auto viaCpp = [&] {
            const Timing t = Time([&] { sums[1] = ReadDirect(same); });
            directWall.push_back(t.wall);
            directCpu.push_back(t.cpu);
        };
        if (pair % 2) {
            viaCpp();
            viaExports();
        } else {
            viaExports();
            viaCpp();
        }
    }
    for (int run = 0; run < k_runs; ++run) {
        const std::string answer = Run("/usr/bin/python3 '" + reference + "' '" + list + "' 2>&1");
        tifffile.push_back(std::atof(answer.c_str()));
        if (tifffile.back() <= 0) std::printf("tifffile: %s", answer.c_str());
    }
    CSharp_delete_DataProvider(provider);
    if (sums[0] != sums[1]) std::printf("the readers disagree: %llu and %llu\n", (unsigned long long)sums[0],
                                        (unsigned long long)sums[1]);
    const Figures d = Summary(directWall);
    Report("ReadBlock through the exports", Summary(exportedWall), d.median);
    Report("ReadBlock in C++ (reference)", d, d.median);
    if (tifffile.back() > 0) Report("tifffile (wall)", Summary(tifffile), d.median);
    const Figures dc = Summary(directCpu);
    Report("exports, thread CPU", Summary(exportedCpu), dc.median);
    Report("C++, thread CPU", dc, dc.median);
    ReportOverhead("wall", exportedWall, directWall);
    ReportOverhead("thread CPU", exportedCpu, directCpu);
    const double added = ReportCallCost();
    std::printf("the boundary's share of a box: %d calls x %.0f ns = %.3f %% of the C++ box\n", k_depth, added,
                100.0 * k_depth * added * 1e-9 / dc.median);

    // SHA-256 of a file of `mib` MiB, in the page cache for both.
    const fs::path hashed = folder / "hashed.bin";
    const uint64_t bytes = uint64_t(mib) << 20;
    if (!fs::exists(hashed) || fs::file_size(hashed) != bytes) {
        std::ofstream out(hashed, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        uint32_t state = 12345;
        for (long m = 0; m < mib; ++m) {
            for (char& c : chunk) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
            out.write(chunk.data(), std::streamsize(chunk.size()));
        }
    }
    Run("cat '" + hashed.string() + "' > /dev/null");
    std::vector<double> ours, tool;
    std::string ourDigest, toolDigest;
    for (int run = 0; run < k_runs; ++run) {
        ours.push_back(Seconds([&] {
            void* file = CSharp_FileSystem_OpenFile__SWIG_0(const_cast<char*>(hashed.c_str()), 0, 9);
            char* digest = const_cast<char*>(CSharp_sha256__SWIG_1(file, static_cast<unsigned>(bytes)));
            ourDigest = digest ? digest : "";
            std::free(digest);
            CSharp_delete_FileHandle(file);
        }));
        tool.push_back(Seconds([&] { toolDigest = Run("sha256sum '" + hashed.string() + "'").substr(0, 64); }));
    }
    std::printf("SHA-256 of %ld MiB: digests %s\n", mib, ourDigest == toolDigest ? "equal" : "DIFFER");
    const Figures t = Summary(tool);
    Report("sha256 through the exports", Summary(ours), t.median);
    Report("sha256sum (reference)", t, t.median);
    std::printf("machine load after: %s\n", LoadAverage().c_str());
    if (argc <= 1) fs::remove_all(folder);
    return 0;
}

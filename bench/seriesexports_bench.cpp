// Reading a TIFF series and hashing a file through the C exports, beside the same work done in
// the same run by direct C++ calls, by tifffile (python3-tifffile under Debian's python3,
// scripts/bench-deps.sh) and by sha256sum. The box is 512x512x256 8-bit voxels read plane by
// plane (the TIFF reader reads whole planes); the hashed file is 1 GiB unless a size in MiB
// is given.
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

#include "foundation/voxels/ireader.h"
#include "foundation/voxels/tiffreader.h"
#include "kzframework/kzfilesystem/kzfiledigest.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "exporthost.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_width = 512, k_height = 512, k_depth = 256, k_runs = 5, k_repeats = 4;

using BenchHost::Seconds;

struct Figures {
    double median, low, high;
};

Figures Summary(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front(), runs.back()};
}

void Report(const char* what, const Figures& f, double reference) {
    std::printf("%-34s median %8.3f s  (%.3f .. %.3f)  ratio to reference %.3f\n", what, f.median, f.low, f.high,
                f.median / reference);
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

// Sums one byte per plane so that no read is optimised away; the same in every reader.
uint64_t ReadThroughExports(const std::vector<std::string>& files) {
    void* list = CSharp_new_StringList__SWIG_0();
    for (const auto& f : files) CSharp_StringList_Add(list, const_cast<char*>(f.c_str()));
    void* provider = CSharp_OpenTIFFs(list, false);
    CSharp_delete_StringList(list);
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
    CSharp_delete_DataProvider(provider);
    return sum;
}

uint64_t ReadDirect(const std::vector<std::string>& files) {
    auto reader = std::make_shared<TIFFReader>();
    reader->OpenFiles(files, false);
    DataProvider provider(reader);
    uint64_t sum = 0;
    for (int z = 0; z < k_depth; ++z) {
        Raster plane = provider.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(k_width, k_height, 1), 0);
        sum += plane.GetScanLinePtr(k_height - 1, 0)[k_width - 1];
    }
    return sum;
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
    std::printf("box %dx%dx%d 8-bit, seconds per box (a run reads it %d times; tifffile once), %d runs of each, "
                "interleaved\n", k_width, k_height, k_depth, k_repeats, k_runs);
    std::vector<double> exported, direct, tifffile;
    uint64_t sums[2] = {};
    ReadDirect(files);  // the files into the page cache
    for (int run = 0; run < k_runs; ++run) {
        // Each run reads the box k_repeats times; the two orders alternate between runs.
        auto viaExports = [&] {
            exported.push_back(Seconds([&] {
                for (int i = 0; i < k_repeats; ++i) sums[0] = ReadThroughExports(files);
            }) / k_repeats);
        };
        auto viaCpp = [&] {
            direct.push_back(Seconds([&] {
                for (int i = 0; i < k_repeats; ++i) sums[1] = ReadDirect(files);
            }) / k_repeats);
        };
        if (run % 2) {
            viaCpp();
            viaExports();
        } else {
            viaExports();
            viaCpp();
        }
        const std::string answer = Run("/usr/bin/python3 '" + reference + "' '" + list + "' 2>&1");
        tifffile.push_back(std::atof(answer.c_str()));
        if (tifffile.back() <= 0) std::printf("tifffile: %s", answer.c_str());
    }
    if (sums[0] != sums[1]) std::printf("the readers disagree: %llu and %llu\n", (unsigned long long)sums[0],
                                        (unsigned long long)sums[1]);
    const Figures d = Summary(direct);
    Report("ReadBlock through the exports", Summary(exported), d.median);
    Report("ReadBlock in C++ (reference)", d, d.median);
    if (tifffile.back() > 0) Report("tifffile", Summary(tifffile), d.median);
    std::printf("export overhead: %+.2f %% of the C++ median\n", 100.0 * (Summary(exported).median / d.median - 1.0));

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

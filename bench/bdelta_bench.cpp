// Binary deltas of world-state parts, beside xdelta3 and bsdiff (Debian's command-line tools,
// scripts/bench-deps.sh) on the same pairs in the same run:
//  - the 8044-byte global block of a fresh world state with 1 to 500 changed bytes (runs of
//    four, as floats change), and
//  - section blobs of 3 to 100 KB (records of 16 bytes, like counting points) with the same
//    changes plus one inserted record.
// For each pair: delta size and diff and patch time. Times are CPU times (user and system),
// which a machine shared with other work disturbs far less than wall time: ours of the
// calling thread, the tools' of their process. The tools' times are medians of whole
// process runs minus the median of the same tool on two one-byte files (its start-up), so the
// columns compare work with work; xdelta3 runs with its smallest source and input windows
// (-B 524288 -W 16384), which still hold every pair whole, so that it does not spend its time
// setting up the default 64 MB window. Usage: bdelta_bench [RUNS]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "multiplayer/bdelta.h"
#include "statesync/worldstate.h"
#include "benchconditions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of one run of the tool; aborts when it fails.
double RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s: install it with scripts/bench-deps.sh\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

double MedianRun(const std::vector<std::string>& args, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(RunTool(args));
    return Median(t);
}

Bytes Changed(std::mt19937& rng, Bytes b, int bytes, bool insertRecord) {
    for (int changed = 0; changed < bytes;) {
        const size_t at = rng() % (b.size() - 4);
        for (int i = 0; i < 4 && changed < bytes; ++i, ++changed) b[at + i] = uint8_t(b[at + i] + 1 + rng() % 200);
    }
    if (insertRecord) {
        const size_t at = (rng() % (b.size() / 16)) * 16;
        Bytes record(16);
        for (auto& v : record) v = uint8_t(rng());
        b.insert(b.begin() + at, record.begin(), record.end());
    }
    return b;
}

Bytes Blob(std::mt19937& rng, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i + 16 <= size; i += 16) {
        const float p[3] = {float(rng() % 2048), float(rng() % 2048), float(rng() % 512)};
        const int32_t colour = int32_t(rng() % 8);
        std::memcpy(b.data() + i, p, 12);
        std::memcpy(b.data() + i + 12, &colour, 4);
    }
    return b;
}

struct Totals {
    double ours = 0, xdelta = 0, bsdiff = 0, oursDiff = 0, xdeltaDiff = 0, oursPatch = 0, xdeltaPatch = 0;
};

void Measure(const char* name, const Bytes& a, const Bytes& b, int runs, const fs::path& dir, const double startup[4], Totals& totals) {
    void* delta = nullptr;
    size_t deltaSize = 0;
    std::vector<double> diffTimes, patchTimes;
    for (int i = 0; i < runs; ++i) {
        std::free(delta);
        const double start = ThreadSeconds();
        BDeltaDiff(a.data(), a.size(), b.data(), b.size(), &delta, &deltaSize);
        diffTimes.push_back(ThreadSeconds() - start);
    }
    for (int i = 0; i < runs; ++i) {
        void* out = nullptr;
        size_t outSize = 0;
        const double start = ThreadSeconds();
        const int code = BDeltaPatch(a.data(), a.size(), delta, deltaSize, &out, &outSize);
        patchTimes.push_back(ThreadSeconds() - start);
        if (code != BDeltaOk || outSize != b.size() || std::memcmp(out, b.data(), outSize) != 0) {
            std::fprintf(stderr, "%s: the patch does not rebuild the new buffer\n", name);
            std::exit(1);
        }
        std::free(out);
    }
    std::free(delta);
    const fs::path oldFile = dir / "old", newFile = dir / "new", xd = dir / "x.vcdiff", bd = dir / "b.patch", out = dir / "out";
    WriteFile(oldFile, a);
    WriteFile(newFile, b);
    const double xDiff = MedianRun({"xdelta3", "-e", "-f", "-B", "524288", "-W", "16384", "-s", oldFile, newFile, xd}, runs) - startup[0];
    const double xPatch = MedianRun({"xdelta3", "-d", "-f", "-B", "524288", "-W", "16384", "-s", oldFile, xd, out}, runs) - startup[1];
    const double bDiff = MedianRun({"bsdiff", oldFile, newFile, bd}, runs) - startup[2];
    const double bPatch = MedianRun({"bspatch", oldFile, out, bd}, runs) - startup[3];
    const double ours = Median(diffTimes), oursPatch = Median(patchTimes);
    const size_t xSize = fs::file_size(xd), bSize = fs::file_size(bd);
    std::printf("%-28s %7zu %7zu %7zu | %9.1f %9.1f %9.1f | %8.2f %8.1f %8.1f\n", name, deltaSize, xSize, bSize, ours * 1e6,
                std::max(xDiff, 0.0) * 1e6, std::max(bDiff, 0.0) * 1e6, oursPatch * 1e6, std::max(xPatch, 0.0) * 1e6,
                std::max(bPatch, 0.0) * 1e6);
    totals.ours += double(deltaSize);
    totals.xdelta += double(xSize);
    totals.bsdiff += double(bSize);
    totals.oursDiff += ours;
    totals.xdeltaDiff += std::max(xDiff, 0.0);
    totals.oursPatch += oursPatch;
    totals.xdeltaPatch += std::max(xPatch, 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    char pattern[] = "/tmp/bdelta_bench.XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    // Each tool's start-up: the same command on two one-byte files.
    const fs::path e1 = dir / "e1", e2 = dir / "e2", ex = dir / "e.vcdiff", eb = dir / "e.patch", eo = dir / "eo";
    WriteFile(e1, {0});
    WriteFile(e2, {1});
    RunTool({"xdelta3", "-e", "-f", "-B", "524288", "-W", "16384", "-s", e1, e2, ex});
    RunTool({"bsdiff", e1, e2, eb});
    const double startup[4] = {MedianRun({"xdelta3", "-e", "-f", "-B", "524288", "-W", "16384", "-s", e1, e2, ex}, runs * 2),
                               MedianRun({"xdelta3", "-d", "-f", "-B", "524288", "-W", "16384", "-s", e1, ex, eo}, runs * 2),
                               MedianRun({"bsdiff", e1, e2, eb}, runs * 2), MedianRun({"bspatch", e1, eo, eb}, runs * 2)};
    std::printf("start-up subtracted (us): xdelta3 -e %.0f, -d %.0f, bsdiff %.0f, bspatch %.0f; %d runs each\n\n",
                startup[0] * 1e6, startup[1] * 1e6, startup[2] * 1e6, startup[3] * 1e6, runs);
    std::printf("%-28s %7s %7s %7s | %9s %9s %9s | %8s %8s %8s\n", "pair", "ours B", "xd3 B", "bsd B", "diff us", "xd3 us",
                "bsd us", "patch us", "xd3 us", "bsp us");
    std::mt19937 rng(2026);
    StateSync::WorldState state;
    state.Reset();
    const auto* g = static_cast<const uint8_t*>(state.GetGlobal().GetPointerConst());
    const Bytes global(g, g + state.GetGlobal().GetSize());
    Totals totals;
    for (int changed : {1, 10, 50, 100, 250, 500}) {
        const std::string name = "global " + std::to_string(global.size()) + " +" + std::to_string(changed);
        Measure(name.c_str(), global, Changed(rng, global, changed, false), runs, dir, startup, totals);
    }
    for (size_t kb : {3, 10, 30, 100}) {
        const Bytes blob = Blob(rng, kb * 1024);
        for (int changed : {1, 50, 500}) {
            const std::string name = "blob " + std::to_string(kb) + " KB +" + std::to_string(changed) + " +16";
            Measure(name.c_str(), blob, Changed(rng, blob, changed, true), runs, dir, startup, totals);
        }
    }
    std::printf("\ntotal delta bytes: ours %.0f, xdelta3 %.0f, bsdiff %.0f; size ratio ours/xdelta3 %.2f\n", totals.ours,
                totals.xdelta, totals.bsdiff, totals.ours / totals.xdelta);
    std::printf("summed diff time ours/xdelta3 (work only) %.2f; patch %.2f\n", totals.oursDiff / totals.xdeltaDiff,
                totals.oursPatch / totals.xdeltaPatch);
    fs::remove_all(dir);
    BenchConditions::Print(runs, "runs, median taken");
    return 0;
}

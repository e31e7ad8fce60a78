// Voxels per second of the mask statistics over a converted project with a painted mask
// octree (blocks read from the store and the mask file, one pass), and of the accumulation
// alone over a volume in memory, against numpy/scipy per-label statistics of the same labels
// and values in the same run (bench/maskstats_reference.py; python3-scipy from
// scripts/bench-deps.sh). The project is made under $QVISTOR_HOME (or the temporary folder)
// and deleted afterwards.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "storage/conversiondriver/maskprojectfixture.h"
#include "storage/conversiondriver/maskstatscalculator.h"
#include "kzframework/kzassert.h"
#include "platform/childprocess.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This makes 8,388,608 voxels. At two bytes each, the raw label and value files written below take
// 16 MiB apiece.
const glm::ivec3 k_size(256, 256, 128);
constexpr int k_runs = 3;

// Each box of 32 x 64 x 64 voxels has one label. Box numbers run from 0 to 63 and wrap at 24, so
// the labels are 0 to 23. Voxel (40, 70, 64) lies in box 1 + 8 + 32 = 41 and gets 41 - 24 = 17.
uint16_t Label(int x, int y, int z) { return uint16_t((x / 32) + 8 * (y / 64) + 32 * (z / 64)) % 24; }

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps the shortest of the runs, because other load on the machine can lengthen a run but not
// shorten it. Whatever the work leaves behind is still there for the next run, so the caller's
// function has to reset its own state.
double Best(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < k_runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

void Silent(const char*, va_list) {}

}  // namespace

int main() {
    const char* home = std::getenv("QVISTOR_HOME");
    const fs::path root = fs::path(home ? home : fs::temp_directory_path().string()) / "maskstats_bench";
    // Leftovers of an interrupted run would mix with the new project. The subfolder keeps this
    // deletion away from the rest of the home folder.
    fs::remove_all(root);
    fs::create_directories(root);
    LoggingFunc = Silent;  // the conversion logs its progress

    ProjectIO::Project project = QvTest::MakePatternProject(root, "bench", k_size, ProjectIO::UINT16, 1, 64 * 64 * 64);
    if (project.IsEmpty()) {
        std::fprintf(stderr, "the benchmark project could not be made\n");
        return 1;
    }
    QvTest::PaintMasks(project, Label);
    const double voxels = double(k_size.x) * k_size.y * k_size.z;

    MaskStatsCalculator stats;
    stats.SetProject(project);
    bool ok = true;
    const double store = Best([&] {
        stats.Clear();
        // Calculate stands left of && so that it still runs, and is timed, after an earlier run
        // has failed.
        ok = stats.Calculate("", true) && ok;
    });
    const size_t labels = stats.GetResults().size();

    // The same labels and values in memory: the accumulation alone.
    Raster values = Raster::ConstructEmpty(Raster::R16, k_size);
    Raster mask = Raster::ConstructEmpty(Raster::R16, k_size);
    {
        // The enclosing braces close both streams, which flushes them before the Python script
        // opens the files.
        std::ofstream labelFile(root / "labels.raw", std::ios::binary), valueFile(root / "values.raw", std::ios::binary);
        for (int z = 0; z < k_size.z; ++z)
            for (int y = 0; y < k_size.y; ++y) {
                // The row pointer is fetched anew for each y and z, so nothing here assumes that
                // rows adjoin in the raster. The files are packed: x runs fastest, then y, then z,
                // 512 bytes a row.
                auto* v = reinterpret_cast<uint16_t*>(values.GetScanLinePtr(y, z));
                auto* l = reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z));
                for (int x = 0; x < k_size.x; ++x) {
                    v[x] = uint16_t(QvTest::PatternValue(x, y, z, 0, ProjectIO::UINT16));
                    l[x] = Label(x, y, z);
                }
                labelFile.write(reinterpret_cast<const char*>(l), std::streamsize(2 * k_size.x));
                valueFile.write(reinterpret_cast<const char*>(v), std::streamsize(2 * k_size.x));
            }
    }
    const double memory = Best([&] {
        std::vector<MaskStat> results;
        // Results, counter and status are created inside the timed function, so each run
        // accumulates from nothing.
        std::atomic<uint64_t> processed{0};
        std::atomic<MaskStatsStatus> status{MaskStatsStatus::Running};
        // The centre is the middle of the voxel indices, (127.5, 127.5, 63.5), not half the size.
        MaskStatsCalculator::AccumulateBlock(false, values, mask, glm::ivec3(0), (glm::dvec3(k_size) - 1.0) * 0.5,
                                             glm::ivec3(0), glm::ivec3(0), 1.0, results, processed, status);
    });

    std::printf("mask statistics over %dx%dx%d uint16 voxels, %zu labels (best of %d)%s\n", k_size.x, k_size.y,
                k_size.z, labels, k_runs, ok ? "" : " [a run did not finish]");
    std::printf("  project and mask octree (store reads, one pass): %8.1f ms  %7.1f M voxels/s\n", store * 1e3,
                voxels / store / 1e6);
    std::printf("  accumulation alone, in memory:                   %8.1f ms  %7.1f M voxels/s\n", memory * 1e3,
                voxels / memory / 1e6);
    std::fflush(stdout);

    Platform::ChildProcess python;
    const std::string script = fs::path(QVISTOR_SOURCE_DIR) / "bench" / "maskstats_reference.py";
    const Platform::ChildProcessResult r =
        python.Run({"/usr/bin/python3", script, (root / "labels.raw").string(), (root / "values.raw").string(),
                    std::to_string(k_size.x), std::to_string(k_size.y), std::to_string(k_size.z),
                    std::to_string(k_runs)},
                   (root / "reference.txt").string());
    std::ifstream reference(root / "reference.txt");
    std::string line;
    bool printed = false;
    while (std::getline(reference, line)) {
        std::printf("  reference, %s\n", line.c_str());
        printed = true;
    }
    // The reference is optional: its failure does not change the exit code, and lines it printed
    // before failing are still shown.
    if (r.exitCode != 0 && !printed) std::printf("  reference not run: %s (scripts/bench-deps.sh)\n", r.error.c_str());
    // The local handle and the calculator both let go of the project before its folder is deleted.
    project = ProjectIO::Project(nullptr);
    stats.SetProject(ProjectIO::Project(nullptr));
    fs::remove_all(root);
    BenchConditions::Print(k_runs, "runs, the fastest taken");
    return ok ? 0 : 1;
}

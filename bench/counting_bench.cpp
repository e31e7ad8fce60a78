// Counting points: the per-frame update and draw fill of 100k points (microseconds a frame and
// heap allocations once warm) against copying the same vertex bytes, and the proofreader's
// grid of regions over 1M points against numpy's histogramdd binning the same points into
// the same grid in the same run (/usr/bin/python3 with python3-numpy).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "allocationcounter.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Installed as the logging function so that log output neither mixes with the results nor adds to
// the timings.
void Silent(const char*, va_list) {}

// Gives the manager a real proofreader. The other host calls keep the behaviour of the empty base
// class.
class Host : public EmptyCountingPointHost {
public:
    CountProofreader* GetProofreader() override { return &m_proofreader; }
    CountProofreader m_proofreader;
};

// Takes the file of raw float32 triples and the number of bins per side. Reading the file stays
// outside the timing; the fastest of three passes is printed in seconds, followed by the count of
// the fullest bin.
constexpr const char* k_reference = R"PY(
import sys, time
import numpy as np
points = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3)
k = int(sys.argv[2])
best = 1e300
for _ in range(3):
    start = time.perf_counter()
    counts, _ = np.histogramdd(points, bins=(k, k, k), range=((0, 100), (0, 100), (0, 100)))
    best = min(best, time.perf_counter() - start)
print("%.6f %d" % (best, int(counts.max())))
)PY";

}  // namespace

int main() {
    LoggingFunc = Silent;
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    // A fixed seed makes each run work on the same sequence of points with the same standard
    // library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);

    // ---- per-frame update and draw fill ---------------------------------------------------------
    {
        constexpr int k_points = 100000, k_frames = 200;
        // Declared before the manager, which is handed its address, so the host is destroyed after
        // it.
        Host host;
        CountingPointManager manager;
        manager.InjectHost(&host);
        std::vector<glm::vec3> positions(k_points);
        for (glm::vec3& p : positions) p = glm::vec3(coordinate(random), coordinate(random), coordinate(random));
        // All positions go in as one batch, with the corners of the cube they were drawn from.
        manager.InsertTempPoints(positions, {glm::vec3(0.0f), glm::vec3(100.0f)});
        manager.ClearTempPoints(true);
        GeometryRenderer renderer(0);
        for (int i = 0; i < 20; ++i) {  // warm-up: the renderer's lists reach their size
            renderer.Clear(false);
            manager.Update(0.016f, &renderer);
        }
        // Read after the warm-up and before the clock starts, so the difference taken below covers
        // the measured frames and not the growth of the lists.
        const uint64_t before = BenchAllocations::Count();
        const auto start = Clock::now();
        for (int i = 0; i < k_frames; ++i) {
            renderer.Clear(false);
            manager.Update(0.016f, &renderer);
        }
        const double frame = Seconds(start) / k_frames;
        const uint64_t allocations = BenchAllocations::Count() - before;

        std::vector<GeometryVertex> source(k_points), target(k_points);
        const auto copyStart = Clock::now();
        for (int i = 0; i < k_frames; ++i) {
            std::memcpy(target.data(), source.data(), source.size() * sizeof(GeometryVertex));
            // Each pass changes one source vertex from the copy just made, so the passes depend on
            // each other and the compiler cannot drop or merge the copies. Pass 0 reads target
            // 99999 and writes source 0; with 200 passes both indices stay well inside the 100000
            // vertices.
            source[size_t(i)].size = target[size_t(k_points - 1 - i)].size + 1.0f;
        }
        const double copy = Seconds(copyStart) / k_frames;
        std::printf("update and draw fill of %d points: %.1f us a frame, %llu allocations in %d warm frames\n", k_points,
                    frame * 1e6, static_cast<unsigned long long>(allocations), k_frames);
        std::printf("reference, copying the same vertex bytes: %.1f us a frame (ratio %.1f)\n", copy * 1e6,
                    frame / copy);
    }

    // ---- grid of regions over 1M points -------------------------------------------------------
    {
        constexpr int k_points = 1000000;
        std::vector<glm::vec3> points(k_points);
        for (glm::vec3& p : points) p = glm::vec3(coordinate(random), coordinate(random), coordinate(random));
        CountProofreader proofreader;
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            // The reset and the bounds come before the clock starts, so each of the three runs
            // begins from the same state and only SetupRegions is timed.
            proofreader.Reset();
            // These bounds must match the range of 0 to 100 written in the Python script, or the
            // two grids would cover different space.
            proofreader.SetBounds(glm::vec3(0.0f), glm::vec3(100.0f));
            const auto start = Clock::now();
            proofreader.SetupRegions(points);
            best = std::min(best, Seconds(start));
        }
        // Finds the smallest side whose cube reaches the region count, in whole numbers and so
        // without the rounding of a cube root: 10648 regions give 22, since 21 cubed is only 9261.
        int side = 0;
        while (side * side * side < proofreader.GetRegionCount()) ++side;
        int largest = 0;
        for (const auto& entry : proofreader.GetRegionCounts()) largest = std::max(largest, entry.second);
        // The first try is worked out here from 100 points a region: 1000000 / 100 = 10000, whose
        // cube root 21.54 rounds up to 22.
        std::printf("SetupRegions of %d points: %.1f ms, a %d^3 grid (its first try was %d^3), largest region %d\n",
                    k_points, best * 1e3, side, int(std::ceil(std::cbrt(k_points / 100))), largest);

        // The process id keeps two benches running at once from overwriting each other's files.
        const fs::path folder = fs::temp_directory_path() / ("qvistor-counting-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        {
            std::ofstream out(folder / "points.f32", std::ios::binary);
            // Each vector is written as three consecutive floats, 12 bytes, which is the layout
            // the script's reshape to rows of three expects. Both streams close at the end of this
            // block, so the files are complete before Python opens them.
            out.write(reinterpret_cast<const char*>(points.data()), std::streamsize(points.size() * sizeof(glm::vec3)));
            std::ofstream script(folder / "reference.py");
            script << k_reference;
        }
        // The side found above is passed on, so numpy bins into the grid SetupRegions settled on
        // and not into its first try.
        const std::string command = "/usr/bin/python3 " + (folder / "reference.py").string() + " " +
                                    (folder / "points.f32").string() + " " + std::to_string(side);
        FILE* pipe = popen(command.c_str(), "r");
        double reference = 0.0;
        int referenceLargest = 0;
        // A null pipe stops the test before fscanf is reached. A Python without numpy prints no
        // figures, so it also counts as not run.
        const bool ran = pipe && std::fscanf(pipe, "%lf %d", &reference, &referenceLargest) == 2;
        if (pipe) pclose(pipe);
        fs::remove_all(folder);
        if (!ran) {
            std::printf("reference: numpy's histogramdd did not run (install python3-numpy)\n");
            // A missing reference is not a failure: the figures for our own code are already
            // printed, so the exit code stays 0.
            return 0;
        }
        // A ratio below 1 means SetupRegions was faster than numpy. The largest bin can be held
        // against the largest region printed above as a check on the binning.
        std::printf("reference, numpy histogramdd into the same %d^3 grid: %.1f ms, largest bin %d (ratio %.2f)\n", side,
                    reference * 1e3, referenceLargest, best / reference);
    }
    BenchConditions::Print(3, "runs of SetupRegions, the fastest taken (the fill: its frames averaged, as it states)");
    return 0;
}

// The skeleton tracing tool's frame costs, each against an in-run reference doing the same work:
//   1. The snap analysis of one 512 x 512 slice per frame (microseconds, allocations after
//      warm-up) over dense slices of bright tubes in noise, against the same analysis in NumPy
//      (bench/swctool_reference.py): the v^4-weighted centre, each ring's median level and the
//      radius from their second moment. Every slice's centre must agree within a pixel and its
//      radius within 1 %, or the bench fails.
//   2. The tool's frame in the placing mode (the hover searches 10,000 skeleton vertices) while
//      its thread computes the helper graph of 10,000 counting points, against as many of the
//      same frames without a calculation, in alternating runs. No frame may wait for the
//      calculation: a frame as long as half the calculation fails the bench.
#include "allocationcounter.h"
#include "runcommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "projects/voxelproject/sharingsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/swctool/swcsnap.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/toolchain.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int k_side = SnapAnalysis::k_side;

double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A bright tube across the slice at a random angle and place, with its brightness falling off
// from the axis, in Poisson-like noise: what a neurite under the tip looks like.
std::vector<uint8_t> Slices(int count) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<uint8_t> out(size_t(count) * k_side * k_side);
    for (int n = 0; n < count; ++n) {
        const float angle = u(random) * 3.14159f, cx = 100 + 312 * u(random), cy = 100 + 312 * u(random);
        const float radius = 4 + 30 * u(random), peak = 120 + 130 * u(random);
        const float dx = std::cos(angle), dy = std::sin(angle);
        uint8_t* slice = &out[size_t(n) * k_side * k_side];
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                const float d = std::fabs((x - cx) * dy - (y - cy) * dx);
                const float v = peak * std::exp(-0.5f * (d / radius) * (d / radius)) + 25.0f * u(random);
                slice[size_t(y) * k_side + size_t(x)] = uint8_t(std::min(255.0f, v));
            }
    }
    return out;
}

bool SnapBench() {
    constexpr int count = 32, rounds = 5;
    const std::vector<uint8_t> slices = Slices(count);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qvistor_swctool_bench.raw";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(slices.data(), 1, slices.size(), f);
        std::fclose(f);
    }
    SnapAnalysis analysis;
    std::vector<SnapResult> results(count);
    for (int n = 0; n < count; ++n) results[size_t(n)] = analysis.Analyse(&slices[size_t(n) * k_side * k_side], k_side);  // warm-up
    const uint64_t allocations = BenchAllocations::ThreadCount();
    double sum = 0.0, worst = 0.0;
    for (int r = 0; r < rounds; ++r)
        for (int n = 0; n < count; ++n) {
            const auto start = Clock::now();
            results[size_t(n)] = analysis.Analyse(&slices[size_t(n) * k_side * k_side], k_side);
            const double t = Micro(Clock::now() - start);
            sum += t;
            worst = std::max(worst, t);
        }
    const uint64_t allocated = BenchAllocations::ThreadCount() - allocations;
    const double mean = sum / (count * rounds);
    printf("snap analysis: %d slices x %d rounds, %.1f us a frame (worst %.1f us), %llu allocations after warm-up\n",
           count, rounds, mean, worst, (unsigned long long)allocated);
    const std::string out = RunCommand("/usr/bin/python3 '" + std::string(QVISTOR_SOURCE_DIR) + "/bench/swctool_reference.py' '" +
                                file.string() + "' " + std::to_string(count) + " " + std::to_string(rounds) + " 2>&1");
    std::filesystem::remove(file);
    double refMean = 0.0, refWorst = 0.0;
    if (std::sscanf(out.c_str(), "numpy %lf %lf", &refMean, &refWorst) != 2 || refMean <= 0.0) {
        printf("FAILED: the NumPy reference gave no figures: %s\n", out.c_str());
        return false;
    }
    // The centres are truncated to whole pixels: a sum that lands on either side of a pixel's
    // edge may move one by a pixel, and its rings with it.
    int same = 0;
    double worstRadius = 0.0;
    const char* line = std::strchr(out.c_str(), '\n');
    for (int n = 0; n < count && line; ++n) {
        int cx = 0, cy = 0;
        double radius = 0.0;
        if (std::sscanf(line + 1, "%d %d %lf", &cx, &cy, &radius) != 3) break;
        const SnapResult& r = results[size_t(n)];
        const double off = std::fabs(double(r.radius) - radius) / std::max(radius, 1e-9);
        if (std::abs(cx - r.column) <= 1 && std::abs(cy - r.row) <= 1 && off <= 0.01) ++same;
        else printf("slice %d: the snap finds (%d, %d) radius %.3f, NumPy (%d, %d) radius %.3f\n", n, r.column, r.row,
                    double(r.radius), cx, cy, radius);
        worstRadius = std::max(worstRadius, off);
        line = std::strchr(line + 1, '\n');
    }
    printf("numpy, the same analysis: %.1f us a frame (worst %.1f us); %d of %d slices agree (centre within a pixel, "
           "radius within 1 %%, the largest radius difference %.3f %%)\n",
           refMean, refWorst, same, count, 100.0 * worstRadius);
    printf("ratio (snap analysis / numpy): %.2f\n", mean / refMean);
    if (same != count) {
        printf("FAILED: %d of %d slices disagree with the reference analysis\n", count - same, count);
        return false;
    }
    return true;
}

// One run's frame times, sorted.
struct Frames {
    std::vector<double> times;
    double Median() const { return times[times.size() / 2]; }
    double P99() const { return times[std::min(times.size() - 1, times.size() * 99 / 100)]; }
    double Worst() const { return times.back(); }
};

bool FrameBench() {
    QvTest::SharingSession session;
    VoxelProject project(&session, false);
    CountingPointManager& points = *project.GetCountingPointManager();
    points.InjectHost(nullptr);
    SWCManager& skeleton = *project.GetSWCManager();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 220.0f);
    for (int i = 0; i < 10000; ++i) points.InsertPoint({coordinate(random), coordinate(random), coordinate(random)}, 0);
    for (int i = 0; i < 10000; ++i) {
        glm::vec3 at(coordinate(random), coordinate(random), coordinate(random));
        skeleton.InsertPoint(at, 1.0f, 0);
    }
    // A radius of 30 gives each node about a hundred neighbours: the calculation lasts many frames.
    skeleton.SetHelperGraphRadius(30.0f);

    ToolContext context;
    context.worldToProject = [](const glm::vec3& scene, glm::vec3& p) {
        p = scene;
        return true;
    };
    ToolDescription description = ToolDescription::Named("SWCTool");
    Toolchain tool(description, true, &context);
    SWCToolLogic* logic = tool.AddComponent<SWCToolLogic>();
    auto services = std::make_shared<SWCToolServices>();
    services->project = [&project] { return &project; };
    logic->SetServices(services);
    auto hand = std::make_shared<KZ::VR::DesktopController>("hand");
    hand->SetPosition({110.0f, 110.0f, 110.0f});
    tool.m_controller = hand;

    auto frame = [&](std::vector<double>& times) {
        const auto start = Clock::now();
        tool.Update(1.0f / 90.0f);
        times.push_back(Micro(Clock::now() - start));
    };
    for (int i = 0; i < 200; ++i) {  // warm-up
        std::vector<double> ignored;
        frame(ignored);
    }
    // Alternating runs: frames in the placing mode while the graph is computed from the start
    // (the menu's calculate button), then as many frames of the same mode without a calculation.
    constexpr int runs = 5;
    std::vector<double> busyMedian, calmMedian, busyP99, calmP99, busyWorst, calmWorst, calculations, waits;
    int fewest = INT32_MAX;
    for (int run = 0, tries = 0; run < runs; ++tries) {
        logic->ResetHelperGraph();  // back to the placing mode
        Frames busy, calm;
        const auto start = Clock::now();
        logic->StartHelperGraphCalculation();
        while (logic->IsCalculating() && busy.times.size() < 10000000) frame(busy.times);
        const double calculation = Micro(Clock::now() - start);
        if (busy.times.size() < 20) {
            // On a loaded machine the frame thread may get the processor back only after the
            // calculation: such a run times nothing and is made again.
            if (tries < 3 * runs) continue;
            printf("FAILED: the calculation never overlapped 20 frames (%zu frames in %.1f ms)\n", busy.times.size(),
                   calculation / 1000.0);
            return false;
        }
        while (calm.times.size() < busy.times.size()) frame(calm.times);
        std::sort(busy.times.begin(), busy.times.end());
        std::sort(calm.times.begin(), calm.times.end());
        busyMedian.push_back(busy.Median());
        calmMedian.push_back(calm.Median());
        busyP99.push_back(busy.P99());
        calmP99.push_back(calm.P99());
        busyWorst.push_back(busy.Worst());
        calmWorst.push_back(calm.Worst());
        calculations.push_back(calculation / 1000.0);
        waits.push_back(busy.Worst() / calculation);
        fewest = std::min(fewest, int(busy.times.size()));
        ++run;
    }
    auto figures = [](const char* name, std::vector<double> v, double scale, const char* unit) {
        std::sort(v.begin(), v.end());
        const int digits = *unit ? 1 : 2;
        printf("  %-40s median %8.*f%s, min %8.*f, max %8.*f\n", name, digits, v[v.size() / 2] * scale, unit, digits,
               v.front() * scale, digits, v.back() * scale);
    };
    auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        return r;
    };
    printf("placing-mode frames (hover over 10000 skeleton vertices), %d alternating runs, at least %d frames each:\n",
           runs, fewest);
    figures("helper graph of 10000 nodes", calculations, 1.0, " ms");
    figures("frame while calculating, median", busyMedian, 1.0, " us");
    figures("frame without, median", calmMedian, 1.0, " us");
    figures("frame while calculating, 99th pct", busyP99, 1.0, " us");
    figures("frame without, 99th pct", calmP99, 1.0, " us");
    figures("frame while calculating, worst", busyWorst, 1.0, " us");
    figures("frame without, worst", calmWorst, 1.0, " us");
    figures("ratio of the medians (while / without)", ratio(busyMedian, calmMedian), 1.0, "");
    figures("ratio of the 99th pct (while / without)", ratio(busyP99, calmP99), 1.0, "");
    figures("worst frame / calculation", waits, 1.0, "");
    // A frame that waited for the calculation would last about as long as it in every run; a
    // loaded machine's preemption lengthens a frame in one run, not in most.
    std::sort(waits.begin(), waits.end());
    if (waits[waits.size() / 2] >= 0.5) {
        printf("FAILED: in most runs a frame lasted half the calculation or more: the frame waited for it\n");
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const bool snap = SnapBench();
    const bool frames = FrameBench();
    BenchConditions::PrintLoad();
    if (!snap || !frames) {
        printf("FAILED: swctool_bench's own checks failed (see above)\n");
        return 1;
    }
    return 0;
}

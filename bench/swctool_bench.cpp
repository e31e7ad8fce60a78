// The skeleton tracing tool's frame costs, each against an in-run reference:
//   1. The snap analysis of one 512 x 512 slice per frame (microseconds, allocations after
//      warm-up) over dense slices of bright tubes in noise, against SciPy's
//      ndimage.center_of_mass on the same slices (bench/swctool_reference.py, python3-scipy).
//   2. The worst frame of the tool while its thread computes the helper graph of 10,000
//      counting points, against the worst of as many frames without a calculation.
#include "allocationcounter.h"
#include "runcommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/countingpointmanager/countingpointmanager.h"
#include "foundation/swcmanager/swcmanager.h"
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

void SnapBench() {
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
    if (std::sscanf(out.c_str(), "scipy %lf %lf", &refMean, &refWorst) != 2 || refMean <= 0.0) {
        printf("scipy: no figures (scripts/bench-deps.sh installs python3-scipy): %s\n", out.c_str());
        return;
    }
    // SciPy weighs by value, the snap by value^4: centres agree where the tube dominates.
    int near = 0;
    const char* line = std::strchr(out.c_str(), '\n');
    for (int n = 0; n < count && line; ++n) {
        double cx = 0.0, cy = 0.0;
        if (std::sscanf(line + 1, "%lf %lf", &cx, &cy) != 2) break;
        if (std::hypot(cx - results[size_t(n)].column, cy - results[size_t(n)].row) < 40.0) ++near;
        line = std::strchr(line + 1, '\n');
    }
    printf("scipy ndimage.center_of_mass: %.1f us a frame (worst %.1f us); %d of %d centres within 40 px of the snap's\n",
           refMean, refWorst, near, count);
    printf("ratio (snap analysis / scipy centre of mass): %.2f\n", mean / refMean);
}

void FrameBench() {
    QvTest::SharingSession session;
    VoxelProject project(&session, false);
    CountingPointManager& points = *project.GetCountingPointManager();
    points.InjectHost(nullptr);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 220.0f);
    for (int i = 0; i < 10000; ++i) points.InsertPoint({coordinate(random), coordinate(random), coordinate(random)}, 0);
    project.GetSWCManager()->SetHelperGraphRadius(15.0f);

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

    struct Frames {
        double worst = 0.0, p99 = 0.0;
        int count = 0;
    };
    auto frames = [&](int count, bool whileCalculating) {
        std::vector<double> times;
        while (int(times.size()) < count || (whileCalculating && logic->IsCalculating() && times.size() < 1000000)) {
            const auto start = Clock::now();
            tool.Update(1.0f / 90.0f);
            times.push_back(Micro(Clock::now() - start));
        }
        std::sort(times.begin(), times.end());
        return Frames{times.back(), times[std::min(times.size() - 1, times.size() * 99 / 100)], int(times.size())};
    };
    // Frames in the linking mode over a finished graph (the hover searches the 10,000 nodes),
    // then the same with the graph being computed from the start.
    logic->SetMode(SWCToolMode::Linking);
    while (logic->IsCalculating()) tool.Update(1.0f / 90.0f);
    logic->ResetHelperGraph();
    const auto start = Clock::now();
    logic->SetMode(SWCToolMode::Linking);
    const Frames busy = frames(1, true);
    const double calculation = Micro(Clock::now() - start);
    const Frames calm = frames(std::max(busy.count, 500), false);
    printf("helper graph of 10000 nodes: %.1f ms on the tool's thread, %d frames meanwhile\n", calculation / 1000.0,
           busy.count);
    printf("frames while calculating: worst %.1f us, 99th percentile %.1f us; without a calculation (%d frames): worst "
           "%.1f us, 99th percentile %.1f us; ratio of the worst %.2f\n",
           busy.worst, busy.p99, calm.count, calm.worst, calm.p99, busy.worst / calm.worst);
}

}  // namespace

int main() {
    SnapBench();
    FrameBench();
    BenchConditions::PrintLoad();
    return 0;
}

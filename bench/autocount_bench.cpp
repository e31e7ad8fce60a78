// Automatic counting against in-run references:
//  1. Radius queries of PointKDTree against nanoflann's kd-tree on the same points (build and
//     queries timed apart; the found counts must agree).
//  2. A 512 x 512 x 64 volume of bright balls counted by `qvistor auto-count` (the count alone,
//     as the command reports it, synchronous and asynchronous) against the per-object pipeline
//     a user writes with scipy and scikit-image on the same voxels (bench/autocount_reference.py:
//     smooth, threshold, label, then each object's box: distance transform and peak_local_max),
//     taking turns, median of RUNS with min and max and the machine's load, and how many true
//     centres each finds within one voxel.
//
//   autocount_bench [points queries [runs]]   (default 200000 20000 5); part 2 needs a display
//   (xvfb-run -a) and python3-scipy, python3-skimage, python3-tifffile (scripts/bench-deps.sh).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<nanoflann.hpp>)
#include <nanoflann.hpp>
#define QV_HAVE_NANOFLANN 1
#endif

#include <glm/geometric.hpp>

#include "alternatingruns.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/samplegenerator.h"
#include "voxels/autoannotation/pointkdtree.h"
#include "runcommand.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

#ifdef QV_HAVE_NANOFLANN
struct Cloud {
    std::vector<std::vector<double>> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(size_t i, size_t d) const { return points[i][d]; }
    template <class B>
    bool kdtree_get_bbox(B&) const {
        return false;
    }
};
#endif

void RadiusQueries(size_t count, size_t queries) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 100.0);
    std::vector<std::vector<double>> points(count, std::vector<double>(3));
    for (auto& p : points)
        for (double& v : p) v = unit(random);
    std::vector<std::vector<double>> q(queries, std::vector<double>(3));
    for (auto& p : q)
        for (double& v : p) v = unit(random);
    const double radius = 3.0;

    auto start = Clock::now();
    const PointKDTree tree(points);
    const double ourBuild = Seconds(start);
    start = Clock::now();
    size_t ourFound = 0;
    for (const auto& p : q) ourFound += tree.QueryIndices(p, radius).size();
    const double ourQueries = Seconds(start);
    printf("PointKDTree: %zu points built in %.3f s, %zu radius-%.0f queries in %.3f s (%zu found)\n", count, ourBuild,
           queries, radius, ourQueries, ourFound);
#ifdef QV_HAVE_NANOFLANN
    Cloud cloud{points};
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3>;
    start = Clock::now();
    Index index(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    index.buildIndex();
    const double refBuild = Seconds(start);
    start = Clock::now();
    size_t refFound = 0;
    // Unsorted, as PointKDTree answers.
    std::vector<std::pair<unsigned, double>> matches;
    nanoflann::SearchParams params;
    params.sorted = false;
    for (const auto& p : q) refFound += index.radiusSearch(p.data(), radius * radius, matches, params);
    const double refQueries = Seconds(start);
    printf("nanoflann:   %zu points built in %.3f s, %zu radius-%.0f queries in %.3f s (%zu found)\n", count, refBuild,
           queries, radius, refQueries, refFound);
    printf("ratio (ours / nanoflann): build %.2f, queries %.2f%s\n", ourBuild / refBuild, ourQueries / refQueries,
           ourFound == refFound ? "" : "  FOUND COUNTS DIFFER");
#else
    printf("nanoflann: not installed (scripts/bench-deps.sh installs libnanoflann-dev)\n");
#endif
}

// Of the true centres (voxel coordinates), how many have a found point within one voxel.
int Matched(const std::vector<glm::vec3>& truth, const std::vector<glm::vec3>& found, double& meanError) {
    int matched = 0;
    double sum = 0.0;
    for (const glm::vec3& t : truth) {
        float nearest = 1e30f;
        for (const glm::vec3& p : found) nearest = std::min(nearest, glm::length(p - t));
        if (nearest <= 1.0f) {
            ++matched;
            sum += nearest;
        }
    }
    meanError = matched ? sum / matched : 0.0;
    return matched;
}

struct CountRun {
    double seconds = -1.0;
    std::vector<glm::vec3> found;  // voxel coordinates
};

// One `qvistor auto-count` (--sync or not): the count time it prints and the points it found.
CountRun OurCount(const std::string& app, const std::filesystem::path& project, const char* mode,
                  const glm::ivec3& size) {
    const std::string out = RunCommand("'" + app + "' auto-count '" + project.string() +
                                       "' --threshold 0.1 --kernel 3 " + mode + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    CountRun run;
    const glm::vec3 half = glm::vec3(size) * 0.5f;
    while (std::getline(lines, line)) {
        glm::vec3 p;
        if (line.rfind("  ", 0) == 0 && sscanf(line.c_str(), "%f %f %f", &p.x, &p.y, &p.z) == 3)
            run.found.push_back(p + half - 0.5f);
        sscanf(line.c_str(), "Count time: %lf", &run.seconds);
    }
    return run;
}

// One run of the Python reference over the series; seconds < 0 when it did not run.
CountRun ReferenceCount(const std::filesystem::path& series, std::string& why) {
    const std::string out = RunCommand("/usr/bin/python3 '" + std::string(QVISTOR_SOURCE_DIR) +
                                       "/bench/autocount_reference.py' '" + series.string() + "' 0.1 3 2>&1");
    std::istringstream lines(out);
    std::string line;
    CountRun run;
    while (std::getline(lines, line)) {
        glm::vec3 p;
        if (sscanf(line.c_str(), "peak %f %f %f", &p.x, &p.y, &p.z) == 3) run.found.push_back(p);
        sscanf(line.c_str(), "seconds %lf", &run.seconds);
    }
    if (run.seconds < 0.0) why = out.substr(0, 200);
    return run;
}

void Count(int runs) {
    if (!std::getenv("DISPLAY")) {
        printf("count: no display (run under xvfb-run -a); skipped\n");
        return;
    }
    const glm::ivec3 size(512, 512, 64);
    const int balls = 300;
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "qvistor-autocount-bench";
    std::filesystem::remove_all(work);
    // The commands' library and settings go in the bench's folder, not the user's.
    setenv("QVISTOR_HOME", (work / "home").c_str(), 1);
    std::vector<glm::vec3> truth;
    if (const KZ::Status written = QvApp::GenerateSphereSeries((work / "series").string(), size, balls, 5.0f, truth);
        !written.IsOk()) {
        QvApp::CommandFailed(written);
        return;
    }
    const std::string app = QVISTOR_APP_PATH;
    RunCommand("'" + app + "' create-project '" + (work / "series" / "sample_0000.tif").string() + "' '" +
               (work / "projects").string() + "' balls > /dev/null");
    printf("\ncounting %d x %d x %d voxels of %d balls (threshold 0.1, kernel 3): our count time as the command\n"
           "prints it (the engine's start, the project's opening and its first frames not timed) against the\n"
           "per-object pipeline of scipy and scikit-image (smooth, threshold, label; then each object's box:\n"
           "exact distance transform and peak_local_max; reading the series not timed), the three taking turns\n",
           size.x, size.y, size.z, balls);
    const double loadBefore = LoadAverage();
    const char* names[3] = {"qvistor auto-count --sync", "qvistor auto-count (async)", "scipy + scikit-image"};
    std::vector<double> seconds[3];
    CountRun last[3];
    std::string why;
    for (int run = 0; run < runs; ++run) {
        last[0] = OurCount(app, work / "projects" / "balls", "--sync", size);
        last[1] = OurCount(app, work / "projects" / "balls", "", size);
        last[2] = ReferenceCount(work / "series", why);
        for (int i = 0; i < 3; ++i)
            if (last[i].seconds >= 0.0) seconds[i].push_back(last[i].seconds);
    }
    const double loadAfter = LoadAverage();
    RunFigures figures[3];
    for (int i = 0; i < 3; ++i) {
        if (seconds[i].empty()) {
            printf("%-27s: did not run%s%s\n", names[i], i == 2 ? " (scripts/bench-deps.sh installs scipy and "
                                                                   "scikit-image): " : "", i == 2 ? why.c_str() : "");
            continue;
        }
        figures[i] = SummariseRuns(seconds[i]);
        double error = 0.0;
        const int matched = Matched(truth, last[i].found, error);
        printf("%-27s: %s; %zu found, %d of %d centres within one voxel (mean %.2f)\n", names[i],
               DescribeRuns(figures[i]).c_str(), last[i].found.size(), matched, balls, error);
    }
    if (!seconds[2].empty())
        for (int i = 0; i < 2; ++i)
            if (!seconds[i].empty())
                printf("ratio of medians, %s / reference: %.2f (below 1: ours is faster)\n", i == 0 ? "sync " : "async",
                       figures[i].median / figures[2].median);
    printf("machine load (1 min) before %.1f, after %.1f\n", loadBefore, loadAfter);
    std::filesystem::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t points = argc > 1 ? size_t(std::atol(argv[1])) : 200000;
    const size_t queries = argc > 2 ? size_t(std::atol(argv[2])) : 20000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    RadiusQueries(points, queries);
    Count(runs);
    return 0;
}

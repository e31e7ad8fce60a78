// Automatic counting against in-run references:
//  1. Radius queries of PointKDTree against nanoflann's kd-tree on the same points (build and
//     queries timed apart; the found counts must agree).
//  2. A 512 x 512 x 64 volume of bright balls counted by `qvistor auto-count` (the count alone,
//     as the command reports it, synchronous and asynchronous) against scipy's
//     distance_transform_edt with scikit-image's peak_local_max on the same voxels
//     (bench/autocount_reference.py), with how many true centres each finds within one voxel.
//
//   autocount_bench [points queries]   (default 200000 20000); part 2 needs a display
//   (xvfb-run -a) and python3-scipy, python3-skimage (scripts/bench-deps.sh).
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

#include "apps/qvistor/samplegenerator.h"
#include "foundation/voxels/autoannotation/pointkdtree.h"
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

void Count() {
    if (!std::getenv("DISPLAY")) {
        printf("count: no display (run under xvfb-run -a); skipped\n");
        return;
    }
    const glm::ivec3 size(512, 512, 64);
    const int balls = 300;
    const float threshold = 0.1f;
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "qvistor-autocount-bench";
    std::filesystem::remove_all(work);
    std::vector<glm::vec3> truth;
    if (!QvApp::GenerateSphereSeries((work / "series").string(), size, balls, 5.0f, truth)) return;
    const std::string app = QVISTOR_APP_PATH;
    RunCommand("'" + app + "' create-project '" + (work / "series" / "sample_0000.tif").string() + "' '" +
        (work / "projects").string() + "' balls > /dev/null");
    // The same voxels for the reference, as the series holds them.
    {
        std::ofstream raw(work / "volume.u16", std::ios::binary);
        std::vector<uint16_t> plane(size_t(size.x) * size.y);
        for (int z = 0; z < size.z; ++z) {
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    float v = 300.0f;  // the generator's background without its sparse noise
                    for (const glm::vec3& c : truth)
                        v += 40000.0f * std::clamp(5.5f - glm::length(glm::vec3(x, y, z) - c), 0.0f, 1.0f);
                    plane[size_t(y) * size.x + x] = uint16_t(std::min(v, 65535.0f));
                }
            raw.write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size() * 2));
        }
    }
    const glm::vec3 half = glm::vec3(size) * 0.5f;
    for (const char* mode : {"--sync", ""}) {
        const std::string out = RunCommand("'" + app + "' auto-count '" + (work / "projects" / "balls").string() +
                                    "' --threshold 0.1 --kernel 3 " + mode + " 2>/dev/null");
        std::istringstream lines(out);
        std::string line;
        std::vector<glm::vec3> found;
        double seconds = -1.0;
        while (std::getline(lines, line)) {
            glm::vec3 p;
            if (line.rfind("  ", 0) == 0 && sscanf(line.c_str(), "%f %f %f", &p.x, &p.y, &p.z) == 3)
                found.push_back(p + half - 0.5f);
            sscanf(line.c_str(), "Count time: %lf", &seconds);
        }
        double error = 0.0;
        const int matched = Matched(truth, found, error);
        printf("qvistor auto-count %-6s: %.3f s, %zu found, %d of %d centres within one voxel (mean %.2f)\n",
               *mode ? mode : "async", seconds, found.size(), matched, balls, error);
    }
    char args[256];
    snprintf(args, sizeof(args), " %d %d %d %g 3", size.x, size.y, size.z, threshold);
    const std::string out = RunCommand("/usr/bin/python3 '" + std::string(QVISTOR_SOURCE_DIR) + "/bench/autocount_reference.py' '" +
                                (work / "volume.u16").string() + "'" + args + " 2>&1");
    std::istringstream lines(out);
    std::string line;
    std::vector<glm::vec3> peaks;
    double seconds = -1.0;
    while (std::getline(lines, line)) {
        glm::vec3 p;
        if (sscanf(line.c_str(), "peak %f %f %f", &p.x, &p.y, &p.z) == 3) peaks.push_back(p);
        sscanf(line.c_str(), "seconds %lf", &seconds);
    }
    if (seconds < 0.0) {
        printf("scipy + scikit-image: did not run (scripts/bench-deps.sh installs them): %s\n", out.substr(0, 200).c_str());
        return;
    }
    double error = 0.0;
    const int matched = Matched(truth, peaks, error);
    printf("scipy EDT + peak_local_max: %.3f s, %zu found, %d of %d centres within one voxel (mean %.2f)\n", seconds,
           peaks.size(), matched, balls, error);
    std::filesystem::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t points = argc > 1 ? size_t(std::atol(argv[1])) : 200000;
    const size_t queries = argc > 2 ? size_t(std::atol(argv[2])) : 20000;
    RadiusQueries(points, queries);
    Count();
    return 0;
}

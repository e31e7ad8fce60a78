// Counting points through the C exports beside the same C++ calls in the same run: 100,000
// points inserted into a manager bound to a new project (each written to the project's
// database, as the engine does) and exported as CSV. Both paths run in turns on managers of
// their own; the figure is the median of 9 pairs with the slowest and fastest, and the
// exports' cost over the C++ calls. Goal: under 2 % added.
// usage: annotationexports_bench [POINTS]   (default 100000)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "exporthost.h"
#include "foundation/countingpointmanager/countingpointmanager.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/project.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;
using BenchHost::Seconds;

constexpr int k_runs = 9;

// Dense points over a 512 x 512 x 128 volume, colours cycling through the seven.
glm::vec3 PointAt(int i) { return glm::vec3(float(i % 512), float((i / 512) % 512), float(i % 128)); }

struct Scratch {
    fs::path folder;
    void* project = nullptr;
    void* path = nullptr;
};

// A new project for one run; its folder is removed afterwards.
Scratch NewProject(const fs::path& root, int run, const char* side) {
    Scratch s;
    s.folder = root / (std::string(side) + std::to_string(run));
    fs::create_directories(s.folder);
    void* folder = CSharp_new_path((s.folder / "project").string().c_str());
    s.project = CSharp_CreateProject__SWIG_1(folder, "bench");
    CSharp_delete_path(folder);
    return s;
}

void Drop(Scratch& s) {
    CSharp_delete_Project(s.project);
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
}

double ThroughExports(const fs::path& root, int run, int points) {
    Scratch s = NewProject(root, run, "exports");
    void* voxel = CSharp_new_vec3(1.0f, 1.0f, 2.0f);
    void* extent = CSharp_new_vec3(512.0f, 512.0f, 128.0f);
    void* frame = CSharp_new_CoordinateFrame__SWIG_1(voxel, extent);
    void* out = CSharp_new_path((s.folder / "counts.csv").string().c_str());
    void* counts = CSharp_new_CountingPointManager();
    void* db = CSharp_Project_GetDBAccessor(s.project);
    const double seconds = Seconds([&] {
        CSharp_CountingPointManager_InjectDB(counts, db);
        for (int i = 0; i < points; ++i) {
            const glm::vec3 p = PointAt(i);
            // The host's vector is its own address of three floats, as a C# host's vec3 is.
            CSharp_CountingPointManager_InsertPoint(counts, const_cast<glm::vec3*>(&p), i % 7);
        }
        if (!CSharp_CountingPointManager_DumpCSV(counts, out, frame)) std::abort();
    });
    if (CSharp_CountingPointManager_GetTotalCount(counts) != points) std::abort();
    CSharp_delete_DBAccessor(db);
    CSharp_delete_CountingPointManager(counts);
    CSharp_delete_path(out);
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_vec3(voxel);
    CSharp_delete_vec3(extent);
    Drop(s);
    return seconds;
}

double ThroughCpp(const fs::path& root, int run, int points) {
    Scratch s = NewProject(root, run, "cpp");
    const ProjectIO::CoordinateFrame frame(glm::vec3(1.0f, 1.0f, 2.0f), glm::vec3(512.0f, 512.0f, 128.0f));
    const fs::path out = s.folder / "counts.csv";
    CountingPointManager counts;
    const ProjectIO::DBAccessor db = static_cast<ProjectIO::Project*>(s.project)->GetDBAccessor();
    const double seconds = Seconds([&] {
        counts.InjectDB(db);
        for (int i = 0; i < points; ++i) counts.InsertPoint(PointAt(i), i % 7);
        if (!counts.DumpCSV(out, frame)) std::abort();
    });
    if (counts.GetTotalCount() != points) std::abort();
    Drop(s);
    return seconds;
}

struct Figures {
    double median, slowest, fastest;
};

Figures Of(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.back(), seconds.front()};
}

}  // namespace

int main(int argc, char** argv) {
    const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    BenchHost::Register();
    const fs::path root = fs::temp_directory_path() / ("qvbench_annotationexports_" + std::to_string(getpid()));
    fs::create_directories(root);
    std::vector<double> exports, cpp, ratios;
    for (int run = 0; run < k_runs; ++run) {
        // In turns, the starting side alternating, so that neither gains a warm cache.
        double e, c;
        if (run % 2 == 0) {
            e = ThroughExports(root, run, points);
            c = ThroughCpp(root, run, points);
        } else {
            c = ThroughCpp(root, run, points);
            e = ThroughExports(root, run, points);
        }
        exports.push_back(e);
        cpp.push_back(c);
        ratios.push_back(e / c);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    const Figures e = Of(exports), c = Of(cpp), r = Of(ratios);
    std::printf("%d counting points inserted and exported as CSV, median of %d (slowest .. fastest)\n", points, k_runs);
    std::printf("  through the exports  %8.3f s  (%.3f .. %.3f)\n", e.median, e.slowest, e.fastest);
    std::printf("  C++ calls            %8.3f s  (%.3f .. %.3f)\n", c.median, c.slowest, c.fastest);
    std::printf("  exports / C++, median of the pairs: %.4f (%+.2f %% added; pairs %.4f .. %.4f); goal: under 2 %%\n",
                r.median, (r.median - 1.0) * 100.0, r.fastest, r.slowest);
    return 0;
}

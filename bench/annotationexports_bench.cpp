// Counting points through the C exports beside the same C++ calls in the same run: 100,000
// points inserted into a manager bound to a new project (each written to the project's
// database, as the engine does) and exported as CSV, on two managers and projects of their own,
// one through the exports and one through the C++ calls. The insertions run in turns of 2,000
// points a side, the exports of the whole list in turns too; each turn is timed in the calling
// thread's CPU time (the database's background compactions are not the caller's) and in wall
// time. Figures: totals per side and the exports' cost over the C++ calls as the median of the
// pairs of turns, and both steps together as those medians weighted by each step's share of the
// C++ time. Goal: under 2 % added.
// usage: annotationexports_bench [POINTS]   (default 100000)
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "exporthost.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/project.h"
#include "qvistorexports.h"
#include "benchconditions.h"

namespace {

namespace fs = std::filesystem;
using BenchHost::Seconds;

constexpr int k_chunk = 2000;
constexpr int k_exportTurns = 9;

// Dense points over a 512 x 512 x 128 volume, colours cycling through the seven.
glm::vec3 PointAt(int i) { return glm::vec3(float(i % 512), float((i / 512) % 512), float(i % 128)); }

double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Times {
    double cpu = 0.0, wall = 0.0;
};

template <class Work>
Times Time(Work&& work) {
    const double cpu = ThreadSeconds();
    const double wall = Seconds([&] { work(); });
    return {ThreadSeconds() - cpu, wall};
}

// One turn of both sides, the exports' time first; the starting side alternates, so that
// neither gains a warm cache.
template <class Exports, class Cpp>
std::pair<Times, Times> Turn(int turn, Exports&& viaExports, Cpp&& viaCpp) {
    if (turn % 2 == 0) {
        const Times e = Time(viaExports);
        return {e, Time(viaCpp)};
    }
    const Times c = Time(viaCpp);
    return {Time(viaExports), c};
}

// A new project in its own folder under `root`.
void* NewProject(const fs::path& root, const char* side) {
    const fs::path folder = root / side;
    fs::create_directories(folder);
    void* path = CSharp_new_path((folder / "project").string().c_str());
    void* project = CSharp_CreateProject__SWIG_1(path, "bench");
    CSharp_delete_path(path);
    return project;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Line(const char* what, const Times& exports, const Times& cpp, const std::vector<double>& ratios) {
    std::printf("  %-8s exports %7.3f s CPU (%7.3f s wall)   C++ %7.3f s CPU (%7.3f s wall)   "
                "exports/C++ %.4f, median of %zu turns %.4f (%+.2f %%)\n",
                what, exports.cpu, exports.wall, cpp.cpu, cpp.wall, exports.cpu / cpp.cpu, ratios.size(),
                Median(ratios), (Median(ratios) - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int points = argc > 1 ? std::max(k_chunk, std::atoi(argv[1])) : 100000;
    BenchHost::Register();
    const fs::path root = fs::temp_directory_path() / ("qvbench_annotationexports_" + std::to_string(getpid()));
    fs::create_directories(root);
    void* exportsProject = NewProject(root, "exports");
    void* cppProject = NewProject(root, "cpp");

    // Through the exports: the host's handles.
    void* voxel = CSharp_new_vec3(1.0f, 1.0f, 2.0f);
    void* extent = CSharp_new_vec3(512.0f, 512.0f, 128.0f);
    void* frame = CSharp_new_CoordinateFrame__SWIG_1(voxel, extent);
    void* out = CSharp_new_path((root / "exports.csv").string().c_str());
    void* counts = CSharp_new_CountingPointManager();
    void* db = CSharp_Project_GetDBAccessor(exportsProject);
    CSharp_CountingPointManager_InjectDB(counts, db);
    // Through C++: the same classes called directly.
    const ProjectIO::CoordinateFrame cppFrame(glm::vec3(1.0f, 1.0f, 2.0f), glm::vec3(512.0f, 512.0f, 128.0f));
    const fs::path cppOut = root / "cpp.csv";
    CountingPointManager cppCounts;
    cppCounts.InjectDB(static_cast<ProjectIO::Project*>(cppProject)->GetDBAccessor());

    Times insertExports, insertCpp, dumpExports, dumpCpp;
    std::vector<double> insertRatios, dumpRatios;
    for (int first = 0, turn = 0; first < points; first += k_chunk, ++turn) {
        const int last = std::min(points, first + k_chunk);
        auto viaExports = [&] {
            for (int i = first; i < last; ++i) {
                const glm::vec3 p = PointAt(i);
                // The host's vector is its own address of three floats, as a C# host's vec3 is.
                CSharp_CountingPointManager_InsertPoint(counts, const_cast<glm::vec3*>(&p), i % 7);
            }
        };
        auto viaCpp = [&] {
            for (int i = first; i < last; ++i) cppCounts.InsertPoint(PointAt(i), i % 7);
        };
        const auto [e, c] = Turn(turn, viaExports, viaCpp);
        insertExports.cpu += e.cpu, insertExports.wall += e.wall, insertCpp.cpu += c.cpu, insertCpp.wall += c.wall;
        insertRatios.push_back(e.cpu / c.cpu);
    }
    if (CSharp_CountingPointManager_GetTotalCount(counts) != points || cppCounts.GetTotalCount() != points) std::abort();
    for (int turn = 0; turn < k_exportTurns; ++turn) {
        auto viaExports = [&] { if (!CSharp_CountingPointManager_DumpCSV(counts, out, frame)) std::abort(); };
        auto viaCpp = [&] { if (!cppCounts.DumpCSV(cppOut, cppFrame)) std::abort(); };
        const auto [e, c] = Turn(turn, viaExports, viaCpp);
        dumpExports.cpu += e.cpu, dumpExports.wall += e.wall, dumpCpp.cpu += c.cpu, dumpCpp.wall += c.wall;
        dumpRatios.push_back(e.cpu / c.cpu);
    }
    std::printf("%d counting points inserted (turns of %d) and exported as CSV (%d turns), through the exports "
                "and through the same C++ calls:\n", points, k_chunk, k_exportTurns);
    Line("insert", insertExports, insertCpp, insertRatios);
    Line("export", dumpExports, dumpCpp, dumpRatios);
    // The medians of the turns weighted by each step's share of the C++ time: one slow turn of
    // a loaded machine does not decide the figure.
    const double total = (Median(insertRatios) * insertCpp.cpu + Median(dumpRatios) * dumpCpp.cpu) /
                         (insertCpp.cpu + dumpCpp.cpu);
    std::printf("  both     exports/C++ %.4f (%+.2f %% added, the turns' medians by each step's share); goal: "
                "under 2 %%\n", total, (total - 1.0) * 100.0);

    CSharp_delete_DBAccessor(db);
    CSharp_delete_CountingPointManager(counts);
    CSharp_delete_path(out);
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_vec3(voxel);
    CSharp_delete_vec3(extent);
    CSharp_delete_Project(exportsProject);
    CSharp_delete_Project(cppProject);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    BenchConditions::Print(k_exportTurns, "export turns, median taken");
    return 0;
}

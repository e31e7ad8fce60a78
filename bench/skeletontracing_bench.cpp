// Assisted tracing and skeleton drawing: the helper-graph rebuild at 10^3 to 10^5 random
// points against scipy's cKDTree(points).query_pairs(radius, output_type="ndarray") on the same
// points and radius (both give every pair within the radius; ours also lays out the graph), the
// A* path search against igraph's shortest paths on the same edges (whose lengths must agree),
// and the drawing job's fill of a 10^5- and 10^6-vertex skeleton against a plain loop writing
// the same number of renderer vertices, all in one run (/usr/bin/python3 with python3-scipy and
// python3-igraph; scripts/bench-deps.sh). Rebuilds and fills run in rounds that alternate
// ours and the reference; each round starts both sides afresh (a new manager, a new Python
// process) and takes each side's best of three; the ratio printed is the median over the
// rounds with its lowest and highest.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "skeletons/swcmanager/swcmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int k_rounds = 5;

// Works on a copy and averages the two middle values when the count is even: 1 and 3 give 2. The
// vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// "median M (lowest L, highest H)" of the per-round ratios.
void PrintRatios(const char* what, const std::vector<double>& ratios) {
    // The list is empty when the reference failed in the first round; there is then no median to
    // take and no smallest or largest element to dereference.
    if (ratios.empty()) return;
    std::printf("  %s: engine speed / reference speed, median %.2f over %zu alternating rounds (lowest %.2f, highest %.2f)\n",
                what, Median(ratios), ratios.size(), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

// Takes the place of the engine's logging function, so that only the benchmark's own lines are
// printed.
void Silent(const char*, va_list) {}

// "pairs" prints the best time, twice the number of pairs and the first time; the doubling is
// there because query_pairs lists each pair once while the engine counts both directions. The
// other mode prints the seconds per search and then one length per query, -1 where no path exists.
// Building the tree and the igraph graph stays outside the search time.
constexpr const char* k_reference = R"PY(
import sys, time
import numpy as np
what = sys.argv[1]
points = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 3)
radius = float(sys.argv[3])
if what == "pairs":
    from scipy.spatial import cKDTree
    times = []
    for _ in range(3):
        start = time.perf_counter()
        pairs = cKDTree(points).query_pairs(radius, output_type="ndarray")
        times.append(time.perf_counter() - start)
    print("%.6f %d %.6f" % (min(times), 2 * len(pairs), times[0]))
else:
    import igraph
    from scipy.spatial import cKDTree
    pairs = cKDTree(points).query_pairs(radius, output_type="ndarray")
    weights = np.sqrt(((points[pairs[:, 0]] - points[pairs[:, 1]]) ** 2).sum(axis=1))
    g = igraph.Graph(n=len(points), edges=pairs.tolist())
    g.es["w"] = weights.tolist()
    queries = np.fromfile(sys.argv[4], dtype=np.int64).reshape(-1, 2)
    lengths = []
    start = time.perf_counter()
    for s, t in queries:
        path = g.get_shortest_paths(int(s), to=int(t), weights="w", output="epath")[0]
        lengths.append(sum(g.es[e]["w"] for e in path) if path or s == t else -1.0)
    per = (time.perf_counter() - start) / len(queries)
    print("%.9f %s" % (per, " ".join("%.9f" % x for x in lengths)))
)PY";

// Gives the script's whole output, or an empty string if it did not start or did not end with
// status 0. The callers see that as a failed sscanf and skip the comparison.
std::string RunReference(const fs::path& script, const std::string& arguments) {
    const std::string command = "/usr/bin/python3 " + script.string() + " " + arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

// Points in a cube of side 1000 with about ten neighbours each within the radius.
std::vector<std::vector<double>> RandomPoints(size_t n, double& radius) {
    // The number of points is the seed, so each size has its own set of points, the same in every
    // run.
    std::mt19937 random{static_cast<unsigned>(n)};
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::vector<std::vector<double>> points(n);
    for (auto& p : points) p = {coordinate(random), coordinate(random), coordinate(random)};
    // Solves (4/3) pi r^3 * n / 10^9 = 10 for r, the radius of a sphere that holds ten points at
    // the cube's mean density. 1000 points give about 133.65 and 100,000 about 28.79, so the
    // neighbours per point stay alike while n grows. Points near a face have fewer, since part of
    // their sphere lies outside.
    radius = std::cbrt(10.0 * 1e9 * 3.0 / (4.0 * M_PI * double(n)));
    return points;
}

// Writes three doubles per point with no header, in index order, so that row i in the script is
// the same point as node i in the engine.
void WritePoints(const fs::path& file, const std::vector<std::vector<double>>& points) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& p : points) out.write(reinterpret_cast<const char*>(p.data()), 3 * sizeof(double));
}

// Adds up the straight distances between consecutive nodes of the trace. The node numbers are used
// as indices into points, so these must be the points the helper graph was built from. A trace
// with one node or none has length 0.
double TraceLength(const std::vector<SWCManager::TracePoint>& trace, const std::vector<std::vector<double>>& points) {
    double length = 0.0;
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
        const auto& a = points[size_t(trace[i].node)];
        const auto& b = points[size_t(trace[i + 1].node)];
        length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    return length;
}

// Times the helper-graph rebuild against cKDTree round by round and, if searches is set, then
// checks and times path searches on the same points. The search part builds its own manager,
// because those of the rounds are gone by then.
void BenchHelperGraph(size_t n, const fs::path& folder, const fs::path& script, bool searches) {
    double radius = 0.0;
    const std::vector<std::vector<double>> points = RandomPoints(n, radius);
    const fs::path file = folder / "points.raw";
    WritePoints(file, points);
    std::vector<double> ratios, firstRatios;
    int64_t edges = 0;
    for (int round = 0; round < k_rounds; ++round) {
        // A new manager for each round makes its first rebuild start without memory from earlier
        // ones; the two that follow reuse the manager. That is why the first time is kept apart
        // from the best.
        SWCManager fresh;
        fresh.SetHelperNodes(points);
        fresh.SetHelperGraphRadius(float(radius));
        double best = 1e300, first = 0.0;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            edges = fresh.RecalculateHelperGraph();
            best = std::min(best, Seconds(start));
            if (run == 0) first = Seconds(start);
        }
        // The radius is narrowed to float first, because that is what the engine was given. With
        // the unrounded double, a pair right at the limit could count on one side and not on the
        // other.
        const std::string pairs = RunReference(script, "pairs " + file.string() + " " + std::to_string(double(float(radius))));
        double seconds = 0.0, referenceFirst = 0.0;
        long long referenceEdges = 0;
        if (std::sscanf(pairs.c_str(), "%lf %lld %lf", &seconds, &referenceEdges, &referenceFirst) != 3) {
            std::printf("  reference, cKDTree: not available (install python3-scipy)\n");
            // Leaves the rounds but not the function: the ratios gathered so far are still
            // printed, and the searches still run.
            break;
        }
        std::printf("helper graph, %zu points, radius %.2f, round %d: %lld edges in %.5f s (first %.5f s); "
                    "cKDTree.query_pairs %.5f s (first %.5f s), %lld directed pairs (ratio %.2f, first runs %.2f)\n",
                    n, radius, round + 1, (long long)edges, best, first, seconds, referenceFirst, referenceEdges,
                    seconds / best, referenceFirst / first);
        // Both numbers count each pair in both directions, so they should match exactly; a
        // difference means the two times are not for the same work.
        if (referenceEdges != edges) std::printf("  the edge counts differ\n");
        ratios.push_back(seconds / best);
        firstRatios.push_back(referenceFirst / first);
    }
    PrintRatios("helper-graph rebuild, best of three", ratios);
    PrintRatios("helper-graph rebuild, first of three (fresh memory on both sides)", firstRatios);
    if (!searches) return;

    SWCManager manager;
    manager.SetHelperNodes(points);
    manager.SetHelperGraphRadius(float(radius));
    manager.RecalculateHelperGraph();
    std::mt19937 random(3);
    std::vector<int64_t> queries;
    // Makes 100 queries, stored as 200 numbers, start and end in turn. Both ends are drawn freely,
    // so a query may join a point to itself or to one it cannot reach.
    for (int i = 0; i < 100; ++i) {
        queries.push_back(int64_t(random() % n));
        queries.push_back(int64_t(random() % n));
    }
    std::vector<double> lengths;
    const auto start = Clock::now();
    for (size_t i = 0; i < queries.size(); i += 2) {
        const bool found = manager.ComputeShortestPath({queries[i], queries[i + 1]}, true);
        // The trace is read straight after its search, before the next one runs. -1 stands for no
        // path, as in the script, and cannot be mistaken for a length.
        lengths.push_back(found ? TraceLength(manager.GetOnTheFlyTrace(), points) : -1.0);
    }
    // The time includes adding up the lengths, which the script also does inside its timed loop.
    const double per = Seconds(start) / double(lengths.size());
    std::printf("A* on the %zu-point helper graph: %.3f ms per search (%zu searches)\n", n, per * 1e3, lengths.size());
    const fs::path queryFile = folder / "queries.raw";
    std::ofstream(queryFile, std::ios::binary).write(reinterpret_cast<const char*>(queries.data()),
                                                     std::streamsize(queries.size() * sizeof(int64_t)));
    // The script gets the same points and the same rounded radius and finds the pairs again
    // itself, so igraph searches the same edges without a file of them.
    const std::string reference =
        RunReference(script, "paths " + file.string() + " " + std::to_string(double(float(radius))) + " " + queryFile.string());
    const char* text = reference.c_str();
    int consumed = 0;
    double referencePer = 0.0;
    // %n stores how many characters were read but does not count as a field, so success is still
    // 1. The count moves text past the number, and the lengths can then be read one by one.
    if (std::sscanf(text, "%lf%n", &referencePer, &consumed) != 1) {
        std::printf("  reference, igraph: not available (install python3-igraph)\n");
        return;
    }
    text += consumed;
    double worst = 0.0;
    size_t compared = 0;
    for (double mine : lengths) {
        double theirs = 0.0;
        // Stops when the script gave fewer lengths than there were queries; the number compared is
        // printed, so a short answer can be seen.
        if (std::sscanf(text, "%lf%n", &theirs, &consumed) != 1) break;
        text += consumed;
        // If only one side found a path, the difference becomes infinite, which no later value can
        // hide. Where both found none, there is nothing to measure, but the query still counts as
        // compared.
        if ((mine < 0.0) != (theirs < 0.0)) worst = INFINITY;
        else if (mine >= 0.0) worst = std::max(worst, std::fabs(mine - theirs));
        ++compared;
    }
    std::printf("  reference, igraph get_shortest_paths (Dijkstra): %.3f ms per search (ratio %.2f: engine speed / reference speed); "
                "largest length difference over %zu paths: %.3g\n",
                referencePer * 1e3, referencePer / per, compared, worst);
}

// Builds a path of n vertices laid out in rows of 1000, then times filling the renderer with it
// against a plain loop that writes as many renderer vertices. Each round uses a new renderer,
// while the manager with the skeleton is built once.
void BenchDraw(size_t n) {
    SWCManager manager;
    for (size_t i = 0; i < n; ++i) {
        glm::vec3 p(float(i % 1000), float(i / 1000), 0.0f);
        const int64_t id = manager.InsertPoint(p, 1.0f, 3);
        // Joins each point to the one before, which relies on InsertPoint giving out consecutive
        // ids. At a row's end the edge runs back across the picture: vertex 1000 at (0, 1) is
        // joined to vertex 999 at (999, 0).
        if (i > 0) manager.InsertEdge(id, id - 1);
    }
    const SWCManager::DrawScene scene;
    const auto& graph = manager.GetGraph().vertices;
    std::vector<double> ratios;
    for (int round = 0; round < k_rounds; ++round) {
        GeometryRenderer renderer(GeometryRenderer::k_maxClipPlanes);
        manager.Update(renderer, scene);  // the first fill sizes the renderer's lists
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            // Clearing comes before the clock starts, so only the fill is timed; the plain loop
            // below treats its list the same way.
            renderer.Clear(false);
            const auto start = Clock::now();
            manager.Update(renderer, scene);
            best = std::min(best, Seconds(start));
        }
        // Read after the last fill, so that the plain loop writes exactly as many vertices as one
        // frame holds.
        const size_t vertices = renderer.GetVertices().size();
        // The least any fill can do: write as many renderer vertices from the same positions
        // into a list sized beforehand, as the renderer's is.
        std::vector<GeometryVertex> plain;
        // Reserving once is enough for all three runs, as clear keeps the capacity; no push_back
        // in the timed loop has to allocate.
        plain.reserve(vertices);
        double reference = 1e300;
        for (int run = 0; run < 3; ++run) {
            plain.clear();
            const auto start = Clock::now();
            for (size_t k = 0; k < vertices; ++k) {
                // A frame may hold more renderer vertices than the skeleton has points, so the
                // index wraps: with 100,000 points, k = 100,000 reads point 0 again.
                const SWCP::Vertex& v = graph[k % graph.size()];
                GeometryVertex out;
                out.position = glm::vec3(float(v.x), float(v.y), float(v.z));
                out.size = v.radius;
                out.color[3] = 255;
                plain.push_back(out);
            }
            reference = std::min(reference, Seconds(start));
        }
        std::printf("drawing fill of %zu vertices and %zu edges, round %d: %.2f ms per frame (%zu renderer vertices); "
                    "plain loop %.2f ms (ratio %.2f)\n",
                    n, n - 1, round + 1, best * 1e3, vertices, reference * 1e3, reference / best);
        ratios.push_back(reference / best);
    }
    PrintRatios("drawing fill", ratios);
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    const fs::path folder = fs::temp_directory_path() / ("qvistor-bench-tracing-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "reference.py";
    std::ofstream(script) << k_reference;
    // The searches run only at the largest size; the smaller ones time the rebuild alone.
    for (size_t n : {size_t(1000), size_t(10000), size_t(100000)}) BenchHelperGraph(n, folder, script, n == 100000);
    for (size_t n : {size_t(100000), size_t(1000000)}) BenchDraw(n);
    fs::remove_all(folder);
    BenchConditions::Print(k_rounds, "rounds");
    return 0;
}

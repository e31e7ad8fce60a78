// Neuron skeletons: SWC parsing of a 100 MB file in MB/s against pandas' read_csv of the same
// file, and RecomputeComponents and DeletePoint on a 10^6-vertex chain and a random tree of
// 10^6 vertices against scipy's connected_components on the same edges, all in one run
// (/usr/bin/python3 with python3-pandas and python3-scipy; scripts/bench-deps.sh).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "skeletons/swcmanager/swcmanager.h"
#include "voxels/swcparser.h"
#include "kzframework/kzassert.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Installed as LoggingFunc in main so that the engine's log lines are dropped and do not mix with
// the printed figures.
void Silent(const char*, va_list) {}

// The first argument picks the mode. "parse" prints the best of three times and the row count. Any
// other value prints the best labelling time, the mean time per deletion and the component count
// before any deletion. Deletions add up: each filters the edges left by the one before. The
// callers' sscanf formats must match these two print lines.
constexpr const char* k_reference = R"PY(
import sys, time
import numpy as np
what = sys.argv[1]
if what == "parse":
    import pandas as pd
    best = 1e300
    for _ in range(3):
        start = time.perf_counter()
        frame = pd.read_csv(sys.argv[2], sep=" ", comment="#", header=None, skipinitialspace=True)
        best = min(best, time.perf_counter() - start)
    print("%.6f %d" % (best, len(frame)))
else:
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import connected_components
    edges = np.fromfile(sys.argv[2], dtype=np.int64).reshape(-1, 2)
    n = int(sys.argv[3])
    deleted = [int(v) for v in sys.argv[4].split(",")]
    def label(e):
        m = csr_matrix((np.ones(len(e), dtype=np.int8), (e[:, 0], e[:, 1])), shape=(n, n))
        return connected_components(m, directed=False)[0]
    best = 1e300
    for _ in range(3):
        start = time.perf_counter()
        count = label(edges)
        best = min(best, time.perf_counter() - start)
    # A deletion: the vertex's edges go and the components are labelled again.
    start = time.perf_counter()
    e = edges
    for v in deleted:
        e = e[(e[:, 0] != v) & (e[:, 1] != v)]
        label(e)
    delete = (time.perf_counter() - start) / len(deleted)
    print("%.6f %.6f %d" % (best, delete, count))
)PY";

// Returns what the script printed, or an empty string when it could not be started or ended with
// an error. Callers need no separate error path: sscanf on an empty string fills no field, and
// they then report the reference as not available.
std::string RunReference(const fs::path& script, const std::string& arguments) {
    const std::string command = "/usr/bin/python3 " + script.string() + " " + arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
        // Clearing the text on a failed exit keeps partial output from being read as a result.
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

// Writes a generated SWC file, parses it three times with the engine, then lets pandas read the
// same file. The file is deleted at the end because of its size, before the component benchmarks
// start.
void BenchParse(const fs::path& folder, const fs::path& script) {
    // About 100 MB of samples of a random forest, as tracing tools write them.
    const fs::path file = folder / "forest.swc";
    // The fixed seed makes the forest repeatable from one run to the next.
    std::mt19937 random(10);
    std::uniform_real_distribution<double> coordinate(0.0, 20000.0);
    {
        std::ofstream out(file, std::ios::binary);
        out << "# a generated forest\n";
        char line[256];
        size_t written = 0;
        for (long id = 1; written < 100u * 1000 * 1000; ++id) {
            // About one sample in 1000 starts a new tree with parent -1; the others hang on one of
            // the 50 samples before them. For id 100 the parent lies between 50 and 99, for id 2
            // it can only be 1. A parent thus always has a lower id and no cycle can form. Testing
            // id == 1 first also avoids a remainder by zero, as id - 1 would be 0 there.
            const long parent = id == 1 || random() % 1000 == 0 ? -1 : id - 1 - long(random() % std::min<long>(id - 1, 50));
            const int length = std::snprintf(line, sizeof(line), "%ld %d %.3f %.3f %.3f %.3f %ld\n", id, int(random() % 5),
                                             coordinate(random), coordinate(random), coordinate(random),
                                             1.0 + coordinate(random) / 5000.0, parent);
            out.write(line, length);
            written += size_t(length);
        }
    }
    // Megabytes are 10^6 bytes here, for both speeds. The size is read after the stream's block
    // has closed, so nothing is left in its buffer.
    const double megabytes = double(fs::file_size(file)) / 1e6;
    double best = 1e300;
    size_t vertices = 0;
    // Each run gets a new parser and graph, so none profits from memory that an earlier one had
    // already filled. They are destroyed after the time has been taken.
    for (int run = 0; run < 3; ++run) {
        SWCP::Parser parser;
        SWCP::Graph graph;
        const auto start = Clock::now();
        if (!parser.ReadSWCFromFile(file.string().c_str(), graph)) std::printf("parse failed\n");
        best = std::min(best, Seconds(start));
        vertices = graph.vertices.size();
    }
    std::printf("SWCP::Parser on %.1f MB (%zu samples): %.3f s, %.1f MB/s\n", megabytes, vertices, best, megabytes / best);
    const std::string reference = RunReference(script, "parse " + file.string());
    double seconds = 0.0;
    long rows = 0;
    if (std::sscanf(reference.c_str(), "%lf %ld", &seconds, &rows) == 2)
        std::printf("reference, pandas read_csv of the same file (%ld rows): %.3f s, %.1f MB/s (ratio %.2f: engine speed / reference speed)\n",
                    rows, seconds, megabytes / seconds, seconds / best);
    else
        std::printf("reference, pandas read_csv: not available (install python3-pandas)\n");
    fs::remove(file);
}

// Loads the graph into a manager backed by a scratch database, times three full labellings, then
// the deletions, and runs scipy on the same edges and vertices. Vertex ids must run from 0 to the
// vertex count minus 1, because the script uses them as matrix indices, and the list of deletions
// must not be empty, as its size is a divisor.
void BenchComponents(const char* name, const SWCP::Graph& graph, const std::vector<int64_t>& deleted, const fs::path& folder,
                     const fs::path& script) {
    // The name may contain a space, as "random tree" does, because this path is never put on the
    // shell command line.
    const fs::path dbFolder = folder / (std::string(name) + "-db");
    ProjectIO::DBAccessor db;
    db.SetPath(dbFolder.wstring());
    if (!db.Open({true, true, false}) || !db.AddDirectory("default")) {
        std::printf("%s: the scratch database did not open\n", name);
        return;
    }
    SWCManager manager;
    manager.InjectDB(db);
    manager.IngestSWCGraph(graph, ProjectIO::CoordinateFrame(glm::vec3(1.0f), glm::vec3(1.0f)));
    manager.InjectDB(db);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        manager.RecomputeComponents();
        best = std::min(best, Seconds(start));
    }
    // Taken before the deletions, so that it can be compared with the count from scipy, which is
    // also the one for the whole graph.
    const size_t components = manager.GetComponentMembers().size();
    const auto start = Clock::now();
    // The deletions run on the same manager one after another, so the second works on a graph the
    // first has already split. The figure is their mean, as in the script.
    for (int64_t id : deleted) manager.DeletePoint(id);
    const double deletion = Seconds(start) / double(deleted.size());
    size_t after = 0;
    // Only components that still have members are counted. A chain cut at three separate inner
    // vertices, for example, falls into four pieces.
    for (const auto& entry : manager.GetComponentMembers()) after += entry.second.empty() ? 0 : 1;
    std::printf("%s of %zu vertices: RecomputeComponents %.1f ms (%zu components), DeletePoint %.1f ms each (%zu components after %zu)\n",
                name, graph.vertices.size(), best * 1e3, components, deletion * 1e3, after, deleted.size());

    std::vector<int64_t> pairs;
    // Flattens the edges to parent, child, parent, child as 64-bit integers, which is what the
    // script's int64 reshape to two columns reads back.
    for (const SWCP::Edge& e : graph.edges) pairs.insert(pairs.end(), {e.idParent, e.idChild});
    {
        std::ofstream out(folder / "edges.i64", std::ios::binary);
        out.write(reinterpret_cast<const char*>(pairs.data()), std::streamsize(pairs.size() * sizeof(int64_t)));
    }
    std::string list;
    for (int64_t id : deleted) list.append(list.empty() ? "" : ",").append(std::to_string(id));
    // The vertex count goes along because the edge file alone does not show vertices without
    // edges, and each of those is a component of its own.
    const std::string reference = RunReference(
        script, "components " + (folder / "edges.i64").string() + " " + std::to_string(graph.vertices.size()) + " " + list);
    double label = 0.0, remove = 0.0;
    long count = 0;
    // All three fields are needed. Both ratios divide the reference's time by the engine's, so
    // 2.00 means the engine took half as long.
    if (std::sscanf(reference.c_str(), "%lf %lf %ld", &label, &remove, &count) == 3)
        std::printf("reference, scipy connected_components (with its matrix): %.1f ms (%ld components), a deletion %.1f ms "
                    "(ratios %.2f and %.2f: reference time / engine time)\n",
                    label * 1e3, count, remove * 1e3, label / best, remove / deletion);
    else
        std::printf("reference, scipy: not available (install python3-scipy)\n");
    // The database is closed before its folder is removed, so that it no longer works on files
    // that are about to go.
    db.Close();
    fs::remove_all(dbFolder);
}

}  // namespace

int main() {
    LoggingFunc = Silent;
    const fs::path folder = fs::temp_directory_path() / ("qvistor-skeleton-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "reference.py";
    // The stream is a temporary, so the script is complete on disk when this statement ends.
    std::ofstream(script) << k_reference;

    BenchParse(folder, script);

    constexpr int64_t k_vertices = 1000000;
    std::mt19937_64 random(11);
    SWCP::Graph chain, tree;
    for (int64_t id = 0; id < k_vertices; ++id) {
        chain.vertices.emplace_back(id, 0, double(id), 0.0, 0.0, 1.0f);
        tree.vertices.emplace_back(id, 0, double(id), 0.0, 0.0, 1.0f);
        if (id > 0) {
            chain.edges.emplace_back(id - 1, id);
            // Joins each vertex to a random earlier one, 0 to id - 1. With one edge for each
            // vertex but the first and no way to form a cycle, the result is a single tree.
            tree.edges.emplace_back(int64_t(random() % uint64_t(id)), id);
        }
    }
    // The chain is cut at its middle and its quarter points, so each deletion splits a long piece:
    // the first leaves 500,000 vertices on one side and 499,999 on the other.
    BenchComponents("chain", chain, {k_vertices / 2, k_vertices / 4, 3 * k_vertices / 4}, folder, script);
    // Low ids have had the most later vertices to choose them as parent, about 13 children each on
    // average here, so deleting one tends to break the tree into many parts at once.
    BenchComponents("random tree", tree, {1, 2, 3}, folder, script);
    fs::remove_all(folder);
    // The 3 has to follow the number of repetitions written out in the loops above and in the
    // script.
    BenchConditions::Print(3, "runs, the fastest taken");
    return 0;
}

// Marching cubes block by block on the task manager's workers, beside VTK's flying edges on
// the same volumes in the same run (bench/marchingcubes_reference.py, python3-vtk9 from
// scripts/bench-deps.sh), and the simplifier (meshoptimizer's collapses behind our interface,
// on the merged mesh in place: collapsing, compacting) beside meshoptimizer called directly for
// the same result, a compact simplified mesh (meshopt_simplify, then meshopt_optimizeVertexFetch).
//
// Volumes: a sphere mask (bytes) and a label volume (16-bit, labels 1 to 3: two balls inside a
// large one) of 256^3 and 512^3 voxels, and the dense masks users paint and threshold: "blobs"
// (400 balls with rough surfaces, some touching the volume's faces, about 7 % inside; 256^3
// and 512^3) and "sponge" (a fine gyroid with voxel noise, about half inside, surfaces on every
// face; 256^3). All are cut into bordered blocks of 64^3 as the mesh manager cuts a project.
// The dense masks go to the reference as raw bytes, padded there with outside voxels on every
// side so that VTK closes the surface on the volume's faces as ours does: the triangle counts
// must be equal. Timed: the marching of every block (1 and N workers) and the merge into one
// welded mesh per label (welded on as many threads); cutting the blocks out of the volume is not
// timed, nor is building VTK's input. Ours and VTK take turns, 5 runs each: medians with min
// and max, and the machine's load.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <ctime>
#include <vector>

#include <unistd.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <meshoptimizer.h>

#include "alternatingruns.h"
#include "densemasks.h"
#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/meshsimplifier.h"
#include "voxels/raster.h"
#include "platform/childprocess.h"
#include "taskmanager/taskmanager.h"

namespace fs = std::filesystem;
using namespace MarchingCubes;

namespace {

int k_block = 64;
constexpr int k_runs = 5;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference script's volumes, voxel by voxel at the voxel's centre.
Raster MakeVolume(int n, bool labels) {
    Raster r = Raster::ConstructEmpty(labels ? Raster::R16 : Raster::R8, glm::ivec3(n));
    const float h = 0.5f * float(n);
    struct Ball {
        glm::vec3 centre;
        float radius;
    };
    const Ball balls[3] = {{glm::vec3(0.3f * float(n), h, h), 0.18f * float(n)},
                           {glm::vec3(0.7f * float(n), h, h), 0.18f * float(n)},
                           {glm::vec3(h), 0.45f * float(n)}};
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y) {
            unsigned char* line = r.GetScanLinePtr(y, z);
            for (int x = 0; x < n; ++x) {
                const glm::vec3 p = glm::vec3(x, y, z) + 0.5f;
                if (!labels) {
                    const glm::vec3 d = p - glm::vec3(h);
                    line[x] = glm::dot(d, d) <= (0.4f * float(n)) * (0.4f * float(n)) ? 1 : 0;
                    continue;
                }
                uint16_t value = 0;
                for (int label = 1; label <= 3 && value == 0; ++label) {
                    const glm::vec3 d = p - balls[label - 1].centre;
                    if (glm::dot(d, d) <= balls[label - 1].radius * balls[label - 1].radius) value = uint16_t(label);
                }
                reinterpret_cast<uint16_t*>(line)[x] = value;
            }
        }
    return r;
}

// The dense masks are the ones the mask-to-saved-meshes bench uses too.
using DenseMasks::InsideFraction;
using DenseMasks::MakeBlobs;
using DenseMasks::MakeSponge;

struct Block {
    Raster raster;
    glm::ivec3 offset;
    CubeBox box;
};

// Blocks with their one-voxel +x, +y, +z border, zero past the volume.
std::vector<Block> CutBlocks(const Raster& volume) {
    const glm::ivec3 dims = volume.GetSize();
    std::vector<Block> blocks;
    for (int z = 0; z < dims.z; z += k_block)
        for (int y = 0; y < dims.y; y += k_block)
            for (int x = 0; x < dims.x; x += k_block) {
                const glm::ivec3 at(x, y, z), size = glm::min(glm::ivec3(k_block), dims - at);
                Block b{Raster::ConstructEmpty(volume.GetDataType(), size + 1), at, {0, 0, 0, size.x, size.y, size.z}};
                b.raster.Place(volume.Crop(at, glm::min(size + 1, dims - at)), glm::ivec3(0));
                blocks.push_back(std::move(b));
            }
    return blocks;
}

struct Figures {
    double march = 0.0, merge = 0.0;
    uint64_t triangles = 0;
    std::shared_ptr<MeshData> mesh;  // the last label's (the sphere's), for the simplification
};

// One run: every block marched on the pool's workers, then put in order and merged (welded on as
// many threads).
Figures RunOurs(const std::vector<Block>& blocks, const glm::ivec3& dims, bool labels, int threads, TaskManager& pool) {
    const std::vector<uint16_t> list{1, 2, 3};
    MeshBlockResults results(labels ? MeshBlockResults::k_labelSlots : 1);
    auto start = std::chrono::steady_clock::now();
    for (const Block& b : blocks)
        pool.AddTask(std::make_unique<Task>([&, labels] {
            if (labels)
                MarchBlockLabels(b.raster, b.box, list, b.offset, dims, results);
            else
                MarchBlock(b.raster, b.box, b.offset, dims, results, 0);
        }));
    pool.WaitUntilIdle();
    Figures f;
    f.march = Seconds(start);
    start = std::chrono::steady_clock::now();
    // As the mesh manager does: the blocks in the order of their place, whatever order they came in.
    results.OrderByPlace();
    for (uint16_t label : labels ? list : std::vector<uint16_t>{1}) {
        f.mesh = MergeBlocks(results, false, label, threads);
        f.triangles += f.mesh->triangleCount;
    }
    f.merge = Seconds(start);
    return f;
}

// "NAME SECONDS TRIANGLES" lines of the reference, by name; empty when it could not run.
// `masks` are NAME=RAWFILE arguments for the dense masks.
std::map<std::string, std::pair<double, uint64_t>> RunVtk(int n, int threads, int runs,
                                                           const std::vector<std::string>& masks, std::string& why) {
    std::map<std::string, std::pair<double, uint64_t>> figures;
    const fs::path out = fs::temp_directory_path() / ("qvistor_mc_reference_" + std::to_string(n) + ".txt");
    Platform::ChildProcess python;
    const std::string script = fs::path(QVISTOR_SOURCE_DIR) / "bench" / "marchingcubes_reference.py";
    std::vector<std::string> args{"/usr/bin/python3", script, std::to_string(n), std::to_string(threads),
                                  std::to_string(runs)};
    args.insert(args.end(), masks.begin(), masks.end());
    const Platform::ChildProcessResult r = python.Run(args, out.string());
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        double seconds = 0.0;
        uint64_t triangles = 0;
        if (words >> name >> seconds >> triangles) figures[name] = {seconds, triangles};
    }
    fs::remove(out);
    if (figures.empty()) why = r.exitCode != 0 ? r.error : "no figures";
    return figures;
}

void Simplification(const MeshData& mesh) {
    std::vector<float> positions;
    std::vector<uint32_t> indices(mesh.indices.begin(), mesh.indices.end());
    for (const glm::vec4& v : mesh.vertices) positions.insert(positions.end(), {v.x, v.y, v.z});
    const size_t target = indices.size() / 3 / 3;

    double ours = 1e30, theirs = 1e30, bare = 1e30;
    size_t ourTriangles = 0, theirTriangles = 0, theirVertices = 0, ourVertices = 0;
    // More runs than the marching: the two take turns, and the best of each is compared.
    constexpr int k_simplifyRuns = 7;
    for (int run = 0; run < k_simplifyRuns; ++run) {
        // Ours works on the merged mesh it is handed, as the merge calls it: the copy of the
        // bench's mesh is made before the clock starts.
        UnsetVector<glm::vec4> ourPositions = mesh.vertices;
        UnsetVector<uint32_t> ourIndices = mesh.indices;
        auto start = std::chrono::steady_clock::now();
        MeshSimplifier::SimplifyInPlace(ourPositions, ourIndices, int32_t(target), false);
        ours = std::min(ours, Seconds(start));
        ourTriangles = ourIndices.size() / 3;
        ourVertices = ourPositions.size();

        // The same result straight from meshoptimizer: its own copy of the mesh, the collapses,
        // then the unused vertices dropped.
        start = std::chrono::steady_clock::now();
        std::vector<float> copy = positions;
        std::vector<uint32_t> out(indices.size());
        const size_t count = meshopt_simplify(out.data(), indices.data(), indices.size(), copy.data(),
                                              mesh.vertices.size(), sizeof(float) * 3, target * 3, 1.0f, 0, nullptr);
        const double simplifyOnly = Seconds(start);
        out.resize(count);
        std::vector<float> compact(copy.size());
        theirVertices = meshopt_optimizeVertexFetch(compact.data(), out.data(), out.size(), copy.data(),
                                                    mesh.vertices.size(), sizeof(float) * 3);
        theirs = std::min(theirs, Seconds(start));
        bare = std::min(bare, simplifyOnly);
        theirTriangles = count / 3;
    }
    std::printf("\nsimplification of the 256^3 sphere, %zu triangles towards %zu (best of %d)\n", indices.size() / 3,
                target, k_simplifyRuns);
    std::printf("  MeshSimplifier (in place, compact):      %8.1f ms  %6.2f M triangles/s in  -> %zu triangles, %zu "
                "vertices\n",
                ours * 1e3, double(indices.size() / 3) / ours / 1e6, ourTriangles, ourVertices);
    std::printf("  meshoptimizer (simplify, compact):        %8.1f ms  %6.2f M triangles/s in  -> %zu triangles, %zu "
                "vertices\n",
                theirs * 1e3, double(indices.size() / 3) / theirs / 1e6, theirTriangles, theirVertices);
    std::printf("    of which meshopt_simplify alone:        %8.1f ms\n", bare * 1e3);
    std::printf("  ratio meshoptimizer / ours: %.2f (above 1: ours is faster)\n", theirs / ours);
}

}  // namespace

// marchingcubes_bench [SIZE...] [--only KIND] [--block N] [--workers N] [--no-reference]: the
// volume sizes, 256 and 512 unless given; --only times one kind of volume (sphere, labels, blobs,
// sponge), --block cuts blocks of N^3 instead of 64^3 (a project of large blocks), --workers
// times N workers alone instead of 1 and every usable processor, and --no-reference leaves VTK
// out (for profiles of ours alone).
int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::string only;
    bool reference = true;
    int onlyWorkers = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--block" && i + 1 < argc)
            k_block = std::clamp(std::atoi(argv[++i]), 8, 1024);
        else if (arg == "--workers" && i + 1 < argc)
            onlyWorkers = std::clamp(std::atoi(argv[++i]), 1, 1024);
        else if (arg == "--no-reference")
            reference = false;
        else
            sizes.push_back(std::clamp(std::atoi(argv[i]), 16, 1024));
    }
    if (sizes.empty()) sizes = {256, 512};
    const int workers = std::max(1, TaskManager::UsableCoreCount());
    const std::vector<int> workerCounts = onlyWorkers > 0 ? std::vector<int>{onlyWorkers} : std::vector<int>{1, workers};
    std::printf("marching cubes: blocks of %d^3 with their border, marched on N workers and welded on as many\n"
                "threads, against VTK's flying edges with as many threads; ours and VTK take turns, %d runs each;\n"
                "medians with min..max (ms); N = %s\n",
                k_block, k_runs, onlyWorkers > 0 ? std::to_string(onlyWorkers).c_str() : ("1 and " + std::to_string(workers)).c_str());
    std::printf("%-7s %4s %7s | %9s %15s %9s %6s | %9s %15s | %s\n", "volume", "size", "threads", "ours ms", "min..max",
                "merge ms", "merge%", "VTK ms", "min..max", "VTK/ours");
    std::shared_ptr<MeshData> sphere256;
    const fs::path rawFolder = fs::temp_directory_path() / ("qvistor_mc_masks_" + std::to_string(::getpid()));
    fs::create_directories(rawFolder);
    for (int n : sizes) {
        // The kinds of this size: the sphere and the labels always, the dense masks after them.
        struct Kind {
            std::string name;
            Raster volume;
            bool labels = false;
        };
        std::vector<Kind> kinds;
        auto wanted = [&](const char* name) { return only.empty() || only == name; };
        if (wanted("sphere")) kinds.push_back({"sphere", MakeVolume(n, false), false});
        if (wanted("labels")) kinds.push_back({"labels", MakeVolume(n, true), true});
        if (wanted("blobs")) kinds.push_back({"blobs", MakeBlobs(n), false});
        // The sponge of 512^3 would be a mesh of some 270 M triangles: 256^3 only.
        if (wanted("sponge") && n <= 256) kinds.push_back({"sponge", MakeSponge(n), false});
        std::vector<std::string> masks;
        for (const Kind& k : kinds) {
            if (k.name != "blobs" && k.name != "sponge") continue;
            const fs::path raw = rawFolder / (k.name + "_" + std::to_string(n) + ".raw");
            if (DenseMasks::WriteRaw(k.volume, raw.string())) masks.push_back(k.name + "=" + raw.string());
            std::printf("  %s %d^3: %.1f %% inside\n", k.name.c_str(), n, 100.0 * InsideFraction(k.volume));
        }
        std::vector<std::vector<Block>> blocks;
        for (const Kind& k : kinds) blocks.push_back(CutBlocks(k.volume));
        for (int threads : workerCounts) {
            const double loadBefore = LoadAverage();
            TaskManager pool("marching cubes bench");
            pool.SetWorkerCount(threads);
            const size_t count = kinds.size();
            std::vector<std::vector<double>> ours(count), merges(count), theirs(count);
            std::vector<uint64_t> triangles(count, 0), vtkTriangles(count, 0);
            std::string why;
            for (int run = 0; run < k_runs; ++run) {
                for (size_t kind = 0; kind < count; ++kind) {
                    const Figures f = RunOurs(blocks[kind], glm::ivec3(n), kinds[kind].labels, threads, pool);
                    ours[kind].push_back(f.march + f.merge);
                    merges[kind].push_back(f.merge);
                    triangles[kind] = f.triangles;
                    if (n == 256 && kinds[kind].name == "sphere" && !sphere256) sphere256 = f.mesh;
                }
                if (!reference) {
                    why = "left out (--no-reference)";
                    continue;
                }
                const auto vtk = RunVtk(n, threads, 1, masks, why);
                for (size_t kind = 0; kind < count; ++kind) {
                    const auto it = vtk.find(kinds[kind].name);
                    if (it == vtk.end()) continue;
                    theirs[kind].push_back(it->second.first);
                    vtkTriangles[kind] = it->second.second;
                }
            }
            for (size_t kind = 0; kind < count; ++kind) {
                const RunFigures o = SummariseRuns(ours[kind]), m = SummariseRuns(merges[kind]);
                std::printf("%-7s %4d %7d | %9.1f %7.1f..%-7.1f %9.1f %5.1f%% |", kinds[kind].name.c_str(), n, threads,
                            o.median * 1e3, o.min * 1e3, o.max * 1e3, m.median * 1e3, 100.0 * m.median / o.median);
                if (!theirs[kind].empty()) {
                    const RunFigures v = SummariseRuns(theirs[kind]);
                    std::printf(" %9.1f %7.1f..%-7.1f | %.2f  (triangles: ours %llu, VTK %llu%s)\n", v.median * 1e3,
                                v.min * 1e3, v.max * 1e3, v.median / o.median,
                                static_cast<unsigned long long>(triangles[kind]),
                                static_cast<unsigned long long>(vtkTriangles[kind]),
                                triangles[kind] == vtkTriangles[kind] ? ", equal" : ", DIFFERENT");
                } else {
                    std::printf(" reference not run: %s (scripts/bench-deps.sh)\n", why.c_str());
                }
            }
            std::printf("  machine load (1 min) before %.1f, after %.1f\n", loadBefore, LoadAverage());
            std::fflush(stdout);
        }
    }
    std::error_code error;
    fs::remove_all(rawFolder, error);
    if (sphere256) Simplification(*sphere256);
    return 0;
}

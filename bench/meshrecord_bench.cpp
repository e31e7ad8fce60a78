// Saving and reading the records of one 1M-triangle surface mesh in a LevelDB project database
// (the mesh records' writer and decoder), beside raw LZ4 HC level 9 compression and LZ4
// decompression of the same two arrays in the same run. MB/s count the uncompressed vertex and
// index bytes. meshrecord_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <lz4.h>
#include <lz4hc.h>
#include <unistd.h>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/surfacemesh.h"
#include "projectfileio/dbaccessor.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A bumpy sphere grid of (n + 1)^2 vertices and 2 n^2 triangles.
void Sphere(int n, std::vector<glm::vec3>& positions, std::vector<uint32_t>& indices) {
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float theta = 3.14159265f * float(i) / float(n), phi = 6.2831853f * float(j) / float(n);
            const float r = 1.0f + 0.1f * std::sin(5.0f * theta) * std::cos(3.0f * phi);
            positions.emplace_back(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                                   r * std::cos(theta));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + uint32_t(n + 1);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    Sphere(708, positions, indices);  // 1,002,528 triangles
    SurfaceMesh mesh("big");
    std::string error;
    if (!mesh.SetTriangles(positions, indices, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<float>& vertices = mesh.GetVertices();
    const std::vector<uint32_t>& wide = mesh.GetIndices32();
    const double megabytes = double(vertices.size() * 4 + wide.size() * 4) / 1.0e6;
    std::printf("mesh: %d vertices, %d triangles, %.1f MB of arrays\n", mesh.GetVertexCount(), mesh.GetIndexCount() / 3,
                megabytes);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvistor-meshrecord-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ProjectIO::DBAccessor db;
    db.SetPath((folder / "db").wstring());
    if (!db.Open({true, true, false})) return 1;

    double save = 1e9, load = 1e9, compress = 1e9, decompress = 1e9;
    std::vector<char> packedVertices, packedIndices;
    // Each round alternates ours and the reference: save, compress, load, decompress. The load
    // does not follow the save straight away, so it does not meet the database's own
    // background work on the value just written (the reference meets no such work either).
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point start = Clock::now();
        if (!mesh.SaveToDatabase(db, mesh.GetBoxMin(), mesh.GetBoxMax(), glm::vec3(1.0f), glm::mat4(1.0f))) return 1;
        const double saveTime = Seconds(start);

        // The reference: the same two arrays through LZ4 HC level 9 and back.
        start = Clock::now();
        const int vertexBytes = int(vertices.size() * 4), indexBytes = int(wide.size() * 4);
        packedVertices.resize(size_t(LZ4_compressBound(vertexBytes)));
        packedIndices.resize(size_t(LZ4_compressBound(indexBytes)));
        const int pv = LZ4_compress_HC(reinterpret_cast<const char*>(vertices.data()), packedVertices.data(),
                                       vertexBytes, int(packedVertices.size()), 9);
        const int pi = LZ4_compress_HC(reinterpret_cast<const char*>(wide.data()), packedIndices.data(), indexBytes,
                                       int(packedIndices.size()), 9);
        const double compressTime = Seconds(start);

        start = Clock::now();
        // As the mesh manager's load task reads a mesh.
        MeshRecords::Geometry geometry;
        bool missing = false;
        const bool decoded = MeshRecords::ReadStored(db, "big", geometry, missing, error);
        const double loadTime = Seconds(start);
        if (!decoded || geometry.vertices != vertices || geometry.indices32 != wide) {
            std::fprintf(stderr, "read back: %s\n", error.c_str());
            return 1;
        }

        start = Clock::now();
        std::vector<float> v(vertices.size());
        std::vector<uint32_t> i(wide.size());
        if (LZ4_decompress_safe(packedVertices.data(), reinterpret_cast<char*>(v.data()), pv, vertexBytes) !=
                vertexBytes ||
            LZ4_decompress_safe(packedIndices.data(), reinterpret_cast<char*>(i.data()), pi, indexBytes) != indexBytes)
            return 1;
        const double decompressTime = Seconds(start);
        save = std::min(save, saveTime);
        compress = std::min(compress, compressTime);
        load = std::min(load, loadTime);
        decompress = std::min(decompress, decompressTime);
        ratios.push_back(loadTime / decompressTime);
    }
    std::sort(ratios.begin(), ratios.end());
    std::filesystem::remove_all(folder);
    std::printf("record save:        %8.1f MB/s  (best of %d: %.3f s)\n", megabytes / save, rounds, save);
    std::printf("raw LZ4 HC 9:       %8.1f MB/s  (%.3f s)\n", megabytes / compress, compress);
    std::printf("record load:        %8.1f MB/s  (%.3f s)\n", megabytes / load, load);
    std::printf("raw LZ4 decompress: %8.1f MB/s  (%.3f s)\n", megabytes / decompress, decompress);
    std::printf("save time / raw compress: %.2fx, load time / raw decompress: %.2fx (goal: at most 1.1x)\n",
                save / compress, load / decompress);
    std::printf("load / decompress per round: median %.2fx, from %.2fx to %.2fx\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    BenchConditions::Print(rounds, "rounds");
    return 0;
}

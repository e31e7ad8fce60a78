// Loading, uploading, sorting, drawing and picking the stored meshes of a project: 1,000
// meshes written by SurfaceMesh into a scratch database, loaded by the mesh manager as a
// project opening does. References in the same run: the `lz4` command decompressing the same
// arrays (compressed at the same HC level 9), and our own single-thread LZ4 decode of the
// stored blocks. Run under xvfb-run from the folder that holds the engine's resources
// (build/sources/resources): meshload_bench [MESHES]
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <lz4.h>
#include <unistd.h>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "projectfileio/dbaccessor.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A bumpy sphere of (n + 1)^2 vertices, different for every seed.
void Sphere(int n, int seed, std::vector<glm::vec3>& positions, std::vector<uint32_t>& indices) {
    // Clearing keeps the capacity, so a caller that passes the same two vectors for every mesh
    // does not allocate again after the first.
    positions.clear();
    indices.clear();
    // Both loops run to n inclusive. Column n lies at the same angle as column 0, so the seam has
    // its own copy of the vertices and the index loop below needs no wrap-around. For n = 40 this
    // gives 41 x 41 = 1,681 vertices.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float theta = 3.14159265f * float(i) / float(n), phi = 6.2831853f * float(j) / float(n);
            // The radius stays between 0.9 and 1.1. The seed shifts only the phase of the bumps,
            // so all meshes have equal counts but different vertex bytes.
            const float r = 1.0f + 0.1f * std::sin(float(seed) + 5.0f * theta) * std::cos(3.0f * phi);
            positions.emplace_back(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // a is the vertex at row i, column j, and b the one below it in the next row. With n =
            // 40, i = 1, j = 2: a = 43, b = 84, and the quad becomes (43, 84, 44) and (44, 84,
            // 85).
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + uint32_t(n + 1);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

// Gives the mesh set access to the manager through a plain pointer that owns nothing. main keeps
// the manager alive and must release the set before it.
struct Session : EmptyMeshSession {
    MeshManager* manager = nullptr;
    MeshManager* GetMeshManager() override { return manager; }
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 10, like any smaller count.
    const int meshCount = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    KZ::GLWindowSettings settings;
    std::unique_ptr<KZ::GLWindow> window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context (run under xvfb-run)\n");
        return 1;
    }
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qvistor-meshload-" + std::to_string(getpid()));
    // The process id keeps runs at the same time apart. A folder left under a reused id is removed
    // first, so the database starts empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ProjectIO::DBAccessor db;
    db.SetPath((folder / "db").wstring());
    if (!db.Open({true, true})) return 1;

    // ---- the stored meshes ------------------------------------------------------------------
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    for (int m = 0; m < meshCount; ++m) {
        Sphere(40, m, positions, indices);
        // Places the meshes on a 10 x 10 grid per layer, 3 units apart, which is more than the
        // largest diameter of 2.2, so they never overlap. Mesh 123 moves by (9, 6, 3).
        for (glm::vec3& p : positions) p += glm::vec3(float(m % 10) * 3.0f, float(m / 10 % 10) * 3.0f, float(m / 100) * 3.0f);
        SurfaceMesh mesh("mesh" + std::to_string(m));
        std::string error;
        // The order matters: the box is read only after SetTriangles has succeeded, since || stops
        // at the first failure.
        if (!mesh.SetTriangles(positions, indices, error) || !mesh.SaveToDatabase(db, mesh.GetBoxMin(), mesh.GetBoxMax(), glm::vec3(200.0f), glm::mat4(1.0f)))
            return 1;
    }
    // The stored blocks and their uncompressed arrays, for the references.
    std::vector<MeshRecord> records;
    std::string full;
    db.MakeExperimentKey("meshes::", full);
    std::vector<std::pair<std::string, MeshRecord>> stored;
    db.ReadAllWithPrefix(full, stored);
    uint64_t rawBytes = 0, packedBytes = 0;
    {
        // The enclosing block closes the stream, so the file is fully written before the lz4
        // command reads it.
        std::ofstream raw(folder / "arrays.bin", std::ios::binary);
        for (const auto& [key, record] : stored) {
            MeshRecords::Geometry g;
            std::string error;
            if (!MeshRecords::Decode(record, g, error)) return 1;
            raw.write(reinterpret_cast<const char*>(g.vertices.data()), std::streamsize(g.vertices.size() * 4));
            // Only the 16-bit indices are written, which suits 1,681 vertices per mesh. A finer
            // sphere with more than 65,536 vertices would not fit them.
            raw.write(reinterpret_cast<const char*>(g.indices16.data()), std::streamsize(g.indices16.size() * 2));
            rawBytes += uint64_t(record.vertexBytes) + uint64_t(record.indexBytes);
            packedBytes += record.vertexBlob.size() + record.indexBlob.size();
        }
    }

    // ---- our decode of the stored blocks, one thread --------------------------------------------
    std::vector<char> out;
    auto start = Clock::now();
    for (const auto& [key, record] : stored) {
        for (const auto* pair : {&record.vertexBlob, &record.indexBlob}) {
            // The address tells which of the two blobs this is, and so which uncompressed size
            // belongs to it.
            const int size = pair == &record.vertexBlob ? record.vertexBytes : record.indexBytes;
            // The buffer is shared by all blocks, so the timed loop soon stops allocating and
            // measures mainly the decoding.
            out.resize(size_t(size));
            if (LZ4_decompress_safe(reinterpret_cast<const char*>(pair->data()), out.data(), int(pair->size()), size) != size)
                return 1;
        }
    }
    const double ourDecode = Seconds(start);
    // One mesh's worker share without the database: check, decode and pick structure.
    start = Clock::now();
    const int singles = std::min<int>(100, int(stored.size()));
    for (int i = 0; i < singles; ++i) {
        MeshRecords::Geometry g;
        std::string error;
        // The result is not tested because the same records already decoded without error above.
        MeshRecords::Decode(stored[size_t(i)].second, g, error);
        SurfaceMesh mesh(std::move(g), "one", nullptr);
    }
    const double single = Seconds(start) / singles;

    // ---- the lz4 command on the same arrays -------------------------------------------------------
    const std::string packed = (folder / "arrays.bin.lz4").string();
    std::string command = "lz4 -q -9 -f " + (folder / "arrays.bin").string() + " " + packed;
    if (std::system(command.c_str()) != 0) return 1;
    // Decompressing to /dev/null keeps disk writes out of the time. Reading the packed file is
    // still in it, while our loop above reads from memory.
    command = "lz4 -q -d -c " + packed + " > /dev/null";
    start = Clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    const double commandDecode = Seconds(start);

    // ---- loading as a project opening does ---------------------------------------------------
    Session session;
    auto manager = std::make_unique<MeshManager>();
    // The session gets its manager before the set is built on that session.
    session.manager = manager.get();
    auto set = std::make_shared<MeshSet>(false, &session);
    start = Clock::now();
    manager->LoadTagOpacities(db);
    manager->LoadMeshSet(*set);
    manager->LoadMeshes(set);
    // Waiting for the workers alone does not end the loading: Update runs on this thread after
    // each wait, and the pending names are then looked at again until none is left.
    while (!set->GetPendingMeshNames().empty()) {
        manager->WaitForTasks();
        manager->Update();
    }
    const double load = Seconds(start);
    // A mesh that failed to load would make the load time and all later per-mesh figures describe
    // fewer meshes than printed.
    if (int(set->GetMeshes().size()) != meshCount) return 1;

    // ---- frame-thread upload, then sort + draw + pick --------------------------------------------
    KZ::RenderTarget target;
    if (target.Init(512, 512, true, false, true, true) != 0) return 1;
    target.Bind();
    glViewport(0, 0, 512, 512);
    KZ::Camera camera;
    // With 1000 meshes the centres span 0 to 27 on each axis. From 40 units away a 60 degree view
    // is about 46 units high, so the whole grid is in the picture.
    const glm::vec3 eye(14.0f, -40.0f, 14.0f);
    camera.SetMatrices(glm::lookAt(eye, glm::vec3(14.0f, 14.0f, 14.0f), glm::vec3(0, 0, 1)),
                       glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 200.0f));
    glEnable(GL_DEPTH_TEST);
    start = Clock::now();
    for (const auto& mesh : set->GetMeshes()) mesh->Upload(true);
    // GL calls may return before the work is done. Without glFinish the time would cover little
    // more than queueing the uploads.
    glFinish();
    const double upload = Seconds(start);
    // Every second mesh turns translucent, so the frames below have both opaque and translucent
    // meshes to draw.
    for (size_t i = 0; i < set->GetMeshes().size(); i += 2) set->GetMeshes()[i]->SetOpacity(0.5f);
    constexpr int k_frames = 20;
    start = Clock::now();
    for (int f = 0; f < k_frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The eye passed here moves one unit along x per frame, so the distances to the meshes
        // change each time. The camera's matrices stay as they are.
        set->Update(nullptr, eye + glm::vec3(float(f), 0.0f, 0.0f), 0.016f);
        set->OnNonUIRender(camera);
    }
    // One finish after the last frame, not one per frame: the average includes the GPU's work but
    // does not force a stall between frames.
    glFinish();
    const double frame = Seconds(start) / k_frames;
    constexpr int k_picks = 200;
    int hits = 0;
    start = Clock::now();
    for (int p = 0; p < k_picks; ++p) {
        // The targets repeat after 100 picks: x and z each step through 0, 3, ... 27 at a fixed
        // depth of 14. Pick 37 aims at (21, 14, 9).
        const glm::vec3 target3(float(p % 10) * 3.0f, 14.0f, float(p / 10 % 10) * 3.0f);
        hits += set->PickMesh(eye, target3 - eye).mesh != nullptr;
    }
    const double pick = Seconds(start) / k_picks;

    const double mb = double(rawBytes) / 1e6;
    std::printf("meshes: %d, %.1f MB of arrays, %.1f MB stored (LZ4 HC 9)\n", meshCount, mb, double(packedBytes) / 1e6);
    std::printf("load (read, check, decode, pick structure; manager workers): %.3f s, %.0f meshes/s\n", load, meshCount / load);
    std::printf("one mesh's check + decode + pick structure, one thread: %.2f ms\n", single * 1000.0);
    std::printf("LZ4 decode, ours (one thread, blocks):   %.0f MB/s\n", mb / ourDecode);
    std::printf("LZ4 decode, lz4 -d command (same arrays): %.0f MB/s (process start included)\n", mb / commandDecode);
    // Both speeds divide the same megabytes, so their ratio is the inverse ratio of the times. 0.4
    // s for the command against 0.1 s for ours prints 4.00, and above 1 ours is faster.
    std::printf("ratio ours / command: %.2f\n", commandDecode / ourDecode);
    std::printf("upload on the frame thread: %.3f ms per mesh\n", upload * 1000.0 / meshCount);
    std::printf("sort + draw of %d meshes (half translucent): %.2f ms per frame\n", meshCount, frame * 1000.0);
    std::printf("pick among %d meshes: %.3f ms per ray (%d of %d hit)\n", meshCount, pick * 1000.0, hits, k_picks);
    // The set goes before the manager its session points to, and the database is closed before its
    // folder is deleted. The window was created first in main, so the GL context is still there
    // while the meshes are freed.
    set.reset();
    manager.reset();
    db.Close();
    std::filesystem::remove_all(folder);
    BenchConditions::PrintLoad();
    return 0;
}

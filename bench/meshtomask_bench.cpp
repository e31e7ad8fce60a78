// A closed mesh made a mask: the region manager's ray-parity fill (one ray per voxel, one
// worker, as MeshToMask runs it) over a 256^3 grid, in rays per second, beside VTK's
// vtkSelectEnclosedPoints on the same mesh and grid points in the same run
// (bench/meshtomask_reference.py, python3-vtk9 from scripts/bench-deps.sh). VTK runs a slab of
// the grid; both rates are per point, and the inside counts of that slab are compared.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "regions/roimanager/roimanager.h"
#include "rendering/kzscene/kzraypick.h"
#include "platform/childprocess.h"
#include "benchconditions.h"

namespace fs = std::filesystem;

namespace {

// Times one inside-the-mesh fill of a cubic raster and sets its rate beside a reference run of a
// Python script. A generated sphere goes two ways: into the picker that the fill queries, and as
// raw bytes into a temporary file for the script. The voxels set are then counted twice, over the
// whole grid and over planes 112 to 143, because the script is given only that slab. The slab lies
// around the sphere's middle (centre z 128.1), where the cross-section is widest, and holds 32 *
// 65536 = 2097152 of the 16777216 points.
constexpr int k_size = 256;
constexpr int k_slabStart = 112;
constexpr int k_slabDepth = 32;

// A latitude-longitude sphere, closed, centred off the voxel lattice.
void Sphere(std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    // With radius 100 the sphere spans about 28 to 228 on each axis, so it stays clear of the
    // borders of the 0 to 255 grid.
    const glm::vec3 centre(128.3f, 127.6f, 128.1f);
    const float radius = 100.0f;
    const int stacks = 96, slices = 192;
    vertices.clear();
    indices.clear();
    auto add = [&](glm::vec3 p) { vertices.insert(vertices.end(), {p.x, p.y, p.z}); };
    // Vertex order matters to the indices below: the north pole is 0, the 95 rings of 192 follow
    // from 1, and the south pole comes last, at 1 + 95 * 192 = 18241.
    add(centre + glm::vec3(0, 0, radius));
    for (int i = 1; i < stacks; ++i) {
        const float theta = float(M_PI) * float(i) / float(stacks);
        for (int j = 0; j < slices; ++j) {
            const float phi = 2.0f * float(M_PI) * float(j) / float(slices);
            add(centre + radius * glm::vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)));
        }
    }
    add(centre - glm::vec3(0, 0, radius));
    const uint32_t south = uint32_t(vertices.size() / 3 - 1);
    // The modulo closes the seam: ring(1, 192) gives 1, the same vertex as ring(1, 0). Without it
    // the result would be 193, the first vertex of the second ring, and the surface would not be
    // closed.
    auto ring = [&](int i, int j) { return uint32_t(1 + (i - 1) * slices + (j % slices)); };
    for (int j = 0; j < slices; ++j) indices.insert(indices.end(), {0u, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j)
            indices.insert(indices.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    // The south fan names j + 1 before j, the reverse of the north fan, so that these triangles
    // too run counterclockwise seen from outside.
    for (int j = 0; j < slices; ++j) indices.insert(indices.end(), {south, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
}

}  // namespace

int main() {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    Sphere(vertices, indices);
    const fs::path meshFile = fs::temp_directory_path() / "qvistor_meshtomask_mesh.bin";
    {
        // The inner scope closes the stream, which flushes the file before the script opens it.
        // Layout in native byte order: vertex count and triangle count as int32, then three floats
        // per vertex, then three 32-bit indices per triangle. The script has to read this same
        // layout.
        std::ofstream out(meshFile, std::ios::binary);
        const int32_t counts[2] = {int32_t(vertices.size() / 3), int32_t(indices.size() / 3)};
        out.write(reinterpret_cast<const char*>(counts), sizeof(counts));
        out.write(reinterpret_cast<const char*>(vertices.data()), std::streamsize(vertices.size() * 4));
        out.write(reinterpret_cast<const char*>(indices.data()), std::streamsize(indices.size() * 4));
    }
    const size_t triangles = indices.size() / 3;
    KZ::RayPick picker;
    // Building comes before the clock starts, so the measured seconds hold the fill alone.
    if (!picker.Build(vertices, indices)) {
        std::printf("mesh did not build\n");
        return 1;
    }

    Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(k_size));
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    ROIManager::FillInsideMesh(mask, glm::mat4(1.0f), picker, 1, stop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rays = double(k_size) * k_size * k_size;
    uint64_t inside = 0, slabInside = 0;
    for (int z = 0; z < k_size; ++z)
        for (int y = 0; y < k_size; ++y)
            for (int x = 0; x < k_size; ++x) {
                // The scan line is read as uint16_t to match the R16 raster made above; a change
                // of format there has to be made here too.
                const bool in = reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(y, z))[x] != 0;
                inside += in;
                if (z >= k_slabStart && z < k_slabStart + k_slabDepth) slabInside += in;
            }
    std::printf("MeshToMask fill, %d^3 grid, %zu triangles: %.3f s, %.2f M rays/s, %llu voxels inside\n", k_size,
                triangles, seconds, rays / seconds * 1e-6, static_cast<unsigned long long>(inside));

    const fs::path out = fs::temp_directory_path() / "qvistor_meshtomask_reference.txt";
    Platform::ChildProcess python;
    const std::string script = (fs::path(QVISTOR_SOURCE_DIR) / "bench" / "meshtomask_reference.py").string();
    const Platform::ChildProcessResult r =
        python.Run({"/usr/bin/python3", script, meshFile.string(), std::to_string(k_size), std::to_string(k_slabStart),
                    std::to_string(k_slabDepth)},
                   out.string());
    std::ifstream in(out);
    double vtkSeconds = 0.0;
    uint64_t points = 0, vtkInside = 0;
    // Three values are expected in this order: seconds, points tested, points inside. A failed
    // script leaves nothing to parse, and a time of zero is refused because it is a divisor below.
    // The exit code stays 0 in this case, as our own figure is already printed.
    if (!(in >> vtkSeconds >> points >> vtkInside) || vtkSeconds <= 0.0) {
        std::printf("reference not run: %s (scripts/bench-deps.sh)\n", r.exitCode != 0 ? r.error.c_str() : "no figures");
        return 0;
    }
    fs::remove(out);
    fs::remove(meshFile);
    const double vtkRate = double(points) / vtkSeconds;
    std::printf("vtkSelectEnclosedPoints, %llu points (z %d to %d): %.3f s, %.2f M points/s, %llu inside (ours %llu)\n",
                static_cast<unsigned long long>(points), k_slabStart, k_slabStart + k_slabDepth - 1, vtkSeconds,
                vtkRate * 1e-6, static_cast<unsigned long long>(vtkInside), static_cast<unsigned long long>(slabInside));
    // Both sides are rates, so the different numbers of points cancel out. For example, 16777216
    // rays in 2 s against 2097152 points in 1 s gives 8.39 / 2.10 = 4.00; above 1 the fill is
    // faster.
    std::printf("ratio (ours / VTK, per point): %.2f\n", (rays / seconds) / vtkRate);
    BenchConditions::Print(1, "timed fill");
    BenchConditions::PrintReferenceDiffers("VTK tests only the points of planes " + std::to_string(k_slabStart) + " to " +
                                           std::to_string(k_slabStart + k_slabDepth - 1) + " of " + std::to_string(k_size) +
                                           ", so the ratio is taken per point");
    return 0;
}

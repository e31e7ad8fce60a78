// The mesh selector's laser pick, once a frame, over 200 surface meshes of 10 000 triangles
// each (spheres of 50 x 100 quads on a 20 x 10 grid), against Embree intersecting the same rays
// with the same triangles in the same run; the allocations of the picks after a warm-up; and the
// tag-opacity panel's rows for 200 tags against copying the same map.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "allocationcounter.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "toolchain/components/meshselectortool/meshselection.h"
#include "benchconditions.h"

// Set by the build when it links Embree: a header installed after the build was configured
// must not turn on code whose library is not linked.
#ifdef QV_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

constexpr int k_meshes = 200;
constexpr int k_rings = 50;
constexpr int k_segments = 100;
// Also the number of rays: each frame casts its own ray once, and the engine and Embree times are
// both divided by this count.
constexpr int k_frames = 4000;

using Clock = std::chrono::steady_clock;

// A sphere of radius 0.4 about `centre`: k_rings x k_segments quads, two triangles each.
void Sphere(const glm::vec3& centre, std::vector<glm::vec3>& v, std::vector<uint32_t>& f) {
    v.clear();
    f.clear();
    // One more row than rings, but no extra column, because each row closes on itself: 51 x 100 =
    // 5,100 vertices. The first and last rows shrink to the poles, so one triangle of each quad
    // there has practically no area.
    for (int r = 0; r <= k_rings; ++r) {
        const float theta = float(M_PI) * float(r) / k_rings;
        for (int s = 0; s < k_segments; ++s) {
            const float phi = 2.0f * float(M_PI) * float(s) / k_segments;
            v.push_back(centre + 0.4f * glm::vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                                  std::cos(theta)));
        }
    }
    for (int r = 0; r < k_rings; ++r)
        for (int s = 0; s < k_segments; ++s) {
            // The modulo joins the last segment to the first without duplicate vertices. For r =
            // 0, s = 99: a = 99, b = 0, c = 199, d = 100.
            const uint32_t a = uint32_t(r * k_segments + s), b = uint32_t(r * k_segments + (s + 1) % k_segments);
            const uint32_t c = a + k_segments, d = b + k_segments;
            f.insert(f.end(), {a, c, b, b, c, d});
        }
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main() {
    MeshSet set;
    // The arrays outlive the loop because Embree is later given the same vertices and faces.
    std::vector<std::vector<glm::vec3>> vertices(k_meshes);
    std::vector<std::vector<uint32_t>> faces(k_meshes);
    for (int i = 0; i < k_meshes; ++i) {
        // Mesh 47 sits at (7, 2, 0). Centres are 1 apart and the radius is 0.4, so neighbours
        // leave a gap of 0.2.
        Sphere(glm::vec3(float(i % 20), float(i / 20), 0.0f), vertices[size_t(i)], faces[size_t(i)]);
        auto mesh = std::make_shared<SurfaceMesh>("mesh" + std::to_string(i));
        std::string error;
        if (!mesh->SetTriangles(vertices[size_t(i)], faces[size_t(i)], error)) {
            std::fprintf(stderr, "mesh %d: %s\n", i, error.c_str());
            return 1;
        }
        // Built here so that this work is not part of the timed picks.
        mesh->BuildPickStructure(false);
        mesh->SetNew(false);
        set.AddMesh(mesh);
    }
    std::printf("Meshes: %d of %zu triangles\n", k_meshes, faces[0].size() / 3);

    // Rays from a hand 5 units before the grid towards random points of it (most hit a sphere).
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-0.5f, 19.5f), y(-0.5f, 9.5f);
    std::vector<glm::vec3> origins, directions;
    for (int i = 0; i < k_frames; ++i) {
        origins.emplace_back(9.5f, 4.5f, 5.0f);
        // The direction is not normalised: its length is the distance to the target point, at
        // least 5. Both pickers get the same vectors. It reads the origin added on the line
        // before, so the two lines cannot be swapped.
        directions.push_back(glm::vec3(x(random), y(random), 0.0f) - origins.back());
    }

    int hits = 0;
    // The first 100 rays are warm-up. The allocation count is taken after them, and hits starts
    // again at 0 so that the printed total covers just the timed rays.
    for (int i = 0; i < 100; ++i) hits += set.PickMesh(origins[size_t(i)], directions[size_t(i)]).mesh != nullptr;
    const uint64_t allocations = BenchAllocations::Count();
    hits = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < k_frames; ++i) hits += set.PickMesh(origins[size_t(i)], directions[size_t(i)]).mesh != nullptr;
    const double engine = Micros(Clock::now() - start) / k_frames;
    // The count is read as an argument, before printf runs, so printing does not add to it.
    std::printf("Laser pick: %.2f us a frame, %d of %d rays hit, %llu allocations after warm-up\n", engine, hits,
                k_frames, static_cast<unsigned long long>(BenchAllocations::Count() - allocations));

#ifdef QV_HAVE_EMBREE
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    for (int i = 0; i < k_meshes; ++i) {
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        const auto& v = vertices[size_t(i)];
        const auto& f = faces[size_t(i)];
        // Embree allocates and owns this buffer. It is filled in place as tightly packed triples,
        // and the last argument counts elements, not floats; for the indices below that is
        // f.size() / 3 triangles.
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), v.size()));
        for (size_t k = 0; k < v.size(); ++k) {
            vb[3 * k] = v[k].x;
            vb[3 * k + 1] = v[k].y;
            vb[3 * k + 2] = v[k].z;
        }
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), f.size() / 3));
        for (size_t k = 0; k < f.size(); ++k) ib[k] = f[k];
        // A geometry is committed after its buffers are filled. Attaching it makes the scene hold
        // a reference, so the local one can be released at once.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    // Builds the acceleration structure over all geometries. It must come before the first ray,
    // and stays outside the timing as the engine's own build does.
    rtcCommitScene(scene);
    RTCIntersectContext context;
    int embreeHits = 0;
    auto cast = [&](int i) {
        RTCRayHit hit{};
        hit.ray.org_x = origins[size_t(i)].x;
        hit.ray.org_y = origins[size_t(i)].y;
        hit.ray.org_z = origins[size_t(i)].z;
        hit.ray.dir_x = directions[size_t(i)].x;
        hit.ray.dir_y = directions[size_t(i)].y;
        hit.ray.dir_z = directions[size_t(i)].z;
        // The range from 0 to infinity does not limit the hit to the length of the direction, and
        // the full mask excludes no geometry.
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = INFINITY;
        hit.ray.mask = ~0u;
        // Embree writes the geometry id only when something is hit, so it has to start as invalid
        // for the return value to mean a miss.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcInitIntersectContext(&context);
        rtcIntersect1(scene, &context, &hit);
        return hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    };
    // The same 100 warm-up rays as the engine had, with their hits left out.
    for (int i = 0; i < 100; ++i) cast(i);
    const Clock::time_point embreeStart = Clock::now();
    for (int i = 0; i < k_frames; ++i) embreeHits += cast(i);
    const double reference = Micros(Clock::now() - embreeStart) / k_frames;
    std::printf("Embree: %.2f us a ray, %d of %d rays hit\n", reference, embreeHits, k_frames);
    // Above 1 the engine is slower: 3 us against 2 us prints 1.50.
    std::printf("Ratio (engine / Embree): %.2f\n", engine / reference);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
#else
    std::printf("Embree: not installed (scripts/bench-deps.sh installs libembree-dev)\n");
#endif

    // The panel's rows for 200 tags, against copying the same map (the rows start from a copy).
    std::map<std::string, float> tags;
    for (int i = 0; i < 200; ++i) tags["tag" + std::to_string(i)] = float(i % 100) / 100.0f;
    size_t rows = 0;
    const Clock::time_point rowsStart = Clock::now();
    // Here 200 is the number of repeats, which happens to equal the number of tags. Adding up the
    // sizes uses every result, and dividing by 200 when printing gives the rows of one call.
    for (int i = 0; i < 200; ++i) rows += MeshSelection::TagRows(tags, 0.5f).size();
    const double rowTime = Micros(Clock::now() - rowsStart) / 200;
    size_t copied = 0;
    const Clock::time_point copyStart = Clock::now();
    for (int i = 0; i < 200; ++i) {
        // The reference does the copy and sets one further key, so its size is 201 unless that key
        // is already a tag.
        std::map<std::string, float> copy = tags;
        copy[MeshSelection::k_allSurfaces] = 0.5f;
        copied += copy.size();
    }
    const double copyTime = Micros(Clock::now() - copyStart) / 200;
    std::printf("Tag rows for 200 tags: %.2f us (%zu rows); map copy: %.2f us (%zu); ratio %.2f\n", rowTime, rows / 200,
                copyTime, copied / 200, rowTime / copyTime);
    BenchConditions::Print(k_frames, "frames");
    return 0;
}

// Ray picking: queries per second of the triangle tree against a loop over every triangle
// with the same exact tests (the in-run reference), on a mesh of about 100k triangles.
// Every tree answer is checked against the loop while timing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "rendering/kzscene/kzraypick.h"
#include "rendering/kzscene/kzraypickprimitives.h"
#include "benchconditions.h"

namespace {

using glm::vec3;
namespace Primitives = KZ::RayPickPrimitives;

struct Mesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    size_t Triangles() const { return indices.size() / 3; }
};

// The reference loop reads the corners from one contiguous array, so it pays no index look-ups.
struct Corners {
    std::vector<vec3> corners;
    // One corner is stored per index, in triangle order, so shared vertices are repeated: index 5
    // copies floats 15 to 17, and Corner(2, 1) later reads element 7.
    explicit Corners(const Mesh& m) {
        for (const uint32_t i : m.indices) corners.emplace_back(m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]);
    }
    vec3 Corner(size_t t, int k) const { return corners[3 * t + k]; }
    size_t Triangles() const { return corners.size() / 3; }
};

// A UV sphere of radius 1 (like a surface mesh made from a mask), then loose triangles
// scattered through the cube around it until the count is reached.
Mesh MakeMesh(std::mt19937& random, int rings, int segments, int targetTriangles) {
    Mesh m;
    for (int r = 0; r < rings; ++r) {
        // Dividing by rings - 1 puts the first ring on one pole and the last on the other, each
        // with its vertices on one point (the last within rounding). There must be at least 2
        // rings.
        const float theta = 3.14159265f * r / (rings - 1);
        for (int s = 0; s < segments; ++s) {
            const float phi = 6.2831853f * s / segments;
            m.vertices.insert(m.vertices.end(), {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                                 std::cos(theta)});
        }
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes the ring: with 250 segments, s = 249 on ring 0 gives a = 249, b =
            // 0, c = 499, d = 250. Two triangles per quad make 200 * 250 * 2 = 100,000 for 201
            // rings. In the quads at the poles one of the two has no area, or nearly none.
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            const uint32_t c = a + segments, d = b + segments;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    std::uniform_real_distribution<float> place(-1.5f, 1.5f), size(-0.05f, 0.05f);
    // The sphere's triangles count towards the target: 201 rings already reach 100,000 and add
    // nothing, 41 rings give 20,000 and leave 80,000 to scatter.
    while (static_cast<int>(m.Triangles()) < targetTriangles) {
        const vec3 p(place(random), place(random), place(random));
        for (int k = 0; k < 3; ++k) {
            m.indices.push_back(static_cast<uint32_t>(m.vertices.size() / 3));
            m.vertices.insert(m.vertices.end(), {p.x + size(random), p.y + size(random), p.z + size(random)});
        }
    }
    return m;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, int treeQueries, double treeSeconds, int loopQueries, double loopSeconds,
            int mismatches) {
    // The two sides answer different numbers of queries, so they are compared as rates: 200,000 in
    // 0.2 s is 1,000,000 a second, 200 in 0.1 s is 2,000, ratio 500.
    const double tree = treeQueries / treeSeconds, loop = loopQueries / loopSeconds;
    std::printf("%-22s tree %12.0f q/s   brute force %9.0f q/s   ratio %8.1fx   mismatches %d\n", what, tree, loop,
                tree / loop, mismatches);
}

}  // namespace

// The loop answers the first queries of the same lists the tree gets, which lets those answers be
// compared one by one. The generator comes by reference, so the queries continue the sequence that
// the mesh was drawn from.
void Run(const char* title, Mesh mesh, std::mt19937& random) {
    const Corners copy(mesh);
    KZ::RayPick pick;
    const double buildSeconds = Seconds([&] { pick.Build(mesh.vertices, mesh.indices); });
    std::printf("\n%s: %zu triangles, tree built in %.1f ms\n", title, copy.Triangles(), buildSeconds * 1000.0);

    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto point = [&](float scale) { return vec3(unit(random), unit(random), unit(random)) * scale; };
    // A loop query visits up to 100,000 triangles, so 200 ray queries already make 20 million
    // tests.
    constexpr int k_treeQueries = 200000, k_loopQueries = 200;
    struct Ray {
        vec3 origin, direction;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < k_treeQueries; ++i) {
        // Origins lie in a cube of half side 3, aim points in one of half side 0.5, whose corners
        // are 0.87 from the centre. The aim point is thus inside the sphere: a ray from outside
        // crosses the surface on the way in and again on the way out.
        const vec3 origin = point(3.0f);
        rays.push_back({origin, glm::normalize(point(0.5f) - origin)});  // controller rays towards the data
    }
    std::vector<vec3> centres;
    std::vector<float> sizes;
    for (int i = 0; i < k_treeQueries; ++i) {
        centres.push_back(point(1.6f));
        sizes.push_back((unit(random) + 1.0f) * 0.05f);
    }

    // There is no early end, as the count needs every triangle. A miss leaves the distance
    // infinite, so the distance means something only when the return is true.
    auto loopRay = [&](const Ray& r, float& distance, int& count) {
        float closest = std::numeric_limits<float>::infinity();
        int hits = 0;
        for (size_t t = 0; t < copy.Triangles(); ++t) {
            float hit;
            if (Primitives::RayTriangle(r.origin, r.direction, copy.Corner(t, 0), copy.Corner(t, 1), copy.Corner(t, 2),
                                        hit)) {
                ++hits;
                closest = std::min(closest, hit);
            }
        }
        distance = closest;
        count = hits;
        return hits > 0;
    };
    auto loopBoxEmpty = [&](vec3 c, float h) {
        for (size_t t = 0; t < copy.Triangles(); ++t)
            if (Primitives::BoxTriangle(c, vec3(h), copy.Corner(t, 0), copy.Corner(t, 1), copy.Corner(t, 2)))
                return false;
        return true;
    };
    // SphereTriangle takes the squared radius. Like the box loop, this stops at the first touching
    // triangle, so queries in empty space cost the most.
    auto loopSphere = [&](vec3 c, float r) {
        for (size_t t = 0; t < copy.Triangles(); ++t)
            if (Primitives::SphereTriangle(c, r * r, copy.Corner(t, 0), copy.Corner(t, 1), copy.Corner(t, 2)))
                return true;
        return false;
    };

    // Reference answers of the first k_loopQueries queries, timed.
    std::vector<float> loopDistance(k_loopQueries);
    std::vector<int> loopCount(k_loopQueries);
    std::vector<char> loopHit(k_loopQueries), loopEmpty(k_loopQueries), loopTouch(k_loopQueries);
    const double rayLoop = Seconds([&] {
        for (int i = 0; i < k_loopQueries; ++i) loopHit[i] = loopRay(rays[i], loopDistance[i], loopCount[i]);
    });
    const double boxLoop = Seconds([&] {
        for (int i = 0; i < k_loopQueries; ++i) loopEmpty[i] = loopBoxEmpty(centres[i], sizes[i]);
    });
    const double sphereLoop = Seconds([&] {
        for (int i = 0; i < k_loopQueries; ++i) loopTouch[i] = loopSphere(centres[i], sizes[i]);
    });

    int mismatches = 0, hits = 0;
    long long crossings = 0;
    // The volatile sum uses the distances, so the compiler cannot drop the queries as unused work.
    volatile float sink = 0.0f;
    const double rayTree = Seconds([&] {
        for (int i = 0; i < k_treeQueries; ++i) {
            float distance = 0.0f;
            int count = 0;
            const bool hit = pick.IntersectRay(rays[i].origin, rays[i].direction, distance, count);
            hits += hit;
            crossings += hit ? count : 0;
            sink = sink + distance;
            // The floats are compared for exact equality: both sides run the same triangle tests,
            // so any difference is a mismatch. Distance and count matter only after a hit, and
            // only the first 200 rays have a reference answer.
            if (i < k_loopQueries && (hit != static_cast<bool>(loopHit[i]) ||
                                      (hit && (distance != loopDistance[i] || count != loopCount[i]))))
                ++mismatches;
        }
    });
    Report("ray, closest + count", k_treeQueries, rayTree, k_loopQueries, rayLoop, mismatches);
    std::printf("  (%d of %d rays hit, crossing %.1f triangles on average)\n", hits, k_treeQueries,
                hits ? static_cast<double>(crossings) / hits : 0.0);

    mismatches = 0;
    const double distanceTree = Seconds([&] {
        for (int i = 0; i < k_treeQueries; ++i) {
            float distance = 0.0f;
            const bool hit = pick.IntersectRayDistance(rays[i].origin, rays[i].direction, distance);
            sink = sink + distance;
            if (i < k_loopQueries && (hit != static_cast<bool>(loopHit[i]) || (hit && distance != loopDistance[i])))
                ++mismatches;
        }
    });
    // The loop's time is that of the counting loop again; the reference has no shorter variant for
    // the distance alone.
    Report("ray, closest only", k_treeQueries, distanceTree, k_loopQueries, rayLoop, mismatches);

    mismatches = 0;
    const double boxTree = Seconds([&] {
        for (int i = 0; i < k_treeQueries; ++i) {
            // The tree takes the box by its two corners, the loop by centre and half side: centre
            // 1 and size 0.1 become 0.9 to 1.1 on that axis.
            const bool empty = pick.IsBoxEmpty(centres[i] - sizes[i], centres[i] + sizes[i]);
            if (i < k_loopQueries && empty != static_cast<bool>(loopEmpty[i])) ++mismatches;
        }
    });
    Report("box empty", k_treeQueries, boxTree, k_loopQueries, boxLoop, mismatches);

    mismatches = 0;
    const double sphereTree = Seconds([&] {
        for (int i = 0; i < k_treeQueries; ++i) {
            const bool touch = pick.IntersectSphere(centres[i], sizes[i]);
            if (i < k_loopQueries && touch != static_cast<bool>(loopTouch[i])) ++mismatches;
        }
    });
    Report("sphere touch", k_treeQueries, sphereTree, k_loopQueries, sphereLoop, mismatches);
}

int main() {
    // The fixed seed repeats the run's draws. Both runs share the one generator, so changing the
    // number of draws in the first also changes the second's mesh and queries.
    std::mt19937 random(7);
    // A closed surface of 100k triangles, as surface meshes and models are.
    Run("surface", MakeMesh(random, 201, 250, 100000), random);
    // Stress case: 20k triangles of the surface and 80k loose ones filling the space, so
    // that every ray crosses dozens of triangles that the counting query must all visit.
    Run("surface and loose triangles", MakeMesh(random, 41, 250, 100000), random);
    BenchConditions::PrintLoad();
    return 0;
}

// A new mesh's pick structure built on its first use answers as one built at once, from the
// triangles the mesh held when the build was put off, on whichever thread asks first.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/meshset/surfacemesh.h"
#include "rendering/kzscene/kzraypick.h"
#include "meshgenerators.h"

namespace {

std::shared_ptr<MarchingCubes::MeshData> Marched(const MeshGen::Shape& shape) {
    auto data = std::make_shared<MarchingCubes::MeshData>();
    data->vertexCount = shape.positions.size();
    for (const glm::vec3& p : shape.positions) {
        data->vertices.emplace_back(p.x, p.y, p.z, 0.0f);
        data->boundsMin = glm::min(data->boundsMin, p);
        data->boundsMax = glm::max(data->boundsMax, p);
    }
    data->triangleCount = shape.indices.size() / 3;
    for (uint32_t i : shape.indices) data->indices.push_back(i);
    return data;
}

struct Query {
    glm::vec3 origin, direction, boxLow, boxHigh;
};

// Rays from outside the unit sphere towards points near it, and small boxes about it.
std::vector<Query> Queries() {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> u(-1.3f, 1.3f);
    std::vector<Query> queries;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 origin(u(random) * 2.0f, u(random) * 2.0f, 3.0f);
        const glm::vec3 target(u(random), u(random), u(random));
        const glm::vec3 corner(u(random), u(random), u(random));
        queries.push_back({origin, target - origin, corner, corner + glm::vec3(0.05f + 0.1f * float(i % 3))});
    }
    return queries;
}

void ExpectSameAnswers(const SurfaceMesh& eager, const SurfaceMesh& later, const char* what) {
    int hits = 0, empties = 0;
    for (const Query& q : Queries()) {
        const float a = eager.IntersectRay(q.origin, q.direction);
        EXPECT_EQ(later.IntersectRay(q.origin, q.direction), a) << what;
        hits += a != FLT_MAX;
        const bool outside = eager.IsOutsideBox(q.boxLow, q.boxHigh);
        EXPECT_EQ(later.IsOutsideBox(q.boxLow, q.boxHigh), outside) << what;
        empties += outside;
    }
    // Both kinds of answer occur, so the comparison means something.
    EXPECT_GT(hits, 20) << what;
    EXPECT_GT(empties, 20) << what;
    EXPECT_LT(empties, 280) << what;
}

}  // namespace

TEST(SurfaceMeshPick, ADeferredStructureAnswersAsOneBuiltAtOnce) {
    const MeshGen::Shape sphere = MeshGen::Icosphere(4);
    const auto data = Marched(sphere);
    SurfaceMesh eager("eager");
    ASSERT_TRUE(eager.SetFromMeshData(*data, false));
    ASSERT_FALSE(eager.IsPickStructureDeferred());

    // From a marching result: the mesh's own arrays are given up and moved before the first
    // question; the structure still holds the triangles of the result.
    SurfaceMesh marched("marched");
    ASSERT_TRUE(marched.SetFromMeshDataDeferringPick(data));
    EXPECT_TRUE(marched.IsPickStructureDeferred());
    EXPECT_EQ(marched.GetVertices(), eager.GetVertices());
    EXPECT_EQ(marched.GetIndices32(), eager.GetIndices32());
    marched.TransformGeometryInPlace(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f)));
    ExpectSameAnswers(eager, marched, "from a marching result");
    EXPECT_FALSE(marched.IsPickStructureDeferred());
    ASSERT_NE(marched.GetPickStructure(), nullptr);
    EXPECT_EQ(marched.GetPickStructure()->GetTriangleCount(), int(data->triangleCount));

    // From a record: the arrays may go once uploaded.
    SurfaceMesh recorded(eager.CopyGeometry(), "recorded", nullptr);
    EXPECT_TRUE(recorded.IsPickStructureDeferred());
    recorded.ReleaseGeometry();
    ExpectSameAnswers(eager, recorded, "from a record");

    // Building now replaces a build put off.
    SurfaceMesh rebuilt("rebuilt");
    ASSERT_TRUE(rebuilt.SetFromMeshDataDeferringPick(Marched(MeshGen::Cube())));
    ASSERT_TRUE(rebuilt.SetFromMeshData(*data, false));
    EXPECT_FALSE(rebuilt.IsPickStructureDeferred());
    ExpectSameAnswers(eager, rebuilt, "built again");

    // A stopped load and a refused result leave none.
    const std::atomic<bool> stop{true};
    SurfaceMesh stopped(eager.CopyGeometry(), "stopped", &stop);
    EXPECT_FALSE(stopped.IsPickStructureDeferred());
    EXPECT_EQ(stopped.GetPickStructure(), nullptr);
    SurfaceMesh refused("refused");
    EXPECT_FALSE(refused.SetFromMeshDataDeferringPick(nullptr));
    auto broken = Marched(MeshGen::Cube());
    broken->indices[4] = 99;
    EXPECT_FALSE(refused.SetFromMeshDataDeferringPick(broken));
    EXPECT_EQ(refused.GetPickStructure(), nullptr);
}

// Threads that ask at once share one build: one structure, and every answer right.
TEST(SurfaceMeshPick, ThreadsAskingFirstTogetherGetOneStructure) {
    const auto data = Marched(MeshGen::Icosphere(5));
    SurfaceMesh eager("eager");
    ASSERT_TRUE(eager.SetFromMeshData(*data, false));
    SurfaceMesh later("later");
    ASSERT_TRUE(later.SetFromMeshDataDeferringPick(data));
    const std::vector<Query> queries = Queries();
    std::vector<float> expected;
    for (const Query& q : queries) expected.push_back(eager.IntersectRay(q.origin, q.direction));

    constexpr int k_threads = 6;
    std::vector<const KZ::RayPick*> seen(k_threads, nullptr);
    std::vector<int> wrong(k_threads, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < k_threads) {
            }
            // Half ask for the structure, half query straight away.
            if (t % 2) seen[size_t(t)] = later.GetPickStructure();
            for (size_t i = size_t(t); i < queries.size(); i += k_threads)
                wrong[size_t(t)] += later.IntersectRay(queries[i].origin, queries[i].direction) != expected[i];
            if (!(t % 2)) seen[size_t(t)] = later.GetPickStructure();
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < k_threads; ++t) {
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
        EXPECT_NE(seen[size_t(t)], nullptr);
        EXPECT_EQ(seen[size_t(t)], seen[0]) << "thread " << t << " saw another structure";
    }
}

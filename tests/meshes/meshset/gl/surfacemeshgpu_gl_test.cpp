// A surface mesh's arrays sent to the GPU and read back: the same bytes for every layout and
// both index widths (also few 32-bit indices that name vertices past 16 bits), or the first
// four floats of each vertex when asked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/surfacemesh.h"
#include "support/gltestsupport.h"

namespace {

class SurfaceMeshGPUTest : public QvTest::GLTest {};

TEST_F(SurfaceMeshGPUTest, UploadThenDownloadGivesTheSameBytes) {
    struct Case {
        int32_t floats;
        size_t indices;
        size_t vertexCount;
    };
    // The last case pairs few indices with 70001 vertices, so the index width can't be chosen from
    // the index count alone.
    for (const Case c : {Case{4, 65534, 257}, Case{5, 65535, 257}, Case{6, 300, 257}, Case{7, 65535, 257}, Case{4, 300, 70001}}) {
        SCOPED_TRACE(std::to_string(c.floats) + " floats, " + std::to_string(c.indices) + " indices");
        SurfaceMesh mesh("gpu");
        const size_t vertexCount = c.vertexCount;
        std::vector<float> vertices(vertexCount * size_t(c.floats));
        // Steps of one half are exact in a float at these sizes and no two values are equal, so a
        // shifted or swapped float fails the comparison.
        for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = float(i) * 0.5f + 0.125f;
        mesh.SetVertices(vertices, c.floats);
        std::vector<uint32_t> wide(c.indices);
        // With 70001 vertices the indices run from 69000 up to 69990 at i = 90, then wrap to 0 at
        // i = 91, so both sides of the 16-bit limit occur.
        for (size_t i = 0; i < c.indices; ++i) wide[i] = uint32_t((i * 11 + (vertexCount > 65535 ? 69000 : 0)) % vertexCount);
        if (c.indices > MeshRecords::k_maxNarrowIndexCount || vertexCount > 65535)
            mesh.SetIndices32(wide);
        else
            mesh.SetIndices16(std::vector<uint16_t>(wide.begin(), wide.end()));
        // Taken before the upload, which releases the mesh's CPU arrays.
        const std::vector<uint16_t> narrow = mesh.GetIndices16();
        ASSERT_TRUE(mesh.Upload(true));
        EXPECT_FALSE(mesh.HasVertexData()) << "the CPU copy was released";

        ASSERT_TRUE(mesh.DownloadGeometry(false));
        EXPECT_EQ(mesh.GetVertices(), vertices);
        EXPECT_EQ(mesh.GetIndices(), wide);
        EXPECT_EQ(mesh.GetIndices16(), narrow);

        ASSERT_TRUE(mesh.DownloadGeometry(true));
        ASSERT_EQ(mesh.GetVertices().size(), vertexCount * 4);
        // The strides differ: with 7 floats per vertex, vertex 2 is read back at floats 8 to 11
        // and compared with source floats 14 to 17.
        for (size_t v = 0; v < vertexCount; ++v)
            ASSERT_EQ(0, std::memcmp(&mesh.GetVertices()[v * 4], &vertices[v * size_t(c.floats)], 16)) << v;
        EXPECT_EQ(mesh.GetFloatsPerVertex(), c.floats) << "the layout is not changed by a partial read";
    }
    // Without an earlier upload the download must report failure.
    SurfaceMesh never("never");
    EXPECT_FALSE(never.DownloadGeometry(false));
}

}  // namespace

// Surface meshes saved to a LevelDB project database and read back: every layout and both
// index widths come back equal, boxes follow the transform rules, texture records keep what
// LZ4 cannot shrink raw, meshes from marching cubes fill in whole, and records in the layout
// earlier builds wrote still read.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshes/marchingcubes/marchingcubes.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/dbtestsupport.h"
#include "projectfileio/meshrecordhelpers.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using MeshRecords::Geometry;

// A mesh of `floats` floats per vertex whose every float differs, with `indexCount` indices.
std::shared_ptr<SurfaceMesh> Patterned(const std::string& name, int32_t floats, size_t indexCount) {
    auto mesh = std::make_shared<SurfaceMesh>(name);
    const size_t vertexCount = 300;
    std::vector<float> vertices(vertexCount * size_t(floats));
    // The values are multiples of a quarter between -7 and about 518, so a 32-bit float holds them
    // exactly, and adding 1 to one is exact too. The tests can therefore compare with plain
    // equality.
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = float(i) * 0.25f - 7.0f;
    mesh->SetVertices(std::move(vertices), floats);
    // The width follows from the number of indices and not from the vertex count, which stays 300.
    // A list of 65534 indices goes in 16-bit and one of 65535 goes in 32-bit, though no index
    // exceeds 299.
    if (indexCount > MeshRecords::k_maxNarrowIndexCount) {
        std::vector<uint32_t> indices(indexCount);
        // 7 and 300 share no factor, so the walk reaches every vertex before it repeats: 0, 7, 14
        // and on to 294, then 301 % 300 = 1.
        for (size_t i = 0; i < indexCount; ++i) indices[i] = uint32_t((i * 7) % vertexCount);
        mesh->SetIndices32(std::move(indices));
    } else {
        std::vector<uint16_t> indices(indexCount);
        for (size_t i = 0; i < indexCount; ++i) indices[i] = uint16_t((i * 7) % vertexCount);
        mesh->SetIndices16(std::move(indices));
    }
    // This box does not match the vertices, whose values reach far past 6. A box that reads back
    // as these numbers was therefore stored as given and not computed from the positions.
    mesh->SetBoundingBox(glm::vec3(-1.0f, -2.0f, -3.0f), glm::vec3(4.0f, 5.0f, 6.0f));
    return mesh;
}

// Db.Get and Db.Put take the whole key, experiment name included, while ReadExperimentValue is
// called with the inner key alone. Tests that touch the raw bytes go through here so that both
// ways meet at the same record.
std::string FullKey(ProjectIO::DBAccessor& db, const std::string& inner) {
    std::string key;
    EXPECT_TRUE(db.MakeExperimentKey(inner, key));
    return key;
}

// Reads and decodes in one step. The checks are EXPECT and not ASSERT because a function that
// returns a value cannot use ASSERT, so after a failure the caller still gets whatever geometry
// holds.
Geometry ReadGeometry(ProjectIO::DBAccessor& db, const std::string& name) {
    Geometry geometry;
    std::string error;
    const MeshRecord record = db.ReadExperimentValue(MeshRecords::k_meshes + name, MeshRecords::MissingRecord());
    EXPECT_TRUE(MeshRecords::Decode(record, geometry, error)) << error;
    return geometry;
}

TEST(MeshRecordStore, EveryLayoutAndIndexWidthReadsBackEqual) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    ProjectIO::DBAccessor& db = scratch.Db();
    struct Case {
        int32_t floats;
        size_t indices;
        int32_t bytesPerIndex;
        bool colours, texture;
    };
    // The float count alone decides what a vertex carries: 4 has neither extra, 5 adds one colour
    // float, 6 adds two texture coordinates and 7 has both. The index counts sit on either side of
    // the limit between the two widths.
    const Case cases[] = {{4, 65534, 2, false, false}, {5, 65535, 4, true, false}, {6, 65534, 2, false, true},
                          {7, 65535, 4, true, true},   {7, 65534, 2, true, true},  {4, 65535, 4, false, false}};
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(c.floats) + "_" + std::to_string(c.indices);
        SCOPED_TRACE(name);
        const auto mesh = Patterned(name, c.floats, c.indices);
        // The identity matrix keeps the given box and vertices as they are, so the record can be
        // compared with the mesh directly. SaveToDatabase leaves the mesh's arrays in place, and
        // the comparisons below need them.
        ASSERT_TRUE(mesh->SaveToDatabase(db, mesh->GetBoxMin(), mesh->GetBoxMax(), glm::vec3(0.5f, 0.25f, 1.0f),
                                         glm::mat4(1.0f)));
        const MeshRecord record = db.ReadExperimentValue(MeshRecords::k_meshes + name, MeshRecords::MissingRecord());
        EXPECT_EQ(record.floatsPerVertex, c.floats);
        EXPECT_EQ(record.bytesPerIndex, c.bytesPerIndex);
        // This is the length before compression: 65534 * 2 = 131068 bytes for the narrow lists and
        // 65535 * 4 = 262140 for the wide ones.
        EXPECT_EQ(record.indexBytes, int32_t(c.indices) * c.bytesPerIndex);
        Geometry geometry;
        std::string error;
        ASSERT_TRUE(MeshRecords::Decode(record, geometry, error)) << error;
        // The decoded arrays are moved into the mesh, so geometry must not be read after this
        // line.
        const SurfaceMesh back(std::move(geometry), name, nullptr);
        EXPECT_EQ(back.HasColors(), c.colours);
        EXPECT_EQ(back.HasTextureCoords(), c.texture);
        EXPECT_EQ(back.GetVertices(), mesh->GetVertices());
        // One of the two index lists is empty for a given width. Comparing both catches indices
        // that come back with the right values in the wrong list.
        EXPECT_EQ(back.GetIndices16(), mesh->GetIndices16());
        EXPECT_EQ(back.GetIndices32(), mesh->GetIndices32());
        EXPECT_EQ(back.GetBoxMin(), mesh->GetBoxMin());
        EXPECT_EQ(back.GetBoxMax(), mesh->GetBoxMax());
        // The pair holds vertices and whole triangles. 65534 indices give 21844, with the two left
        // over dropped, and 65535 give exactly 21845.
        EXPECT_EQ(db.ReadExperimentValue(MeshRecords::k_meta + name, std::array<int32_t, 2>{}),
                  (std::array<int32_t, 2>{300, int32_t(c.indices / 3)}));
    }
    // The prefix readers see every mesh with its key.
    const std::string experiment = db.GetCurrentExperiment() + "::";
    EXPECT_EQ(ProjectIO::ReadMeshRecordsFromDB(db, experiment + MeshRecords::k_meshes).size(), std::size(cases));
    EXPECT_EQ(ProjectIO::ReadIntPairsFromDB(db, experiment + MeshRecords::k_meta).size(), std::size(cases));
    EXPECT_EQ(ProjectIO::ReadBoxesFromDB(db, experiment + MeshRecords::k_boxes).size(), std::size(cases));
    const auto colours = ProjectIO::ReadVec3sFromDB(db, experiment + MeshRecords::k_colors);
    ASSERT_EQ(colours.size(), std::size(cases));
    // Every case was saved with this colour, so the check does not depend on the order in which
    // the keys come back.
    EXPECT_EQ(colours[0].second, glm::vec3(0.5f, 0.25f, 1.0f));
}

TEST(MeshRecordStore, BoxesFollowTheTransformRules) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    ProjectIO::DBAccessor& db = scratch.Db();
    glm::mat4 shift(1.0f);
    // glm matrices are stored by column, so index 3 is the translation column and its last element
    // must stay 1.
    shift[3] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);

    // The identity stores the box given and, through Save, frees the CPU arrays.
    const auto kept = Patterned("kept", 4, 30);
    // A copy is needed here because Save empties the mesh's own array before the comparison.
    const std::vector<float> before = kept->GetVertices();
    // Save takes no box, so the one that reads back must be the box Patterned set on the mesh.
    ASSERT_TRUE(kept->Save(db, glm::vec3(1.0f), glm::mat4(1.0f)));
    EXPECT_FALSE(kept->HasVertexData());
    const Geometry keptBack = ReadGeometry(db, "kept");
    EXPECT_EQ(keptBack.vertices, before);
    EXPECT_EQ(keptBack.boxMin, glm::vec3(-1.0f, -2.0f, -3.0f));

    // A translation moves every position by one in x; the box is the moved positions'.
    const auto moved = Patterned("moved", 5, 30);
    // Both corners are passed as zero on purpose. Under a transform other than the identity they
    // are ignored, and a zero box in the record would show that they had been used.
    ASSERT_TRUE(moved->SaveToDatabase(db, glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(1.0f), shift));
    const Geometry movedBack = ReadGeometry(db, "moved");
    // The fold starts inverted, so the first position replaces both corners. In x it ends at -7 +
    // 1 = -6 and at 1495 * 0.25 - 7 + 1 = 367.75.
    glm::vec3 lo(FLT_MAX), hi(-FLT_MAX);
    for (size_t v = 0; v < 300; ++v) {
        // The mesh keeps its untransformed positions: only the stored copy is moved, which is why
        // the two can be set side by side. The stride is the five floats of a vertex.
        const float* was = &moved->GetVertices()[v * 5];
        const float* now = &movedBack.vertices[v * 5];
        EXPECT_EQ(now[0], was[0] + 1.0f);
        EXPECT_EQ(now[1], was[1]);
        EXPECT_EQ(now[4], was[4]) << "the colour float stays";
        lo = glm::min(lo, glm::vec3(now[0], now[1], now[2]));
        hi = glm::max(hi, glm::vec3(now[0], now[1], now[2]));
    }
    EXPECT_EQ(movedBack.boxMin, lo);
    EXPECT_EQ(movedBack.boxMax, hi);
    // The box is stored twice, inside the mesh record and in a record of its own, and the two must
    // agree.
    const auto box = db.ReadExperimentValue(MeshRecords::k_boxes + std::string("moved"), ProjectIO::Box{});
    EXPECT_EQ(box.min, lo);
    EXPECT_EQ(box.max, hi);

    // A mesh without vertices under a transform stores the empty fold.
    SurfaceMesh empty("empty");
    // The unit box passed here must not reach the record either. With no position to fold, the
    // inverted starting corners are what remains.
    ASSERT_TRUE(empty.SaveToDatabase(db, glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(1.0f), shift));
    const Geometry emptyBack = ReadGeometry(db, "empty");
    EXPECT_TRUE(emptyBack.vertices.empty());
    EXPECT_EQ(emptyBack.boxMin, glm::vec3(FLT_MAX));
    EXPECT_EQ(emptyBack.boxMax, glm::vec3(-FLT_MAX));
}

TEST(MeshRecordStore, TexturesLZ4CannotShrinkAreStoredRaw) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    // 17 * 9 * 3 is 459 voxels, and three unequal, odd-sized sides would show up a swapped axis in
    // the stored size.
    Raster texture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(17, 9, 3));
    // Random bytes have no repeats for LZ4 to use, so compressing them gains nothing. The fixed
    // seed gives the same bytes in every run, as the standard defines the output of mt19937.
    std::mt19937 random(5);
    for (size_t i = 0; i < texture.GetDataSize(); ++i) texture.GetBuffer().get()[i] = uint8_t(random());
    SurfaceMesh mesh("noisy");
    // The recorder has to exist before the save, since the messages checked below are logged
    // during it.
    QvTest::LogRecorder log;
    ASSERT_TRUE(mesh.SaveMaterialTexture(texture, scratch.Db()));
    EXPECT_TRUE(log.Contains("Compression not required"));
    EXPECT_TRUE(log.Contains("All materials saved in project data."));
    const auto record = scratch.Db().ReadExperimentValue("meshMaterials::noisy", MaterialRecord());
    EXPECT_EQ(record.dataType, int32_t(Raster::RGB8));
    EXPECT_EQ(record.size, (std::array<int32_t, 3>{17, 9, 3}));
    EXPECT_TRUE(record.entries.empty());
    int32_t lengths[2];
    // The size is asserted first because the copy below reads eight bytes. memcpy is used since
    // the blob is only a run of bytes with no promised alignment.
    ASSERT_GE(record.textureBlob.size(), 8u);
    std::memcpy(lengths, record.textureBlob.data(), 8);
    // The blob opens with two 32-bit integers. A first value of -1 marks the bytes after them as
    // raw, and the second value is their count.
    EXPECT_EQ(lengths[0], -1);
    EXPECT_EQ(lengths[1], int32_t(texture.GetDataSize()));
    MeshRecords::MaterialImage image;
    std::string error;
    ASSERT_TRUE(MeshRecords::DecodeMaterial(record, image, error)) << error;
    EXPECT_EQ(0, std::memcmp(image.pixels.data(), texture.GetBuffer().get(), texture.GetDataSize()));
}

TEST(MeshRecordStore, RecordsInTheEarlierLayoutStillRead) {
    // Written field by field as earlier builds did: byte list, two integers, byte list, two
    // integers, six floats.
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    const auto mesh = Patterned("old", 6, 33);
    // The length is given in bytes: 300 vertices of 6 floats are 1800 floats, or 7200 bytes.
    const std::vector<uint8_t> vertexBlob =
        MeshRecords::CompressHC(mesh->GetVertices().data(), mesh->GetVertices().size() * 4);
    const std::vector<uint8_t> indexBlob = MeshRecords::CompressHC(mesh->GetIndices16().data(), 33 * 2);
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    ASSERT_TRUE(KZ::Write(file, vertexBlob));
    // The integers are the uncompressed byte length and the floats per vertex, here 7200 and 6.
    // The same pair for the indices is 33 * 2 = 66 and 2 bytes per index.
    ASSERT_TRUE(KZ::Write(file, std::array<int32_t, 2>{int32_t(mesh->GetVertices().size() * 4), 6}));
    ASSERT_TRUE(KZ::Write(file, indexBlob));
    ASSERT_TRUE(KZ::Write(file, std::array<int32_t, 2>{66, 2}));
    ASSERT_TRUE(KZ::Write(file, std::array<float, 6>{-1, -2, -3, 4, 5, 6}));
    // The string is built from a pointer and a size because the record is binary and may contain
    // zero bytes, at which a plain C string would end.
    ASSERT_TRUE(scratch.Db().Put(FullKey(scratch.Db(), "meshes::old"),
                                 std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize())));
    const Geometry back = ReadGeometry(scratch.Db(), "old");
    EXPECT_EQ(back.vertices, mesh->GetVertices());
    EXPECT_EQ(back.indices16, mesh->GetIndices16());
    EXPECT_EQ(back.boxMax, glm::vec3(4, 5, 6));
}

TEST(MeshRecordStore, StoredValuesThatStateMoreThanTheyHoldAreRefused) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    ProjectIO::DBAccessor& db = scratch.Db();
    const auto mesh = Patterned("cut", 4, 30);
    ASSERT_TRUE(mesh->SaveToDatabase(db, mesh->GetBoxMin(), mesh->GetBoxMax(), glm::vec3(1.0f), glm::mat4(1.0f)));
    std::string stored;
    ASSERT_TRUE(db.Get(FullKey(db, "meshes::cut"), stored));
    // Three bytes cannot hold even one 32-bit integer, and the last case lacks a single byte of a
    // whole record. The casts give the list one element type.
    for (size_t keep : {size_t(3), size_t(10), stored.size() - 1}) {
        ASSERT_TRUE(db.Put(FullKey(db, "meshes::cut"), stored.substr(0, keep)));
        // Declared inside the loop and ahead of the read, so each cut length has its own instance
        // in scope while the value is read.
        QvTest::ExpectAssertion reported;
        const MeshRecord record = db.ReadExperimentValue("meshes::cut", MeshRecords::MissingRecord());
        // A refused value yields the default passed in, so a caller sees it just as it would see a
        // key that does not exist.
        EXPECT_TRUE(MeshRecords::IsMissing(record)) << keep << " of " << stored.size() << " bytes";
    }
}

TEST(MeshRecordStore, MarchingResultsFillTheArraysAndTheBox) {
    MarchingCubes::MeshData data;
    data.vertexCount = 4;
    // Vertex 3 becomes (3, 9, 1, 1.5). The fourth component is no position, so it has no part in
    // the bounds set below.
    for (int i = 0; i < 4; ++i) data.vertices.emplace_back(float(i), float(i * i), 1.0f, float(i) * 0.5f);
    data.triangleCount = 21845;  // 65535 indices: held 32-bit
    // The indices cycle through 0 to 3, so they stay within the four vertices however long the
    // list is.
    for (uint64_t i = 0; i < data.triangleCount * 3; ++i) data.indices.push_back(uint32_t(i % 4));
    data.boundsMin = glm::vec3(0.0f, 0.0f, 1.0f);
    data.boundsMax = glm::vec3(3.0f, 9.0f, 1.0f);
    SurfaceMesh mesh("marched");
    ASSERT_TRUE(mesh.SetFromMeshData(data, true));
    EXPECT_EQ(mesh.GetFloatsPerVertex(), 4);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetIndexCount(), 65535);
    EXPECT_EQ(mesh.GetIndices32().size(), 65535u);
    // 3 * 4 + 3 = 15 is the fourth float of vertex 3.
    EXPECT_EQ(mesh.GetVertices()[3 * 4 + 3], 1.5f) << "the packed normal float is copied unchanged";
    EXPECT_EQ(mesh.GetBoxCenter(), glm::vec3(1.5f, 4.5f, 1.0f));
    EXPECT_EQ(mesh.GetPickStructure(), nullptr);

    // The same mesh is filled again with a short list. The new indices go in 16-bit, and the
    // 32-bit list from the first fill has to be emptied, or the mesh would hold two lists.
    data.triangleCount = 1;
    data.indices = {0, 1, 2};
    ASSERT_TRUE(mesh.SetFromMeshData(data, false));
    EXPECT_EQ(mesh.GetIndices16().size(), 3u);
    EXPECT_TRUE(mesh.GetIndices32().empty());
    // The fill with true left no pick structure, and this one with false has one.
    EXPECT_NE(mesh.GetPickStructure(), nullptr);
    // Four vertices allow the indices 0 to 3, so 4 is the first that is out of range.
    data.indices = {0, 1, 4};
    EXPECT_FALSE(mesh.SetFromMeshData(data, false)) << "an index past the vertices";

    // Distances from a point: zero box distance inside, squared excess outside.
    mesh.SetBoundingBox(glm::vec3(0.0f), glm::vec3(2.0f));
    mesh.UpdateDistances(glm::vec3(1.5f, 0.5f, 1.0f));
    EXPECT_EQ(mesh.GetBoxDistance(), 0.0f);
    // The centre distance is squared as well: from the centre (1, 1, 1) it is 0.25 + 0.25 + 0 =
    // 0.5.
    EXPECT_FLOAT_EQ(mesh.GetCenterDistance(), 0.5f);
    mesh.UpdateDistances(glm::vec3(4.0f, 1.0f, -1.0f));
    // x exceeds the box by 2 and gives 4, y lies inside and gives 0, and z falls short by 1 and
    // gives 1.
    EXPECT_FLOAT_EQ(mesh.GetBoxDistance(), 4.0f + 1.0f);
}

}  // namespace

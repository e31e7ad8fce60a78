// The stored form of surface meshes: records written by SurfaceMesh read back whole, and
// records from outside that lie about their sizes, widths or indices are refused.
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshtestsupport.h"
#include "voxels/raster.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/dbtestsupport.h"
#include "support/testsupport.h"

// Inside MeshRecords, not with a using-directive or -declaration: that would reach the files
// compiled after this one in the same unit.
namespace MeshRecords {
namespace {

// A tetrahedron's corners and faces.

MeshRecord TetrahedronRecord() {
    SurfaceMesh mesh("tet");
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return a record.
    EXPECT_TRUE(mesh.SetTriangles(QvTest::k_tetrahedronCorners, QvTest::k_tetrahedronFaces, error)) << error;
    Geometry geometry;
    geometry.vertices = mesh.GetVertices();
    // Twelve indices over four corners fit 16 bits, so the mesh fills this array and the 32-bit
    // one stays empty.
    geometry.indices16 = mesh.GetIndices16();
    geometry.boxMin = mesh.GetBoxMin();
    geometry.boxMax = mesh.GetBoxMax();
    MeshRecord record;
    EXPECT_TRUE(MeshRecords::Encode(geometry, record, error)) << error;
    return record;
}

TEST(MeshRecords, WrittenGeometryReadsBackWithItsLayoutAndBox) {
    const MeshRecord record = TetrahedronRecord();
    // Three floats of position and a fourth that carries the packed normal.
    EXPECT_EQ(record.floatsPerVertex, 4);
    EXPECT_EQ(record.bytesPerIndex, 2);
    Geometry geometry;
    std::string error;
    ASSERT_TRUE(MeshRecords::Decode(record, geometry, error)) << error;
    // The mesh takes over the arrays, so geometry must not be read after this line.
    const SurfaceMesh mesh(std::move(geometry), "tet", nullptr);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetIndexCount(), 12);
    EXPECT_EQ(mesh.GetPositions(), QvTest::k_tetrahedronCorners);
    EXPECT_EQ(mesh.GetIndices(), QvTest::k_tetrahedronFaces);
    EXPECT_EQ(mesh.GetBoxMin(), glm::vec3(0.0f));
    EXPECT_EQ(mesh.GetBoxMax(), glm::vec3(1.0f));
    // A mesh built from stored geometry is already in the project, so a save must not treat it as
    // new.
    EXPECT_FALSE(mesh.IsNew());
    // Packed normals point out of the solid: the corner (0, 0, 0) leans towards (-1, -1, -1).
    int8_t normal[4];
    // The fourth float of a vertex is really four signed bytes, so they are copied out rather than
    // read as a number.
    std::memcpy(normal, &mesh.GetVertices()[3], 4);
    // A normal leaning evenly to (-1, -1, -1) has components of about -0.577, or about -73 where 1
    // is stored as 127. The limit of -60 leaves room for rounding but not for a normal that is
    // flipped.
    EXPECT_LT(normal[0], -60);
    EXPECT_LT(normal[1], -60);
    EXPECT_LT(normal[2], -60);
}

TEST(MeshRecords, LayoutFlagsFollowTheFloatsPerVertex) {
    struct Case {
        int32_t floats;
        bool colours, texture;
    };
    // The base is 4 floats; colours add one and texture coordinates add two. So 5 means colours, 6
    // means texture coordinates, and 7 = 4 + 1 + 2 means both.
    for (const Case c : {Case{4, false, false}, Case{5, true, false}, Case{6, false, true}, Case{7, true, true}}) {
        Geometry geometry;
        geometry.floatsPerVertex = c.floats;
        // Three vertices, enough for the single triangle below, since Decode refuses indices past
        // the vertices.
        geometry.vertices.assign(size_t(3 * c.floats), 0.0f);
        geometry.indices16 = {0, 1, 2};
        MeshRecord record;
        std::string error;
        ASSERT_TRUE(MeshRecords::Encode(geometry, record, error)) << error;
        Geometry decoded;
        ASSERT_TRUE(MeshRecords::Decode(record, decoded, error)) << error;
        const SurfaceMesh mesh(std::move(decoded), "m", nullptr);
        EXPECT_EQ(mesh.HasColors(), c.colours) << c.floats;
        EXPECT_EQ(mesh.HasTextureCoords(), c.texture) << c.floats;
    }
}

TEST(MeshRecords, IndexWidthFollowsTheCountAndTheLargestIndex) {
    struct Case {
        // The vertex count sets the largest index, because the last index is made to name the last
        // vertex.
        size_t vertices;
        size_t indices;
        bool wide;
    };
    // Up to 65534 indices over few vertices stay 16-bit, more go 32-bit; one triangle naming
    // vertex 70000 cannot be 16-bit either.
    for (const Case c : {Case{3, 65534 - 65534 % 3, false}, Case{3, 65535, true}, Case{70001, 3, true},
                         Case{65535, 3, false}, Case{65536, 3, true}}) {
        std::vector<glm::vec3> positions(c.vertices);
        for (size_t i = 0; i < positions.size(); ++i) positions[i] = glm::vec3(float(i), float(i % 7), 0.0f);
        std::vector<uint32_t> indices(c.indices);
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i % 3);
        // With three vertices this writes the 2 that is already there. With more it makes the last
        // triangle reach the last vertex.
        indices.back() = uint32_t(c.vertices - 1);
        SurfaceMesh mesh("m");
        std::string error;
        ASSERT_TRUE(mesh.SetTriangles(positions, indices, error)) << error;
        // Exactly one width is expected: the 32-bit array is filled if and only if the case is
        // wide.
        EXPECT_EQ(!mesh.GetIndices32().empty(), c.wide) << c.vertices << " vertices, " << c.indices << " indices";
        EXPECT_EQ(mesh.GetIndices(), indices);
    }
}

TEST(MeshRecords, OutsideRecordsThatLieAreRefused) {
    const MeshRecord good = TetrahedronRecord();
    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas below captures anything.
        void (*damage)(MeshRecord&);
    };
    // The undamaged record states 64 bytes of vertices (4 of 16 bytes) and 24 of indices (12 of 2
    // bytes). So 60 is not whole vertices and 23 not whole indices, while 1 << 29 is a multiple of
    // 16 and has to be refused for being far more than the small payload can hold.
    const Case cases[] = {
        {"three floats per vertex", [](MeshRecord& r) { r.floatsPerVertex = 3; }},
        {"eight floats per vertex", [](MeshRecord& r) { r.floatsPerVertex = 8; }},
        {"three bytes per index", [](MeshRecord& r) { r.bytesPerIndex = 3; }},
        {"negative vertex size", [](MeshRecord& r) { r.vertexBytes = -64; }},
        {"vertex size not whole vertices", [](MeshRecord& r) { r.vertexBytes = 60; }},
        {"index size not whole indices", [](MeshRecord& r) { r.indexBytes = 23; }},
        {"vertex size beyond what LZ4 can expand to", [](MeshRecord& r) { r.vertexBytes = 1 << 29; }},
        {"truncated vertex payload", [](MeshRecord& r) { r.vertexBlob.resize(r.vertexBlob.size() / 2); }},
        {"garbage index payload", [](MeshRecord& r) { r.indexBlob.assign(r.indexBlob.size(), 0xFF); }},
        {"index past the vertices",
         [](MeshRecord& r) {
             // The vertices are numbered 0 to 3, so 4 is the first index out of range. Payload and
             // stated size are made to agree, which leaves the range check as the one that can
             // refuse this record.
             const uint16_t indices[3] = {0, 1, 4};
             r.indexBlob = MeshRecords::CompressHC(indices, sizeof(indices));
             r.indexBytes = sizeof(indices);
         }},
        {"box that is no number", [](MeshRecord& r) { r.box[4] = std::nanf(""); }},
        {"empty payload stating bytes", [](MeshRecord& r) { r.vertexBlob.clear(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so it carries one kind of damage.
        MeshRecord bad = good;
        c.damage(bad);
        Geometry geometry;
        std::string error;
        EXPECT_FALSE(MeshRecords::Decode(bad, geometry, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The load path reads the database's bytes in place and refuses them alike.
        std::string stored;
        // Serialising does not check the contents, so the false values reach the stored bytes
        // unchanged.
        ASSERT_TRUE(ProjectIO::DBAccessor::Serialise(bad, stored)) << c.what;
        // Cleared so that the message from Decode cannot stand in for one that DecodeStored failed
        // to give.
        error.clear();
        EXPECT_FALSE(MeshRecords::DecodeStored(stored, geometry, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MeshRecords, StoredBytesDecodeInPlaceAsTheirRecordDoes) {
    const MeshRecord good = TetrahedronRecord();
    std::string stored;
    ASSERT_TRUE(ProjectIO::DBAccessor::Serialise(good, stored));
    // Both ways start from the same record, so any difference between the results lies in how the
    // bytes are read.
    Geometry viaRecord, inPlace;
    std::string error;
    ASSERT_TRUE(MeshRecords::Decode(good, viaRecord, error)) << error;
    ASSERT_TRUE(MeshRecords::DecodeStored(stored, inPlace, error)) << error;
    EXPECT_EQ(inPlace.vertices, viaRecord.vertices);
    EXPECT_EQ(inPlace.indices16, viaRecord.indices16);
    EXPECT_EQ(inPlace.floatsPerVertex, viaRecord.floatsPerVertex);
    EXPECT_EQ(inPlace.boxMin, viaRecord.boxMin);
    EXPECT_EQ(inPlace.boxMax, viaRecord.boxMax);
    // Every shorter prefix is cut inside some field: refused, with nothing left in the output.
    for (size_t length = 0; length < stored.size(); ++length) {
        // On the first pass inPlace still holds the good geometry decoded above, so the check for
        // empty arrays shows that a refusal clears old output too.
        error.clear();
        EXPECT_FALSE(MeshRecords::DecodeStored(std::string_view(stored).substr(0, length), inPlace, error)) << length;
        EXPECT_TRUE(inPlace.vertices.empty() && inPlace.indices16.empty()) << length;
    }
    // A payload count beyond the bytes present, and a negative one.
    for (int32_t count : {int32_t(stored.size()), -1}) {
        std::string lying = stored;
        // The stored bytes open with the count of the first payload. The total length is already
        // too much for it, because the four bytes of the count itself leave only the length minus
        // 4.
        std::memcpy(lying.data(), &count, 4);
        EXPECT_FALSE(MeshRecords::DecodeStored(lying, inPlace, error)) << count;
    }
}

TEST(MeshRecords, LargeMeshesLoadInPartsWithOrWithoutTheirCuts) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    // A wavy grid of 6.4 MB of arrays: both blocks are cut into parts.
    const int n = 400;
    // 401 x 401 = 160801 vertices of 16 bytes make about 2.6 MB, and 400 x 400 x 6 = 960000
    // indices of 4 bytes make about 3.8 MB. With that many vertices the indices have to be 32-bit.
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> faces;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) positions.emplace_back(float(i), float(j), std::sin(float(i * j) * 0.01f));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // a is a corner of the cell and b the same corner one row on. The first cell has a = 0
            // and b = 401 and gives the triangles (0, 401, 1) and (1, 401, 402), which share an
            // edge and turn the same way.
            const uint32_t a = uint32_t(i * (n + 1) + j), b = a + uint32_t(n + 1);
            faces.insert(faces.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    SurfaceMesh mesh("grid");
    std::string error;
    ASSERT_TRUE(mesh.SetTriangles(positions, faces, error)) << error;
    ASSERT_TRUE(mesh.SaveToDatabase(scratch.Db(), mesh.GetBoxMin(), mesh.GetBoxMax(), glm::vec3(1.0f), glm::mat4(1.0f)));
    std::string partsKey, parts, meshKey;
    ASSERT_TRUE(scratch.Db().MakeExperimentKey(std::string(k_parts) + "grid", partsKey));
    ASSERT_TRUE(scratch.Db().MakeExperimentKey(std::string(k_meshes) + "grid", meshKey));
    ASSERT_TRUE(scratch.Db().Get(partsKey, parts));
    int32_t vertexCuts = 0;
    // The number of vertex cuts is the second 32-bit value of the parts record.
    std::memcpy(&vertexCuts, parts.data() + 4, 4);
    // 2572816 bytes fill two parts of 1048576 and some of a third, and three parts have two cuts
    // between them.
    EXPECT_EQ(vertexCuts, 2);  // 2.6 MB of vertices in parts of 1 MiB
    auto loadsWhole = [&](const char* what) {
        Geometry geometry;
        // Starts as true, so the check below also catches a read that succeeds without setting it.
        bool missing = true;
        EXPECT_TRUE(ReadStored(scratch.Db(), "grid", geometry, missing, error)) << what << ": " << error;
        EXPECT_FALSE(missing) << what;
        // Compared with == inside EXPECT_TRUE, so a failure does not print arrays of this size.
        EXPECT_TRUE(geometry.vertices == mesh.GetVertices()) << what;
        EXPECT_TRUE(geometry.indices32 == mesh.GetIndices32()) << what;
    };
    loadsWhole("with its cuts");
    // Cuts whose hashes no longer match the blocks, cuts that are cut short, and none.
    std::string foreign = parts;
    // One flipped bit near the end lands in the hashes and leaves the rest of the parts record as
    // it was.
    foreign[foreign.size() - 3] ^= 0x40;
    // The cuts are an aid to loading and not part of the mesh: a wrong hash, a value five bytes
    // short and an empty value must each still give the whole geometry.
    for (const std::string& value : {foreign, parts.substr(0, parts.size() - 5), std::string()}) {
        ASSERT_TRUE(scratch.Db().Put(partsKey, value));
        loadsWhole("with wrong cuts");
    }
    // An older writer's record, one HC block per array, under the cuts kept for the new one.
    ASSERT_TRUE(scratch.Db().Put(partsKey, parts));
    // Built by hand and stored directly, because saving the mesh would write new cuts along with
    // it. The cuts put back above are sound in themselves but describe other blocks, so their
    // hashes must keep them from being used here.
    MeshRecord older;
    const std::vector<float>& vertices = mesh.GetVertices();
    const std::vector<uint32_t>& indices = mesh.GetIndices32();
    older.vertexBlob = CompressHC(vertices.data(), vertices.size() * 4);
    // The byte counts are those of the arrays before compression; the blobs carry their own
    // lengths.
    older.vertexBytes = int32_t(vertices.size() * 4);
    older.floatsPerVertex = 4;
    older.indexBlob = CompressHC(indices.data(), indices.size() * 4);
    older.indexBytes = int32_t(indices.size() * 4);
    older.bytesPerIndex = 4;
    std::string olderBytes;
    ASSERT_TRUE(ProjectIO::DBAccessor::Serialise(older, olderBytes));
    ASSERT_TRUE(scratch.Db().Put(meshKey, olderBytes));
    loadsWhole("an older writer's record");
}

TEST(MeshRecords, NamesTheKeysCannotHoldAreRefusedNotCut) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    std::string error;
    // 236 characters is the longest name that fits and 237 the first that does not. The two use
    // different letters, so that the first 236 characters of the refused name are not the name
    // that was just stored.
    for (const auto& [name, storable] : std::vector<std::pair<std::string, bool>>{
             {std::string(236, 'a'), true}, {std::string(237, 'b'), false}, {"", false}, {"lobe:left", false}}) {
        EXPECT_EQ(MeshRecords::IsStorableName(name), storable) << name.size();
        SurfaceMesh mesh(name);
        ASSERT_TRUE(mesh.SetTriangles(QvTest::k_tetrahedronCorners, QvTest::k_tetrahedronFaces, error));
        // The save must give the same answer as IsStorableName, so a name that is refused there is
        // not stored under some other key.
        EXPECT_EQ(mesh.SaveToDatabase(scratch.Db(), glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(1.0f), glm::mat4(1.0f)), storable) << name.size();
        std::string key, value;
        // A refused name leaves no record under any cut form of it.
        if (!storable && name.size() > 236) {
            // Looks for the record that a silent cut to 236 characters would have left behind.
            EXPECT_FALSE(scratch.Db().MakeExperimentKey("meshes::" + name.substr(0, 236), key) &&
                         scratch.Db().Get(key, value));
        }
    }
    // The name is what follows the last separator, and text without a separator comes back as it
    // is.
    EXPECT_EQ(MeshRecords::NameFromKey("default::meshes::liver"), "liver");
    EXPECT_EQ(MeshRecords::NameFromKey("liver"), "liver");
}

TEST(MeshRecords, SavingUnderATransformMovesPositionsAndBox) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    SurfaceMesh mesh("moved");
    std::string error;
    ASSERT_TRUE(mesh.SetTriangles(QvTest::k_tetrahedronCorners, QvTest::k_tetrahedronFaces, error));
    glm::mat4 shift(1.0f);
    // glm stores matrices by column, so the fourth column is the translation: one unit along x.
    shift[3] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    // Saved twice under the same transform: the stored positions are moved once.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(mesh.Save(scratch.Db(), glm::vec3(10.0f, 20.0f, 30.0f), shift));
    const auto record = scratch.Db().ReadExperimentValue("meshes::moved", MeshRecords::MissingRecord());
    Geometry geometry;
    ASSERT_TRUE(MeshRecords::Decode(record, geometry, error)) << error;
    // The normal bytes keep their directions under a translation (renormalised, truncated).
    for (size_t v = 0; v < 4; ++v) {
        // The packed normals are compared as directions. Renormalising and truncating can change a
        // byte slightly, so equal bytes are expected for the fourth one alone, which is no part of
        // the direction.
        int8_t stored[4], own[4];
        std::memcpy(stored, &geometry.vertices[v * 4 + 3], 4);
        std::memcpy(own, &mesh.GetVertices()[v * 4 + 3], 4);
        const glm::vec3 a(stored[0], stored[1], stored[2]), b(own[0], own[1], own[2]);
        EXPECT_GT(glm::dot(glm::normalize(a), glm::normalize(b)), 0.999f) << v;
        EXPECT_EQ(stored[3], own[3]);
    }
    // The unit box moves from 0..1 to 1..2 along x. Had the second save started from moved
    // positions, the box would begin at 2.
    EXPECT_EQ(geometry.boxMin, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(geometry.boxMax, glm::vec3(2.0f, 1.0f, 1.0f));
    // With four floats per vertex, element 4 is the x of the second corner.
    EXPECT_EQ(geometry.vertices[4], 2.0f);  // corner (1, 0, 0) moved to x = 2
    const auto meta = scratch.Db().ReadExperimentValue("meshMeta::moved", std::array<int32_t, 2>{0, 0});
    EXPECT_EQ(meta, (std::array<int32_t, 2>{4, 4}));
    // The transform touches the geometry and not the colour, which is stored as it was given.
    EXPECT_EQ(scratch.Db().ReadExperimentValue("meshColors::moved", glm::vec3(0.0f)), glm::vec3(10.0f, 20.0f, 30.0f));
    // The mesh's own arrays are untouched, and kept: they are not the stored ones.
    EXPECT_EQ(mesh.GetPositions(), QvTest::k_tetrahedronCorners);
}

TEST(MeshRecords, MaterialImagesAreCheckedAgainstTheirRaster) {
    QvTest::ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened()) << scratch.Error();
    // 4 x 4 x 2 pixels of four bytes make 128 bytes, and that is the size the stored raster
    // description must lead back to.
    Raster texture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(4, 4, 2));
    std::memset(texture.GetBuffer().get(), 7, texture.GetDataSize());
    SurfaceMesh mesh("textured");
    // Has to exist before the save to catch the messages written during it.
    QvTest::LogRecorder log;
    ASSERT_TRUE(mesh.SaveMaterialTexture(texture, scratch.Db()));
    EXPECT_TRUE(log.Contains("Material texture compressed"));
    EXPECT_TRUE(log.Contains("All materials saved in project data."));
    const auto record = scratch.Db().ReadExperimentValue("meshMaterials::textured", MaterialRecord());
    MeshRecords::MaterialImage decoded;
    std::string error;
    ASSERT_TRUE(MeshRecords::DecodeMaterial(record, decoded, error)) << error;
    EXPECT_EQ(decoded.pixels, std::vector<uint8_t>(texture.GetDataSize(), 7));
    int32_t compressed = 0;
    // The blob opens with the compressed length as a 32-bit value, ahead of the pixels.
    std::memcpy(&compressed, record.textureBlob.data(), 4);
    EXPECT_GT(compressed, 0) << "uniform pixels shrink";

    struct Case {
        const char* what;
        void (*damage)(MaterialRecord&);
    };
    // Most of these break the agreement between the stated raster and the blob. A width of 5 asks
    // for 5 x 4 x 2 x 4 = 160 bytes where 128 were packed, and the huge size comes to 2^40 bytes,
    // more than 32 bits can count. The last case adds one to the lowest byte of the length, which
    // then points one byte past the end.
    const Case cases[] = {
        {"grey raster", [](MaterialRecord& r) { r.dataType = Raster::R8; }},
        {"zero depth", [](MaterialRecord& r) { r.size[2] = 0; }},
        {"huge size", [](MaterialRecord& r) { r.size = {65536, 65536, 64}; }},
        {"short blob", [](MaterialRecord& r) { r.textureBlob.resize(5); }},
        {"size of another raster", [](MaterialRecord& r) { r.size[0] = 5; }},
        {"compressed length past the blob", [](MaterialRecord& r) { r.textureBlob[0] += 1; }},
    };
    for (const Case& c : cases) {
        // Damaged from a copy, so the good record serves each case.
        MaterialRecord bad = record;
        c.damage(bad);
        EXPECT_FALSE(MeshRecords::DecodeMaterial(bad, decoded, error)) << c.what;
    }
}

}  // namespace
}  // namespace MeshRecords

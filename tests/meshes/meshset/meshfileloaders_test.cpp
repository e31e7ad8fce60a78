// Mesh files read by the importers: every count, offset and index checked against the bytes,
// the geometry each format stores, and the import job's answer when a file fails.
#include "meshes/meshset/meshfileloaders.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/stringencoding.h"
#include "platform/fbxfile.h"
#include "projectfileio/dbvalues.h"
#include "support/testsupport.h"
#include "projectfileio/dbtestsupport.h"

// Inside MeshFileLoaders, not with a using-directive or -declaration: that would reach the files
// compiled after this one in the same unit.
namespace MeshFileLoaders {
namespace {

template <typename T>
void Put(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG of one colour, 8-bit RGB.
std::string SolidPng(int width, int height, std::array<uint8_t, 3> rgb) {
    auto chunk = [](const std::string& kind, const std::string& data) {
        std::string s;
        const uint32_t length = __builtin_bswap32(uint32_t(data.size()));
        Put(s, length);
        const std::string body = kind + data;
        const uint32_t crc = __builtin_bswap32(uint32_t(crc32(0, U(body), uInt(body.size()))));
        s += body;
        Put(s, crc);
        return s;
    };
    std::string header;
    Put(header, __builtin_bswap32(uint32_t(width)));
    Put(header, __builtin_bswap32(uint32_t(height)));
    header += std::string("\x08\x02\0\0\0", 5);
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) rows.append(reinterpret_cast<const char*>(rgb.data()), 3);
    }
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf length = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, U(rows), uLong(rows.size()));
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed.substr(0, length)) +
           chunk("IEND", "");
}

bool ReadStored(ProjectIO::DBAccessor& db, const std::string& name, MeshRecords::Geometry& out) {
    const MeshRecord record = db.ReadExperimentValue(MeshRecords::k_meshes + name, MeshRecords::MissingRecord());
    std::string why;
    return !MeshRecords::IsMissing(record) && MeshRecords::Decode(record, out, why);
}

// ---- .ng --------------------------------------------------------------------------------------

std::string NgFile(const std::vector<float>& xyz, const std::vector<int32_t>& indices, int32_t count = INT32_MIN) {
    std::string s;
    Put(s, count != INT32_MIN ? count : int32_t(xyz.size() / 3));
    for (float f : xyz) Put(s, f);
    for (int32_t i : indices) Put(s, i);
    return s;
}

TEST(NgMeshFiles, CountsAndIndicesAreCheckedAndPositionsScaled) {
    const std::vector<float> square{0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 16};
    Geometry g;
    std::string why;
    ASSERT_TRUE(MeshFileLoaders::ParseNgMesh(U(NgFile(square, {0, 1, 2, 0, 2, 3})), NgFile(square, {0, 1, 2, 0, 2, 3}).size(), g, why));
    ASSERT_EQ(g.positions.size(), 4u);
    EXPECT_EQ(g.positions[1], glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(g.positions[3], glm::vec3(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // Ending right after the positions: no triangles; a partial triangle is dropped.
    const std::string bare = NgFile(square, {});
    ASSERT_TRUE(MeshFileLoaders::ParseNgMesh(U(bare), bare.size(), g, why));
    EXPECT_TRUE(g.indices.empty());
    const std::string partial = NgFile(square, {0, 1, 2, 3});
    ASSERT_TRUE(MeshFileLoaders::ParseNgMesh(U(partial), partial.size(), g, why));
    EXPECT_EQ(g.indices.size(), 3u);
    struct Bad {
        std::string bytes;
        const char* what;
    };
    const Bad bad[] = {
        {NgFile(square, {0, 1, 4}), "an index past the vertices"},
        {NgFile(square, {0, -1, 2}), "a negative index"},
        {NgFile(square, {}, 5), "more vertices than the file holds"},
        {NgFile(square, {}, -2), "a negative count"},
        {NgFile(square, {}, 0x7fffffff), "a count whose bytes overflow"},
        {std::string("\x01\x00", 2), "no whole count"},
    };
    for (const Bad& b : bad) EXPECT_FALSE(MeshFileLoaders::ParseNgMesh(U(b.bytes), b.bytes.size(), g, why)) << b.what;
}

// ---- binary glTF -------------------------------------------------------------------------------

std::string Glb(const std::string& json, const std::string& bin) {
    std::string text = json;
    while (text.size() % 4) text += ' ';
    std::string body;
    Put(body, uint32_t(text.size()));
    body += "JSON" + text;
    std::string padded = bin;
    while (padded.size() % 4) padded += '\0';
    Put(body, uint32_t(padded.size()));
    body += std::string("BIN\0", 4) + padded;
    std::string s = "glTF";
    Put(s, uint32_t(2));
    Put(s, uint32_t(12 + body.size()));
    return s + body;
}

// A triangle with interleaved position and texture coordinate (stride 20) and uint8 indices.
std::string TriangleGlb(const std::string& accessorOverride = {}, int indexCount = 3, int stride = 20,
                        int declaredStride = -1) {
    const std::string extra;
    std::string bin;
    const float vertices[3][5] = {{0, 0, 0, 0.25f, 0.0f}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    for (const auto& v : vertices) {
        for (float f : v) Put(bin, f);
        bin.append(size_t(stride - 20), '\0');
    }
    const size_t indexOffset = bin.size();
    for (uint8_t i : {0, 1, 2}) bin += char(i);
    const std::string accessors = accessorOverride.empty()
        ? R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
              {"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC2"},
              {"bufferView":1,"componentType":5121,"count":)" + std::to_string(indexCount) + R"(,"type":"SCALAR"}])"
        : accessorOverride;
    const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                             R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(indexOffset) +
                             R"(,"byteStride":)" + std::to_string(declaredStride < 0 ? stride : declaredStride) + R"(},{"buffer":0,"byteOffset":)" +
                             std::to_string(indexOffset) + R"(,"byteLength":3}],"accessors":)" + accessors +
                             R"(,"textures":[{"source":0}],"images":[],)" + extra +
                             R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2}]}]})";
    return Glb(json, bin);
}

TEST(GlbFiles, StrideComponentTypesAndTextureCoordinatesAreHonoured) {
    Geometry g;
    std::vector<MeshFileLoaders::EmbeddedImage> images;
    std::string why;
    for (int stride : {20, 24, 32}) {
        const std::string file = TriangleGlb({}, 3, stride);
        ASSERT_TRUE(MeshFileLoaders::ParseGLB(U(file), file.size(), g, images, why)) << stride << why;
        ASSERT_EQ(g.positions.size(), 3u);
        EXPECT_EQ(g.positions[1], glm::vec3(1, 0, 0)) << stride;
        EXPECT_EQ(g.positions[2], glm::vec3(0, 1, 0)) << stride;
        EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2}));
        ASSERT_TRUE(g.hasTexCoords);
        // v runs downwards in glTF: (0.25, 0) is stored as (0.25, 1).
        EXPECT_EQ(g.texCoords[0], glm::vec2(0.25f, 1.0f));
    }
    struct Bad {
        std::string bytes;
        const char* what;
    };
    const Bad bad[] = {
        {TriangleGlb({}, 4), "an index accessor past its view"},
        {TriangleGlb({}, 3, 20, 8), "a stride smaller than a position"},
        {TriangleGlb({}, 3, 20, 24), "a stride that reaches past the view"},
        {TriangleGlb(R"([{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},
                        {"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC2"},
                        {"bufferView":1,"componentType":5121,"count":3,"type":"SCALAR"}])"),
         "more positions than the view holds"},
        {TriangleGlb(R"([{"bufferView":7,"componentType":5126,"count":3,"type":"VEC3"}])"), "a view that does not exist"},
        {TriangleGlb(R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                        {"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC2"},
                        {"bufferView":0,"componentType":5126,"count":3,"type":"SCALAR"}])"),
         "float indices"},
        {TriangleGlb(R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                        {"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC2"},
                        {"bufferView":1,"byteOffset":4294967296,"componentType":5121,"count":3,"type":"SCALAR"}])"),
         "an offset far past the buffer"},
        {std::string("glTF\x02\0\0\0\xff\xff\0\0", 12), "a stated length past the file"},
        {Glb(std::string(300, '[') + std::string(300, ']'), ""), "a JSON chunk nested beyond the depth limit"},
    };
    for (const Bad& b : bad) EXPECT_FALSE(MeshFileLoaders::ParseGLB(U(b.bytes), b.bytes.size(), g, images, why)) << b.what;
    // An index naming a vertex past its primitive.
    std::string file = TriangleGlb();
    file[file.size() - 2] = 9;  // the last index byte (before one byte of padding)
    EXPECT_FALSE(MeshFileLoaders::ParseGLB(U(file), file.size(), g, images, why));
}

// ---- binary FBX --------------------------------------------------------------------------------

struct FbxNode {
    std::string name;
    std::string properties;  // already encoded
    uint32_t propertyCount = 0;
    std::vector<FbxNode> children;
};

std::string FbxInts(const std::vector<int32_t>& values, bool compressed) {
    std::string raw(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    std::string s = "i";
    Put(s, uint32_t(values.size()));
    if (!compressed) {
        Put(s, uint32_t(0));
        Put(s, uint32_t(raw.size()));
        return s + raw;
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf length = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, U(raw), uLong(raw.size()));
    Put(s, uint32_t(1));
    Put(s, uint32_t(length));
    return s + packed.substr(0, length);
}

std::string FbxDoubles(const std::vector<double>& values) {
    std::string s = "d";
    Put(s, uint32_t(values.size()));
    Put(s, uint32_t(0));
    Put(s, uint32_t(values.size() * 8));
    for (double v : values) Put(s, v);
    return s;
}

std::string FbxString(const std::string& text) {
    std::string s = "S";
    Put(s, uint32_t(text.size()));
    return s + text;
}

std::string FbxLong(int64_t v) {
    std::string s = "L";
    Put(s, v);
    return s;
}

std::string Encode(const FbxNode& node, size_t at) {
    const size_t head = 13 + node.name.size() + node.properties.size();
    std::string body;
    for (const FbxNode& child : node.children) body += Encode(child, at + head + body.size());
    if (!node.children.empty()) body.append(13, '\0');
    std::string s;
    Put(s, uint32_t(at + head + body.size()));
    Put(s, node.propertyCount);
    Put(s, uint32_t(node.properties.size()));
    s += char(node.name.size());
    return s + node.name + node.properties + body;
}

std::string FbxFile(const std::vector<int32_t>& polygon, bool compressed) {
    FbxNode geometry{"Geometry", FbxLong(10) + FbxString(std::string("q\0\1Geometry", 11)) + FbxString("Mesh"), 3,
                     {{"Vertices", FbxDoubles({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), 1, {}},
                      {"PolygonVertexIndex", FbxInts(polygon, compressed), 1, {}}}};
    FbxNode objects{"Objects", "", 0, {geometry}};
    std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
    Put(file, uint32_t(7400));
    file += Encode(objects, file.size());
    file.append(13, '\0');
    return file;
}

TEST(FbxFiles, PolygonsBecomeTrianglesAndDamageIsRefused) {
    Geometry g;
    std::vector<MeshFileLoaders::FbxTexture> textures;
    std::string why;
    for (bool compressed : {false, true}) {
        // A quad (its last index -4 is vertex 3) and a triangle whose -3 is vertex 2.
        const std::string file = FbxFile({0, 1, 2, -4, 0, 1, -3}, compressed);
        ASSERT_TRUE(MeshFileLoaders::ParseFBX(U(file), file.size(), g, textures, why)) << why;
        // Corners of one control point share its vertex.
        ASSERT_EQ(g.positions.size(), 4u);
        ASSERT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 1, 2}));
        EXPECT_EQ(g.positions[g.indices[5]], glm::vec3(0, 1, 0));  // the quad's fan ends at vertex 3
        EXPECT_EQ(g.positions[g.indices[8]], glm::vec3(1, 1, 0));  // -3 names vertex 2
        EXPECT_FALSE(g.hasTexCoords);
    }
    // Every cut of the file is refused, never read past.
    const std::string whole = FbxFile({0, 1, 2, -4}, true);
    for (size_t cut = 0; cut + 13 < whole.size(); ++cut)
        EXPECT_FALSE(MeshFileLoaders::ParseFBX(U(whole), cut, g, textures, why)) << cut;
    // A polygon naming a control point the file lacks.
    const std::string far = FbxFile({0, 1, -8}, false);
    EXPECT_FALSE(MeshFileLoaders::ParseFBX(U(far), far.size(), g, textures, why));
    // A compressed array whose count does not match what it inflates to.
    std::string lying = FbxFile({0, 1, -3}, true);
    const size_t count = lying.find("PolygonVertexIndexi") + std::strlen("PolygonVertexIndexi");
    lying[count] = 9;
    EXPECT_FALSE(MeshFileLoaders::ParseFBX(U(lying), lying.size(), g, textures, why));
    EXPECT_EQ(Platform::Fbx::ObjectName(std::string("grid\0\1Model", 11)), "grid");
}

// ---- OBJ and the import job -----------------------------------------------------------------------

class MeshImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Opened()) << m_scratch.Error();
        m_manager.LoadTagOpacities(m_scratch.Db());
    }
    std::wstring Path(const std::string& name) const { return (m_dir / name).wstring(); }
    QvTest::ScratchDatabase m_scratch;
    QvTest::ScratchDir m_dir;
    MeshManager m_manager;
};

TEST_F(MeshImportTest, ObjShapesAreOffsetAndMaterialsStackTheirImages) {
    // Two shapes of 3 and 4 vertices; the second names its own vertices 4..7.
    WriteFile(m_dir / "two.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\n"
              "o a\nf 1 2 3\no b\nf 4 5 6 7\n");
    EXPECT_TRUE(m_manager.ImportMeshFiles({Path("two.obj")}));
    MeshRecords::Geometry g;
    ASSERT_TRUE(ReadStored(m_scratch.Db(), "two", g));
    EXPECT_EQ(g.VertexCount(), 7);
    ASSERT_EQ(g.indices16.size(), 9u);
    EXPECT_EQ(std::vector<uint16_t>(g.indices16.begin(), g.indices16.begin() + 3), (std::vector<uint16_t>{0, 1, 2}));
    // The quad of the second shape names its own vertices 3 to 6 only.
    EXPECT_EQ(std::set<uint16_t>(g.indices16.begin() + 3, g.indices16.end()), (std::set<uint16_t>{3, 4, 5, 6}));

    // Two materials with images of different sizes beside the file, one named with a path
    // that leaves the folder (only its file name is looked for beside the OBJ file).
    const std::string png8x4 = SolidPng(8, 4, {255, 0, 0});
    WriteFile(m_dir / "red.png", png8x4);
    WriteFile(m_dir / "blue.PNG", SolidPng(5, 6, {0, 0, 255}));
    WriteFile(m_dir / "m.mtl", "newmtl r\nmap_Kd red.png\nnewmtl b\nmap_Kd ../../blue.PNG\n");
    WriteFile(m_dir / "mat.obj",
              "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
              "usemtl r\nf 1/1 2/2 3/3\nusemtl b\nf 2/2 4/4 3/3\n");
    EXPECT_TRUE(m_manager.ImportMeshFiles({Path("mat.obj")}));
    ASSERT_TRUE(ReadStored(m_scratch.Db(), "mat", g));
    // Vertices 2 and 3 are split between the materials: 6 vertices, with texture coordinates.
    EXPECT_EQ(g.VertexCount(), 6);
    EXPECT_EQ(g.floatsPerVertex, 6);
    const MaterialRecord material =
        m_scratch.Db().ReadExperimentValue(std::string(MeshRecords::k_materials) + "mat", MaterialRecord());
    MeshRecords::MaterialImage image;
    std::string why;
    ASSERT_TRUE(MeshRecords::DecodeMaterial(material, image, why)) << why;
    // 8 x 6 (8 is a multiple of 4), one slice per material.
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(image.depth, 2);
}

TEST_F(MeshImportTest, AnImportStoresAllItsFilesOrNone) {
    std::string ng;
    Put(ng, int32_t(3));
    for (float f : {0.0f, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 8.0f, 0.0f}) Put(ng, f);
    for (int32_t i : {0, 1, 2}) Put(ng, i);
    WriteFile(m_dir / "A.NG", ng);
    WriteFile(m_dir / "tri.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_TRUE(m_manager.ImportMeshFiles({Path("A.NG"), Path("tri.OBJ")}));
    EXPECT_EQ(m_manager.GetIOPercentage(), 100.0f);
    MeshRecords::Geometry stored, g;
    EXPECT_TRUE(ReadStored(m_scratch.Db(), "A", g));
    ASSERT_TRUE(ReadStored(m_scratch.Db(), "tri", stored));

    // Each list fails as a whole: what it stored before the bad file is taken back, and a mesh
    // it replaced gets its old records again.
    std::filesystem::create_directory(m_dir / "other");
    WriteFile(m_dir / "other" / "tri.obj", "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 4 4 0\nf 1 2 3\nf 2 4 3\n");
    WriteFile(m_dir / "good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    WriteFile(m_dir / "bad.glb", "glTF broken");
    WriteFile(m_dir / "far.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    WriteFile(m_dir / "skip.ply", "ply\n");
    const std::vector<std::vector<std::wstring>> refused = {
        {Path("good.obj"), Path("bad.glb")},
        {Path("other/tri.obj"), Path("good.obj"), Path("far.obj")},
        {Path("good.obj"), Path("skip.ply")},   // a format that is not read: nothing is read
        {Path("good.obj"), Path("other/tri.obj"), Path("tri.OBJ")},  // two files of one name
        {Path("missing.fbx")},
    };
    for (const auto& files : refused) {
        EXPECT_FALSE(m_manager.ImportMeshFiles(files)) << StringEncoding::WideToBytes(files.back());
        EXPECT_EQ(m_manager.GetIOPercentage(), 100.0f);
        EXPECT_FALSE(ReadStored(m_scratch.Db(), "good", g)) << StringEncoding::WideToBytes(files.back());
        ASSERT_TRUE(ReadStored(m_scratch.Db(), "tri", g));
        EXPECT_EQ(g.vertices, stored.vertices) << StringEncoding::WideToBytes(files.back());
        for (const char* name : {"bad", "far", "skip", "missing"}) EXPECT_FALSE(ReadStored(m_scratch.Db(), name, g)) << name;
    }
    EXPECT_EQ(m_scratch.Db().ReadExperimentValue("meshMeta::tri", std::array<int32_t, 2>{0, 0}),
              (std::array<int32_t, 2>{3, 1}));
}

// ---- STEP -------------------------------------------------------------------------------------

// Writes a STEP fixture with OpenCASCADE's own writer and answers the number of triangles its
// mesher makes of the shape with the import's parameters (-1 when the fixture was not written).
int MakeStep(const std::string& shape, const std::filesystem::path& out) {
    const std::string command = std::string(QV_MAKESTEP) + " " + shape + " '" + out.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int triangles = -1;
    if (std::fscanf(pipe, "%d", &triangles) != 1) triangles = -1;
    return pclose(pipe) == 0 ? triangles : -1;
}

// The volume the stored triangles enclose: positive only when every face's triangles turn outward.
double SignedVolume(const MeshRecords::Geometry& g) {
    auto corner = [&](size_t i) {
        const uint32_t v = g.indices16.empty() ? g.indices32[i] : g.indices16[i];
        const float* p = &g.vertices[size_t(v) * size_t(g.floatsPerVertex)];
        return glm::dvec3(p[0], p[1], p[2]);
    };
    double volume = 0.0;
    for (size_t i = 0; i + 2 < size_t(g.IndexCount()); i += 3)
        volume += glm::dot(corner(i), glm::cross(corner(i + 1), corner(i + 2))) / 6.0;
    return volume;
}

TEST_F(MeshImportTest, StepShapesAreTriangulatedPlacedAndTurnedOutward) {
    struct Case {
        const char* shape;
        double volume;     // of the solid the file describes
        double tolerance;  // the mesher's chords cut a curved side
        glm::vec3 boxMin, boxMax;
        float boxTolerance;  // the chords' corners need not touch the round side's extremes
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        // Faces placed by a location (the stored points are moved), three of them reversed.
        {"box", 6000.0, 1e-6, {100, -50, 7}, {110, -30, 37}, 1e-3f},
        // A round side cut into chords.
        {"cylinder", pi * 25.0 * 10.0, 0.08, {-5, -5, 0}, {5, 5, 10}, 0.1f},
        // Two roots in one file become one mesh.
        {"twobodies", 64.0 + 8.0, 1e-6, {0, 0, 0}, {12, 4, 4}, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::string file = std::string(c.shape) + ".step";
        const int triangles = MakeStep(c.shape, m_dir / file);
        ASSERT_GT(triangles, 0);
        EXPECT_TRUE(m_manager.ImportMeshFiles({Path(file)}));
        MeshRecords::Geometry g;
        ASSERT_TRUE(ReadStored(m_scratch.Db(), c.shape, g));
        // Unshared corners: three vertices and three indices per triangle, numbered in order.
        EXPECT_EQ(g.IndexCount(), 3 * triangles);
        EXPECT_EQ(g.VertexCount(), 3 * triangles);
        ASSERT_EQ(g.indices16.size(), size_t(3 * triangles));
        for (size_t i = 0; i < g.indices16.size(); ++i) ASSERT_EQ(g.indices16[i], i);
        EXPECT_NEAR(SignedVolume(g), c.volume, c.volume * c.tolerance);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(g.boxMin[axis], c.boxMin[axis], c.boxTolerance);
            EXPECT_NEAR(g.boxMax[axis], c.boxMax[axis], c.boxTolerance);
        }
    }
}

TEST_F(MeshImportTest, StepFilesWithoutTrianglesOrDamagedStoreNothing) {
    // Both spellings of the extension reach the STEP reader.
    ASSERT_EQ(MakeStep("edge", m_dir / "wire.stp"), 0);
    WriteFile(m_dir / "broken.STEP", "ISO-10303-21;\nHEADER;\nthis is not a STEP file\n");
    WriteFile(m_dir / "empty.step", "");
    for (const char* file : {"wire.stp", "broken.STEP", "empty.step"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(m_manager.ImportMeshFiles({Path(file)}));
        EXPECT_EQ(m_manager.GetIOPercentage(), 100.0f);
        MeshRecords::Geometry g;
        EXPECT_FALSE(ReadStored(m_scratch.Db(), std::filesystem::path(file).stem().string(), g));
    }
}

}  // namespace
}  // namespace MeshFileLoaders

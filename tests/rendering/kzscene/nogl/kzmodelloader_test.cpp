/*
 * Builds model files in memory with WriteModelFile, loads them through ModelLoader and checks the
 * node tree, the meshes and the materials asked for. TwoNodeModel supplies the sound file, and the
 * failure tests alter its contents before writing, cut its bytes short or overwrite the first
 * four. MemoryHandle wraps the bytes by pointer, so each test keeps the string alive until Load
 * returns. Two table tests call the static ParseFloat and ParseTransform directly, without a file.
 */
#include "rendering/kzscene/kzmodelloader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include <pugixml.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodelwriter.h"
#include "rendering/kzscene/kzscenenode.h"
#include "support/testsupport.h"

namespace {

using KZ::ModelFileContents;
using KZ::ModelLoader;
using KZ::ModelMaterial;
using KZ::SceneNode;

// Notes each request for a material in the order it arrives and returns null, so the loaded
// proxies carry no material. No shader or GL context is then needed.
class RecordingFactory : public KZ::IMaterialFactory {
public:
    std::shared_ptr<KZ::MaterialInstance> CreateMaterialInstance(const ModelMaterial& material,
                                                                 const std::string& name) override {
        // Stores copies, so the record stays usable after the loader has finished with its own
        // material.
        calls.emplace_back(material, name);
        return nullptr;
    }
    std::vector<std::pair<ModelMaterial, std::string>> calls;
};

// The size is passed apart from the string so that a test can offer just the first bytes of a
// file.
KZ::FileHandle MemoryHandle(const std::string& bytes, size_t size) {
    return KZ::FileHandle(new KZ::MemoryFile(bytes.data(), size), "memory.bdae");
}

// Gives each channel values of its own, so that swapped channels or materials show up. With base 1
// channel 2 gets mode 3, red 3, factor 12 and tex2.png; with base 2 the same channel has factor
// 22.
ModelMaterial DistinctMaterial(float base) {
    ModelMaterial material;
    material.value = static_cast<int32_t>(base);
    for (int c = 0; c < ModelMaterial::k_channelCount; ++c) {
        auto& channel = material.channels[static_cast<size_t>(c)];
        channel.mode = c + 1;
        channel.color = glm::vec4(base + c, 0.5f, 0.25f, 1.0f);
        channel.factor = base * 10 + c;
        channel.texture = "tex" + std::to_string(c) + ".png";
    }
    return material;
}

// Two nested named nodes sharing one mesh bound to two materials, and an unnamed node.
ModelFileContents TwoNodeModel() {
    ModelFileContents contents;
    contents.nameMap["author"] = "test";
    contents.materials.emplace_back("matA", DistinctMaterial(1.0f));
    contents.materials.emplace_back("matB", DistinctMaterial(2.0f));
    contents.materialNames["idA"] = "matA";
    contents.materialNames["idB"] = "matB";
    // One triangle of three corners with three floats each: 12 bytes a vertex, 36 in all. The
    // damage cases further down are measured against these sizes.
    contents.geometries.push_back(
        {"geom", {KZ::MakePositionMesh({-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 1, 2}, "symA")}});
    // The scene to load is the second one listed, so a loader that took the first would return the
    // node "wrong". The inner node's url has two hash signs and must still find the geometry. The
    // matrix is written row by row, so the 2 that ends its second row is a move along y.
    contents.scene = R"(<COLLADA>
<library_visual_scenes>
 <visual_scene id="other"><node name="wrong"/></visual_scene>
 <visual_scene id="main">
  <node name="outer">
   <translate>1 0 0</translate>
   <instance_geometry url="#geom"><bind_material><technique_common>
    <instance_material symbol="symA" target="#idA"/>
   </technique_common></bind_material></instance_geometry>
   <node name="inner">
    <matrix>1 0 0 0  0 1 0 2  0 0 1 0  0 0 0 1</matrix>
    <instance_geometry url="##geom"><bind_material><technique_common>
     <instance_material symbol="symA" target="#idB"/>
    </technique_common></bind_material></instance_geometry>
   </node>
  </node>
  <node><instance_geometry url="#geom"/></node>
  <node><instance_geometry url="#missing"/></node>
 </visual_scene>
</library_visual_scenes>
<scene><instance_visual_scene url="#main"/></scene>
</COLLADA>)";
    return contents;
}

TEST(ModelLoader, LoadsTheExpectedTree) {
    const std::string bytes = KZ::WriteModelFile(TwoNodeModel());
    RecordingFactory factory;
    ModelLoader loader;
    loader.SetMaterialFactory(&factory);
    std::unique_ptr<SceneNode> root = loader.Load(MemoryHandle(bytes, bytes.size()), false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_name, "root");
    ASSERT_EQ(root->GetChildCount(), 3);
    SceneNode* outer = root->GetChild(0);
    EXPECT_EQ(outer->m_name, "outer");
    // An unnamed node is called after its parent and its position among the children, counted from
    // 0.
    EXPECT_EQ(root->GetChild(1)->m_name, "root-1");
    EXPECT_EQ(root->GetChild(2)->m_name, "root-2");
    EXPECT_TRUE(root->GetChild(2)->m_renderProxies.empty());  // url not in the table
    ASSERT_EQ(root->GetChild(1)->m_renderProxies.size(), 1u);  // no binding: no material asked for
    EXPECT_EQ(root->GetChild(1)->m_renderProxies[0].GetMaterial(), nullptr);
    SceneNode* inner = root->FindChild("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParent(), outer);
    EXPECT_EQ(inner->GetRoot(), root.get());
    ASSERT_EQ(outer->m_renderProxies.size(), 1u);
    ASSERT_EQ(inner->m_renderProxies.size(), 1u);
    // Both nodes hold the same mesh object, not two equal copies.
    EXPECT_EQ(outer->m_renderProxies[0].GetMesh(), inner->m_renderProxies[0].GetMesh());
    const glm::mat4 world = inner->GetWorldMatrix();
    // The outer move (1, 0, 0) and the inner (0, 2, 0) add up. glm stores columns, so world[3] is
    // the translation.
    EXPECT_EQ(glm::vec3(world[3]), glm::vec3(1, 2, 0));

    // Two of the four nodes bind a material, and the parent's request comes before its child's.
    ASSERT_EQ(factory.calls.size(), 2u);
    // The name passed on is the mesh's symbol, not the material's name matA.
    EXPECT_EQ(factory.calls[0].second, "symA");
    const ModelMaterial expectedA = DistinctMaterial(1.0f);
    const ModelMaterial expectedB = DistinctMaterial(2.0f);
    for (int c = 0; c < ModelMaterial::k_channelCount; ++c) {
        const auto& got = factory.calls[0].first.channels[static_cast<size_t>(c)];
        EXPECT_EQ(got.mode, expectedA.channels[static_cast<size_t>(c)].mode) << c;
        EXPECT_EQ(got.color, expectedA.channels[static_cast<size_t>(c)].color) << c;
        EXPECT_EQ(got.factor, expectedA.channels[static_cast<size_t>(c)].factor) << c;
        EXPECT_EQ(got.texture, expectedA.channels[static_cast<size_t>(c)].texture) << c;
        EXPECT_EQ(factory.calls[1].first.channels[static_cast<size_t>(c)].color,
                  expectedB.channels[static_cast<size_t>(c)].color);
    }
    EXPECT_EQ(factory.calls[0].first.value, 1);

    const auto& mesh = *outer->m_renderProxies[0].GetMesh();
    EXPECT_EQ(mesh.m_verticesCount, 3);
    EXPECT_EQ(mesh.m_rawShortIndices, (std::vector<uint16_t>{0, 1, 2}));
    // The raw vertices are counted in bytes: 3 vertices * 3 floats * 4 bytes = 36.
    EXPECT_EQ(mesh.m_rawVertices.size(), 36u);
    EXPECT_EQ(loader.GetNameMap().at("author"), "test");
}

TEST(ModelLoader, InstancingReachesEveryNodeAndMaterial) {
    const std::string bytes = KZ::WriteModelFile(TwoNodeModel());
    RecordingFactory factory;
    ModelLoader loader;
    loader.SetMaterialFactory(&factory);
    auto root = loader.Load(MemoryHandle(bytes, bytes.size()), true);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->FindChild("inner")->GetInstancing());
    ASSERT_EQ(factory.calls.size(), 2u);
    // The flag given to Load also reaches the material description, so a factory can tell from it
    // that instancing was asked for.
    EXPECT_EQ(factory.calls[1].first.instancing, 1);
}

TEST(ModelLoader, EveryTruncationIsRefusedAndChangesNothing) {
    const std::string bytes = KZ::WriteModelFile(TwoNodeModel());
    QvTest::LogRecorder log;
    ModelLoader loader;
    // Tries every length from empty to one byte short. The same loader is used throughout, so an
    // entry left behind by any one failure would still be in its tables at the end.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_EQ(loader.Load(MemoryHandle(bytes, size), false), nullptr) << size;
    }
    EXPECT_TRUE(loader.GetGeometries().empty());
    EXPECT_TRUE(loader.GetMaterials().empty());
}

TEST(ModelLoader, IndexWidthFollowsTheIndexCount) {
    // These are the two counts on either side of the switch from 16-bit to 32-bit indices. Every
    // index is 0 and there is a single vertex, so the count alone decides the width, not the
    // largest index.
    for (size_t count : {size_t{65535}, size_t{65536}}) {
        ModelFileContents contents;
        contents.geometries.push_back({"g", {KZ::MakePositionMesh({0, 0, 0}, std::vector<uint32_t>(count, 0), "s")}});
        contents.scene = R"(<c><library_visual_scenes><visual_scene id="v"><node><instance_geometry url="#g"/></node>
            </visual_scene></library_visual_scenes><scene><instance_visual_scene url="#v"/></scene></c>)";
        const std::string bytes = KZ::WriteModelFile(contents);
        ModelLoader loader;
        auto root = loader.Load(MemoryHandle(bytes, bytes.size()), false);
        ASSERT_NE(root, nullptr);
        const auto& mesh = *root->GetChild(0)->m_renderProxies.at(0).GetMesh();
        // Exactly one of the two lists is filled, and the other stays empty.
        EXPECT_EQ(mesh.m_rawShortIndices.size(), count == 65535 ? count : 0u);
        EXPECT_EQ(mesh.m_rawIntIndices.size(), count == 65536 ? count : 0u);
    }
}

// Each damaged mesh or table is refused whole.
TEST(ModelLoader, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*damage)(ModelFileContents&);
    };
    // The sound mesh has 3 vertices of 12 bytes. Index 3 is therefore one too many, a position at
    // offset 4 would end at byte 16, and a normal at offset 10 has just 2 bytes left. 4 vertices
    // would need 48 bytes where 36 exist, and 0x7fffffff * 12 does not fit in 32 bits.
    const Case cases[] = {
        {"index past vertex count", [](ModelFileContents& c) { c.geometries[0].meshes[0].indices[1] = 3; }},
        {"position past stride", [](ModelFileContents& c) { c.geometries[0].meshes[0].posOffset = 4; }},
        {"negative offset", [](ModelFileContents& c) { c.geometries[0].meshes[0].uvOffset = -2; }},
        {"normal past stride", [](ModelFileContents& c) { c.geometries[0].meshes[0].normalOffset = 10; }},
        {"negative vertex count", [](ModelFileContents& c) { c.geometries[0].meshes[0].vertexCount = -1; }},
        {"more vertices than bytes", [](ModelFileContents& c) { c.geometries[0].meshes[0].vertexCount = 4; }},
        {"huge vertex count", [](ModelFileContents& c) { c.geometries[0].meshes[0].vertexCount = 0x7fffffff; }},
        {"zero stride", [](ModelFileContents& c) { c.geometries[0].meshes[0].stride = 0; }},
        {"scene text not XML", [](ModelFileContents& c) { c.scene = "<a><b></a>"; }},
    };
    QvTest::LogRecorder log;
    for (const Case& test : cases) {
        // Starts from a fresh model each time, so that one case's damage does not carry into the
        // next. The damage is done before writing, so the file's layout matches the altered
        // contents.
        ModelFileContents contents = TwoNodeModel();
        test.damage(contents);
        const std::string bytes = KZ::WriteModelFile(contents);
        ModelLoader loader;
        EXPECT_EQ(loader.Load(MemoryHandle(bytes, bytes.size()), false), nullptr) << test.what;
    }
    // Counts the file cannot hold are refused before anything is allocated.
    for (int32_t count : {-1, 0x7fffffff}) {
        std::string bytes = KZ::WriteModelFile(TwoNodeModel());
        // Overwrites the count at the very start of the file, leaving everything behind it
        // unchanged.
        std::memcpy(bytes.data(), &count, 4);
        ModelLoader loader;
        EXPECT_EQ(loader.Load(MemoryHandle(bytes, bytes.size()), false), nullptr) << count;
    }
    // A scene nested beyond any model's depth is refused rather than recursing without end.
    ModelFileContents deep = TwoNodeModel();
    // As many tags are closed as opened, so the text remains well-formed XML and is nested 5000
    // levels deep.
    std::string nodes;
    for (int i = 0; i < 5000; ++i)
        nodes += "<node>";
    for (int i = 0; i < 5000; ++i)
        nodes += "</node>";
    deep.scene = "<c><library_visual_scenes><visual_scene id=\"v\">" + nodes +
                 "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"v\"/></scene></c>";
    const std::string bytes = KZ::WriteModelFile(deep);
    ModelLoader loader;
    EXPECT_EQ(loader.Load(MemoryHandle(bytes, bytes.size()), false), nullptr);
    // A scene refused after the tables were read leaves the loader's tables as they were.
    EXPECT_TRUE(loader.GetGeometries().empty());
    EXPECT_TRUE(loader.GetMaterials().empty());
}

TEST(ModelLoader, MissingFileIsRefused) {
    // Takes in what the loader logs about the missing file during the test.
    QvTest::LogRecorder log;
    ModelLoader loader;
    EXPECT_EQ(loader.Load(std::filesystem::path("no/such/model.bdae"), false), nullptr);
}

TEST(ModelLoader, ParseFloatTable) {
    struct Case {
        const char* text;
        float expected;
        size_t consumed;
    };
    // The last column counts the characters passed over, leading white space included: four blanks
    // and "-0.25" make 9. A sign or exponent mark is consumed even when no digit follows, so "2e-"
    // gives 3, whereas "abc" moves nothing. Values too large become FLT_MAX with their sign
    // instead of infinity, and values too small become 0.
    const Case cases[] = {
        {"1.5e2", 150.0f, 5},
        {" \t\n\r-0.25", -0.25f, 9},
        {"+3", 3.0f, 2},
        {"abc", 0.0f, 0},
        {"-x", 0.0f, 1},
        {"2e", 0.0f, 2},
        {"2e-", 0.0f, 3},
        {"7E+1", 70.0f, 4},
        {"0.5", 0.5f, 3},
        {"123456789012", 123456789012.0f, 12},
        {"0.123456789123", 0.123456789f, 14},
        {"1e999999999999999", FLT_MAX, 17},
        {"-1e99", -FLT_MAX, 5},
        {"1e-30", 1e-30f, 5},
        {"1e-999999", 0.0f, 9},
    };
    for (const Case& test : cases) {
        // ParseFloat moves the pointer it is given, so it gets a copy and test.text still marks
        // the start for the count below.
        const char* pos = test.text;
        const float value = ModelLoader::ParseFloat(pos);
        EXPECT_TRUE(std::isfinite(value)) << test.text;
        // The tolerance is relative, with a tiny floor for the cases that expect 0. For 1e-30 it
        // is about 1.1e-36, so a result flushed to 0 would still fail.
        EXPECT_NEAR(value, test.expected, std::fabs(test.expected) * 1e-6f + 1e-37f) << test.text;
        EXPECT_EQ(static_cast<size_t>(pos - test.text), test.consumed) << test.text;
    }
}

TEST(ModelLoader, TransformTable) {
    struct Case {
        const char* xml;
        glm::vec3 probe;
        glm::vec3 expected;
    };
    // The scale acts on the point before the move, although it stands first in the text: x is 2 *
    // 1 + 1 = 3, not 2 * (1 + 1) = 4. A rotation about a zero axis leaves the point alone instead
    // of giving NaN. In "1 x 5" reading stops at the x, so y and z are 0 and the 5 is not used.
    const Case cases[] = {
        {"<node><translate>1.5e2 -0.25 +3</translate></node>", {0, 0, 0}, {150, -0.25f, 3}},
        {"<node><rotate>0 0 0 90</rotate></node>", {1, 0, 0}, {1, 0, 0}},
        {"<node><rotate>0 0 1 90</rotate></node>", {1, 0, 0}, {0, 1, 0}},
        {"<node><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix></node>", {0, 0, 0}, {5, 6, 7}},
        {"<node><scale>2 3 4</scale><translate>1 1 1</translate></node>", {1, 1, 1}, {3, 4, 5}},
        {"<node><translate>1 x 5</translate></node>", {0, 0, 0}, {1, 0, 0}},
        {"<node><matrix>2</matrix></node>", {1, 1, 1}, {2, 0, 0}},  // missing numbers read 0
        {"<node/>", {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& test : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(test.xml));
        const glm::mat4 m = ModelLoader::ParseTransform(doc.first_child());
        // The probe gets w = 1 so that translations count. Only x, y and z of the result are
        // compared, so the bare "2" matrix, whose w comes out as 0, can be checked too.
        const glm::vec3 got = glm::vec3(m * glm::vec4(test.probe, 1.0f));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], test.expected[i], 1e-5f) << test.xml;
    }
}

}  // namespace

/*
 * Checks the path from a model's material description to a bound GL program. Choose turns channel
 * modes into a material name and texture list, LoadMaterialList builds the named materials from
 * XML and shader files, and CreateMaterialInstance joins the two. Global parameters live in one
 * block held by the material manager, so a single write reaches each program that declares them.
 * The shader manager, material manager and current-program cache are shared by the whole process,
 * which is why the fixture resets shader state on both sides of a test.
 */
#include "materialmanager/materialfactory.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using KZ::ModelMaterial;

const char* const k_vertex = "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_WVP;\n"
                             "void main() { gl_Position = u_WVP * vec4(a_pos, 1.0); }\n";
const char* const k_litFragment = "#version 450 compatibility\nuniform vec3 u_sunDirection;\nuniform float u_gain;\n"
                                  "out vec4 o;\nvoid main() { o = vec4(u_sunDirection * u_gain, 1.0); }\n";
const char* const k_glassFragment =
    "#version 450 compatibility\nuniform vec3 u_sunDirection;\nuniform samplerCube u_cube;\nuniform float u_alpha;\n"
    "out vec4 o;\nvoid main() { o = vec4(u_sunDirection + texture(u_cube, vec3(1.0)).rgb, u_alpha); }\n";

// LitColor appears twice with different u_gain values to show which one wins. Its first entry also
// names a uniform the shader does not have, and gives the float u_gain a second time as a mat4,
// which has to be refused.
const char* const k_materialList = R"(<materials>
 <material name="LitColor"><shader fs="lit.fs" vs="plain.vs"/>
  <parameter name="u_sunDirection" type="vec3" value="1 1 1" global="true"/>
  <parameter name="u_gain" type="float" value="0.5"/>
  <parameter name="u_missing" type="float" value="3"/>
  <parameter name="u_gain" type="mat4" value="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"/>
 </material>
 <material name="GlassDisplay"><shader fs="glass.fs" vs="plain.vs"/>
  <parameter name="u_alpha" type="float" value="0.25"/>
  <parameter name="u_sunDirection" type="vec3" value="0 0 0" global="true"/>
 </material>
 <material name="LitColor"><shader fs="lit.fs" vs="plain.vs"/>
  <parameter name="u_sunDirection" type="vec3" value="1 1 1" global="true"/>
  <parameter name="u_gain" type="float" value="2"/>
 </material>
</materials>)";

// Writes a small set of shaders and a material list into a scratch folder, so the tests know each
// uniform and value exactly.
class MaterialFactoryTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().Clear();
        // The folder string carries its own trailing slash, as it does where the shipped shaders
        // are used.
        KZ::ShaderManager::GetInstance().SetShaderFolder(m_dir.Path().string() + "/");
        QvTest::WriteFileBytes(m_dir / "plain.vs", k_vertex);
        QvTest::WriteFileBytes(m_dir / "lit.fs", k_litFragment);
        QvTest::WriteFileBytes(m_dir / "glass.fs", k_glassFragment);
        QvTest::WriteFileBytes(m_dir / "Materials.xml", k_materialList);
        // The list test calls LoadMaterialList without a path, so Materials.xml has to be found
        // through this search path.
        KZ::FileSystem::AddResourcesSearchPath(m_dir.Path());
    }
    void TearDown() override {
        // The GL program and the cached id must be reset together. If the cache kept an old id, a
        // later Bind of a program with that id would skip glUseProgram and draw with none.
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().Clear();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    QvTest::ScratchDir m_dir;
};

// Takes the material by value and returns the changed copy, so calls can build on one another
// without altering the material they start from.
ModelMaterial WithChannel(ModelMaterial material, int channel, int mode, float factor, const char* texture) {
    auto& c = material.channels[static_cast<size_t>(channel)];
    c.mode = mode;
    c.factor = factor;
    c.texture = texture;
    return material;
}

TEST(MaterialFactoryChoice, ChannelModesChooseTheMaterial) {
    const ModelMaterial none;
    // In these cases channel 0 is emission, 1 ambient, 2 diffuse and 8 transparency; mode 1 stands
    // for a plain value and mode 2 for a texture.
    const ModelMaterial diffuseTexture = WithChannel(none, 2, 2, 0, "maps/wall.tga");
    struct Case {
        const char* what;
        ModelMaterial material;
        const char* expected;
        std::vector<std::string> textures;
    };
    // The cases fix the order of precedence. Transparency given as a value above 0.8 wins over a
    // diffuse texture and drops it, while exactly 0.8 does not count. An ambient texture replaces
    // the diffuse one, and an emission texture is added after it. The order of the list matters
    // because textures are bound to units by position.
    const Case cases[] = {
        {"transparency 0.9", WithChannel(diffuseTexture, 8, 1, 0.9f, ""), "GlassDisplay", {}},
        {"transparency exactly 0.8", WithChannel(none, 8, 1, 0.8f, ""), "LitColor", {}},
        {"transparency as a texture", WithChannel(diffuseTexture, 8, 2, 0.9f, ""), "LitTexture", {"maps/wall.pvr"}},
        {"diffuse a number", WithChannel(none, 2, 1, 0, "x.png"), "LitColor", {}},
        {"ambient texture", WithChannel(diffuseTexture, 1, 2, 0, "amb.png"), "UnlitTexture", {"amb.pvr"}},
        {"emission texture", WithChannel(diffuseTexture, 0, 2, 0, "maps/wall_lm.tga"), "LitTextureLightmap",
         {"maps/wall.pvr", "maps/wall_lm.pvr"}},
        {"diffuse texture only", diffuseTexture, "LitTexture", {"maps/wall.pvr"}},
    };
    for (const Case& test : cases) {
        const MaterialFactory::Choice choice = MaterialFactory::Choose(test.material);
        EXPECT_EQ(choice.material, test.expected) << test.what;
        EXPECT_EQ(choice.textures, test.textures) << test.what;
    }
    // A name too short to hold a three-letter ending gives just the new ending.
    EXPECT_EQ(MaterialFactory::PvrName("ab"), "pvr");
}

// Globals of the list reach both programs; a later material of the same name replaces the earlier.
TEST_F(MaterialFactoryTest, ListBuildsMaterialsWhoseGlobalsReachBothPrograms) {
    QvTest::LogRecorder log;
    MaterialFactory factory;
    factory.LoadMaterialList();
    auto lit = factory.GetMaterial("LitColor");
    auto glass = factory.GetMaterial("GlassDisplay");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(glass, nullptr);
    ASSERT_TRUE(lit->GetShader()->IsLinked());
    // A parameter that the list names but the linked program lacks is not added to the material.
    EXPECT_EQ(lit->GetParameterIndex("u_missing"), -1);
    // The second LitColor's value; the refused mat4 wrote nothing.
    EXPECT_EQ(lit->GetValues()[lit->GetParameter("u_gain")->GetSlot()], 2.0f);

    // Byte order of names: u_WVP, u_alpha, u_cube (no words), u_sunDirection.
    EXPECT_EQ(glass->GetParameter("u_alpha")->GetSlot(), 16u);
    // u_WVP fills words 0 to 15 and u_alpha word 16. The sampler takes no words, so it shares its
    // slot number with whatever follows.
    EXPECT_EQ(glass->GetParameter("u_cube")->GetSlot(), 17u);
    // 16 + 1 + 0 + 3 = 20: a global parameter still counts towards the material's own block.
    EXPECT_EQ(glass->GetWordCount(), 20u);

    const KZ::Parameter* litSun = lit->GetParameter("u_sunDirection");
    const KZ::Parameter* glassSun = glass->GetParameter("u_sunDirection");
    ASSERT_TRUE(litSun->IsGlobal());
    ASSERT_TRUE(glassSun->IsGlobal());
    // Equal slots mean both materials refer to the same words of the global block, so the one
    // SetVec3 below serves both.
    EXPECT_EQ(litSun->GetSlot(), glassSun->GetSlot());
    const KZ::Parameter* global = KZ::MaterialManager::GetInstance().GetGlobalParameter("u_sunDirection");
    ASSERT_NE(global, nullptr);
    // These values differ from both lists' defaults (1 1 1 and 0 0 0) and are exact in binary, so
    // the read-back can be compared with ==.
    ASSERT_TRUE(global->SetVec3(KZ::MaterialManager::GetInstance().GetGlobalValues(), glm::vec3(0.25f, 0.5f, 0.75f)));

    ModelMaterial glassModel = WithChannel(ModelMaterial(), 8, 1, 0.9f, "");
    for (const auto& instance : {factory.CreateMaterialInstance(glassModel, "sym"),
                                 factory.CreateMaterialInstance(ModelMaterial(), "sym")}) {
        ASSERT_NE(instance, nullptr);
        for (uint32_t i = 0; i < instance->GetWordCount(); ++i)
            EXPECT_EQ(instance->GetValues()[i], 0.0f);  // instance blocks start zeroed
        // Bind uploads the values; the checks after it read them back from GL itself rather than
        // from the instance.
        instance->Bind();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(static_cast<GLuint>(program), instance->GetShader()->GetProgramID());
        float sun[3] = {};
        glGetUniformfv(program, instance->GetShader()->GetUniform("u_sunDirection").location, sun);
        EXPECT_EQ(sun[0], 0.25f);
        EXPECT_EQ(sun[2], 0.75f);
        instance->Unbind();
    }
    // The instance's name is built from the material's name; the "sym" argument does not show up
    // in it.
    EXPECT_EQ(factory.CreateMaterialInstance(glassModel, "sym")->GetName(), "MaterialFactoryGlassDisplay");
    EXPECT_EQ(factory.CreateMaterialInstance(ModelMaterial(), "sym")->GetName(), "MaterialFactoryLitColor");
    // A kind the list lacks gives no instance and says so.
    EXPECT_EQ(factory.CreateMaterialInstance(WithChannel(ModelMaterial(), 2, 2, 0, "a.png"), "s"), nullptr);
    EXPECT_TRUE(log.Contains("no material 'LitTexture'"));
}

// Binding goes through the current-program cache and puts textures on units 0, 1, 2.
TEST_F(MaterialFactoryTest, BindUsesTheProgramCacheAndTextureUnitsInOrder) {
    // The fragment shader comes first and the vertex shader second.
    KZ::Shader* program = KZ::ShaderManager::GetInstance().GetShader("lit.fs", "plain.vs");
    ASSERT_TRUE(program->IsLinked());
    auto material = KZ::MaterialManager::GetInstance().CreateMaterial("cached", program);
    auto instance = material->CreateInstance("one");
    for (int i = 0; i < 3; ++i)
        instance->GetTextures().push_back(KZ::Texture::Create());
    instance->Bind();
    EXPECT_EQ(static_cast<uint32_t>(KZ::Shader::s_currentProgram), program->GetProgramID());
    for (int unit = 0; unit < 3; ++unit) {
        // GL_TEXTURE_BINDING_2D reports the active unit only, so each unit is selected before it
        // is queried.
        glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D),
                  static_cast<int>(instance->GetTextures()[static_cast<size_t>(unit)]->GetName()));
    }
    instance->Unbind();
    // Behind the cache's back: a second bind of the same program issues no switch.
    glUseProgram(0);
    // Unbind left the id in the cache, so this Bind sees no change and GL stays at program 0. Code
    // that calls glUseProgram directly must therefore also reset s_currentProgram.
    instance->Bind();
    EXPECT_EQ(QvTest::GetInteger(GL_CURRENT_PROGRAM), 0);
    instance->Unbind();
    // The uniform uploads without a current program are the errors this probe expects.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A material made outside the manager gives instances that cannot bind.
    KZ::Material loose("loose", program);
    EXPECT_EQ(loose.CreateInstance("x")->GetShader(), nullptr);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(MaterialFactoryTest, MissingListLeavesTheFactoryEmpty) {
    QvTest::LogRecorder log;
    MaterialFactory factory;
    factory.LoadMaterialList("NoSuchMaterials.xml");
    EXPECT_EQ(factory.GetMaterial("LitColor"), nullptr);
    EXPECT_TRUE(log.Contains("Missing file: NoSuchMaterials.xml"));
    // Text that ends in the middle of a tag is refused as a whole and adds no material.
    EXPECT_FALSE(factory.LoadMaterialListText("<materials><material"));
    EXPECT_EQ(factory.GetMaterial("LitColor"), nullptr);
}

}  // namespace

namespace {

// The shipped material list defines all five kinds and every program links.
TEST_F(MaterialFactoryTest, ShippedListDefinesEveryKind) {
    // Replaces the scratch folder set by SetUp; TearDown clears it again.
    KZ::ShaderManager::GetInstance().SetShaderFolder(std::string(QV_SOURCE_DIR) + "/resources/shaders/");
    MaterialFactory factory;
    // The text is read and passed in directly, because a search by name could find the scratch
    // Materials.xml instead.
    ASSERT_TRUE(factory.LoadMaterialListText(QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Materials.xml")));
    // These are the names Choose returns in the cases above. A name absent from the list would
    // make CreateMaterialInstance return null.
    for (const char* kind : {"LitColor", "LitTexture", "LitTextureLightmap", "UnlitTexture", "GlassDisplay"}) {
        auto material = factory.GetMaterial(kind);
        ASSERT_NE(material, nullptr) << kind;
        EXPECT_TRUE(material->GetShader()->IsLinked()) << kind;
    }
}

}  // namespace

// Loaded models and the sky drawn for real, read back from a render target.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzmodelwriter.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/pvrfixture.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using KZ::Shader;

// The target is 8 by 8, so the four clip-space quadrants meet at pixel 4: pixel (1, 1) lies in the
// lower left, (6, 1) in the lower right and (1, 6) in the upper left.
constexpr int k_side = 8;

// u_W takes a position straight to clip space, with no view or projection, so the camera handed to
// Draw has no effect on where these squares land.
const char* const k_worldVertex = "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_W;\n"
                                  "void main() { gl_Position = u_W * vec4(a_pos, 1.0); }\n";
const char* const k_tintFragment = "#version 450 compatibility\nuniform vec4 u_tint;\nout vec4 o;\n"
                                   "void main() { o = u_tint; }\n";
// The cube position doubles as the lookup direction into the cube map. The position is fixed at
// attribute 0, the attribute whose state is checked and switched off after sky draws.
const char* const k_skyVertex = "#version 450 compatibility\nlayout(location = 0) in vec3 a_pos;\nuniform mat4 u_VP;\n"
                                "out vec3 v_dir;\nvoid main() { v_dir = a_pos; gl_Position = u_VP * vec4(a_pos, 1.0); }\n";
// Alpha is forced to 1, so a sky pixel can be told from a cleared one, whose alpha is 0.
const char* const k_skyFragment = "#version 450 compatibility\nuniform samplerCube u_sky;\nuniform float u_brightness;\n"
                                  "in vec3 v_dir;\nout vec4 o;\n"
                                  "void main() { o = vec4(texture(u_sky, v_dir).rgb * u_brightness, 1.0); }\n";

// Each model material becomes an instance of one tint program, coloured by its diffuse channel.
class TintFactory : public KZ::IMaterialFactory {
public:
    explicit TintFactory(std::shared_ptr<KZ::Material> material) : m_material(std::move(material)) {}
    // Finds u_tint's index through the new instance, then has the shared material write the colour
    // into that instance's own values, so two instances of one program keep different tints. A
    // negative index means there is no such parameter, and the instance is returned untinted.
    // Channel 2 is the one Diffuse fills.
    std::shared_ptr<KZ::MaterialInstance> CreateMaterialInstance(const KZ::ModelMaterial& material,
                                                                 const std::string& name) override {
        auto instance = m_material->CreateInstance(name);
        const int index = instance->GetParameterIndex("u_tint");
        if (index >= 0)
            m_material->GetParameterAt(index).SetVec4(instance->GetValues(), material.channels[2].color);
        return instance;
    }

private:
    std::shared_ptr<KZ::Material> m_material;
};

// Gives each test a scratch folder used for shaders and resources alike, and a cleared target that
// is already bound. The shader manager, file system and configuration are reached through statics,
// so their state can outlast a test.
class ModelDrawTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Tests reuse the file names tint.fs and tint.vs in scratch folders of their own, so
        // programs the manager still holds from an earlier test must go first.
        KZ::ShaderManager::GetInstance().Clear();
        KZ::ShaderManager::GetInstance().SetShaderFolder(m_dir.Path().string() + "/");
        // Lets models and sky textures be found by bare file name, such as quads.bdae.
        KZ::FileSystem::AddResourcesSearchPath(m_dir.Path());
        ASSERT_EQ(m_target.Init(k_side, k_side, false, false, true, false), 0);
        m_target.Bind();
        glViewport(0, 0, k_side, k_side);
        // Clearing to transparent black makes every channel of an untouched pixel 0, while
        // everything drawn here has alpha 255.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        // glUseProgram(0) goes straight to GL and leaves the Shader class's own record of the
        // current program unchanged, so the record is reset by hand. A stale value could make a
        // later test's program seem current already.
        Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().Clear();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // Counts from the lower-left corner, as GL does, and reads whichever framebuffer is bound at
    // the time. The bytes are widened to int so that a failed comparison prints numbers instead of
    // characters.
    std::array<int, 4> Pixel(int x, int y) {
        uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    // A square view from `eye` looking down -z.
    static KZ::Camera SkyCamera(const glm::vec3& eye) {
        // Ninety degrees at aspect 1 makes the view exactly as wide as one face of a cube centred
        // on the eye. The two update calls come last so that they work from all the values set
        // before them.
        KZ::Camera camera;
        camera.SetPerspective(90.0f, 1.0f);
        camera.SetNearFar(0.1f, 100.0f);
        camera.SetPosition(eye);
        camera.SetTarget(eye + glm::vec3(0, 0, -1));
        camera.SetUp(glm::vec3(0, 1, 0));
        camera.UpdateProjection();
        camera.UpdateMatrices();
        return camera;
    }

    // The sky programs and, as sky `number`, a cube map green on every face, at full brightness.
    void WriteGreenSky(int number = 3) {
        QvTest::WriteFileBytes(m_dir / "skybox.vs", k_skyVertex);
        QvTest::WriteFileBytes(m_dir / "skybox.fs", k_skyFragment);
        QvTest::PVRFixture pvr;
        pvr.faces = 6;
        std::string bytes = pvr.Header();
        // The length is given because the texel begins with a zero byte: without it the string
        // would end there and be empty. Each face gets the four bytes 0, 255, 0, 255.
        for (int face = 0; face < 6; ++face) bytes += std::string("\x00\xff\x00\xff", 4);
        QvTest::WriteFileBytes(m_dir / ("skybox_" + std::to_string(number) + ".pvr"), bytes);
        // The setting is held statically, so it is set here instead of relying on what an earlier
        // test left. At 1 the green channel comes out as a full 255.
        ConfigManager::SetFloatVariable("skyboxBrightness", 1.0f);
    }
    QvTest::ScratchDir m_dir;
    KZ::RenderTarget m_target;
};

KZ::ModelMaterial Diffuse(const glm::vec4& colour) {
    KZ::ModelMaterial material;
    material.channels[2].mode = 1;
    material.channels[2].color = colour;
    return material;
}

// Two nested nodes share one square mesh, each bound to its own material: the outer
// square lands in the lower-left quadrant, the inner one (offset by its parent) lower right.
TEST_F(ModelDrawTest, LoadedModelUploadsAndDraws) {
    // A material is reached in steps: the mesh's symbol "surface" matches an instance_material,
    // whose target #redId is looked up in materialNames to give "red", which names the entry in
    // materials.
    KZ::ModelFileContents contents;
    contents.materials.emplace_back("red", Diffuse({1, 0, 0, 1}));
    contents.materials.emplace_back("green", Diffuse({0, 1, 0, 1}));
    contents.materialNames = {{"redId", "red"}, {"greenId", "green"}};
    // Four corners of a unit square, from (0, 0) to (1, 1), and two triangles that share the
    // diagonal from corner 0 to corner 2.
    contents.geometries.push_back(
        {"square", {KZ::MakePositionMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, "surface")}});
    // The inner offset adds to its parent's: (-1, -1) + (1, 0) = (0, -1). Its square then spans x
    // 0 to 1 and y -1 to 0, which is pixels 4 to 7 across and 0 to 3 up.
    contents.scene = R"(<COLLADA><library_visual_scenes><visual_scene id="s">
      <node name="outer"><translate>-1 -1 0</translate>
        <instance_geometry url="#square"><bind_material><technique_common>
          <instance_material symbol="surface" target="#redId"/></technique_common></bind_material></instance_geometry>
        <node name="inner"><translate>1 0 0</translate>
          <instance_geometry url="#square"><bind_material><technique_common>
            <instance_material symbol="surface" target="#greenId"/></technique_common></bind_material></instance_geometry>
        </node>
      </node></visual_scene></library_visual_scenes>
      <scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
    const std::string bytes = KZ::WriteModelFile(contents);
    QvTest::WriteFileBytes(m_dir / "quads.bdae", bytes);

    Shader* program = nullptr;
    QvTest::WriteFileBytes(m_dir / "tint.vs", k_worldVertex);
    QvTest::WriteFileBytes(m_dir / "tint.fs", k_tintFragment);
    // The fragment file is named first and the vertex file second.
    program = KZ::ShaderManager::GetInstance().GetShader("tint.fs", "tint.vs");
    ASSERT_TRUE(program->IsLinked());
    TintFactory factory(KZ::MaterialManager::GetInstance().CreateMaterial("tint", program));

    std::unique_ptr<KZ::SceneNode> root;
    {
        // The loader lives in a block of its own and is gone before the upload and the draw, so
        // the tree alone must keep its meshes and materials alive.
        KZ::ModelLoader loader;
        loader.SetMaterialFactory(&factory);
        root = loader.Load(std::filesystem::path("quads.bdae"), false);
    }
    ASSERT_NE(root, nullptr);
    root->UploadMeshes(true);
    // After this upload the mesh no longer holds its vertices in main memory. Both nodes share the
    // mesh, so looking through the inner one covers the outer one too.
    EXPECT_TRUE(root->FindChild("inner")->m_renderProxies[0].GetMesh()->m_rawVertices.empty());

    KZ::Camera camera;
    KZ::Model model;
    // The model is given a plain pointer, while the tree stays owned by `root`, which must outlive
    // the draws. The empty proxy list afterwards shows that one frame's proxies do not pile up
    // into the next.
    model.SetRootNode(root.get()).Draw(camera);
    EXPECT_TRUE(model.GetProxies().empty());
    EXPECT_EQ(Pixel(1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(6, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(1, 6), (std::array<int, 4>{0, 0, 0, 0}));

    // A hidden inner node is left out of the next frame.
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the flag changes and nothing is uploaded again. The outer square must still appear,
    // because hiding a child does not hide its parent.
    root->FindChild("inner")->m_visible = 0;
    model.SetRootNode(root.get()).Draw(camera);
    EXPECT_EQ(Pixel(1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(6, 1), (std::array<int, 4>{0, 0, 0, 0}));
    // Leaves texture unit 0 selected for whatever runs next in this context.
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(ModelDrawTest, GreenScreenClearsToTheConfiguredColour) {
    KZ::Camera camera;
    KZ::Model model;
    // The bytes run alpha, red, green, blue: 0x1200FF00 has red 0, green 255 and blue 0. Its alpha
    // byte 0x12 must not reach the target, which reads 255 in both cases. Channels of 0 and 255
    // are also unchanged by sRGB encoding, so the expected values are exact.
    const struct {
        int32_t argb;
        std::array<int, 4> expected;
    } cases[] = {
        {static_cast<int32_t>(0x1200FF00u), {0, 255, 0, 255}},
        {static_cast<int32_t>(0x00FF0000u), {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        ConfigManager::SetIntVariable("greenScreenColorARGB", c.argb);
        // Sky number -2 asks for the plain colour, and no sky has been loaded beforehand. The
        // setting is changed between the two draws on one model, so it must be read afresh at each
        // draw.
        model.DrawSkybox(camera, -2);
        EXPECT_EQ(Pixel(3, 3), c.expected);
        EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    }
}

TEST_F(ModelDrawTest, SkyboxDrawsTheCubeMapAroundTheEye) {
    WriteGreenSky();

    const KZ::Camera camera = SkyCamera(glm::vec3(4, 0, 0));  // the sky moves a fortieth: 0.1

    KZ::Model model;
    // Loading comes before the first draw, so the texture can be examined before anything is drawn
    // and then compared with the one held afterwards.
    model.LoadSkybox(true, 3);
    const auto texture = model.GetSkyTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsCubeMap());
    model.DrawSkybox(camera, 3);
    EXPECT_EQ(model.GetSkyTexture(), texture);
    // Two opposite corners and the middle show that the cube still fills the view although the eye
    // is off centre.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{4, 4}, std::pair{7, 7}})
        EXPECT_EQ(Pixel(x, y), (std::array<int, 4>{0, 255, 0, 255})) << x << "," << y;
    // Starts as the opposite of the expected value, so a query that wrote nothing would fail the
    // check.
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);

    // No sky: nothing drawn, the texture stays held; back to 3 gives the cached texture.
    glClear(GL_COLOR_BUFFER_BIT);
    model.DrawSkybox(camera, -1);
    EXPECT_EQ(Pixel(4, 4), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(model.GetSkyTexture(), texture);
    model.DrawSkybox(camera, 3);
    EXPECT_EQ(model.GetSkyTexture(), texture);
    // Switches off the sky's vertex attribute and unbinds the cube map, so that neither carries
    // over into the next test.
    glDisableVertexAttribArray(0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// A sky number whose texture is missing (a number from an older or damaged settings file,
// a room or a host program) shows the default sky 0 and says so once; without the default
// either, no sky is drawn. Neither is an engine assertion.
TEST_F(ModelDrawTest, ASkyWithoutItsTextureShowsTheDefaultSkyAndSaysSoOnce) {
    // Only sky 0 exists on disk, so any other number has to fall back to it.
    WriteGreenSky(0);
    const KZ::Camera camera = SkyCamera(glm::vec3(0, 0, 0));
    struct Shown {
        std::array<int, 4> pixel;
        bool textured;
        std::string log;
    };
    // A fresh model given `sky` for three frames: what its last frame shows, and the log.
    const auto show = [&](int32_t sky) {
        // Recording starts before the load, so a message is counted whether it comes from
        // LoadSkybox or from one of the draws.
        QvTest::LogRecorder log;
        KZ::Model model;
        model.LoadSkybox(true, sky);
        for (int frame = 0; frame < 3; ++frame) {
            glClear(GL_COLOR_BUFFER_BIT);
            model.DrawSkybox(camera, sky);
        }
        // The model keeps the number it was asked for, even while the default sky stands in for
        // it.
        EXPECT_EQ(model.GetSkyNumber(), sky);
        return Shown{Pixel(4, 4), model.GetSkyTexture() != nullptr, log.Text()};
    };
    const auto count = [](const std::string& text, const std::string& needle) {
        int found = 0;
        // The search moves on by one character after each hit, so overlapping hits count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
        return found;
    };
    // The largest int32_t checks that the number reaches the file name and the message whole.
    for (const int32_t sky : {3, 7, 1000, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(sky);
        const Shown shown = show(sky);
        EXPECT_EQ(shown.pixel, (std::array<int, 4>{0, 255, 0, 255}));
        const std::string said = "has no texture skybox_" + std::to_string(sky) + ".pvr; the default sky 0 is shown";
        EXPECT_EQ(count(shown.log, said), 1) << shown.log;
    }

    // The models of the first loop are destroyed by now, so a default sky that outlived them would
    // show up here as a green pixel.
    std::filesystem::remove(m_dir / "skybox_0.pvr");
    // For 0 the sky asked for is itself the default, while for 3 both the sky and its fallback are
    // missing. Both must end with the same message, logged once.
    for (const int32_t sky : {0, 3}) {
        SCOPED_TRACE(sky);
        const Shown shown = show(sky);
        EXPECT_EQ(shown.pixel, (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_FALSE(shown.textured);
        EXPECT_EQ(count(shown.log, "nor is there a default sky"), 1) << shown.log;
    }
    glDisableVertexAttribArray(0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// The sky lies behind everything: drawn after the scene it fills only the pixels the scene
// left, even where the scene is farther than the sky's cube, so either order gives the same
// picture. Left half: a red square far out (window depth 0.975); right half: the sky.
TEST_F(ModelDrawTest, SkyDrawnBeforeOrAfterTheSceneShowsOnlyWhereTheSceneIsNot) {
    WriteGreenSky();
    QvTest::WriteFileBytes(m_dir / "tint.vs", k_worldVertex);
    QvTest::WriteFileBytes(m_dir / "tint.fs", k_tintFragment);
    Shader* tint = KZ::ShaderManager::GetInstance().GetShader("tint.fs", "tint.vs");
    ASSERT_TRUE(tint->IsLinked());

    const KZ::Camera camera = SkyCamera(glm::vec3(0, 0, 0));
    KZ::Model model;
    model.LoadSkybox(true, 3);

    KZ::RenderTarget scene;
    // The third argument, off for m_target, is on here because the test needs a depth buffer.
    // Without one GL's depth test always passes, and whatever was drawn last would win.
    ASSERT_EQ(scene.Init(k_side, k_side, true, false, true, false), 0);
    // With an identity matrix z = 0.95 gives window depth (0.95 + 1) / 2 = 0.975, just short of
    // the cleared 1.0. x runs from -1 to 0, which is pixels 0 to 3.
    const float square[] = {-1, -1, 0.95f, 0, -1, 0.95f, 0, 1, 0.95f, -1, -1, 0.95f, 0, 1, 0.95f, -1, 1, 0.95f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Sets its program, uniforms and attribute afresh at each call, because in one of the two
    // orders a sky draw has just run and may have changed them.
    auto drawSquare = [&] {
        // The glUniform calls below act on the current program, so it has to be made current
        // first.
        tint->Use();
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(tint->GetProgramID(), "u_W"), 1, GL_FALSE, glm::value_ptr(identity));
        glUniform4f(glGetUniformLocation(tint->GetProgramID(), "u_tint"), 1, 0, 0, 1);
        const GLint at = glGetAttribLocation(tint->GetProgramID(), "a_pos");
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(GLuint(at));
        // The pointer takes its data from the buffer bound at this moment, so the binding above
        // must come first. The stride of 12 is three floats of four bytes.
        glVertexAttribPointer(GLuint(at), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisableVertexAttribArray(GLuint(at));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    for (const bool skyFirst : {true, false}) {
        scene.Bind();
        glViewport(0, 0, k_side, k_side);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // glClear leaves the depth buffer alone while depth writes are off, so they are switched
        // on before the clear. Otherwise the first pass's depths could decide the second.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (skyFirst) model.DrawSkybox(camera, 3);
        drawSquare();
        if (!skyFirst) model.DrawSkybox(camera, 3);
        EXPECT_EQ(Pixel(1, 4), (std::array<int, 4>{255, 0, 0, 255})) << "sky first " << skyFirst;
        EXPECT_EQ(Pixel(6, 4), (std::array<int, 4>{0, 255, 0, 255})) << "sky first " << skyFirst;
        // What later draws find: the whole depth range, attribute 0 off, depth writes on.
        GLfloat range[2] = {-1.0f, -1.0f};
        // GL keeps depth range values between 0 and 1, so the initial -1 would reveal a query that
        // wrote nothing.
        glGetFloatv(GL_DEPTH_RANGE, range);
        EXPECT_EQ(range[0], 0.0f);
        EXPECT_EQ(range[1], 1.0f);
        GLint enabled = 1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask, GL_TRUE);
    }
    glDeleteBuffers(1, &buffer);
    // Depth testing goes back to GL's default, off, so that later tests in this context start
    // without it.
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

}  // namespace

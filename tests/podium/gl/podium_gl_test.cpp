// The podium with the engine's generated button model, arrow icons and rendered labels: one
// model instance and one colour per visible button, colours from the GUI colour variables,
// label textures for labelled buttons only, and drawing without OpenGL errors.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "materialmanager/materialfactory.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"
#include "roommodel.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Writes the model and icon files the podium loads into a scratch folder and adds that folder to
// the resource search path, so the test needs no installed assets.
struct Assets {
    QvTest::ScratchDir dir;
    Assets() {
        // The folders have to exist before the files are written into them.
        for (const char* folder : {"models/Podium", "models/PlayPauseButton", "Textures"})
            std::filesystem::create_directories(dir / folder);
        QvTest::WriteFileBytes(dir / "models/Podium/Button.bdae", RoomAssets::PodiumButtonModelFile());
        // Any model stands in for the ring and the play button.
        QvTest::WriteFileBytes(dir / "models/Podium/HalfSquareTorus.bdae", RoomAssets::ChairModelFile());
        QvTest::WriteFileBytes(dir / "models/PlayPauseButton/PlayButton.bdae", RoomAssets::ChairModelFile());
        QvTest::WriteFileBytes(dir / "Textures/previous_icon.pvr", RoomAssets::ArrowIconFile(false));
        QvTest::WriteFileBytes(dir / "Textures/next_icon.pvr", RoomAssets::ArrowIconFile(true));
        KZ::FileSystem::AddResourcesSearchPath(dir.Path());
    }
};

// Sets up the real services a podium needs. The generated files and the text shader are shared by
// the suite, while the services and the podium are made anew for each test.
class PodiumGLTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        // The base class goes first here and last in the teardown, so the suite's own resources
        // live entirely inside its set-up.
        GLTest::SetUpTestSuite();
        s_assets = new Assets();
    }
    static void TearDownTestSuite() {
        delete s_assets;
        s_assets = nullptr;
        // The text engine is a singleton that keeps a pointer to the shader, so it has to let go
        // before the shader is reset.
        KZ::TextEngine::GetInstance().SetShader(nullptr);
        // Done here because a static object would otherwise hold its program until the process
        // exits, long after the base class has torn down.
        s_textShader.Reset();
        GLTest::TearDownTestSuite();
    }

    void SetUp() override {
        GLTest::SetUp();
        ConfigManager::SetBoolVariable("toggleFixedLocation", false);
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        KZ::TextEngine& text = KZ::TextEngine::GetInstance();
        // The text engine outlives a single test, so fonts, style and shader are set up only the
        // first time.
        if (!text.IsInitialised()) {
            text.Init(KZ::ReadFontList());
            text.AddFontStyle("Medium", 26, 0, 0);
            // Load returns 0 on success. A fatal failure in SetUp makes GoogleTest skip the test
            // body, so no test goes on without its text shader.
            ASSERT_EQ(s_textShader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                                        KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle()),
                      0);
            text.SetShader(&s_textShader);
        }
        KZ::GUILoader& gui = KZ::GUILoader::GetInstance();
        // One known name stands for the whole set: if it is there, the variables were loaded
        // before and need not be read again.
        if (!gui.HasColorVariable("Malibu")) {
            gui.SetColorVariablesPath("Menus/");
            gui.LoadColorVariables();
        }
        m_factory.LoadMaterialList();
        m_labels.Init();
        m_geometry.InitShaders();
        // The eye is 1.6 above the origin, looking along +Y with +Z up. The world transform below
        // is centred on the same point.
        m_camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.6f));
        m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        m_camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        m_camera.SetPerspective(80.0f, 1.0f);
        m_camera.UpdateProjection();
        m_camera.UpdateMatrices();
        m_world.SetCenter(glm::vec3(0.0f, 0.0f, 1.6f));

        // The services are plain pointers to members of this fixture, so they must stay valid for
        // as long as the podium exists.
        m_services.geometry = &m_geometry;
        m_services.objects = &m_objects;
        m_services.imageArc = &m_arc;
        m_services.imageRender = &m_images;
        m_services.materials = &m_factory;
        m_services.labels = &m_labels;
        m_services.camera = &m_camera;
        m_services.worldTransform = &m_world;
        // Lets the podium run as if VR were active, without a headset.
        m_services.vrActive = [] { return true; };
    }
    void TearDown() override {
        // The podium goes first, while the services it points to and the base class's set-up are
        // still there.
        m_podium.reset();
        glUseProgram(0);
        // The direct glUseProgram call above bypasses KZ::Shader, so its record of the current
        // program is reset by hand; otherwise it would still name a program that is no longer
        // bound.
        KZ::Shader::s_currentProgram = -1;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLTest::TearDown();
    }

    // Null outside the suite's run: it is filled in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static Assets* s_assets;
    static KZ::Shader s_textShader;
    MaterialFactory m_factory;
    LabelTextureFactory m_labels;
    GeometryRenderer m_geometry{0};
    ObjectScene m_objects;
    ImageRender m_images{nullptr};
    // Takes the address of m_images, which is declared before it and therefore is built earlier
    // and destroyed later.
    ImageArc m_arc{&m_images};
    KZ::Camera m_camera;
    KZ::VRWorldTransform m_world;
    PodiumServices m_services;
    // Declared last, so that it would be destroyed before the services even without the reset in
    // TearDown.
    std::unique_ptr<Podium> m_podium;
};

Assets* PodiumGLTest::s_assets = nullptr;
KZ::Shader PodiumGLTest::s_textShader;

}  // namespace

TEST_F(PodiumGLTest, ModelsLabelsAndIconsLoadAndEveryVisibleButtonIsOneColouredInstance) {
    m_podium = std::make_unique<Podium>(m_services);
    Podium& podium = *m_podium;
    ASSERT_NE(podium.GetButtonModel(), nullptr);
    ASSERT_NE(podium.GetRingModel(), nullptr);
    ASSERT_NE(podium.GetPlayButtonModel(), nullptr);
    for (const auto& [key, button] : podium.GetButtons()) {
        // Compares both ways: a labelled button must have a texture, and an unlabelled one must
        // have none.
        EXPECT_EQ(button->m_labelTexture != nullptr, button->m_labelled) << key;
        if (button->m_labelled) {
            EXPECT_GT(button->m_labelExtent.x, 0) << key;
        }
    }

    podium.SetIsShown(true);
    // Starts from an empty geometry renderer, so the billboards counted below come from the Update
    // that follows.
    m_geometry.Clear(false);
    podium.Update(1.0f / 90.0f);
    int visibleWithModel = 0;
    for (const auto& [key, button] : podium.GetButtons())
        visibleWithModel += button->m_visible && button->m_hasModel;
    // A fixed number, because the comparisons below would also hold if no button were visible and
    // every list were empty.
    ASSERT_EQ(visibleWithModel, 13);  // the recorder's four fixed and nine own buttons
    // One matrix per visible button: the model is shared, and each entry places one copy of it.
    EXPECT_EQ(podium.GetButtonModel()->m_localMatrix.size(), static_cast<size_t>(visibleWithModel));
    // The colours are kept per part, so each of the three parts needs a list as long as the matrix
    // list, or buttons and colours would no longer pair up.
    for (const char* part : {"Sphere", "Cylinder", "Cylinder.001"}) {
        KZ::SceneNode* node = podium.GetButtonModel()->FindChild(part);
        ASSERT_NE(node, nullptr) << part;
        ASSERT_FALSE(node->m_renderProxies.empty()) << part;
        EXPECT_EQ(node->m_renderProxies.front().GetColors().size(), static_cast<size_t>(visibleWithModel)) << part;
    }
    EXPECT_TRUE(podium.GetRingModel()->m_visible);
    // Labels, icons and the two arc labels went into the billboards; one each.
    EXPECT_GE(m_geometry.GetBillboards().size(), 4u + 2u + 1u);

    // The button colours come from the GUI colour variables.
    const KZ::GUILoader& gui = KZ::GUILoader::GetInstance();
    // Compared with the loaded variables rather than with literal values, so that changing a
    // colour in the menu files does not break the test.
    EXPECT_EQ(podium.GetButton("record")->m_color, gui.GetColorVariable("Cerise"));
    EXPECT_EQ(podium.GetButton("nextSlide")->m_color, gui.GetColorVariable("Malibu"));
    EXPECT_EQ(podium.GetButton("stateSwitch")->m_color, gui.GetColorVariable("YellowSea"));

    // A second frame rebuilds the lists rather than growing them.
    podium.Update(1.0f / 90.0f);
    // Still 13 after two updates; appending without clearing would give 26.
    EXPECT_EQ(podium.GetButtonModel()->m_localMatrix.size(), static_cast<size_t>(visibleWithModel));

    KZ::Model renderer;
    podium.NonGUIDraw(renderer);
    // OpenGL keeps an error flag until it is queried, so this also catches errors raised before
    // the draw call and not yet read.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

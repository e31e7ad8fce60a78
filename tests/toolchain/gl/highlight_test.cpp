// A tool scene's highlight pass: the controller's "body_highlight" surface is never drawn by
// the normal pass; once the tool highlights the controller it is drawn in the highlight colour
// over everything before it, then the controller itself; switched off, the next frame drops it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>
#include <pugixml.hpp>

#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelwriter.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toolchain.h"

namespace {

// The side of the square target in pixels, and also the row stride At() uses. Each quadrant of
// clip space is 8 by 8 pixels, so the test's sample coordinates 4 and 12 land in the middle of a
// quadrant, away from its edges.
constexpr int k_side = 16;
using Rgba = std::array<int, 4>;

// The position goes through u_W alone, so with an identity matrix the model's coordinates are clip
// coordinates and a square's corners decide directly which pixels it covers.
const char* const k_tintVertex = "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_W;\n"
                                 "void main() { gl_Position = u_W * vec4(a_pos, 1.0); }\n";
// Unlit on purpose: the body comes out as exactly the material's colour, which keeps it apart from
// the highlight surface, whose colour is shaded.
const char* const k_tintFragment = "#version 450 compatibility\nuniform vec4 u_tint;\nout vec4 o;\n"
                                   "void main() { o = u_tint; }\n";

// Gives each model material an instance of one shared tint material. The colour travels from
// channel 2 of the model's material into the instance's own values, so instances can differ in
// tint while using the same program.
class TintFactory : public KZ::IMaterialFactory {
public:
    explicit TintFactory(std::shared_ptr<KZ::Material> material) : m_material(std::move(material)) {}
    std::shared_ptr<KZ::MaterialInstance> CreateMaterialInstance(const KZ::ModelMaterial& material,
                                                                 const std::string& name) override {
        auto instance = m_material->CreateInstance(name);
        const int index = instance->GetParameterIndex("u_tint");
        // A negative index means the program has no such uniform; the instance is then returned
        // with its values untouched.
        if (index >= 0) m_material->GetParameterAt(index).SetVec4(instance->GetValues(), material.channels[2].color);
        return instance;
    }

private:
    std::shared_ptr<KZ::Material> m_material;
};

// A square of clip space from (x0, y0) to (x1, y1) at depth 0.
KZ::ModelFileMesh Square(float x0, float y0, float x1, float y1) {
    // Both triangles run counter-clockwise when x0 < x1 and y0 < y1. Keep it so: Frame() enables
    // face culling, and under GL's default settings a reversed square would vanish. The symbol
    // "surface" has to match the instance_material symbol in the scene text.
    return KZ::MakePositionMesh({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}, {0, 1, 2, 0, 2, 3}, "surface");
}

// The controller: its body on the left half, its highlight surface across the lower half.
std::string ControllerModel() {
    KZ::ModelFileContents contents;
    KZ::ModelMaterial red;
    red.channels[2].mode = 1;
    // Channel 2 is the one TintFactory reads, so this is what makes the body red.
    red.channels[2].color = {1, 0, 0, 1};
    contents.materials.emplace_back("red", red);
    contents.materialNames = {{"redId", "red"}};
    contents.geometries.push_back({"bodyGeometry", {Square(-1, -1, 0, 1)}});
    contents.geometries.push_back({"highlightGeometry", {Square(-1, -1, 1, 0)}});
    // Leaves its node element open, so that whatever follows is nested inside it. The scene text
    // below closes both nodes together, which makes "body_highlight" a child of "body".
    auto node = [](const char* name, const char* geometry) {
        return std::string("<node name=\"") + name + "\"><instance_geometry url=\"#" + geometry +
               "\"><bind_material><technique_common><instance_material symbol=\"surface\" target=\"#redId\"/>"
               "</technique_common></bind_material></instance_geometry>";
    };
    contents.scene = "<COLLADA><library_visual_scenes><visual_scene id=\"s\">" + node("body", "bodyGeometry") +
                     node("body_highlight", "highlightGeometry") +
                     "</node></node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";
    return KZ::WriteModelFile(contents);
}

// The highlight surface's colour as the shipped program lights a surface without normals.
Rgba HighlightColour() {
    // The z share of the unit light direction is 0.75 / 0.986 = 0.761, so light is 0.6 + 0.4 *
    // 0.761 = 0.904. A highlight channel of 1.0 is then expected as 255 * 0.904, rounded to 231.
    const float light = 0.6f + 0.4f * glm::normalize(glm::vec3(-0.4f, 0.5f, 0.75f)).z;
    Rgba c;
    for (int i = 0; i < 3; ++i) c[size_t(i)] = int(std::lround(255.0f * DefaultToolScene::k_highlightColor[i] * light));
    c[3] = 255;
    return c;
}

// Draws one tool scene into a small offscreen target and reads pixels back. The shader manager,
// the search path and the GL state are shared beyond a single test, so SetUp and TearDown bracket
// the changes made to them.
class ToolHighlightTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().Clear();
        QvTest::WriteFileBytes(m_dir / "tint.vs", k_tintVertex);
        QvTest::WriteFileBytes(m_dir / "tint.fs", k_tintFragment);
        QvTest::WriteFileBytes(m_dir / "controller.bdae", ControllerModel());
        // The tint program from the scratch folder, the highlight program as shipped.
        KZ::ShaderManager::GetInstance().SetShaderFolder(m_dir.Path().string() + "/");
        // Must be fetched while the shader folder still points at the scratch directory. The
        // folder is switched to the shipped shaders afterwards, before the scene is created and
        // initialised.
        KZ::Shader* tint = KZ::ShaderManager::GetInstance().GetShader("tint.fs", "tint.vs");
        ASSERT_TRUE(tint && tint->IsLinked());
        m_factory = std::make_unique<TintFactory>(KZ::MaterialManager::GetInstance().CreateMaterial("tint", tint));
        KZ::ShaderManager::GetInstance().SetShaderFolder(std::string(QV_SOURCE_DIR) + "/resources/shaders/");
        KZ::FileSystem::AddResourcesSearchPath(m_dir.Path());
        // Hands out a plain pointer; the fixture keeps ownership of the factory.
        m_context.materials = [this] { return m_factory.get(); };
        m_tool = std::make_unique<Toolchain>(ToolDescription::Named("tool"), true, &m_context);
        m_scene = m_tool->AddComponent<DefaultToolScene>();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(R"(<component class="DefaultToolScene"><handlePrimary>
            <parameter name="viveModel" type="string" value="controller.bdae"/></handlePrimary></component>)"));
        // Init receives the component element itself, not the document. By now the search path
        // holds the scratch folder, where "controller.bdae" was written; otherwise the model check
        // below would fail.
        m_scene->Init(doc.first_child());
        m_scene->SetHand(true);
        ASSERT_NE(m_scene->GetControllerModel(), nullptr);
        m_tool->m_controller = std::make_shared<KZ::VR::DesktopController>("right");
    }
    void TearDown() override {
        // The tool goes first, while the shaders and the GL fixture it was drawn with still exist.
        m_tool.reset();
        glUseProgram(0);
        // The static record of the current program is reset along with GL's own binding, so no
        // program id from this test carries over into the next one.
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().Clear();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // One view of the tool, the depth buffer cleared to `depth`, the depth test as a view has it.
    std::vector<uint8_t> Frame(float depth) {
        // A surface at clip depth 0 has window depth 0.5. Cleared to 1.0, GL_LESS lets it through;
        // cleared to 0.0, nothing can pass, as if everything in view were nearer than the
        // controller.
        return m_target.Picture([&] {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glClearDepth(depth);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_CULL_FACE);
            m_scene->NonGUIDraw(m_model, m_camera);
            EXPECT_EQ(QvTest::GetInteger(GL_DEPTH_FUNC), GL_LESS) << "the view's depth test is back";
            EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glClearDepth(1.0);
        });
    }
    static Rgba At(const std::vector<uint8_t>& picture, int x, int y) {
        // Four bytes per pixel, rows from the bottom up: the upper left sample (4, 12) starts at
        // byte (12 * 16 + 4) * 4 = 784.
        const size_t i = (size_t(y) * k_side + size_t(x)) * 4;
        return {picture[i], picture[i + 1], picture[i + 2], picture[i + 3]};
    }
    static void ExpectNear(const Rgba& got, const Rgba& want, const char* where) {
        // Two steps of 255 leave room for rounding in the shader and in the target's format.
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 2) << where << " channel " << i;
    }

    QvTest::ScratchDir m_dir;
    QvTest::OffscreenTarget m_target{k_side};
    std::unique_ptr<TintFactory> m_factory;
    // The tool keeps a pointer to this context, so it is declared before m_tool and is destroyed
    // after it.
    ToolContext m_context;
    std::unique_ptr<Toolchain> m_tool;
    // Owned by m_tool and not valid once that is reset.
    DefaultToolScene* m_scene = nullptr;
    KZ::Model m_model;
    KZ::Camera m_camera;
};

TEST_F(ToolHighlightTest, HighlightedControllerIsOutlinedOverEverythingUntilSwitchedOff) {
    const Rgba red{255, 0, 0, 255};
    const Rgba clear{0, 0, 0, 0};
    const Rgba orange = HighlightColour();
    // Quadrants: lower left body and highlight, upper left body only, lower right highlight only.
    const struct {
        int x, y;
        const char* where;
    } lowerLeft{4, 4, "lower left"}, upperLeft{4, 12, "upper left"}, lowerRight{12, 4, "lower right"},
        upperRight{12, 12, "upper right"};

    std::vector<uint8_t> plain = Frame(1.0f);
    ExpectNear(At(plain, lowerLeft.x, lowerLeft.y), red, "plain lower left");
    ExpectNear(At(plain, upperLeft.x, upperLeft.y), red, "plain upper left");
    ExpectNear(At(plain, lowerRight.x, lowerRight.y), clear, "the normal pass drew the highlight surface");
    EXPECT_FALSE(m_scene->IsHighlightArmed());

    m_scene->SetHighlighted(true);
    std::vector<uint8_t> lit = Frame(1.0f);
    // Asked after the frame has been drawn, as is the check after switching off below: the test
    // pins the state that goes with a drawn frame, not the moment SetHighlighted is called.
    EXPECT_TRUE(m_scene->IsHighlightArmed());
    ExpectNear(At(lit, lowerRight.x, lowerRight.y), orange, "highlight only");
    // Both squares lie at the same depth here and the body is drawn second. Orange shows that the
    // later body did not replace the highlight.
    ExpectNear(At(lit, lowerLeft.x, lowerLeft.y), orange, "the outline stands before the body");
    ExpectNear(At(lit, upperLeft.x, upperLeft.y), red, "body only");
    ExpectNear(At(lit, upperRight.x, upperRight.y), clear, "nothing");

    // Everything already nearer than the controller: the outline shows anyway, the body not.
    std::vector<uint8_t> hidden = Frame(0.0f);
    // No depth can be less than 0.0, so orange here proves that the highlight pass does not depend
    // on the view's depth test, while the body in the next check still does.
    ExpectNear(At(hidden, lowerRight.x, lowerRight.y), orange, "occluded highlight");
    ExpectNear(At(hidden, upperLeft.x, upperLeft.y), clear, "occluded body");

    m_scene->SetHighlighted(false);
    std::vector<uint8_t> off = Frame(1.0f);
    EXPECT_FALSE(m_scene->IsHighlightArmed());
    ExpectNear(At(off, lowerRight.x, lowerRight.y), clear, "switched off");
    ExpectNear(At(off, lowerLeft.x, lowerLeft.y), red, "switched off, body");
}

}  // namespace

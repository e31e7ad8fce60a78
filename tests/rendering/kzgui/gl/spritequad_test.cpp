// A textured GUI quad drawn for real: by default the texture's first row is at the quad's
// bottom (as render targets hold pictures); a quad made for picture files puts it on top, so
// an icon file stands upright.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

constexpr int k_side = 8;

// A 2 x 2 RGBA8 PVR v3 picture: the first row red, the second blue.
std::string TwoRowPicture() {
    std::string out;
    auto put = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    for (uint32_t v : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 0u, 0u, 2u, 2u, 1u, 1u, 1u, 1u, 0u}) put(v);
    const char red[4] = {char(255), 0, 0, char(255)}, blue[4] = {0, 0, char(255), char(255)};
    for (const char* pixel : {red, red, blue, blue}) out.append(pixel, 4);
    return out;
}

class SpriteQuadTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        QvTest::WriteFileBytes(m_dir / "TwoRows.pvr", TwoRowPicture());
        KZ::FileSystem::AddResourcesSearchPath(m_dir.Path());
    }
    void TearDown() override {
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }

    QvTest::ScratchDir m_dir;
    QvTest::OffscreenTarget m_target{k_side};
};

TEST_F(SpriteQuadTest, PictureFilesStandUprightOnQuadsMadeForThem) {
    for (const bool firstRowOnTop : {false, true}) {
        KZ::GUIElement element;
        element.m_halfSize = {1.0f, 1.0f};  // the whole target
        KZ::RenderProxy& proxy = element.m_renderProxy;
        proxy.SetMesh(KZ::GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}, firstRowOnTop));
        auto material = KZ::GUIGraphics::CreateMaterialInstance("SpriteTextured", "two rows");
        ASSERT_TRUE(material);
        KZ::GUIGraphics::AddTexture(*material, "TwoRows.pvr");
        proxy.SetMaterial(material);
        proxy.SetColor(glm::vec4(1.0f));
        element.SetRenderProxy(proxy);
        const std::vector<uint8_t> picture = m_target.Picture([&] { element.Draw(glm::mat4(1.0f), false); });
        // The picture's rows run bottom first.
        auto red = [&](int y) { return picture[(size_t(y) * k_side + k_side / 2) * 4]; };
        auto blue = [&](int y) { return picture[(size_t(y) * k_side + k_side / 2) * 4 + 2]; };
        // Linear filtering (and wrapping at the edges) mixes the rows: the row's own colour leads.
        const int top = k_side - 3, bottom = 2;
        const int redRow = firstRowOnTop ? top : bottom, blueRow = firstRowOnTop ? bottom : top;
        SCOPED_TRACE(firstRowOnTop ? "first row on top" : "first row at the bottom");
        EXPECT_GT(red(redRow), 200);
        EXPECT_GT(red(redRow), blue(redRow) + 100);
        EXPECT_GT(blue(blueRow), red(blueRow) + 100);
    }
}

}  // namespace

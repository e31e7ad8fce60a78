/*
 * Runs the shipped schemes, their palettes and the transfer function on a live GL context and
 * checks the results by reading them back from GL. The fixture opens the scheme file once, so the
 * tests share the static tables of renders and palettes, while each test works through
 * RenderSchemes objects of its own. In the drawing test a render is activated, its options are
 * settled, render and palette are applied, and only then are uniforms set and the quad drawn.
 * Palettes are looked for on texture unit 5, and unit 0 is the one left active between steps.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using Render = RenderSchemes::Render;

// The shipped scheme file read once for the whole program, as the application does.
class RenderSchemesGLTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The initialiser of a function-local static runs once, so whichever test comes first does
        // the loading. It stands after GLTest::SetUp because linking programs needs a current
        // context.
        static const bool s_loaded = [] {
            KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
            RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
            return true;
        }();
        (void)s_loaded;
    }
    void TearDown() override {
        // This direct call does not pass through KZ::Shader, so the class's static record of the
        // current program is reset by hand on the next line. Both come before the base class tears
        // down.
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        GLTest::TearDown();
    }
};

TEST_F(RenderSchemesGLTest, EveryVariantOfTheShippedFileLinks) {
    const auto& renders = RenderSchemes::GetRenders();
    ASSERT_EQ(renders.size(), 4u);
    size_t variants = 0;
    for (const auto& render : renders) {
        for (const auto& variant : render.GetVariants()) {
            // The enabled options' names are joined only to label a failure, which tells which
            // variant did not link.
            std::string names;
            for (const auto& entry : variant.options) names += entry.first + " ";
            EXPECT_TRUE(variant.shader.IsLinked()) << render.GetName() << ": " << names;
            ++variants;
        }
    }
    // Only the sum, 80, is compared. A change to the options or rules in the scheme file that
    // alters the number of variants has to be matched here.
    EXPECT_EQ(variants, 48u + 16u + 8u + 8u);

    RenderSchemes schemes;
    EXPECT_EQ(schemes.GetSliceRender()->GetName(), "Colour Map");
    // The parameters the active program uses are marked; the others are not.
    Render* render = schemes.GetCurrentRender();
    // A float and a vec3 parameter share the name "Intensity" and are told apart by the lookup
    // used. With COLORRGB off the float is in use; switching it on moves to a variant that uses
    // the vec3.
    EXPECT_TRUE(render->FindFloatParameter("Intensity")->status);
    EXPECT_TRUE(render->GetVec2Parameter("Window")->status);
    EXPECT_FALSE(render->GetVec3Parameter("Intensity")->status);
    render->EnableOption("COLORRGB", true, true);
    EXPECT_TRUE(render->GetVec3Parameter("Intensity")->status);
    render->Apply();
    EXPECT_EQ(QvTest::GetInteger(GL_CURRENT_PROGRAM), static_cast<int>(render->GetShader().GetProgramID()));
    // Read back from the program object itself, so this shows that Apply uploaded the window and
    // did not merely store it. Only the upper end is compared, since an untouched uniform would
    // read 0.
    GLfloat window[2] = {};
    glGetUniformfv(render->GetShader().GetProgramID(), render->GetShader().GetUniform("u_window").location, window);
    EXPECT_EQ(window[1], 1.0f);
}

TEST_F(RenderSchemesGLTest, BuiltInColourMapsHaveOldNumbersAndDigests) {
    const auto& old = RenderSchemes::GetOldPalettes();
    ASSERT_EQ(old.size(), 16u);
    for (const auto& [number, id] : old) {
        // 64 characters is the length of a SHA-256 digest written in hexadecimal.
        EXPECT_EQ(id.size(), 64u);
        ASSERT_TRUE(RenderSchemes::GetPalettes().count(id)) << number;
        EXPECT_NE(RenderSchemes::GetPalettes().at(id), nullptr);
    }
    RenderSchemes schemes;
    schemes.SetCurrentPalette(0);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), old.at(0));
    // A document naming the palette by its old number reads its pixels back: grey, top row white.
    Json::Value document(Json::objectValue);
    document["Palette"] = 0;
    ASSERT_TRUE(schemes.Deserialize(document));
    const Raster raster = schemes.GetRaster();
    ASSERT_EQ(raster.GetSize(), glm::ivec3(1, 256, 1));
    EXPECT_EQ(raster.GetScanLinePtr(0, 0)[0], 255);
    EXPECT_EQ(raster.GetScanLinePtr(255, 0)[0], 0);
    // One step forward and one back must return to the start. The step forward can land on a
    // different palette because at least the 16 built-in ones exist.
    schemes.NextPalette();
    EXPECT_NE(schemes.GetCurrentPaletteID(), old.at(0));
    schemes.PreviousePalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), old.at(0));
}

TEST_F(RenderSchemesGLTest, TransferFunctionUploadsReuseOneTexture) {
    RenderSchemes schemes;
    schemes.SetCurrentPalette(RenderSchemes::k_transferFunctionPaletteID);
    schemes.GetTransferFunction()->SetStops({{0.0f, glm::vec3(0)}, {1.0f, glm::vec3(1)}}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    // GL commonly hands out low unused names, so a name taken and released before and after the
    // loop shows how many were used up in between. One texture leaked per frame would move the
    // second probe by about a thousand.
    GLuint probeBefore = 0, probeAfter = 0;
    glGenTextures(1, &probeBefore);
    glDeleteTextures(1, &probeBefore);
    schemes.ApplyCurrentPalette();
    const uint32_t name = schemes.GetTransferFunction()->GetTextureName();
    ASSERT_NE(name, 0u);
    for (int frame = 0; frame < 1000; ++frame) {
        // The last frame is 999, so the alpha stop ends at 99 / 100 = 0.99, the value the texel
        // check at the end relies on.
        schemes.GetTransferFunction()->SetAlphaStopValue(1, static_cast<float>(frame % 100) / 100.0f);
        schemes.ApplyCurrentPalette();
        ASSERT_EQ(schemes.GetTransferFunction()->GetTextureName(), name) << frame;
    }
    glGenTextures(1, &probeAfter);
    glDeleteTextures(1, &probeAfter);
    EXPECT_LE(probeAfter, probeBefore + 2);  // no texture object was made per frame
    // Applying the palette must leave unit 0 active although the texture goes to unit 5; code that
    // binds without choosing a unit would otherwise replace the palette.
    EXPECT_EQ(QvTest::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<int>(name));
    // glGetTexImage writes the whole level, so this buffer has to be as large as the texture, 255
    // RGBA texels.
    unsigned char texels[255 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glActiveTexture(GL_TEXTURE0);
    // The table runs from the high end down: texel i stands for position (254 - i) / 255. Texel
    // 127 is then 127 / 255, red 127, and texel 0 is 254 / 255, where alpha is 0.99 * 254 =
    // 251.46, cut to 251.
    EXPECT_EQ(texels[127 * 4 + 0], 127);
    EXPECT_EQ(texels[0 * 4 + 3], static_cast<unsigned char>(255.0f * (0.99f * (254.0f / 255.0f)))) ;
}

TEST_F(RenderSchemesGLTest, AddedPalettesReplaceEachOther) {
    RenderSchemes schemes;
    Raster first = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, 2, 1));
    Raster second = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1, 3, 1));
    // Green of the last row. An RGB texel is three bytes, short of GL's default four-byte row
    // alignment, so reading this row back also checks how the upload stepped through the rows.
    second.GetScanLinePtr(2, 0)[1] = 99;
    schemes.AddPalette("p1", first);
    schemes.AddPalette("p2", second);
    EXPECT_FALSE(schemes.HasPalette("p1"));
    ASSERT_TRUE(schemes.HasPalette("p2"));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "p2");
    const auto texture = schemes.GetCurrentPalette();
    ASSERT_NE(texture, nullptr);
    // The height stays at the three rows given; an added raster is not stretched to 255 rows as a
    // palette loaded from a PNG file is.
    EXPECT_EQ(texture->GetHeight(), 3);
    texture->Bind(0);
    unsigned char pixels[3 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    texture->Unbind();
    EXPECT_EQ(pixels[2 * 4 + 1], 99);

    // With no palette chosen, unit 5 keeps what it had.
    RenderSchemes none;
    // A real texture is bound as the marker because a binding of 0 could not tell "left alone"
    // from "unbound".
    GLuint marker = 0;
    glGenTextures(1, &marker);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, marker);
    glActiveTexture(GL_TEXTURE0);
    none.ApplyCurrentPalette();
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(QvTest::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<int>(marker));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &marker);
}

// A solid block drawn by each render: the middle of the picture shows the volume, a
// corner outside the block stays clear.
TEST_F(RenderSchemesGLTest, RendersDrawASolidBlock) {
    RenderSchemes schemes;
    schemes.SetCurrentPalette(0);  // grey
    const int size = 64;
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(size, size, false, false, true, false), 0);

    GLuint volume = 0;
    glGenTextures(1, &volume);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, volume);
    // 200 / 255 is about 0.78, which lies above the iso value of 0.5 set further down.
    std::vector<unsigned char> voxels(8 * 8 * 8, 200);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 8, 8, 8, 0, GL_RED, GL_UNSIGNED_BYTE, voxels.data());
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and not sample its data, hence the explicit filters here and on the two textures
    // below.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // The renders run over a screen-covering quad: clip position and screen point alike.
    const float quad[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    // Nothing gathered yet (unit 3) and no scene in front (unit 4).
    GLuint gathered = 0, scene = 0;
    std::vector<float> zeros(size * size * 4, 0.0f), far(size * size, 1.0e30f);
    glGenTextures(1, &gathered);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, gathered);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenTextures(1, &scene);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, scene);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, size, size, 0, GL_RED, GL_FLOAT, far.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);

    // The block spans -0.5 to 0.5 in its centred coordinates; the eye looks at it from z = 3.
    const glm::vec3 eye(0.0f, 0.0f, 3.0f);
    // The front face is 2.5 from the eye, where half the picture is 2.5 * tan(20 degrees) = 0.91
    // high. The block's half side of 0.5 thus reaches about 55% of the way to the edge, covering
    // the middle pixel and missing the corner.
    const glm::mat4 wvp = glm::perspective(glm::radians(40.0f), 1.0f, 0.1f, 10.0f) *
                          glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    const glm::mat4 iwvp = glm::inverse(wvp);
    const glm::mat4 cameraTransform = glm::inverse(glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0)));
    for (int r = 0; r < schemes.GetRenderCount(); ++r) {
        schemes.ActivateRender(r, true);
        Render* render = schemes.GetCurrentRender();
        if (Render::FloatParameter* iso = render->FindFloatParameter("Iso Value")) iso->value = 0.5f;
        // EnableOption can move to another variant, whose program has its own locations. The
        // options are therefore settled before the render is applied and its shader fetched.
        if (render->GetName() == "Maximum Intensity" || render->GetName() == "Colour Map")
            render->EnableOption(render->GetName() == "Colour Map" ? "COLORMAP" : "ZMAP", false, true);
        target.Bind();
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Without blending the pixels read below are what the shader wrote, not a mix with the
        // cleared target.
        glDisable(GL_BLEND);
        // The glUniform calls below act on the current program, so the render has to be applied
        // first.
        schemes.ApplyCurrentRender();
        schemes.ApplyCurrentPalette();
        KZ::Shader& shader = render->GetShader();
        const glm::vec3 half(0.5f);
        glUniformMatrix4fv(shader.GetUniform("u_IWVP").location, 1, GL_FALSE, &iwvp[0][0]);
        glUniformMatrix4fv(shader.GetUniform("u_cameraTransform").location, 1, GL_FALSE, &cameraTransform[0][0]);
        glUniform3fv(shader.GetUniform("u_map").location, 1, &half.x);
        const GLint pos = shader.GetSlot(KZ::Shader::A_POS).location;
        const GLint uv = shader.GetSlot(KZ::Shader::A_UV).location;
        // A location is -1 when the linked program does not use the attribute, and the casts below
        // would turn that into a huge index.
        ASSERT_GE(pos, 0) << render->GetName();
        ASSERT_GE(uv, 0) << render->GetName();
        // Both attributes read the same two floats per vertex from the buffer bound above, which
        // makes the screen point equal to the clip position.
        for (GLint at : {pos, uv}) {
            glEnableVertexAttribArray(static_cast<GLuint>(at));
            glVertexAttribPointer(static_cast<GLuint>(at), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisableVertexAttribArray(static_cast<GLuint>(pos));
        glDisableVertexAttribArray(static_cast<GLuint>(uv));
        unsigned char centre[4] = {}, corner[4] = {};
        // glReadPixels reads the bound framebuffer, so both pixels are fetched before the target
        // is unbound.
        glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        target.Unbind();
        EXPECT_GT(centre[3], 100) << render->GetName();
        EXPECT_GT(centre[0], 100) << render->GetName();
        EXPECT_EQ(corner[3], 0) << render->GetName();
    }
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    // Deleting a texture that is bound in the current context sets that binding back to 0, so the
    // units used here need no separate unbinding.
    glDeleteTextures(1, &volume);
    glDeleteTextures(1, &gathered);
    glDeleteTextures(1, &scene);
}

}  // namespace

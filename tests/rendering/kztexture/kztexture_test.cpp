/*
 * Checks the texture wrappers against a live GL context, comparing what they report with what
 * glGet and glIsTexture say. A wrapper remembers the unit of its last accepted Bind, and Unbind
 * works on that unit, so the two calls belong together. Ownership runs through shared pointers, so
 * the scopes in the tests decide when a GL name is freed.
 */
#include "rendering/kztexture/kztexture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::LogRecorder;

class TextureTest : public QvTest::GLTest {};

TEST_F(TextureTest, CreateGivesAFreshNameWithoutStorage) {
    KZ::TexturePtr texture = KZ::Texture::Create();
    ASSERT_NE(texture->GetName(), KZ::Texture::k_noName);
    EXPECT_FALSE(texture->IsCubeMap());
    // The first texture is still held here, so GL cannot hand its name out again.
    EXPECT_NE(KZ::Texture::Create()->GetName(), texture->GetName());
}

TEST_F(TextureTest, BindUsesTheTargetOfEachKindAndUnbindClearsIt) {
    KZ::TexturePtr plain = KZ::Texture::Create();
    KZ::TexturePtr cube = KZ::Texture::Create();
    cube->SetCubeMap(true);
    auto volume = KZ::Texture3D::Create();
    auto multisample = KZ::TextureMS::Create();

    const struct {
        const char* kind;
        std::function<void(int)> bind;
        std::function<void()> unbind;
        GLenum binding;
        GLuint name;
    } cases[] = {
        {"2D", [&](int u) { plain->Bind(u); }, [&] { plain->Unbind(); }, GL_TEXTURE_BINDING_2D, plain->GetName()},
        {"cube", [&](int u) { cube->Bind(u); }, [&] { cube->Unbind(); }, GL_TEXTURE_BINDING_CUBE_MAP, cube->GetName()},
        {"3D", [&](int u) { volume->Bind(u); }, [&] { volume->Unbind(); }, GL_TEXTURE_BINDING_3D, volume->GetName()},
        {"MS", [&](int u) { multisample->Bind(u); }, [&] { multisample->Unbind(); },
         GL_TEXTURE_BINDING_2D_MULTISAMPLE, multisample->GetName()},
    };
    for (const auto& c : cases) {
        c.bind(3);
        EXPECT_EQ(QvTest::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3) << c.kind;
        EXPECT_EQ(QvTest::GetInteger(c.binding), static_cast<GLint>(c.name)) << c.kind;
        // Moves the active unit away, so the checks below pass only if Unbind selects unit 3 by
        // itself.
        glActiveTexture(GL_TEXTURE0);
        c.unbind();  // goes back to the unit of the last Bind
        EXPECT_EQ(QvTest::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3) << c.kind;
        EXPECT_EQ(QvTest::GetInteger(c.binding), 0) << c.kind;
    }
}

TEST_F(TextureTest, UnitOutsideTheContextsRangeIsRefused) {
    KZ::TexturePtr texture = KZ::Texture::Create();
    texture->Bind(1);
    // The two values just outside the valid range, which runs from 0 to the limit minus one.
    for (const int unit : {-1, QvTest::GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)}) {
        LogRecorder log;
        texture->Bind(unit);
        EXPECT_TRUE(log.Contains("out of range")) << unit;
        // A refused Bind keeps the old unit, so the Unbind after the loop still clears unit 1.
        EXPECT_EQ(texture->GetUnit(), 1);
    }
    texture->Unbind();
}

TEST_F(TextureTest, ReleasingTheLastHolderDeletesTheGLObject) {
    // Declared outside the block because the name must outlive the texture it is checked for.
    GLuint name = 0;
    {
        KZ::TexturePtr texture = KZ::Texture::Create();
        texture->Bind(0);  // a name becomes a texture object at its first binding
        texture->Unbind();
        name = texture->GetName();
        ASSERT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));
}

}  // namespace

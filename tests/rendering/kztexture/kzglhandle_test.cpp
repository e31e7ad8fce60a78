/*
 * Checks that a GL handle owns exactly one GL object, by comparing three views at each step: the
 * handle's name, what GL says about that name, and the live object counters. One template runs the
 * same sequence of create, move, assign and reset for five object kinds. Shaders are tested apart
 * because their creation takes a stage, which can also be refused. Counters are compared with a
 * value taken at the start of each check, so objects alive elsewhere do not disturb them.
 */
#include "rendering/kztexture/kzglhandle.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/gltestsupport.h"

namespace {

// Gives these tests a suite name of their own on top of the shared GL fixture.
class GLHandleTest : public QvTest::GLTest {};

// A name becomes an object at its first binding; glIs* tells whether it still is one.
template <KZ::GLObjectKind Kind>
void CheckOwnership(const char* kind, KZ::GLHandle<Kind> (*create)(), const std::function<void(GLuint)>& bind,
                    GLboolean (*exists)(GLuint)) {
    SCOPED_TRACE(kind);
    const int64_t before = KZ::LiveGLObjects(Kind);
    KZ::GLHandle<Kind> first = create();
    ASSERT_NE(first.Get(), 0u);
    // Kept apart from the handle, which is about to be emptied, so GL can still be asked about the
    // object.
    const GLuint name = first.Get();
    bind(name);
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(KZ::LiveGLObjects(Kind), before + 1);

    // Moving passes the one name on: the source is empty and nothing is deleted or counted twice.
    KZ::GLHandle<Kind> second = std::move(first);
    // Reading the moved-from handle is intended: being empty is part of its contract, as a
    // leftover name would be deleted twice.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), name);
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(KZ::LiveGLObjects(Kind), before + 1);

    // Assigning over a handle deletes what it held.
    KZ::GLHandle<Kind> third = create();
    bind(third.Get());
    second = std::move(third);
    EXPECT_FALSE(exists(name));
    // Two objects were alive before the assignment. The old one is deleted and the third handle
    // gives its object up, so the count is one above the start, not two.
    EXPECT_EQ(KZ::LiveGLObjects(Kind), before + 1);

    const GLuint last = second.Get();
    second.Reset();
    EXPECT_FALSE(second);
    EXPECT_FALSE(exists(last));
    EXPECT_EQ(KZ::LiveGLObjects(Kind), before);
    second.Reset();  // an empty handle has nothing to delete
    EXPECT_EQ(KZ::LiveGLObjects(Kind), before);
}

TEST_F(GLHandleTest, EachKindHasOneOwnerThatDeletesItsObject) {
    CheckOwnership<KZ::GLObjectKind::Texture>(
        "texture", KZ::CreateGLTexture, [](GLuint n) { glBindTexture(GL_TEXTURE_2D, n); }, glIsTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
    CheckOwnership<KZ::GLObjectKind::Buffer>(
        "buffer", KZ::CreateGLBuffer, [](GLuint n) { glBindBuffer(GL_ARRAY_BUFFER, n); }, glIsBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CheckOwnership<KZ::GLObjectKind::VertexArray>(
        "vertex array", KZ::CreateGLVertexArray, [](GLuint n) { glBindVertexArray(n); }, glIsVertexArray);
    glBindVertexArray(0);
    CheckOwnership<KZ::GLObjectKind::Framebuffer>(
        "frame buffer", KZ::CreateGLFramebuffer, [](GLuint n) { glBindFramebuffer(GL_FRAMEBUFFER, n); },
        glIsFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The binding step is empty because glCreateProgram makes the object at once, unlike the
    // generated names above.
    CheckOwnership<KZ::GLObjectKind::Program>(
        "program", KZ::CreateGLProgram, [](GLuint) {}, glIsProgram);
}

TEST_F(GLHandleTest, ShadersAreMadeForTheirStageAndCountedAsShaders) {
    const int64_t before = KZ::LiveGLObjects(KZ::GLObjectKind::Shader);
    {
        const KZ::GLShader vertex = KZ::CreateGLShader(GL_VERTEX_SHADER);
        const KZ::GLShader compute = KZ::CreateGLShader(GL_COMPUTE_SHADER);
        ASSERT_TRUE(vertex && compute);
        GLint type = 0;
        glGetShaderiv(compute.Get(), GL_SHADER_TYPE, &type);
        EXPECT_EQ(type, GL_COMPUTE_SHADER);
        EXPECT_EQ(KZ::LiveGLObjects(KZ::GLObjectKind::Shader), before + 2);
        // Both shaders are still alive here, so the description has something to list under their
        // kind.
        EXPECT_NE(KZ::DescribeLiveGLObjects().find(" shaders"), std::string::npos) << KZ::DescribeLiveGLObjects();
    }
    EXPECT_EQ(KZ::LiveGLObjects(KZ::GLObjectKind::Shader), before);
}

// A refused stage makes no object: nothing is counted and nothing is to be deleted.
TEST_F(GLHandleTest, ARefusedCreationGivesAnEmptyUncountedHandle) {
    const int64_t before = KZ::LiveGLObjects();
    // A texture target is not a shader stage, so GL returns name 0 and records an error.
    const KZ::GLShader refused = KZ::CreateGLShader(GL_TEXTURE_2D);
    EXPECT_FALSE(refused);
    EXPECT_EQ(KZ::LiveGLObjects(), before);
    // Reading the error also clears it, so it does not show up in a later check.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

}  // namespace

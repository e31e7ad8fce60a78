/*
 * Builds real GL programs from small sources and compares what Shader records about them with what
 * GL itself reports. Load takes files and LoadSources takes strings; both return -1 when the input
 * is refused before a program exists, and 0 otherwise, even if compiling failed, so IsLinked has
 * to be asked as well. Further tests cover the error listing, the define list and compute
 * programs. Use relies on a static record of the current program that all shaders share, so the
 * fixture resets it after each test.
 */
#include "rendering/kzshader/kzshader.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using KZ::Shader;
using QvTest::LogRecorder;

// A file that opens and has a size but fails every read.
class UnreadableFile : public KZ::MemoryFileBase {
public:
    // The size of 16 is real, so a refusal comes from the failed read and not from an empty file.
    UnreadableFile() {
        m_data = m_bytes;
        m_size = sizeof(m_bytes);
    }
    // Without a pointer to the data, Read is the way left to get at the content.
    void* GetPointer() override { return nullptr; }
    bool Read(void*, uint64_t, uint64_t* bytesRead) override {
        if (bytesRead) *bytesRead = 0;
        return false;
    }

private:
    uint8_t m_bytes[16] = {};
};

class ShaderTest : public QvTest::GLTest {
protected:
    // Program ids can be handed out again, so a record left over from one test could match a new
    // program in the next, and Use would then skip a call that is needed. GL and the record are
    // reset together, before the base class tears down.
    void TearDown() override {
        glUseProgram(0);
        Shader::s_currentProgram = -1;
        GLTest::TearDown();
    }
};

// The version line is not the first line, and GLSL wants it ahead of everything but comments and
// blanks, so the defines have to be inserted after it and not at the top. SCALE is read just where
// WITH_TIME is defined.
const char* const k_vertex = R"(// a vertex stage with a comment before its version
#version 450 compatibility
in vec3 a_pos;
in vec3 a_normal;
in vec2 a_uv;
uniform mat4 u_WVP;
#ifdef WITH_TIME
uniform float u_time;
#endif
out vec2 v_uv;
void main() {
    v_uv = a_uv + a_normal.xy * 0.0;
#ifdef WITH_TIME
    v_uv += vec2(u_time * float(SCALE));
#endif
    gl_Position = u_WVP * vec4(a_pos, 1.0);
}
)";

// u_tb is declared before u_ta so that sorted order differs from declaration order. Reading
// u_weights[3] keeps the whole array active; a driver may cut an array after the highest index in
// use.
const char* const k_fragment = R"(#version 450 compatibility
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_texture;
uniform float u_weights[4];
uniform float u_tb;
uniform float u_ta;
out vec4 o_color;
void main() {
    o_color = u_color * texture(u_texture, v_uv) * (u_weights[0] + u_weights[3] + u_tb + u_ta);
}
)";

TEST_F(ShaderTest, SlotsAndUniformsOfAProgramBuiltWithDefines) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "fixture.vs", k_vertex);
    QvTest::WriteFileBytes(dir / "fixture.fs", k_fragment);
    Shader shader;
    // The empty last handle leaves out an optional stage; unlike a missing vertex file, it is no
    // error.
    ASSERT_EQ(shader.Load("WITH_TIME;SCALE=2", "fixture", KZ::OpenDiskFile(dir / "fixture.vs", KZ::IFile::FILE_READ),
                          KZ::OpenDiskFile(dir / "fixture.fs", KZ::IFile::FILE_READ), KZ::FileHandle()),
              0);
    ASSERT_TRUE(shader.IsLinked());
    const GLuint program = shader.GetProgramID();
    ASSERT_NE(program, Shader::k_noProgram);

    // Attribute slots come first in the numbering and keep size 0, as size is recorded for
    // uniforms. An attribute the driver dropped has location -1 on both sides of the comparison.
    for (int slot = 0; slot < Shader::k_attributeSlotCount; ++slot) {
        EXPECT_EQ(shader.GetSlot(slot).location, glGetAttribLocation(program, Shader::GetSlotName(slot)))
            << Shader::GetSlotName(slot);
        EXPECT_EQ(shader.GetSlot(slot).size, 0);
    }
    EXPECT_NE(shader.GetSlot(Shader::A_POS).location, -1);
    EXPECT_EQ(shader.GetSlot(Shader::A_COLOR).location, -1);

    const Shader::Uniform wvp = shader.GetSlot(Shader::U_WVP);
    EXPECT_EQ(wvp.location, glGetUniformLocation(program, "u_WVP"));
    EXPECT_EQ(wvp.type, Shader::KZ_FLOAT_MAT4);
    EXPECT_EQ(wvp.size, 1);
    EXPECT_EQ(shader.GetSlot(Shader::U_TIME).type, Shader::KZ_FLOAT);  // defined through the list
    EXPECT_EQ(shader.GetSlot(Shader::U_COLOR).type, Shader::KZ_FLOAT_VEC4);
    EXPECT_EQ(shader.GetSlot(Shader::U_TEXTURE).type, Shader::KZ_SAMPLER_2D);
    // A slot the program does not declare has location -1 and size 0.
    EXPECT_EQ(shader.GetSlot(Shader::U_P).location, -1);
    EXPECT_EQ(shader.GetSlot(Shader::U_P).size, 0);

    // GL lists an array under the name of its first element, and GetUniform wants exactly that
    // name; the bare name finds nothing here, though GL itself would accept it.
    const Shader::Uniform weights = shader.GetUniform("u_weights[0]");
    EXPECT_NE(weights.location, -1);
    EXPECT_EQ(weights.size, 4);
    EXPECT_EQ(shader.GetUniform("u_weights").location, -1);

    // Byte-wise name order: u_WVP before u_color (upper case first), u_ta before u_tb.
    const std::vector<std::string> expected = {"u_WVP",     "u_color", "u_ta",
                                               "u_tb",      "u_texture", "u_time",
                                               "u_weights[0]"};
    EXPECT_EQ(shader.GetUniformCount(), static_cast<int>(expected.size()));
    std::vector<std::string> names;
    std::string name;
    // FirstUniform rewinds the shader's cursor and NextUniform advances it, writing the name and
    // returning null at the end. A further call after the end gives null again.
    shader.FirstUniform();
    while (const Shader::Uniform* record = shader.NextUniform(name)) {
        names.push_back(name);
        EXPECT_EQ(record->location, glGetUniformLocation(program, name.c_str())) << name;
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(shader.NextUniform(name), nullptr);

    // A copy names the same program and keeps its own cursor.
    shader.FirstUniform();
    // This uses up u_WVP, so the copy, which takes over the cursor position, continues with
    // u_color.
    shader.NextUniform(name);
    Shader copy = shader;
    ASSERT_NE(copy.NextUniform(name), nullptr);
    EXPECT_EQ(name, "u_color");
    EXPECT_EQ(copy.GetProgramID(), program);
}

TEST_F(ShaderTest, SlotsDeclaredAsArraysAreFound) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "array.vs",
                           "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_WVP;\n"
                           "void main() { gl_Position = u_WVP * vec4(a_pos, 1.0); }\n");
    QvTest::WriteFileBytes(dir / "array.fs",
                           "#version 450 compatibility\nuniform vec4 u_color[2];\nout vec4 o_color;\n"
                           "void main() { o_color = u_color[0] + u_color[1]; }\n");
    Shader shader;
    ASSERT_EQ(shader.Load("", "array", KZ::OpenDiskFile(dir / "array.vs", KZ::IFile::FILE_READ),
                          KZ::OpenDiskFile(dir / "array.fs", KZ::IFile::FILE_READ), KZ::FileHandle()),
              0);
    // GL reports this uniform as "u_color[0]", so the slot lookup has to match the array form as
    // well, which GetUniform does not do for a bare name. Both elements are read in the shader,
    // which keeps the size at 2.
    const Shader::Uniform color = shader.GetSlot(Shader::U_COLOR);
    EXPECT_EQ(color.location, glGetUniformLocation(shader.GetProgramID(), "u_color"));
    EXPECT_NE(color.location, -1);
    EXPECT_EQ(color.size, 2);
}

TEST_F(ShaderTest, WithoutDefinesTheGuardedUniformIsAbsent) {
    Shader shader;
    // SCALE alone does not open the WITH_TIME block, so u_time never reaches the compiler and its
    // slot stays empty.
    ASSERT_EQ(shader.LoadSources("SCALE=2", "fixture", k_vertex, k_fragment, ""), 0);
    EXPECT_TRUE(shader.IsLinked());
    EXPECT_EQ(shader.GetSlot(Shader::U_TIME).location, -1);
}

TEST_F(ShaderTest, SyntaxErrorPrintsTheNumberedListingToTheLog) {
    LogRecorder log;
    Shader shader;
    // The fragment stage does not compile, yet the result is 0: a program object was created, and
    // IsLinked reports the failure.
    EXPECT_EQ(shader.LoadSources("A;B=2", "broken", k_vertex, "#version 450\nvoid main() { oops }\n", ""), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("<----------------- ERROR ! ----------------->"), std::string::npos) << text;
    EXPECT_NE(text.find(" -2:\t#version 450\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" -1:\t#define A\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  1:\t#line 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  2:\tvoid main() { oops }\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Compilation log:"), std::string::npos) << text;
    EXPECT_NE(text.find("<------------------------------------------->"), std::string::npos) << text;
    // Either message will do: the failure may be reported by the link step or by the later check
    // that the program is usable.
    EXPECT_TRUE(text.find("Error linking program") != std::string::npos ||
                text.find("Program 'broken' is not usable") != std::string::npos)
        << text;

    EXPECT_NE(shader.GetProgramID(), Shader::k_noProgram);  // the program still exists
    EXPECT_FALSE(shader.IsLinked());
    EXPECT_EQ(shader.GetUniform("u_WVP").location, -1);
    // After a failed link no slot may keep a location, attributes included, or callers would set
    // values on a broken program.
    for (int slot = 0; slot < Shader::k_slotCount; ++slot) EXPECT_EQ(shader.GetSlot(slot).location, -1) << slot;
}

TEST_F(ShaderTest, MissingStageFileOrMalformedDefinesRefuseTheLoad) {
    {
        LogRecorder log;
        Shader shader;
        // The handle holds no file but still carries a name, which the log needs to say what was
        // missing.
        KZ::FileHandle missing(KZ::IFilePtr(), "shaders/none.vs");
        KZ::FileHandle fragment(std::make_shared<KZ::MemoryFile>(k_fragment, strlen(k_fragment)), "f.fs");
        EXPECT_EQ(shader.Load("", "missing", missing, fragment, KZ::FileHandle()), -1);
        EXPECT_TRUE(log.Contains("shaders/none.vs")) << log.Text();
        EXPECT_EQ(shader.GetProgramID(), Shader::k_noProgram);
        EXPECT_FALSE(shader.IsLinked());
    }
    {
        LogRecorder log;
        Shader shader;
        KZ::FileHandle vertex(std::make_shared<KZ::MemoryFile>(k_vertex, strlen(k_vertex)), "v.vs");
        // The vertex file is good, so the refusal must come from the second file; no program may
        // be left behind by the first.
        KZ::FileHandle unreadable(std::make_shared<UnreadableFile>(), "shaders/bad.fs");
        EXPECT_EQ(shader.Load("", "unreadable", vertex, unreadable, KZ::FileHandle()), -1);
        EXPECT_TRUE(log.Contains("'shaders/bad.fs' can not be read")) << log.Text();
        EXPECT_EQ(shader.GetProgramID(), Shader::k_noProgram);
    }
    {
        LogRecorder log;
        Shader shader;
        // The empty entry between the two semicolons spoils the whole list; A and B are not used
        // on their own.
        EXPECT_EQ(shader.LoadSources("A;;B", "malformed", k_vertex, k_fragment, ""), -1);
        EXPECT_TRUE(log.Contains("define list \"A;;B\" refused")) << log.Text();
        EXPECT_EQ(shader.GetProgramID(), Shader::k_noProgram);
        EXPECT_FALSE(log.Contains("#define")) << "nothing was compiled";
    }
}

TEST_F(ShaderTest, UseSkipsTheCallWhileCurrentAndAfterTheFrameResetCallsAgain) {
    Shader shader;
    ASSERT_EQ(shader.LoadSources("SCALE=1", "use", k_vertex, k_fragment, ""), 0);
    GLint current = -1;
    shader.Use();
    // GL is asked directly, so the test sees the real state and not just the record kept by
    // Shader.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader.GetProgramID());
    EXPECT_EQ(Shader::s_currentProgram, static_cast<int32_t>(shader.GetProgramID()));

    // Unbinding directly makes a skipped call visible: if Use did call GL, the program would be
    // current again instead of 0.
    glUseProgram(0);  // behind the cache's back
    shader.Use();     // the cache believes the program is current: no call
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);

    // No program has the id -1, so the next Use has to make the call. Code that binds programs
    // without Shader needs this reset before Use can be relied on again.
    Shader::s_currentProgram = -1;  // the end-of-frame reset
    shader.Use();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader.GetProgramID());

    Shader unbuilt;  // a shader without a program leaves no program current
    // The previous program is still current at this point, so reading 0 afterwards shows that Use
    // really unbound it.
    unbuilt.Use();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderTest, ComputeProgramHasUniformsButNoAttributes) {
    Shader shader;
    // u_add is read in main so that the compiler keeps it active; an unused uniform would have
    // location -1.
    const char* compute = R"(#version 450
layout(local_size_x = 1) in;
layout(std430, binding = 4) buffer Counts { uint counts[]; };
uniform uint u_add;
void main() { counts[gl_GlobalInvocationID.x] += u_add; }
)";
    ASSERT_EQ(shader.LoadComputeSource("", "compute", compute), 0);
    EXPECT_TRUE(shader.IsLinked());
    EXPECT_NE(shader.GetUniform("u_add").location, -1);
    // Compute stages have no vertex inputs, so the attribute slots stay at -1 instead of holding
    // something stale.
    EXPECT_EQ(shader.GetSlot(Shader::A_POS).location, -1);
}

}  // namespace

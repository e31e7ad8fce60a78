/*
 * Asks the shared shader manager for programs built from real files in a scratch folder, and
 * checks which requests share one object and when a failed build is tried again. The fixture
 * empties the manager, points it at the folder and writes three valid sources before each test; a
 * test then adds or overwrites files and repeats its requests. Comparing the returned pointers
 * tells a cached object from a new one, and the recorded log tells whether anything was compiled.
 */
#include "rendering/kzshader/kzshadermanager.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "rendering/kzshader/kzshader.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using KZ::Shader;
using KZ::ShaderManager;
using QvTest::LogRecorder;

const char* const k_managerVertex = "#version 450 compatibility\nin vec3 a_pos;\nuniform mat4 u_WVP;\n"
                             "void main() { gl_Position = u_WVP * vec4(a_pos, 1.0); }\n";
const char* const k_managerFragment = "#version 450 compatibility\nuniform vec4 u_color;\nout vec4 o;\n"
                               "void main() { o = u_color; }\n";
const char* const k_geometry = "#version 450 compatibility\nlayout(points) in;\n"
                               "layout(points, max_vertices = 1) out;\n"
                               "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";

class ShaderManagerTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The keys hold bare file names and no folder, so "a.fs" with "a.vs" has the same key in
        // each test. Without this a program built from an earlier scratch folder could be
        // returned.
        ShaderManager::GetInstance().Clear();
        ShaderManager::GetInstance().SetShaderFolder(m_dir.Path().string() + "/");
        Write("a.vs", k_managerVertex);
        Write("a.fs", k_managerFragment);
        Write("a.gs", k_geometry);
    }
    void TearDown() override {
        ShaderManager::GetInstance().Clear();
        // The folder belongs to this test's scratch directory, so the manager, which outlives the
        // fixture, must not keep pointing there.
        ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) { QvTest::WriteFileBytes(m_dir / name, text); }

    QvTest::ScratchDir m_dir;
};

TEST_F(ShaderManagerTest, KeysNameFilesInOrderAndDefines) {
    // The defines come first as an argument but last in the key, and an absent geometry file still
    // leaves its empty "GS:" field.
    EXPECT_EQ(ShaderManager::MakeKey("A", "f.fs", "v.vs", ""), "FS:f.fs;VS:v.vs;GS:;D:A");
    EXPECT_EQ(ShaderManager::MakeComputeKey("", "c.cs"), "CS:c.cs;D:");
}

TEST_F(ShaderManagerTest, OneObjectPerFilesAndDefines) {
    ShaderManager& manager = ShaderManager::GetInstance();
    Shader* plain = manager.GetShader("a.fs", "a.vs");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->IsLinked());
    EXPECT_EQ(plain->GetName(), "FS:a.fs;VS:a.vs;GS:;D:");
    EXPECT_NE(plain->GetSlot(Shader::U_COLOR).location, -1);
    EXPECT_EQ(manager.GetShader("a.fs", "a.vs", ""), plain);
    // An omitted geometry file, an empty one and an empty define list all lead to the same key,
    // hence to one object.
    EXPECT_EQ(manager.GetShaderWithDefines("", "a.fs", "a.vs"), plain);

    Shader* withDefines = manager.GetShaderWithDefines("X=1", "a.fs", "a.vs");
    Shader* withGeometry = manager.GetShader("a.fs", "a.vs", "a.gs");
    // a.fs never mentions X, yet the object differs: the define text itself is part of the key,
    // whether or not it changes the program.
    EXPECT_NE(withDefines, plain);
    EXPECT_NE(withGeometry, plain);
    EXPECT_NE(withGeometry, withDefines);
    EXPECT_TRUE(withGeometry->IsLinked());
    GLint stages = 0;
    glGetProgramiv(withGeometry->GetProgramID(), GL_ATTACHED_SHADERS, &stages);
    // Vertex, fragment and geometry shader: the count shows that the third file really joined the
    // program and did not just alter the key.
    EXPECT_EQ(stages, 3);
}

TEST_F(ShaderManagerTest, BrokenProgramIsBuiltAgainOnceItsFileChanges) {
    ShaderManager& manager = ShaderManager::GetInstance();
    Write("b.fs", "#version 450 compatibility\nvoid main() { broken }\n");
    LogRecorder log;
    Shader* broken = manager.GetShader("b.fs", "a.vs");
    // A failed build still yields an object, which is what allows it to be repaired in place
    // later.
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsLinked());
    // OpenGL ignores uniform calls on location -1, so setting a slot of an unlinked program has no
    // effect.
    for (int slot = 0; slot < Shader::k_slotCount; ++slot) EXPECT_EQ(broken->GetSlot(slot).location, -1);

    // The same broken files: the same object, nothing compiled again.
    log.Clear();
    EXPECT_EQ(manager.GetShader("b.fs", "a.vs"), broken);
    // The log was emptied after the first failure, so an error found here could only come from a
    // second compilation.
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();

    // The name and therefore the key stay the same; only the contents differ, so the rebuild must
    // be triggered by the file itself.
    Write("b.fs", k_managerFragment);
    EXPECT_EQ(manager.GetShader("b.fs", "a.vs"), broken);  // pointers handed out stay valid
    EXPECT_TRUE(broken->IsLinked());
    EXPECT_TRUE(log.Contains("building again")) << log.Text();
    EXPECT_NE(broken->GetSlot(Shader::U_COLOR).location, -1);
}

TEST_F(ShaderManagerTest, MissingFilesAreRefusedUntilTheyAppear) {
    ShaderManager& manager = ShaderManager::GetInstance();
    // Each row lacks exactly one stage, in the argument order of GetShader: fragment, vertex,
    // geometry.
    for (const auto& [fragment, vertex, geometry] :
         {std::tuple{"late.fs", "a.vs", ""}, std::tuple{"a.fs", "late.vs", ""}, std::tuple{"a.fs", "a.vs", "late.gs"}}) {
        LogRecorder log;
        Shader* shader = manager.GetShader(fragment, vertex, geometry);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetProgramID(), Shader::k_noProgram) << fragment << vertex << geometry;
        // The three missing names share the prefix "late.", so one check serves every row.
        EXPECT_TRUE(log.Contains("late.")) << log.Text();
    }
    Write("late.fs", k_managerFragment);
    Write("late.vs", k_managerVertex);
    Write("late.gs", k_geometry);
    // The same three requests as above now succeed, so a refusal is not remembered once the file
    // exists.
    EXPECT_TRUE(manager.GetShader("late.fs", "a.vs")->IsLinked());
    EXPECT_TRUE(manager.GetShader("a.fs", "late.vs")->IsLinked());
    EXPECT_TRUE(manager.GetShader("a.fs", "a.vs", "late.gs")->IsLinked());
}

TEST_F(ShaderManagerTest, ComputeProgramsAreCachedByFileAndDefines) {
    ShaderManager& manager = ShaderManager::GetInstance();
    // STEP is used but not defined in the source, so the define list alone decides whether this
    // compiles.
    Write("Count.cs", "#version 450\nlayout(local_size_x = 1) in;\n"
                      "layout(std430, binding = 3) buffer C { uint c[]; };\n"
                      "void main() { c[0] += uint(STEP); }\n");
    Shader* compute = manager.GetComputeShaderWithDefines("STEP=2", "Count.cs");
    EXPECT_TRUE(compute->IsLinked());
    EXPECT_EQ(compute->GetName(), "CS:Count.cs;D:STEP=2");
    EXPECT_EQ(manager.GetComputeShaderWithDefines("STEP=2", "Count.cs"), compute);
    Shader* undefined = manager.GetComputeShader("Count.cs");  // STEP undefined: does not compile
    // The key without defines is "CS:Count.cs;D:", so the failed build gets its own object and
    // leaves the working one alone.
    EXPECT_NE(undefined, compute);
    EXPECT_FALSE(undefined->IsLinked());
}

}  // namespace

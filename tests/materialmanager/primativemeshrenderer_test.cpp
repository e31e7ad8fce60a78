/*
 * Draws queued spheres into an offscreen target and checks the pixels and the number of draw
 * calls. A model file is generated in memory, written to a scratch folder and loaded by
 * PrimativeMeshRenderer, which takes its materials from a factory and its camera through a
 * callback. AddInstance fills a queue that NonGUIDraw reads without emptying, so several views can
 * draw the same frame until ClearInstances ends it.
 */
#include "materialmanager/primativemeshrenderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelwriter.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "materialmanager/materialfactory.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// Width and height are equal to match the camera's aspect ratio of 1.
constexpr int k_side = 128;

// A sphere of radius 0.5 as a node "Sphere" placed one unit up inside a parent node, so the
// node's own placement must apply under every instance.
std::string SphereModel() {
    // The grid has 11 × 17 points. The last column repeats the first at a full turn, so the index
    // loop can use s + 1 without wrapping round.
    std::vector<float> xyz;
    std::vector<uint32_t> indices;
    const int rings = 10, segments = 16;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = static_cast<float>(M_PI) * r / rings;
            const float phi = 2.0f * static_cast<float>(M_PI) * s / segments;
            xyz.insert(xyz.end(), {0.5f * std::sin(theta) * std::cos(phi), 0.5f * std::sin(theta) * std::sin(phi),
                                   0.5f * std::cos(theta)});
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is a grid point and b the one a ring below: for r = 1, s = 2 they are 19 and 36,
            // giving triangles (19, 36, 20) and (20, 36, 37).
            const uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s);
            const uint32_t b = a + static_cast<uint32_t>(segments + 1);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    KZ::ModelFileContents contents;
    KZ::ModelMaterial material;
    // A diffuse channel given as a value leads the factory to LitColor, which needs no texture
    // file. The near-white colour lets the instance colour show through.
    material.channels[2].mode = 1;
    material.channels[2].color = {0.9f, 0.9f, 0.9f, 1.0f};
    contents.materials.emplace_back("white", material);
    // The scene's names must agree with these: "#whiteId" leads to "white", "#ball" to the
    // geometry, and the symbol "surface" to the mesh.
    contents.materialNames = {{"whiteId", "white"}};
    contents.geometries.push_back({"ball", {KZ::MakePositionMesh(xyz, indices, "surface")}});
    contents.scene = R"(<COLLADA><library_visual_scenes><visual_scene id="s">
      <node name="holder"><translate>0 1 0</translate>
        <node name="Sphere"><instance_geometry url="#ball"><bind_material><technique_common>
          <instance_material symbol="surface" target="#whiteId"/></technique_common></bind_material></instance_geometry>
        </node>
      </node></visual_scene></library_visual_scenes>
      <scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
    return KZ::WriteModelFile(contents);
}

class InstancedSphereTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        QvTest::WriteFileBytes(m_dir / "Sphere.bdae", SphereModel());
        // Must follow SetShaderFolder, since loading the list also builds the programs.
        m_factory.LoadMaterialList();
        // From z = 5 a 60 degree view reaches about 2.9 units each way at z = 0, so spheres out to
        // x = 2 fit.
        m_camera.SetPerspective(60.0f, 1.0f);
        m_camera.SetNearFar(0.1f, 100.0f);
        m_camera.SetPosition({0.0f, 0.0f, 5.0f});
        m_camera.SetTarget({0.0f, 0.0f, 0.0f});
        m_camera.SetUp({0.0f, 1.0f, 0.0f});
        m_camera.UpdateProjection();
        m_camera.UpdateMatrices();
        ASSERT_EQ(m_target.Init(k_side, k_side, false, false, true, false), 0);
    }
    void TearDown() override {
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // One view of a frame: clear, draw the queue over it, read back.
    std::vector<uint8_t> DrawView(PrimativeMeshRenderer& renderer, int* drawCalls) {
        m_target.Bind();
        glViewport(0, 0, k_side, k_side);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The spheres stand 1.5 apart with radius 0.5, so they need no depth order among
        // themselves.
        glDisable(GL_DEPTH_TEST);
        // The counter is shared and keeps running, so the calls of this view are the difference.
        const int before = KZ::Statistics::GetInstance().GetDrawCalls();
        KZ::Model scratch;
        renderer.NonGUIDraw(scratch);
        *drawCalls = KZ::Statistics::GetInstance().GetDrawCalls() - before;
        std::vector<uint8_t> pixels(k_side * k_side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_target.Unbind();
        return pixels;
    }
    // The pixel where a world point lands.
    std::array<int, 3> At(const std::vector<uint8_t>& pixels, const glm::vec3& world) {
        // Projects by hand: world to clip space, division by w, then -1..1 to pixels. The origin
        // lands at 64, 64 and x = 1.5 at column 97. Rows are not flipped, because glReadPixels
        // starts at the bottom. The point has to lie in view, as the index is not clamped.
        const glm::vec4 clip = m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * glm::vec4(world, 1.0f);
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * k_side);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * k_side);
        const uint8_t* p = &pixels[static_cast<size_t>((y * k_side + x) * 4)];
        return {p[0], p[1], p[2]};
    }

    QvTest::ScratchDir m_dir;
    MaterialFactory m_factory;
    KZ::Camera m_camera;
    KZ::RenderTarget m_target;
};

TEST_F(InstancedSphereTest, ThreeSpheresInOneCallGoneNextFrame) {
    // The renderer is given addresses of fixture members, which outlive it.
    PrimativeMeshRenderer renderer({&m_factory, [this] { return &m_camera; }}, (m_dir / "Sphere.bdae").string());
    ASSERT_TRUE(renderer.IsLoaded());
    const glm::vec3 places[3] = {{-1.5f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.5f, -1.0f, 0.0f}};
    // Sphere i is coloured in channel i alone, which lets the loop below use i as the channel to
    // test.
    const glm::vec4 colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) renderer.AddInstance(glm::translate(glm::mat4(1.0f), places[i]), colours[i]);
    ASSERT_EQ(renderer.GetInstanceCount(), 3u);
    // Two views of the same frame both draw the queue, each with one instanced call.
    for (int view = 0; view < 2; ++view) {
        int calls = 0;
        const std::vector<uint8_t> pixels = DrawView(renderer, &calls);
        EXPECT_EQ(calls, 1);
        for (int i = 0; i < 3; ++i) {
            // Queued matrix × the node's placement (one unit up) puts each centre at y 0.
            const std::array<int, 3> p = At(pixels, places[i] + glm::vec3(0.0f, 1.0f, 0.0f));
            // Shading may darken the colour, so the limits are loose: the sphere's own channel is
            // clearly lit and the next one, wrapping from blue to red, nearly dark.
            EXPECT_GT(p[static_cast<size_t>(i)], 100) << "sphere " << i;
            EXPECT_LT(p[static_cast<size_t>((i + 1) % 3)], 20) << "sphere " << i;
        }
        // The spheres reach only from y -0.5 to 0.5, so this point keeps the clear colour.
        EXPECT_EQ(At(pixels, {0.0f, 1.5f, 0.0f}), (std::array<int, 3>{0, 0, 0}));
    }
    renderer.ClearInstances();
    int calls = 0;
    const std::vector<uint8_t> next = DrawView(renderer, &calls);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(At(next, {0.0f, 0.0f, 0.0f}), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(InstancedSphereTest, MissingModelDrawsNothing) {
    // Recording starts before the renderer is built, because its constructor loads the model and
    // logs the failure.
    QvTest::LogRecorder log;
    PrimativeMeshRenderer renderer({&m_factory, [this] { return &m_camera; }}, (m_dir / "None.bdae").string());
    EXPECT_FALSE(renderer.IsLoaded());
    // With an instance queued, zero calls must come from the missing model and not from an empty
    // queue.
    renderer.AddInstance(glm::mat4(1.0f), glm::vec4(1.0f));
    int calls = 0;
    DrawView(renderer, &calls);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Contains("did not load"));
}

}  // namespace

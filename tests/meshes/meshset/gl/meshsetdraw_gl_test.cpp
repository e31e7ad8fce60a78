// An opaque and a translucent mesh drawn by the mesh set with the shipped mesh program match
// a CPU rasteriser of the same triangles in coverage and depth order, also through a cut
// plane. Tolerance: at most 2 % of the pixels differ in class (edge pixels, where the two
// rasterisers may round a triangle's border differently). A textured mesh with two materials
// shows, at every pixel inside its quads, the bilinear sample of its material's layer that a
// CPU model gives (sRGB decoded, repeat wrap), up to the flat light's one scale per channel.
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzshader.h"
#include "support/gltestsupport.h"

namespace {

constexpr int k_size = 160;

std::shared_ptr<SurfaceMesh> Cube(const std::string& name, const glm::vec3& low, const glm::vec3& high) {
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back(glm::vec3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z));
    const std::vector<uint32_t> faces{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    auto mesh = std::make_shared<SurfaceMesh>(name);
    std::string error;
    EXPECT_TRUE(mesh->SetTriangles(corners, faces, error)) << error;
    mesh->SetNew(false);
    return mesh;
}

// Per pixel: the nearest depth of a mesh's fragments that every plane keeps, or +inf.
struct Triangles {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
};

std::vector<float> Rasterise(const Triangles& mesh, const glm::mat4& viewProjection, const MeshSet& set) {
    std::vector<float> depth(size_t(k_size) * k_size, INFINITY);
    const std::vector<glm::vec3>& p = mesh.positions;
    const std::vector<uint32_t>& idx = mesh.indices;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        std::array<glm::vec4, 3> clip;
        std::array<glm::vec3, 3> world;
        for (int k = 0; k < 3; ++k) {
            world[k] = p[idx[t + k]];
            clip[k] = viewProjection * glm::vec4(world[k], 1.0f);
        }
        std::array<glm::vec2, 3> s;
        for (int k = 0; k < 3; ++k) s[k] = (glm::vec2(clip[k]) / clip[k].w * 0.5f + 0.5f) * float(k_size);
        const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        if (area == 0.0f) continue;
        for (int y = 0; y < k_size; ++y) {
            for (int x = 0; x < k_size; ++x) {
                const glm::vec2 c(x + 0.5f, y + 0.5f);
                float b[3];
                b[0] = ((s[1].x - c.x) * (s[2].y - c.y) - (s[2].x - c.x) * (s[1].y - c.y)) / area;
                b[1] = ((s[2].x - c.x) * (s[0].y - c.y) - (s[0].x - c.x) * (s[2].y - c.y)) / area;
                b[2] = 1.0f - b[0] - b[1];
                if (b[0] < 0.0f || b[1] < 0.0f || b[2] < 0.0f) continue;
                // Perspective-correct position of the fragment, for the planes; NDC depth is linear on screen.
                float sum = 0.0f;
                glm::vec3 q(0.0f);
                for (int k = 0; k < 3; ++k) {
                    sum += b[k] / clip[k].w;
                    q += world[k] * (b[k] / clip[k].w);
                }
                q /= sum;
                if (!set.IsKept(glm::vec3(glm::inverse(set.GetSetMatrix()) * glm::vec4(q, 1.0f)))) continue;
                const float z = b[0] * clip[0].z / clip[0].w + b[1] * clip[1].z / clip[1].w + b[2] * clip[2].z / clip[2].w;
                float& d = depth[size_t(y) * k_size + size_t(x)];
                d = std::min(d, z);
            }
        }
    }
    return depth;
}

enum Class { Background, Opaque, Translucent, Both };

class MeshSetDrawTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        QvTest::LoadShippedRenders();
        ConfigManager::SetBoolVariable("renderMeshBackFaces", true);
        ConfigManager::SetFloatVariable("surfaceCutOffset", 0.0f);
        glGenFramebuffers(1, &m_fbo);
        glGenRenderbuffers(2, m_buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, k_size, k_size);
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, k_size, k_size);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_buffers[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, m_buffers);
        glDeleteFramebuffers(1, &m_fbo);
        KZ::Shader::s_currentProgram = -1;
        QvTest::GLTest::TearDown();
    }

    // Draws the set and classes every pixel by which mesh colours show in it.
    std::vector<Class> Draw(MeshSet& set, const KZ::Camera& camera) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, k_size, k_size);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        set.OnNonUIRender(camera);
        std::vector<unsigned char> rgba(size_t(k_size) * k_size * 4);
        glReadPixels(0, 0, k_size, k_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<Class> classes(size_t(k_size) * k_size);
        for (size_t i = 0; i < classes.size(); ++i) {
            const bool red = rgba[4 * i] > 25, green = rgba[4 * i + 1] > 25;
            classes[i] = red && green ? Both : red ? Opaque : green ? Translucent : Background;
        }
        return classes;
    }

    std::vector<unsigned char> DrawColours(MeshSet& set, const KZ::Camera& camera) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, k_size, k_size);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        set.OnNonUIRender(camera);
        std::vector<unsigned char> rgba(size_t(k_size) * k_size * 4);
        glReadPixels(0, 0, k_size, k_size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    GLuint m_fbo = 0;
    GLuint m_buffers[2] = {0, 0};
};

TEST_F(MeshSetDrawTest, CoverageAndDepthOrderMatchACpuRasteriser) {
    MeshSet set;
    auto solid = Cube("solid", glm::vec3(-1.0f), glm::vec3(1.0f));
    solid->SetColor(glm::vec3(1.0f, 0.0f, 0.0f));
    solid->SetOpacity(1.0f);
    // The glass block stands partly before the solid one (nearer the eye at +z) and partly beside it.
    auto glass = Cube("glass", glm::vec3(0.2f, -0.6f, 1.2f), glm::vec3(2.2f, 0.6f, 1.8f));
    glass->SetColor(glm::vec3(0.0f, 1.0f, 0.0f));
    glass->SetOpacity(0.5f);
    set.AddMesh(glass);
    set.AddMesh(solid);
    const Triangles solidTriangles{solid->GetPositions(), solid->GetIndices()};
    const Triangles glassTriangles{glass->GetPositions(), glass->GetIndices()};
    KZ::Camera camera;
    const glm::vec3 eye(0.8f, -1.5f, 7.0f);
    camera.SetMatrices(glm::lookAt(eye, glm::vec3(0.3f, 0.0f, 0.0f), glm::vec3(0, 1, 0)),
                       glm::perspective(glm::radians(50.0f), 1.0f, 0.5f, 50.0f));
    set.Update(nullptr, eye, 0.0f);
    ASSERT_EQ(set.GetMeshNames(), (std::vector<std::string>{"solid", "glass"})) << "opaque meshes draw first";
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();

    for (int planes : {0, 1}) {
        // The second pass keeps x >= 0 only: the solid cube's left half and the glass's nothing.
        set.SetCutPlane(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), 0);
        set.SetCutPlaneCount(planes);
        const std::vector<Class> drawn = Draw(set, camera);
        const std::vector<float> solidDepth = Rasterise(solidTriangles, viewProjection, set);
        const std::vector<float> glassDepth = Rasterise(glassTriangles, viewProjection, set);
        size_t differing = 0, covered = 0, both = 0;
        size_t confusion[4][4] = {};
        for (size_t i = 0; i < drawn.size(); ++i) {
            const bool s = std::isfinite(solidDepth[i]), g = std::isfinite(glassDepth[i]);
            // The glass only shows where it lies in front of the solid surface.
            const Class expected = s && g ? (glassDepth[i] < solidDepth[i] ? Both : Opaque) : s ? Opaque : g ? Translucent : Background;
            differing += drawn[i] != expected;
            ++confusion[expected][drawn[i]];
            covered += expected != Background;
            both += expected == Both;
        }
        EXPECT_GT(covered, drawn.size() / 10) << planes;
        EXPECT_GT(both, 100u) << "the glass must overlap the solid cube in view";
        std::string table;
        for (auto& row : confusion)
            for (size_t v : row) table += std::to_string(v) + " ";
        std::printf("%d planes: %zu of %zu pixels differ in class\n", planes, differing, drawn.size());
        EXPECT_LE(differing, drawn.size() / 50) << planes << " planes: " << differing << " of " << drawn.size() << ": " << table;
    }
    EXPECT_TRUE(solid->IsUploaded());
    EXPECT_TRUE(solid->HasVertexData()) << "a mesh made by name keeps its arrays for saving";
}

// The texture of the textured test: W x H texels per layer, two layers (materials), RGB8 with
// each row padded to four bytes as rasters are.
constexpr int k_texWidth = 4, k_texHeight = 4, k_layers = 2;
constexpr int k_texRow = (k_texWidth * 3 + 3) / 4 * 4;

float SrgbToLinear(unsigned char byte) {
    const float c = float(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// GL_LINEAR over one layer with GL_REPEAT, as the sampler does at a layer's centre depth.
glm::vec3 SampleLayer(const std::vector<uint8_t>& pixels, int layer, glm::vec2 uv) {
    const float x = uv.x * k_texWidth - 0.5f, y = uv.y * k_texHeight - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto texel = [&](int tx, int ty) {
        tx = ((tx % k_texWidth) + k_texWidth) % k_texWidth;
        ty = ((ty % k_texHeight) + k_texHeight) % k_texHeight;
        const uint8_t* p = &pixels[size_t(layer * k_texHeight + ty) * k_texRow + size_t(tx) * 3];
        return glm::vec3(SrgbToLinear(p[0]), SrgbToLinear(p[1]), SrgbToLinear(p[2]));
    };
    return (1 - fx) * (1 - fy) * texel(x0, y0) + fx * (1 - fy) * texel(x0 + 1, y0) + (1 - fx) * fy * texel(x0, y0 + 1) +
           fx * fy * texel(x0 + 1, y0 + 1);
}

TEST_F(MeshSetDrawTest, TexturedMaterialsMatchACpuSampler) {
    // Two unit quads side by side in the z = 0 plane, each mapped once over the texture: the
    // left one with material 0, the right one with material 1 (the 6-float vertex layout).
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<uint8_t> materials;
    std::vector<uint16_t> indices;
    for (int quad = 0; quad < 2; ++quad) {
        const float x0 = quad == 0 ? -1.0f : 0.0f;
        const uint16_t first = uint16_t(positions.size());
        for (int corner = 0; corner < 4; ++corner) {
            const float u = float(corner & 1), v = float(corner >> 1);
            positions.push_back(glm::vec3(x0 + u, -0.5f + v, 0.0f));
            uvs.push_back(glm::vec2(u, v));
            materials.push_back(uint8_t(quad));
        }
        for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(first + k));
    }
    auto mesh = std::make_shared<SurfaceMesh>("textured");
    mesh->SetIndices16(indices);
    mesh->SetHasTextureCoords(true);
    std::string error;
    ASSERT_TRUE(mesh->BuildVertices(positions, {}, uvs, materials, error)) << error;
    ASSERT_EQ(mesh->GetFloatsPerVertex(), 6);
    mesh->SetNew(false);
    mesh->SetColor(glm::vec3(1.0f));
    mesh->SetOpacity(1.0f);
    MeshRecords::MaterialImage image;
    image.dataType = Raster::RGB8;
    image.width = k_texWidth;
    image.height = k_texHeight;
    image.depth = k_layers;
    image.pixels.assign(size_t(k_texRow) * k_texHeight * k_layers, 0);
    std::mt19937 random(7);
    for (int row = 0; row < k_texHeight * k_layers; ++row)
        for (int b = 0; b < k_texWidth * 3; ++b) image.pixels[size_t(row) * k_texRow + size_t(b)] = uint8_t(60 + random() % 196);
    const std::vector<uint8_t> pixels = image.pixels;
    mesh->SetPendingMaterial(std::move(image));

    MeshSet set;
    set.AddMesh(mesh);
    KZ::Camera camera;
    const glm::vec3 eye(0.0f, 0.0f, 5.0f);
    camera.SetMatrices(glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0)), glm::ortho(-1.1f, 1.1f, -1.1f, 1.1f, 0.5f, 50.0f));
    set.Update(nullptr, eye, 0.0f);
    const std::vector<unsigned char> drawn = DrawColours(set, camera);
    EXPECT_EQ(mesh->GetMaterialCount(), float(k_layers));

    // Expected colour per pixel inside the quads, away from their borders (1.5 px).
    const float pixelsPerUnit = k_size / 2.2f;
    std::vector<std::pair<glm::vec3, glm::vec3>> samples;  // expected, drawn
    size_t litOutside = 0;
    for (int y = 0; y < k_size; ++y) {
        for (int x = 0; x < k_size; ++x) {
            const glm::vec2 p((x + 0.5f) / pixelsPerUnit - 1.1f, (y + 0.5f) / pixelsPerUnit - 1.1f);
            const unsigned char* c = &drawn[(size_t(y) * k_size + size_t(x)) * 4];
            const glm::vec3 colour(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
            const float margin = 1.5f / pixelsPerUnit;
            if (p.x < -1.0f - margin || p.x > 1.0f + margin || p.y < -0.5f - margin || p.y > 0.5f + margin) {
                litOutside += c[0] + c[1] + c[2] > 0;
                continue;
            }
            if (p.x < -1.0f + margin || p.x > 1.0f - margin || std::abs(p.x) < margin || std::abs(p.y) > 0.5f - margin) continue;
            const int layer = p.x < 0.0f ? 0 : 1;
            const glm::vec2 uv(p.x - (layer == 0 ? -1.0f : 0.0f), p.y + 0.5f);
            samples.push_back({SampleLayer(pixels, layer, uv), colour});
        }
    }
    EXPECT_EQ(litOutside, 0u) << "pixels lit beside the quads";
    ASSERT_GT(samples.size(), size_t(k_size * k_size / 4));
    // The flat light scales every texel alike: one least-squares scale per channel.
    glm::vec3 num(0.0f), den(0.0f);
    for (const auto& [expected, colour] : samples) {
        num += expected * colour;
        den += expected * expected;
    }
    const glm::vec3 scale = num / den;
    EXPECT_GT(scale.x, 0.5f);
    EXPECT_NEAR(scale.x, scale.y, 0.02f);
    EXPECT_NEAR(scale.x, scale.z, 0.02f);
    size_t beyond = 0;
    float worst = 0.0f;
    for (const auto& [expected, colour] : samples) {
        const glm::vec3 d = glm::abs(expected * scale - colour);
        const float e = std::max(d.x, std::max(d.y, d.z)) * 255.0f;
        worst = std::max(worst, e);
        beyond += e > 3.0f;
    }
    std::printf("textured: %zu pixels, light %.3f, worst %.1f/255, %zu beyond 3/255\n", samples.size(), scale.x, worst, beyond);
    // Tolerance: 3/255 (8-bit output and the sampler's fixed-point weights) for 99 % of the
    // pixels, 8/255 for every one. A wrong layer, flipped coordinates or a missing sRGB decode
    // miss by tens.
    EXPECT_LE(beyond, samples.size() / 100);
    EXPECT_LE(worst, 8.0f);
}

}  // namespace

/*
 * Draws small scenes with the geometry renderer into a 128 x 128 offscreen target and checks the
 * pixels, the GL state left behind and the heap use of a frame. A scene is built by adding
 * vertices and then calling an End function, which turns the vertices added since the last one
 * into primitives of its kind; textures and the cube's orientation are set before the End call
 * that uses them. The main test repeats its scene on the CPU in Reference and compares the two
 * pictures cell by cell. The replaced operator new is global, so its counter sees the whole
 * process and is switched on only around the frames it measures.
 */
#include "geometryrenderer/geometryrenderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztexture/kztexture.h"
#include "support/gltestsupport.h"

// Every operator new of the process while counting is on: the frame loop must not allocate
// once its lists have grown.
namespace {
// Both are atomic because other threads of the process may allocate at the same time. They are
// constant-initialised, so an operator new that runs before main already finds valid values.
std::atomic<bool> s_counting{false};
std::atomic<long> s_allocations{0};
}  // namespace

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough, as only the total matters and no other data depends on it. Memory
    // taken with malloc directly is not counted.
    if (s_counting.load(std::memory_order_relaxed)) s_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // give a real pointer even for size 0. Asking for one byte avoids that.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single form, so an array counts as one allocation and not two.
void* operator new[](std::size_t size) { return operator new(size); }
// The delete forms have to be replaced along with new: this memory comes from malloc, so it must
// go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// Sized forms, which the compiler may call when it knows the size; free needs no size, so it is
// ignored.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Divides evenly into the 4 x 4 cells of the picture test, 32 pixels a side.
constexpr int k_side = 128;

// Colour byte to linear light by a plain power of 2.2. This is not the exact inverse of
// EncodeSRGB: 128 becomes about 0.22 and is encoded back as 129.
float Linear(int value) { return std::pow(float(value) / 255.0f, 2.2f); }

float EncodeSRGB(float x) {
    // The clamp comes first because std::pow of a negative base with a fractional exponent is NaN.
    x = std::clamp(x, 0.0f, 1.0f);
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// The CPU side of the picture test: every primitive is evaluated at the pixel centres the
// way the programs shade it, blended in linear light, and encoded as the sRGB target does.
class Reference {
public:
    // Starts like the cleared target: black, with depth 1 at the far end.
    Reference() : m_color(k_side * k_side, glm::vec3(0.0f)), m_depth(k_side * k_side, 1.0f) {}

    // The scene is drawn with an identity view and this projection: view space is world
    // space, a pixel centre is a point of the z = const plane.
    static glm::mat4 Projection() { return glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f); }
    // Pixel 0 lies at (0.5 / 128) * 2 - 1 = -0.996 and pixel 127 at 0.996. Row 0 is the bottom
    // row, the same order in which glReadPixels delivers the picture.
    static glm::vec2 Centre(int x, int y) {
        return {(float(x) + 0.5f) / k_side * 2.0f - 1.0f, (float(y) + 0.5f) / k_side * 2.0f - 1.0f};
    }
    // Window depth under Projection(): a larger z is nearer to the viewer and gives a smaller
    // depth. z = 0 gives 0.5, z = 0.5 gives 0.475 and z = -1 gives 0.55.
    static float Depth(float z) { return 0.5f - z / 20.0f; }

    // shade(p, rgb, alpha, z) returns whether the pixel centre p is covered.
    using Shader = std::function<bool(glm::vec2 p, glm::vec3& rgb, float& alpha, float& z)>;
    void Draw(bool lessOrEqual, const Shader& shade) {
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                // Defaults for shaders that set only part of the result: opaque, and lying in the
                // plane z = 0.
                glm::vec3 rgb(0.0f);
                float alpha = 1.0f, z = 0.0f;
                if (!shade(Centre(x, y), rgb, alpha, z)) continue;
                const float depth = Depth(z);
                float& stored = m_depth[size_t(y * k_side + x)];
                // The two modes differ only at equal depth: less-or-equal lets a later primitive
                // at the same z draw over an earlier one, plain less keeps the first.
                if (!(lessOrEqual ? depth <= stored : depth < stored)) continue;
                // Depth is stored for faint pixels too, whatever their alpha. Touched() relies on
                // this to tell covered pixels from background.
                stored = depth;
                glm::vec3& c = m_color[size_t(y * k_side + x)];
                alpha = std::clamp(alpha, 0.0f, 1.0f);
                // Source-over blending on linear values; encoding waits until Pixel(), because
                // mixing encoded values would give other colours.
                c = glm::clamp(rgb, 0.0f, 1.0f) * alpha + c * (1.0f - alpha);
            }
    }
    glm::ivec3 Pixel(int x, int y) const {
        const glm::vec3 c = m_color[size_t(y * k_side + x)];
        return glm::ivec3(glm::round(glm::vec3(EncodeSRGB(c.r), EncodeSRGB(c.g), EncodeSRGB(c.b)) * 255.0f));
    }
    bool Touched(int x, int y) const { return m_depth[size_t(y * k_side + x)] < 1.0f; }

private:
    std::vector<glm::vec3> m_color;
    std::vector<float> m_depth;
};

// The 2 x 2 test image, rows from the first uploaded: red, green / blue, half-transparent white.
const uint8_t k_texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
// Nearest texel with clamped edges, as the texture's filter and wrap settings ask for. (0.75,
// 0.25) gives tx = 1, ty = 0 and so the green texel; u = 1 would give column 2 and is clamped to
// 1. The bytes are only divided by 255, not passed through Linear(), because the texture is
// uploaded as GL_RGBA8, which GL does not decode.
glm::vec4 Texel(float u, float v) {
    const int tx = std::clamp(int(std::floor(u * 2.0f)), 0, 1);
    const int ty = std::clamp(int(std::floor(v * 2.0f)), 0, 1);
    const uint8_t* t = k_texels + (ty * 2 + tx) * 4;
    return glm::vec4(t[0], t[1], t[2], t[3]) / 255.0f;
}

// Cells are 0.5 wide and count from the bottom left: column 2, row 2 is centred at (0.25, 0.25).
glm::vec2 CellCentre(int column, int row) { return {-0.75f + 0.5f * column, -0.75f + 0.5f * row}; }

// p = a + u (b - a) + v (c - a) in the xy plane; false when outside the parallelogram.
bool Parallelogram(glm::vec2 p, glm::vec3 a, glm::vec3 b, glm::vec3 c, float& u, float& v, float& z) {
    // Solves the 2 x 2 system for u and v by Cramer's rule, with the cross product of the two
    // edges as determinant.
    const glm::vec2 e1 = glm::vec2(b - a), e2 = glm::vec2(c - a), d = p - glm::vec2(a);
    const float det = e1.x * e2.y - e1.y * e2.x;
    // A face seen edge-on has no area in the xy plane and would divide by zero. The outputs are
    // then left unset, so callers may read them only after a true result.
    if (std::abs(det) < 1e-9f) return false;
    u = (d.x * e2.y - d.y * e2.x) / det;
    v = (e1.x * d.y - e1.y * d.x) / det;
    z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

// Distance along and across the band of half width `size` from a to b.
bool Band(glm::vec2 p, glm::vec2 a, glm::vec2 b, float size, float& across, glm::vec2& side) {
    const glm::vec2 along = b - a;
    // t runs from 0 at a to 1 at b, and the ends are cut off square. a and b must differ, as the
    // length is a divisor here and in the next line.
    const float t = glm::dot(p - a, along) / glm::dot(along, along);
    side = glm::vec2(-along.y, along.x) / glm::length(along);
    // Measured in units of the half width: 0 on the centre line, -1 and 1 on the edges.
    across = glm::dot(p - a, side) / size;
    return t >= 0.0f && t <= 1.0f && std::abs(across) <= 1.0f;
}

glm::vec3 SkeletonLight(glm::vec3 n) {
    const glm::vec3 sun = glm::normalize(glm::vec3(1, 0, 1));
    // Ambient light that weakens as the normal turns away from the viewer, plus a sun term cut off
    // at zero for surfaces facing away from it. A normal of (0, 0, 1) gets 0.3 + 0.7 * 0.707 =
    // 0.795.
    return glm::vec3(0.3f) * (0.75f + 0.25f * n.z) + glm::vec3(0.7f) * std::max(glm::dot(n, sun), 0.0f);
}

class GeometryRendererGLTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        ASSERT_EQ(m_target.Init(k_side, k_side, true, false, true, true), 0);
        m_camera.SetMatrices(glm::mat4(1.0f), Reference::Projection());
        m_texture = KZ::Texture::Create();
        m_texture->Bind(0);
        // Needs the texture bound above, since the GL calls work on the current binding.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, k_texels);
        // The default minifying filter expects mipmaps, and with level 0 alone the texture would
        // be incomplete. Nearest also keeps the texel borders sharp, which Texel() depends on.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_texture->Unbind();
    }
    void TearDown() override {
        glUseProgram(0);
        // s_currentProgram mirrors the program bound in GL, so it is reset together with
        // glUseProgram(0); otherwise the two would disagree in the next test.
        KZ::Shader::s_currentProgram = -1;
        glDisable(GL_FRAMEBUFFER_SRGB);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }

    // Reads back into a buffer kept by the fixture, so a frame allocates nothing here.
    const std::vector<uint8_t>& Render(GeometryRenderer& renderer) {
        m_target.Bind();
        glViewport(0, 0, k_side, k_side);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        // glClear obeys the depth mask. If an earlier draw left depth writes off, the old depths
        // would survive the clear and hide new geometry.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.NonGUIDraw(m_camera);
        // Allocates on the first call only, as the size stays the same. The returned buffer is
        // overwritten by the next call, so a caller that needs the picture longer has to copy it.
        m_pixels.resize(size_t(k_side * k_side * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
        m_target.Unbind();
        return m_pixels;
    }

    KZ::RenderTarget m_target;
    KZ::Camera m_camera;
    std::shared_ptr<KZ::Texture> m_texture;
    std::vector<uint8_t> m_pixels;
};

void Add(GeometryRenderer& r, glm::vec2 p, float z, float size, glm::ivec4 colour) {
    r.AddVertex(glm::vec3(p, z), size, colour);
}

TEST_F(GeometryRendererGLTest, EveryPrimitiveMatchesTheCpuRasteriser) {
    GeometryRenderer renderer(10);
    renderer.InitShaders();
    Reference ref;

    // Skeleton sphere, and one cut in half by a clip plane through its centre (x > 0.75 removed).
    const glm::ivec4 yellow(255, 255, 0, 255);
    const float sphereRadius = 0.18f;
    const glm::vec2 sphere = CellCentre(2, 2), cutSphere = CellCentre(3, 2);
    Add(renderer, sphere, 0.0f, sphereRadius, yellow);
    Add(renderer, cutSphere, 0.0f, sphereRadius, yellow);
    renderer.EndSpheres();
    // Keeps points with -x + 0.75 >= 0. The first sphere ends at x = 0.25 + 0.18 = 0.43, so the
    // plane leaves it whole.
    renderer.SetClipPlanes({glm::vec4(-1.0f, 0.0f, 0.0f, cutSphere.x)}, 1);
    // Skeleton cylinder.
    const glm::vec2 tube = CellCentre(0, 3);
    const glm::vec2 tubeA = tube + glm::vec2(-0.2f, -0.12f), tubeB = tube + glm::vec2(0.2f, 0.12f);
    Add(renderer, tubeA, 0.0f, 0.06f, {0, 200, 255, 255});
    Add(renderer, tubeB, 0.0f, 0.06f, {0, 200, 255, 255});
    renderer.EndSkeletonCylinders();
    // Glow line, point and cylinder.
    const glm::vec2 line = CellCentre(1, 0);
    const glm::vec2 lineA = line + glm::vec2(-0.18f, -0.1f), lineB = line + glm::vec2(0.18f, 0.1f);
    Add(renderer, lineA, 0.0f, 0.05f, {0, 255, 0, 200});
    Add(renderer, lineB, 0.0f, 0.05f, {0, 255, 0, 200});
    renderer.EndLineStrip();
    const glm::vec2 point = CellCentre(0, 0);
    Add(renderer, point, 0.0f, 0.2f, {255, 128, 0, 255});
    renderer.EndPoints();
    const glm::vec2 glow = CellCentre(2, 0);
    const glm::vec2 glowA = glow + glm::vec2(-0.2f, 0.05f), glowB = glow + glm::vec2(0.2f, -0.05f);
    Add(renderer, glowA, 0.0f, 0.07f, {40, 80, 255, 255});
    Add(renderer, glowB, 0.0f, 0.07f, {40, 80, 255, 255});
    renderer.EndCylinderStrip();
    // Billboards: a square one anchored at its centre, a wide one anchored at its top left.
    const glm::vec2 square = CellCentre(0, 1), wide = CellCentre(1, 1);
    renderer.SetBillboardTexture(m_texture, {2, 2}, {1, 1});
    Add(renderer, square, 0.0f, 0.3f, {255, 255, 255, 255});
    renderer.EndBillboards();
    renderer.SetBillboardTexture(m_texture, {4, 2}, {0, 0});
    // The longer side of the image becomes 0.3, so this one spans 0.3 x 0.15 and ends at x = -0.25
    // + 0.3 = 0.05. That is just short of the lit plane in the next cell, which begins at 0.0625.
    Add(renderer, wide, 0.0f, 0.3f, {255, 255, 255, 255});
    renderer.EndBillboards();
    // A lit plane, a textured plane, and two lit planes under overlays that ignore depth
    // (shown) or not (hidden behind).
    const float h = 0.1875f;
    // Three corners make a plane and the fourth follows from them. With 64 pixels to a unit, the
    // half sizes 0.1875 and 0.125 are 12 and 8 pixels, so the edges fall between pixel centres and
    // coverage does not hang on rounding.
    const auto plane = [&](glm::vec2 c, float half, float z, glm::ivec4 colour) {
        Add(renderer, c + glm::vec2(-half, -half), z, 0.0f, colour);
        Add(renderer, c + glm::vec2(half, -half), z, 0.0f, colour);
        Add(renderer, c + glm::vec2(-half, half), z, 0.0f, colour);
    };
    const glm::vec2 lit = CellCentre(2, 1), textured = CellCentre(3, 1);
    const glm::vec2 overShown = CellCentre(0, 2), overHidden = CellCentre(1, 2);
    plane(lit, h, 0.0f, {200, 150, 100, 255});
    renderer.EndLitPlanes();
    renderer.SetBillboardTexture(m_texture, {0, 0}, {0, 0});
    plane(textured, h, 0.0f, {255, 255, 255, 255});
    renderer.EndTexturedPlanes();
    plane(overShown, h, 0.5f, {128, 128, 128, 255});
    plane(overHidden, h, 0.5f, {128, 128, 128, 255});
    renderer.EndLitPlanes();
    // Both overlays lie at depth 0.55, behind the planes at 0.475, so only the depth flag decides
    // whether they show.
    plane(overShown, 0.125f, -1.0f, {255, 255, 255, 255});
    renderer.EndOverlayPlanes(true);
    plane(overHidden, 0.125f, -1.0f, {255, 255, 255, 255});
    renderer.EndOverlayPlanes(false);
    // A turned cube.
    const glm::vec2 cube = CellCentre(1, 3);
    const glm::mat4 turn = glm::rotate(glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 0, 1)),
                                       glm::radians(25.0f), glm::vec3(1, 0, 0));
    renderer.SetCubeOrientation(turn);
    Add(renderer, cube, 0.0f, 0.1f, {255, 0, 255, 255});
    renderer.EndCubes();

    // The statistics keep adding up across the process, so the test compares differences and not
    // totals.
    const int drawsBefore = KZ::Statistics::GetInstance().GetDrawCalls();
    const int primitivesBefore = KZ::Statistics::GetInstance().GetTriangles();
    const std::vector<uint8_t> gpu = Render(renderer);
    // Spheres, skeleton cylinders, lines, points, glow cylinders: one each; then 2
    // billboards, 4 plane groups, 2 overlay groups and 1 cube.
    EXPECT_EQ(KZ::Statistics::GetInstance().GetDrawCalls() - drawsBefore, 5 + 2 + 4 + 2 + 1);
    // The first five kinds count one for each point or line. The others count two triangles a
    // rectangle: 2 billboards give 4, 4 planes 8, 2 overlays 4 and the cube's 6 faces 12.
    EXPECT_EQ(KZ::Statistics::GetInstance().GetTriangles() - primitivesBefore, 2 + 1 + 1 + 1 + 1 + 4 + 8 + 4 + 12);

    // The same scene on the CPU, in the draw's order.
    const glm::vec3 yellowLinear(Linear(255), Linear(255), Linear(0));
    for (const glm::vec2 c : {sphere, cutSphere})
        ref.Draw(false, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
            const glm::vec2 off = (p - c) / sphereRadius;
            const float d2 = glm::dot(off, off);
            if (d2 > 1.0f) return false;
            // The offset is in units of the radius, so z follows from x² + y² + z² = 1, with the
            // positive root for the front half.
            const glm::vec3 n(off, std::sqrt(1.0f - d2));
            // n.x times the radius is the distance from the sphere's centre, so the pixels right
            // of the plane count as uncovered and stay black.
            if (c == cutSphere && c.x + sphereRadius * n.x > cutSphere.x) return false;
            rgb = yellowLinear * SkeletonLight(n);
            z = sphereRadius * n.z;
            return true;
        });
    ref.Draw(false, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
        float across;
        glm::vec2 side;
        if (!Band(p, tubeA, tubeB, 0.06f, across, side)) return false;
        // Across the tube the normal turns from one side through the viewer's direction to the
        // other: across = 0 faces the viewer, and 1 or -1 lies flat along side.
        const glm::vec3 n(side * across, std::sqrt(std::max(1.0f - across * across, 0.0f)));
        rgb = glm::vec3(Linear(0), Linear(200), Linear(255)) * SkeletonLight(n);
        z = 0.06f * n.z;
        return true;
    });
    ref.Draw(true, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
        float across;
        glm::vec2 side;
        if (!Band(p, lineA, lineB, 0.05f, across, side)) return false;
        rgb = glm::vec3(0.0f, 1.0f, 0.0f);
        // The vertex alpha fades with the square of the distance from the centre line: 0.78 in the
        // middle, 0.59 halfway out and 0 at the edge.
        a = 200.0f / 255.0f * (1.0f - across * across);
        return true;
    });
    ref.Draw(true, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
        const glm::vec2 off = (p - point) / 0.2f;
        if (std::abs(off.x) > 1.0f || std::abs(off.y) > 1.0f) return false;
        const float d = glm::length(off);
        if (d > 1.0f) return false;
        // Solid up to half the radius, then a linear fall that is squared for the alpha: d = 0.75
        // gives a fade of 0.5 and an alpha of 0.25.
        const float fade = d < 0.5f ? 1.0f : (1.0f - d) * 2.0f;
        rgb = glm::vec3(1.0f, Linear(128), 0.0f);
        a = fade * fade;
        return true;
    });
    ref.Draw(true, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
        float across;
        glm::vec2 side;
        if (!Band(p, glowA, glowB, 0.07f, across, side)) return false;
        // Alpha stays 1 here; only the brightness falls, from full on the axis to 0.4 at the
        // edges. across = 0.6 gives 0.4 + 0.6 * 0.8 = 0.88.
        rgb = glm::vec3(Linear(40), Linear(80), 1.0f) * (0.4f + 0.6f * std::sqrt(std::max(1.0f - across * across, 0.0f)));
        return true;
    });
    const auto billboard = [&](glm::vec2 c, glm::vec2 image, glm::vec2 anchor) {
        ref.Draw(true, [&, c, image, anchor](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
            const float scale = 0.3f / std::max(image.x, image.y);
            // Image rows run downwards while y runs upwards, hence the swapped sign. For the wide
            // image the scale is 0.3 / 4 = 0.075, so a point 0.15 right of and 0.075 below the
            // anchor is pixel (2, 1).
            const glm::vec2 pixel((p.x - c.x) / scale + anchor.x, anchor.y - (p.y - c.y) / scale);
            if (pixel.x < 0.0f || pixel.y < 0.0f || pixel.x > image.x || pixel.y > image.y) return false;
            const glm::vec4 t = Texel(pixel.x / image.x, pixel.y / image.y);
            rgb = glm::vec3(t);
            a = t.a;
            return true;
        });
    };
    billboard(square, {2, 2}, {1, 1});
    billboard(wide, {4, 2}, {0, 0});
    const auto planeShade = [&](glm::vec2 c, float half, float depth, const std::function<glm::vec4(float, float)>& colour) {
        ref.Draw(true, [&, c, half, depth](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
            float u, v;
            if (!Parallelogram(p, glm::vec3(c + glm::vec2(-half, -half), depth), glm::vec3(c + glm::vec2(half, -half), depth),
                               glm::vec3(c + glm::vec2(-half, half), depth), u, v, z))
                return false;
            const glm::vec4 col = colour(u, v);
            if (col.a <= 0.0f) return false;
            rgb = glm::vec3(col);
            a = col.a;
            return true;
        });
    };
    // SkeletonLight for a normal that faces the viewer; it is constant because these planes all
    // lie parallel to the screen.
    const float planeLight = 0.3f + 0.7f * 0.70710678f;
    const auto litColour = [&](int r, int g, int b) {
        return [=](float, float) { return glm::vec4(Linear(r) * planeLight, Linear(g) * planeLight, Linear(b) * planeLight, 1.0f); };
    };
    planeShade(lit, h, 0.0f, litColour(200, 150, 100));
    // v = 0 is the plane's lower edge, so the first texel row lies at the bottom, whereas a
    // billboard has it at the top.
    planeShade(textured, h, 0.0f, [](float u, float v) { return Texel(u, v); });
    // The overlay drawn over this plane is given z = 5 below instead of its real -1. Its depth of
    // 0.25 then beats 0.475, so the ordinary test in Draw() acts like an ignored one.
    planeShade(overShown, h, 0.5f, litColour(128, 128, 128));
    planeShade(overHidden, h, 0.5f, litColour(128, 128, 128));
    // The overlay that ignores depth passes; the other lies behind the plane.
    planeShade(overShown, 0.125f, 5.0f, [](float u, float v) { return Texel(u, v); });
    // Cube faces: nearest face wins; flat light per face.
    ref.Draw(true, [&](glm::vec2 p, glm::vec3& rgb, float& a, float& z) {
        bool hit = false;
        float best = -1e9f;
        const glm::mat3 r(turn);
        for (int face = 0; face < 6; ++face) {
            glm::vec3 normal(0.0f);
            // The upper bits of the face number pick the axis and the lowest bit the sign: face 3
            // is axis 1 with -1, so -y.
            normal[face >> 1] = (face & 1) == 0 ? 1.0f : -1.0f;
            // Shifting the components round gives two axes at right angles to the normal: (1, 0,
            // 0) yields (0, 0, 1) and (0, 1, 0).
            const glm::vec3 t1(normal.y, normal.z, normal.x), t2(normal.z, normal.x, normal.y);
            const auto corner = [&](float s1, float s2) { return glm::vec3(cube, 0.0f) + r * ((normal + s1 * t1 + s2 * t2) * 0.1f); };
            float u, v, depth;
            // The face with the largest z is the nearest, so faces on the far side lose to those
            // in front of them. A pixel no face covers leaves best at its start value, which
            // Draw() ignores because hit is false.
            if (!Parallelogram(p, corner(-1, -1), corner(1, -1), corner(-1, 1), u, v, depth) || depth <= best) continue;
            best = depth;
            hit = true;
            const glm::vec3 n = glm::normalize(r * normal);
            const float light = 0.4f + 0.5f * std::max(glm::dot(n, glm::normalize(glm::vec3(1, 0, 1))), 0.0f);
            rgb = glm::vec3(1.0f, 0.0f, 1.0f) * light;
        }
        z = best;
        return hit;
    });

    // Per cell: the reference covers the primitive, and only a few pixels (centres within
    // rounding of an edge) may differ by more than the tolerance.
    constexpr int k_tolerance = 10;
    double total = 0.0;
    int covered[4][4] = {}, bad[4][4] = {};
    for (int y = 0; y < k_side; ++y)
        for (int x = 0; x < k_side; ++x) {
            const glm::ivec3 want = ref.Pixel(x, y);
            const uint8_t* got = &gpu[size_t((y * k_side + x) * 4)];
            // The worst of the three channels counts, so an error in one colour is not averaged
            // away.
            const int diff = std::max({std::abs(got[0] - want.r), std::abs(got[1] - want.g), std::abs(got[2] - want.b)});
            total += diff;
            covered[y / 32][x / 32] += ref.Touched(x, y) ? 1 : 0;
            bad[y / 32][x / 32] += diff > k_tolerance ? 1 : 0;
        }
    // Cells (3,0), (2,3) and (3,3) stay empty. They are missing here but still pass through the
    // loop over bad pixels, which catches stray drawing.
    const int expectedCells[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                    {0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 3}, {1, 3}};
    for (const auto& cell : expectedCells) {
        SCOPED_TRACE(testing::Message() << "cell " << cell[0] << "," << cell[1]);
        // Out of 1024 pixels a cell. Without this, a reference that drew nothing could agree with
        // an equally empty picture.
        EXPECT_GT(covered[cell[1]][cell[0]], 60);
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) EXPECT_LE(bad[row][column], 4) << "cell " << column << "," << row;
    // Catches a small shift over the whole picture that stays under the tolerance at each pixel:
    // the mean must be below half a colour step.
    EXPECT_LT(total / (k_side * k_side), 0.5);
}

TEST_F(GeometryRendererGLTest, TheModelMatrixPlacesEveryKind) {
    // Each kind at the model's origin row; the model moves it right by 0.5 and halves it.
    GeometryRenderer renderer(1);
    renderer.InitShaders();
    // Scaling applies first, then the move: model point (0, -1.5, 0) lands at (0.5, -0.75, 0).
    const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 0.0f)), glm::vec3(0.5f));
    const float rows[] = {-1.5f, -0.5f, 0.5f, 1.5f};  // model y of each kind: world y -0.75 .. 0.75
    renderer.AddVertex({0, rows[0], 0}, 0.2f, {255, 255, 255, 255});
    renderer.EndPoints();
    renderer.AddVertex({0, rows[1], 0}, 0.2f, {255, 255, 255, 255});
    renderer.EndSpheres();
    renderer.SetCubeOrientation(glm::mat4(1.0f));
    renderer.AddVertex({0, rows[2], 0}, 0.2f, {255, 255, 255, 255});
    renderer.EndCubes();
    renderer.SetBillboardTexture(m_texture, {2, 2}, {1, 1});
    // A billboard's size is its whole longer side, not a radius, so 0.4 reaches 0.2 to each side
    // like the other three kinds.
    renderer.AddVertex({0, rows[3], 0}, 0.4f, {255, 255, 255, 255});
    renderer.EndBillboards();
    // A clip plane in model space that keeps everything (x > -1 in the model).
    renderer.SetClipPlanes({{1, 0, 0, 1}}, 1);
    m_target.Bind();
    glViewport(0, 0, k_side, k_side);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.Draw(m_camera, model);
    std::vector<uint8_t> pixels(size_t(k_side * k_side * 4));
    glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    m_target.Unbind();
    const auto bright = [&](float x, float y) {
        // World position to pixel: x = 0.5 gives column 96.
        const int px = int((x + 1.0f) * 0.5f * k_side), py = int((y + 1.0f) * 0.5f * k_side);
        const uint8_t* p = &pixels[size_t((py * k_side + px) * 4)];
        return p[0] + p[1] + p[2] > 60;
    };
    for (const float y : rows) {
        SCOPED_TRACE(testing::Message() << "model y " << y);
        EXPECT_TRUE(bright(0.5f, y * 0.5f));
        // Lit if a kind ignored the model's translation.
        EXPECT_FALSE(bright(0.0f, y * 0.5f));
        // Halved: a point 0.07 beyond the scaled extent (0.1) is dark, one within is lit.
        EXPECT_TRUE(bright(0.5f + 0.05f, y * 0.5f));
        // x = 0.67 lies past the halved extent, which ends at 0.6, but inside the unscaled one,
        // which would end at 0.7. A kind that ignored the scale would be lit here.
        EXPECT_FALSE(bright(0.5f + 0.17f, y * 0.5f));
    }
}

TEST_F(GeometryRendererGLTest, LeavesTheStatesItPromises) {
    GeometryRenderer renderer(2);
    renderer.InitShaders();
    renderer.SetClipPlanes({{1, 2, 3, 4}, {5, 6, 7, 8}}, 2);
    renderer.AddVertex({0, 0, 0}, 0.1f, {255, 255, 255, 255});
    renderer.EndSpheres();
    // The planes are cleared before the draw, so the uniforms read below show what a frame uploads
    // after clearing.
    renderer.ClearClipPlanes();
    Render(renderer);
    EXPECT_EQ(QvTest::GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(QvTest::GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(QvTest::GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    // After ClearClipPlanes the count is 0 and the stored planes are still uploaded.
    KZ::Shader* sphere = KZ::ShaderManager::GetInstance().GetShader("SWCSphere.fs", "SWCVertexCommon.vs", "SWCSphere.gs");
    ASSERT_NE(sphere, nullptr);
    // Spheres are the only kind in this scene, so theirs is the last program used.
    EXPECT_EQ(KZ::Shader::s_currentProgram, int32_t(sphere->GetProgramID()));
    // Starts at -1 so that a query that writes nothing cannot pass for a count of 0.
    GLint count = -1;
    glGetUniformiv(sphere->GetProgramID(), sphere->GetUniform("u_planeCount").location, &count);
    EXPECT_EQ(count, 0);
    GLfloat second[4] = {};
    glGetUniformfv(sphere->GetProgramID(), glGetUniformLocation(sphere->GetProgramID(), "u_planeList[1]"), second);
    EXPECT_EQ(glm::vec4(second[0], second[1], second[2], second[3]), glm::vec4(5, 6, 7, 8));
}

TEST_F(GeometryRendererGLTest, IndicesPastTheVerticesAreNotDrawn) {
    GeometryRenderer renderer(0);
    renderer.InitShaders();
    // The kept skeleton is not the first geometry: after Clear(true) its indices (8, 9)
    // reach past the two vertices kept.
    for (int i = 0; i < 8; ++i) renderer.AddVertex({0, 0, 0}, 0.1f, {255, 255, 255, 255});
    renderer.EndPoints();
    renderer.AddVertex({0.5f, 0.5f, 0}, 0.2f, {255, 0, 0, 255});
    renderer.AddVertex({-0.5f, -0.5f, 0}, 0.2f, {255, 0, 0, 255});
    renderer.EndSkeletonStrip();
    // The counts must be saved while the strip is complete, since Clear(true) keeps what they
    // cover.
    renderer.SavePersistentCounts();
    renderer.Clear(true);
    ASSERT_EQ(renderer.GetVertexCount(), 4);
    // Clearing does not renumber the indices, and that is the situation the draw below has to cope
    // with.
    ASSERT_EQ(renderer.GetSphereIndices(), (std::vector<uint32_t>{8, 9}));

    // A visible point among them still draws.
    renderer.AddVertex({0, 0, 0}, 0.3f, {0, 0, 255, 255});
    renderer.EndPoints();
    const int before = KZ::Statistics::GetInstance().GetTriangles();
    const std::vector<uint8_t> pixels = Render(renderer);
    // Only the new point is counted; the spheres and the cylinder of the kept strip add nothing.
    EXPECT_EQ(KZ::Statistics::GetInstance().GetTriangles() - before, 1);
    const uint8_t* centre = &pixels[size_t((64 * k_side + 64) * 4)];
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[2], 255);
    // Where the spheres would be, nothing is drawn.
    const uint8_t* corner = &pixels[size_t((96 * k_side + 96) * 4)];
    // Pixel 96 is at 0.508, well inside the red sphere of radius 0.2 that was placed at (0.5,
    // 0.5).
    EXPECT_EQ(corner[0], 0);
}

TEST_F(GeometryRendererGLTest, AMillionVerticesAFrameAllocateNothingAfterWarmUp) {
    GeometryRenderer renderer(10);
    renderer.InitShaders();
    renderer.SetClipPlanes({{0, 0, 1, 5}}, 1);
    constexpr int k_vertices = 1000000;
    const auto frame = [&]() {
        renderer.Clear(false);
        // Points, line strips, skeleton strips, cylinders, a billboard, planes and a cube.
        for (int i = 0; i < k_vertices; ++i) {
            const float x = float(i % 1000) / 500.0f - 1.0f, y = float(i / 1000) / 500.0f - 1.0f;
            renderer.AddVertex({x, y, 0.0f}, 0.0f, {i & 255, 128, 64, 255});
            // A block of 500 vertices makes four groups of 100, one of 98, one billboard and one
            // cube. A million is 2000 whole blocks, so no vertex is left pending when the plane's
            // corners are added after the loop.
            switch (i % 500) {
                case 99: renderer.EndPoints(); break;
                case 199: renderer.EndLineStrip(); break;
                case 299: renderer.EndSkeletonStrip(); break;
                case 399: renderer.EndCylinderStrip(); break;
                case 497: renderer.EndPointLineStrip(); break;
                case 498: renderer.EndBillboards(); break;
                case 499: renderer.EndCubes(); break;
                default: break;
            }
        }
        renderer.SetBillboardTexture(m_texture, {2, 2}, {1, 1});
        for (int i = 0; i < 3; ++i) renderer.AddVertex({0, 0, 0}, 0.0f, {1, 1, 1, 1});
        renderer.EndTexturedPlanes();
        Render(renderer);
    };
    // Two uncounted frames let the vertex and index lists, the GPU storage and the readback buffer
    // reach their final size.
    frame();
    frame();
    const size_t gpuCapacity = renderer.GetGpuCapacity();
    const size_t vertexCapacity = renderer.GetVertices().capacity();
    s_allocations = 0;
    s_counting = true;
    frame();
    frame();
    // Switched off before the checks, so that nothing the test framework allocates is counted.
    s_counting = false;
    EXPECT_EQ(s_allocations.load(), 0);
    // GPU storage does not come from operator new, so its growth would escape the counter and is
    // compared separately.
    EXPECT_EQ(renderer.GetGpuCapacity(), gpuCapacity);
    EXPECT_EQ(renderer.GetVertices().capacity(), vertexCapacity);
    // Shows that the frames really carried the full load, as an empty frame would allocate nothing
    // either.
    EXPECT_GE(renderer.GetVertexCount(), k_vertices);
}

}  // namespace

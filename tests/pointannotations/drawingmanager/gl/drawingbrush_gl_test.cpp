/*
 * Draws strokes through DrawingManager into a small offscreen picture and checks the pixels,
 * chiefly against a footprint worked out separately on the CPU. A test adds strokes, calls Update
 * to fill the render lists, creates a Target, draws with NonGUIDraw and reads the pixels back. The
 * Target has to exist before the draw, because its constructor binds the framebuffer that receives
 * it. Footprint gets the same node positions, already moved by the project's matrix, and marks the
 * pixels the brush should cover. Picture and mask share one size and one row order, so the same x
 * and y name the same pixel in both.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "pointannotations/drawingmanager/drawingtestsupport.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzstatistics.h"
#include "support/gltestsupport.h"

namespace {

using QvTest::FakeDrawingHost;
using QvTest::Node;

// Side of the picture and of the mask in pixels. The view spans 2 units, so a pixel is 2 / 128 =
// 0.015625 units wide.
constexpr int k_side = 128;

// A colour and depth target read back as RGBA rows, bottom row first.
class Target {
public:
    // Leaves its framebuffer bound and cleared to opaque black. An untouched pixel therefore reads
    // back as 0, 0, 0, 255, which the tests' checks for empty pixels build on.
    Target() {
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k_side, k_side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, k_side, k_side);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        glViewport(0, 0, k_side, k_side);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Puts framebuffer 0 back, so a Target must live until its picture has been drawn and read.
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteTextures(1, &m_colour);
    }
    // Binds its own framebuffer again, whatever the draw left bound. A row is 128 * 4 = 512 bytes,
    // a multiple of GL's default pack alignment of 4, so the rows follow each other without
    // padding.
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> pixels(size_t(k_side * k_side * 4));
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    GLuint m_colour = 0, m_depth = 0, m_fbo = 0;
};

// The CPU side: the brush's footprint as the program's geometry defines it. Each segment
// between the middle two of four nodes follows the Catmull-Rom curve in the program's pieces; a plane
// brush is the band of the node width across the curve and the orientation, a cube brush
// the square tube around it with the stroke's ends closed. Quads are rasterised at pixel
// centres with the view's orthographic projection (x and y from -1 to 1).
class Footprint {
public:
    Footprint() : m_mask(k_side * k_side, 0) {}

    // Marks what one stroke covers. The first and last node only shape the curve, so 12 nodes give
    // 9 segments. The size becomes an int before 3 is taken off: a stroke of one or two nodes then
    // gives a negative count and no segment, where an unsigned value would wrap to a huge one.
    void AddStroke(const std::vector<glm::vec3>& p, float width, const glm::vec3& orientation, bool cube) {
        const int segments = int(p.size()) - 3;
        for (int k = 0; k < segments; ++k) {
            // About one piece per 8 pixels of a 1280-pixel picture, at most 8.
            const float onScreen = glm::length(glm::vec2(p[size_t(k + 2)]) - glm::vec2(p[size_t(k + 1)]));
            // A unit is 640 of the 1280 pixels, hence 640 / 8 = 80 pieces per unit. A segment 0.04
            // long gives 3.2, rounded up to 4 pieces; one of 0.145 gives 11.6 and is held at 8;
            // one without length on screen still gets 1.
            const int n = std::clamp(int(std::ceil(onScreen * 80.0f)), 1, 8);
            // Up to 8 pieces have 9 ends. Neighbouring pieces share the frame between them, so the
            // band has no gaps.
            std::array<Frame, 9> frames;
            for (int i = 0; i <= n; ++i) frames[size_t(i)] = At(p[size_t(k)], p[size_t(k + 1)], p[size_t(k + 2)], p[size_t(k + 3)], float(i) / float(n), orientation, width);
            for (int i = 0; i < n; ++i) {
                const Frame& a = frames[size_t(i)];
                const Frame& b = frames[size_t(i + 1)];
                if (!cube) {
                    Quad(a.c - a.across * a.h, a.c + a.across * a.h, b.c - b.across * b.h, b.c + b.across * b.h);
                    continue;
                }
                // The first corner is repeated at the end so that side 3, from corner 3 to corner
                // 4, closes the tube.
                const glm::vec2 corners[5] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
                for (int s = 0; s < 4; ++s) {
                    const auto at = [&](const Frame& f, glm::vec2 c) { return f.c + (f.across * c.x + f.face * c.y) * f.h; };
                    Quad(at(a, corners[s]), at(a, corners[s + 1]), at(b, corners[s]), at(b, corners[s + 1]));
                }
            }
            // The stroke's ends are closed.
            for (int end = 0; cube && end < 2; ++end) {
                // End 0 belongs to the first segment alone and end 1 to the last; a stroke of four
                // nodes has one segment, which gets both caps.
                if (end == 0 ? k != 0 : k != segments - 1) continue;
                {
                    // The last frame in use is n, not 8: the entries after n are not filled for
                    // this segment.
                    const Frame& f = frames[size_t(end == 0 ? 0 : n)];
                    Quad(f.c + (-f.across + f.face) * f.h, f.c + (f.across + f.face) * f.h,
                         f.c + (-f.across - f.face) * f.h, f.c + (f.across - f.face) * f.h);
                }
            }
        }
    }
    bool In(int x, int y) const { return m_mask[size_t(y * k_side + x)] != 0; }
    // Inside, and so are its eight neighbours.
    bool Interior(int x, int y) const {
        // A neighbour beyond the picture counts as outside, so a pixel on the picture's edge is
        // not interior.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= k_side || ny >= k_side || !In(nx, ny)) return false;
            }
        return true;
    }
    // True on both sides of an outline: for a covered pixel beside an uncovered one and the
    // reverse. Unlike Interior, it skips neighbours beyond the picture, so a footprint cut off by
    // the picture's edge has no border there.
    bool Border(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < k_side && ny < k_side && In(nx, ny) != In(x, y)) return true;
            }
        return false;
    }

private:
    struct Frame {
        glm::vec3 c, across, face;
        float h = 0.0f;
    };
    // Centre and axes of the cross-section at t. The centre is p1 at t = 0 and p2 at t = 1, and
    // `along` is the curve's derivative there, made unit length. It must be neither zero nor
    // parallel to the orientation, or normalize would divide by zero.
    static Frame At(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float t, glm::vec3 orientation, float width) {
        Frame f;
        f.c = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                      (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t * t);
        const glm::vec3 along = glm::normalize(0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t +
                                                      3.0f * (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t * t));
        f.across = glm::normalize(glm::cross(along, orientation));
        f.face = glm::cross(f.across, along);
        f.h = 0.5f * width;
        return f;
    }
    // Takes either sign, since a quad's winding depends on how the curve runs and the project is
    // turned. Points on an edge count as inside, so the two triangles of a quad leave no seam.
    static bool InTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        const auto edge = [](glm::vec2 u, glm::vec2 v, glm::vec2 q) { return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x); };
        const float e0 = edge(a, b, p), e1 = edge(b, c, p), e2 = edge(c, a, p);
        return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
    }
    // A strip of four: triangles (a b c) and (b d c).
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // Dropping z is the whole projection here, as the test's view matrix is the identity and
        // its projection orthographic.
        const glm::vec2 A(a), B(b), C(c), D(d);
        const glm::vec2 lo = glm::min(glm::min(A, B), glm::min(C, D)), hi = glm::max(glm::max(A, B), glm::max(C, D));
        // Pixel range of the quad, one wider on each side against rounding and clamped to the
        // picture: a left edge at -0.8 falls at 12.8, so the scan starts at 11. A quad wholly
        // outside gives an empty range.
        const int x0 = std::max(0, int((lo.x + 1.0f) * 0.5f * k_side) - 1), x1 = std::min(k_side - 1, int((hi.x + 1.0f) * 0.5f * k_side) + 1);
        const int y0 = std::max(0, int((lo.y + 1.0f) * 0.5f * k_side) - 1), y1 = std::min(k_side - 1, int((hi.y + 1.0f) * 0.5f * k_side) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Centre of the pixel in view units: x = 0 gives -0.9921875 and x = 127 gives
                // 0.9921875.
                const glm::vec2 p((x + 0.5f) / k_side * 2.0f - 1.0f, (y + 0.5f) / k_side * 2.0f - 1.0f);
                // Pixels are set and never cleared, so the mask is the union of every quad and
                // stroke added.
                if (InTriangle(p, A, B, C) || InTriangle(p, B, D, C)) m_mask[size_t(y * k_side + x)] = 1;
            }
    }
    // One byte per pixel, bottom row first, as Target::Read returns them.
    std::vector<uint8_t> m_mask;
};

class DrawingBrushTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        QvTest::LoadShippedRenders();
        // Identity view, orthographic projection: x and y of the world are the picture's.
        m_camera.SetMatrices(glm::mat4(1.0f), glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f));
    }

    // A wave in the project's xy plane, oriented along z, as a stroke of `nodes` nodes.
    static DrawingManager::Stroke Wave(glm::vec2 from, glm::vec2 to, int nodes, float amplitude, float width, int brush,
                                       glm::vec3 colour) {
        DrawingManager::Stroke stroke;
        for (int i = 0; i < nodes; ++i) {
            // With two or more nodes t runs from 0 to 1, so the sine goes through 6 radians, a
            // little less than a full wave.
            const float t = float(i) / float(nodes - 1);
            const glm::vec2 p = glm::mix(from, to, t) + glm::vec2(0.0f, amplitude * std::sin(t * 6.0f));
            DrawingNode node = Node(glm::vec3(p, 0.0f), 1, DrawingNode::Point, width, brush);
            node.color = colour;
            stroke.push_back(node);
        }
        return stroke;
    }

    KZ::Camera m_camera;
};

// Both brushes against the CPU footprint, flat and with the project turned: every pixel
// that differs lies on the footprint's one-pixel border, at most 3 % of the footprint, and
// each stroke's inside carries its own colour.
TEST_F(DrawingBrushTest, BothBrushesMatchTheirFootprintAndFollowTheProject) {
    // Applied from right to left: scale, tilt about x, turn about z, shift. The tilt takes the
    // strokes out of the picture plane, so the sides of the cube brush come into view.
    const glm::mat4 turned = glm::translate(glm::mat4(1.0f), glm::vec3(0.05f, -0.05f, 0.0f)) *
                             glm::rotate(glm::mat4(1.0f), glm::radians(35.0f), glm::vec3(0.0f, 0.0f, 1.0f)) *
                             glm::rotate(glm::mat4(1.0f), glm::radians(50.0f), glm::vec3(1.0f, 0.0f, 0.0f)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(0.8f));
    const glm::mat4 placements[] = {glm::mat4(1.0f), turned};
    for (const glm::mat4& model : placements) {
        SCOPED_TRACE(model == glm::mat4(1.0f) ? "flat" : "turned");
        FakeDrawingHost host;
        host.m_model = model;
        // The host reports the scale apart from the matrix, so it has to agree with the 0.8 inside
        // `turned`. It narrows the red stroke from 0.12 to 0.096.
        host.m_scale = model == glm::mat4(1.0f) ? 1.0f : 0.8f;
        DrawingManager drawings(host);
        const DrawingManager::Stroke red = Wave({-0.8f, 0.45f}, {0.8f, 0.45f}, 12, 0.15f, 0.12f, DrawingNode::Plane, {255, 0, 15});
        const DrawingManager::Stroke blue = Wave({-0.8f, -0.4f}, {0.8f, -0.4f}, 9, -0.12f, 0.16f, DrawingNode::Cube, {0, 0, 255});
        drawings.AddStroke(red);
        drawings.AddStroke(blue);
        drawings.Update(0.0f);

        Footprint redPrint, bluePrint, both;
        // The nodes' normal (0, 0, 1) as the project turns it, about (0.44, -0.63, 0.64) in the
        // turned case. The 3x3 part leaves the shift out.
        const glm::vec3 orientation = glm::normalize(glm::mat3(model) * glm::vec3(0.0f, 0.0f, 1.0f));
        for (const auto& [stroke, print] : {std::pair{&red, &redPrint}, std::pair{&blue, &bluePrint}}) {
            std::vector<glm::vec3> points;
            for (const DrawingNode& node : *stroke) points.push_back(glm::vec3(model * glm::vec4(node.position, 1.0f)));
            const bool cube = stroke->front().brushType == DrawingNode::Cube;
            print->AddStroke(points, stroke->front().size * host.m_scale, orientation, cube);
            both.AddStroke(points, stroke->front().size * host.m_scale, orientation, cube);
        }

        Target target;
        drawings.NonGUIDraw(m_camera);
        const std::vector<uint8_t> pixels = target.Read();
        int footprint = 0, differing = 0, offBorder = 0, redInside = 0, redRight = 0, blueInside = 0, blueRight = 0;
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                const uint8_t* p = &pixels[size_t((y * k_side + x) * 4)];
                // The background is black, so one channel above 8 is enough to count as drawn.
                const bool drawn = p[0] > 8 || p[1] > 8 || p[2] > 8;
                footprint += both.In(x, y);
                if (drawn != both.In(x, y)) {
                    ++differing;
                    offBorder += !both.Border(x, y);
                }
                // Leaves out the stroke's outline and any pixel the other stroke covers too, where
                // either colour could be on top.
                if (redPrint.Interior(x, y) && !bluePrint.In(x, y)) {
                    ++redInside;
                    // Compares the channels with each other instead of with 255, so a darker shade
                    // of the stroke's own colour still passes.
                    redRight += p[0] > 2 * p[1] && p[0] > 2 * p[2];
                }
                if (bluePrint.Interior(x, y) && !redPrint.In(x, y)) {
                    ++blueInside;
                    blueRight += p[2] > 2 * p[0] && p[2] > 2 * p[1];
                }
            }
        std::printf("footprint %d px, %d differ (all on its border: %s)\n", footprint, differing, offBorder ? "no" : "yes");
        // Without a least size an empty footprint and an empty picture would agree; the two counts
        // of inside pixels below are guarded for the same reason.
        EXPECT_GT(footprint, 600);
        EXPECT_EQ(offBorder, 0) << differing << " pixels differ";
        // Whole-number arithmetic: a footprint of 1000 pixels allows 30 to differ.
        EXPECT_LE(differing, footprint * 3 / 100);
        EXPECT_GT(redInside, 50);
        EXPECT_GT(blueInside, 50);
        EXPECT_EQ(redRight, redInside);
        EXPECT_EQ(blueRight, blueInside);
        drawings.ClearRenderLists();
    }
}

// One Update serves two draws, so drawing must leave the render lists as they were; only
// ClearRenderLists empties them.
TEST_F(DrawingBrushTest, TwoViewsOfAFrameDrawTheSameStrokes) {
    FakeDrawingHost host;
    DrawingManager drawings(host);
    drawings.AddStroke(Wave({-0.7f, 0.0f}, {0.7f, 0.2f}, 20, 0.2f, 0.1f, DrawingNode::Cube, {0, 240, 15}));
    drawings.Update(0.0f);
    KZ::Statistics& statistics = KZ::Statistics::GetInstance();
    // The statistics object is shared and may already have counted, so only the difference counts.
    const int calls = statistics.GetDrawCalls();
    std::vector<uint8_t> first, second;
    {
        Target target;
        drawings.NonGUIDraw(m_camera);
        first = target.Read();
    }
    {
        Target target;
        drawings.NonGUIDraw(m_camera);
        second = target.Read();
    }
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 2) << "one draw call per stroke and view";
    EXPECT_EQ(drawings.GetDrawnStrokes(), 1);
    EXPECT_EQ(first, second);
    // In an untouched picture exactly three bytes of four are zero, 49152 of 65536. Any other
    // count shows that something was drawn, so the equality above does not compare two blank
    // pictures.
    EXPECT_NE(std::count(first.begin(), first.end(), uint8_t(0)), long(first.size() * 3 / 4));
    // The next frame starts from empty lists and draws nothing until updated.
    drawings.ClearRenderLists();
    Target target;
    drawings.NonGUIDraw(m_camera);
    // The green byte is enough, as green is the stroke's strongest channel at 240.
    for (size_t i = 0; i < second.size(); i += 4) ASSERT_EQ(target.Read()[i + 1], 0);
    EXPECT_EQ(drawings.GetDrawnStrokes(), 0) << "what the last view drew, not an earlier one";
}

// One to three nodes form no primitive of a line strip with adjacency: nothing shows, and
// the fixture fails the test on any GL error.
TEST_F(DrawingBrushTest, ShortStrokesDrawNothing) {
    FakeDrawingHost host;
    DrawingManager drawings(host);
    for (int nodes = 1; nodes <= 3; ++nodes)
        for (int brush : {DrawingNode::Plane, DrawingNode::Cube})
            drawings.AddStroke(Wave({-0.5f, 0.0f}, {0.5f, 0.0f}, nodes, 0.0f, 0.3f, brush, {255, 255, 255}));
    drawings.Update(0.0f);
    // Three lengths times two brushes: short strokes do enter the render lists, and it is the draw
    // that shows nothing of them.
    EXPECT_EQ(drawings.GetRenderCount(), 6);
    Target target;
    drawings.NonGUIDraw(m_camera);
    const std::vector<uint8_t> pixels = target.Read();
    // The strokes are white, so a drawn pixel would show in its red byte.
    for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 0) << "pixel " << i / 4;
    // Checked first, because two null pointers would also compare equal.
    ASSERT_NE(drawings.GetBrushTexture(true), nullptr);
    EXPECT_EQ(drawings.GetBrushTexture(true), drawings.GetBrushTexture(true)) << "made once, shared";
}

}  // namespace

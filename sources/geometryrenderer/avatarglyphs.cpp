// The screen-head glyphs of users without an avatar model: only vertices and End calls on
// the renderer's lists, drawn with everything else.
#include <algorithm>
#include <cmath>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace {

// Face features sit just in front of the frame's front face (z = 0).
constexpr float k_featureZ = -0.0072f;
// Sizes and offsets are in the units of the head's frame, where the front face is 0.36 wide and
// 0.24 high.
constexpr float k_frameSize = 0.006f;
constexpr float k_strokeSize = 0.0032f;
constexpr float k_eyeX = 0.033f;
constexpr float k_eyeY = 0.03f;

// Places points given in the head's frame: H + x X + y Y + z Z.
class HeadFrame {
public:
    // Keeps references only, so the renderer and the matrix must outlive the frame object.
    HeadFrame(GeometryRenderer& geometry, const glm::mat4& head) : m_geometry(geometry), m_head(head) {}

    glm::vec3 At(float x, float y, float z = k_featureZ) const {
        // The matrix columns serve as axes and origin, so any scale in the head matrix also scales
        // the glyph's positions, but not the vertex sizes.
        return glm::vec3(m_head[3]) + x * glm::vec3(m_head[0]) + y * glm::vec3(m_head[1]) + z * glm::vec3(m_head[2]);
    }
    void Add(float x, float y, float z, float size, const glm::ivec3& colour) {
        m_geometry.AddVertexRGB(At(x, y, z), size, colour);
    }
    // One stroke through the points at the feature depth, closed by EndSkeletonStrip.
    void Strip(std::initializer_list<glm::vec2> points, float size, const glm::ivec3& colour,
               float z = k_featureZ) {
        // EndSkeletonStrip takes every pending vertex, so nothing may be left open when a strip
        // begins, or it would be joined to the stroke.
        for (const glm::vec2& p : points) Add(p.x, p.y, z, size, colour);
        m_geometry.EndSkeletonStrip();
    }

private:
    GeometryRenderer& m_geometry;
    const glm::mat4& m_head;
};

// One NaN or infinite element is enough to reject the matrix.
bool IsFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Draws a truncated pyramid: the front rectangle at z = 0, four edges and a smaller back rectangle
// at z = 0.12. The back colour is a fifth of the front one, so the edges run from bright to dim.
void DrawFrame(GeometryRenderer& geometry, HeadFrame& frame, const glm::ivec3& c, bool showFace) {
    const glm::ivec3 dim = c / 5;
    const glm::vec3 front[4] = {{-0.18f, -0.12f, 0.0f}, {-0.18f, 0.12f, 0.0f}, {0.18f, 0.12f, 0.0f},
                                {0.18f, -0.12f, 0.0f}};
    const glm::vec3 back[4] = {{-0.12f, -0.06f, 0.12f}, {-0.12f, 0.06f, 0.12f}, {0.12f, 0.06f, 0.12f},
                               {0.12f, -0.06f, 0.12f}};
    // Five steps with i % 4 return to the first corner and close the outline.
    for (int i = 0; i <= 4; ++i) frame.Add(front[i % 4].x, front[i % 4].y, front[i % 4].z, k_frameSize, c);
    geometry.EndSkeletonStrip();
    for (int i = 0; i < 4; ++i) {
        frame.Add(front[i].x, front[i].y, front[i].z, k_frameSize, c);
        frame.Add(back[i].x, back[i].y, back[i].z, k_frameSize, dim);
        geometry.EndSkeletonStrip();
    }
    for (int i = 0; i <= 4; ++i) frame.Add(back[i % 4].x, back[i % 4].y, back[i % 4].z, k_frameSize, dim);
    geometry.EndSkeletonStrip();
    if (!showFace) return;
    // The face panel: a corner and its two neighbours.
    for (int i : {0, 1, 3}) frame.Add(front[i].x, front[i].y, front[i].z, k_frameSize, c);
    // The texture must be set before the End call, which copies the current one into its records.
    geometry.SetBillboardTexture(KZ::TextureManager::GetInstance().GetTexture("qvGuyFace.pvr", true), glm::ivec2(0),
                                 glm::ivec2(0));
    geometry.EndTexturedPlanes();
}

// Emotion 5 gives crossed strokes, 4 gives arched strokes and anything else a sphere per eye.
void DrawEyes(GeometryRenderer& geometry, HeadFrame& frame, const glm::ivec3& c, int emotion) {
    if (emotion == 5) {
        constexpr float d = 0.012f;
        for (float x : {-k_eyeX, k_eyeX}) {
            frame.Strip({{x - d, k_eyeY - d}, {x + d, k_eyeY + d}}, 0.003f, c);
            frame.Strip({{x + d, k_eyeY - d}, {x - d, k_eyeY + d}}, 0.003f, c);
        }
    } else if (emotion == 4) {
        constexpr float outer = 0.013333333f;
        constexpr float inner = 0.0066666664f;
        // The arches lie at twice the feature depth, z = -0.0144, further in front than the other
        // features.
        for (float x : {-k_eyeX, k_eyeX})
            frame.Strip({{x + outer, 0.0325f}, {x + inner, 0.04f}, {x - inner, 0.04f}, {x - outer, 0.0325f}},
                        k_strokeSize, c, 2.0f * k_featureZ);
    } else {
        frame.Add(-k_eyeX, k_eyeY, k_featureZ, 0.012f, c);
        frame.Add(k_eyeX, k_eyeY, k_featureZ, 0.012f, c);
        geometry.EndSpheres();
    }
}

void DrawBrows(HeadFrame& frame, const glm::ivec3& c, float outer, float inner) {
    frame.Strip({{-1.5f * k_eyeX, outer}, {-0.5f * k_eyeX, inner}}, k_strokeSize, c);
    frame.Strip({{1.5f * k_eyeX, outer}, {0.5f * k_eyeX, inner}}, k_strokeSize, c);
}

// A closed loop, with the first point repeated at the end. The corners sit above the middle of the
// upper lip, and m is the depth of the lower lip; at m = 0.03 the lower lip falls onto the upper
// one.
void DrawOpenMouth(HeadFrame& frame, const glm::ivec3& c, float m) {
    frame.Strip({{0.047999997f, -0.022499999f},
                 {0.023999998f, -0.03f},
                 {-0.023999998f, -0.03f},
                 {-0.047999997f, -0.022499999f},
                 {-0.023999998f, -m},
                 {0.023999998f, -m},
                 {0.047999997f, -0.022499999f}},
                k_strokeSize, c);
}

// The corners hang below the middle of the arc, at -0.0375 against -0.03. The arc ends on the
// left, so the loop goes on to the lower left, the lower right and back to its start.
void DrawFrown(GeometryRenderer& geometry, HeadFrame& frame, const glm::ivec3& c, float level, float m) {
    const glm::vec2 arc[4] = {
        {0.047999997f, -0.037499998f}, {0.023999998f, -0.03f}, {-0.023999998f, -0.03f}, {-0.047999997f, -0.037499998f}};
    for (const glm::vec2& p : arc) frame.Add(p.x, p.y, k_featureZ, k_strokeSize, c);
    // Speaking opens the frown into a loop.
    if (level > 0.1f) {
        frame.Add(-0.047999997f, -m, k_featureZ, k_strokeSize, c);
        frame.Add(0.047999997f, -m, k_featureZ, k_strokeSize, c);
        frame.Add(arc[0].x, arc[0].y, k_featureZ, k_strokeSize, c);
    }
    geometry.EndSkeletonStrip();
}

// At m = 0.03 all points share one height and the mouth is a flat line; a larger m opens it
// downwards into a trapezoid.
void DrawPlainMouth(HeadFrame& frame, const glm::ivec3& c, float m) {
    frame.Strip({{0.036f, -0.03f}, {-0.036f, -0.03f}, {-0.024f, -m}, {0.024f, -m}, {0.036f, -0.03f}}, k_strokeSize,
                c);
}

}  // namespace

// Draws the frame and, with showFace, eyes, brows and mouth by emotion. Emotions other than 1 to 4
// get the plain mouth, and only 2 and 3 have brows.
void GeometryRenderer::DrawAvatarFace(const glm::ivec3& colour, const glm::mat4& head, float speakingLevel,
                                      bool showFace, int emotion) {
    // Head matrices come from other users; a broken one must not put NaN vertices into
    // the lists that every later frame draws.
    if (!IsFinite(head)) return;
    const glm::ivec3 c = colour / 2;
    HeadFrame frame(*this, head);
    DrawFrame(*this, frame, c, showFace);
    if (!showFace) return;
    DrawEyes(*this, frame, c, emotion);

    // std::clamp lets NaN through, hence the separate test; a broken level counts as silence.
    const float level = std::isfinite(speakingLevel) ? std::clamp(speakingLevel, 0.0f, 1.0f) : 0.0f;
    // The mouth opens from 0.03 when silent to 0.09 at full level.
    const float m = 0.03f + 0.06f * level;
    if (emotion == 1) {
        DrawOpenMouth(frame, c, m);
        return;
    }
    const float b = 0.05f - 0.004999999f * level;
    // The raised brow end is a quarter higher than the other: 0.0625 against 0.05 when silent.
    // Emotion 2 raises the inner ends, emotion 3 the outer ones.
    const float big = 1.25f * b;
    switch (emotion) {
        case 2:
            DrawBrows(frame, c, b, big);
            DrawFrown(*this, frame, c, level, m);
            break;
        case 3:
            DrawBrows(frame, c, big, b);
            DrawFrown(*this, frame, c, level, m);
            break;
        case 4:
            DrawOpenMouth(frame, c, m);
            DrawHat(c, head, 0.125f);
            break;
        default:
            DrawPlainMouth(frame, c, m);
            break;
    }
}

// Checks the matrix and halves the colour itself, because DrawHat does neither.
void GeometryRenderer::DrawPartyHat(const glm::ivec3& colour, const glm::mat4& head) {
    if (!IsFinite(head)) return;
    DrawHat(colour / 2, head, 0.0f);
}

// Expects a colour already halved and a finite matrix. The tilt shifts the tip further than the
// base: 0.125 puts the tip at x = -0.194 and the base at -0.125, while 0 keeps both centred.
void GeometryRenderer::DrawHat(const glm::ivec3& c, const glm::mat4& head, float tilt) {
    HeadFrame frame(*this, head);
    const glm::vec2 tip(-1.55f * tilt, 0.22500001f);
    // A tapered cylinder from the tip to the base.
    frame.Add(tip.x, tip.y, k_featureZ, k_strokeSize, c);
    // The two vertex sizes, 0.0032 at the tip and 0.0632 at the base, make the taper.
    frame.Add(-tilt, 0.075f, k_featureZ, 0.0632f, c);
    EndSkeletonCylinders();
    const float t = 1.5f * tilt;
    frame.Strip({tip, {-t, 0.255f}}, k_strokeSize, c);
    frame.Strip({tip, {0.008f - t, 0.245f}}, k_strokeSize, c);
    frame.Strip({tip, {-(t + 0.02f), 0.245f}}, k_strokeSize, c);
}

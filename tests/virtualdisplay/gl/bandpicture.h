#pragma once
// Picture helpers of the display's GL tests: read-backs, the bilinear sample of a target, the
// display's blend, and a CPU ray-cast of a band mesh (the grid the display draws, bent as its
// curved vertex program bends it) that gives the (u, v) a pixel's ray meets.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace BandPicture {

// Pixels bottom row first, four bytes each, as GL reads them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The test window at 320 x 200 and an eye at the origin looking down -Z (60 degrees high):
// the camera and its projection; `size` gets the drawable's size.
inline glm::mat4 EyeAtOrigin(KZ::GLWindow& window, KZ::Camera& camera, glm::ivec2& size) {
    window.SetSize(320, 200);
    // The drawable takes its new size once the buffers are swapped and the context is current.
    window.SwapBuffers();
    window.MakeCurrent();
    window.GetFramebufferSize(size.x, size.y);
    const glm::mat4 projection =
        glm::perspective(glm::radians(60.0f), static_cast<float>(size.x) / static_cast<float>(size.y), 0.05f, 50.0f);
    camera.SetMatrices(glm::mat4(1.0f), projection);
    return projection;
}

inline Image ReadBound(int width, int height) {
    Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

inline Image ReadTarget(KZ::RenderTarget& target) {
    int w = 0, h = 0;
    target.GetSize(w, h);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    target.Bind();
    Image image = ReadBound(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return image;
}

// Bilinear sample at texture coordinates (u, v), channels 0-1, edges clamped, as the display's
// linear-filtered targets are sampled.
inline glm::vec4 Sample(const Image& image, float u, float v) {
    const float x = u * static_cast<float>(image.width) - 0.5f;
    const float y = v * static_cast<float>(image.height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    auto texel = [&image](int tx, int ty) {
        tx = std::clamp(tx, 0, image.width - 1);
        ty = std::clamp(ty, 0, image.height - 1);
        const uint8_t* p = image.At(tx, ty);
        return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
    };
    return glm::mix(glm::mix(texel(x0, y0), texel(x0 + 1, y0), fx), glm::mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx),
                    fy);
}

// The display's blend of a target texel tinted by (b, b, b, alpha) over what was there:
// source alpha, one minus source alpha. The views hold colours encoded for display, which the
// band lays over the frame as they are, without sRGB conversion, whatever the frame's encoding.
inline glm::vec3 Composite(const glm::vec4& texel, float brightness, float alpha, const uint8_t* under) {
    const float a = texel.a * alpha;
    glm::vec3 result;
    for (int c = 0; c < 3; ++c) {
        const float dst = static_cast<float>(under[c]) / 255.0f;
        result[c] = std::clamp(texel[c] * brightness * a + dst * (1.0f - a), 0.0f, 1.0f) * 255.0f;
    }
    return result;
}

// The band's triangles in its local frame: a piece of the cylinder about Y with the given
// radius, half height and half arc angle, its arc centred on -Z.
class Band {
public:
    Band(float radius, float halfHeight, float halfAngle) {
        VirtualDisplayLayout::BuildBandMesh(30, 2, m_uv, m_indices);
        for (size_t i = 0; i + 1 < m_uv.size(); i += 2) {
            const float a = (m_uv[i] * 2.0f - 1.0f) * halfAngle;
            m_vertices.emplace_back(radius * std::sin(a), (m_uv[i + 1] * 2.0f - 1.0f) * halfHeight, -radius * std::cos(a));
        }
    }
    // The (u, v) the ray through (ndcX, ndcY) meets first, or false when it misses the band;
    // `inverseWVP` maps clip space back into the band's frame.
    bool Cast(const glm::mat4& inverseWVP, float ndcX, float ndcY, glm::vec2& hit) const {
        const glm::vec4 nearPoint = inverseWVP * glm::vec4(ndcX, ndcY, -1.0f, 1.0f);
        const glm::vec4 farPoint = inverseWVP * glm::vec4(ndcX, ndcY, 1.0f, 1.0f);
        const glm::vec3 origin = glm::vec3(nearPoint) / nearPoint.w;
        const glm::vec3 direction = glm::vec3(farPoint) / farPoint.w - origin;
        float best = 2.0f;
        for (size_t t = 0; t + 2 < m_indices.size(); t += 3) {
            const glm::vec3& p0 = m_vertices[m_indices[t]];
            const glm::vec3 e1 = m_vertices[m_indices[t + 1]] - p0, e2 = m_vertices[m_indices[t + 2]] - p0;
            const glm::vec3 q = glm::cross(direction, e2);
            const float det = glm::dot(e1, q);
            if (std::abs(det) < 1e-12f) continue;
            const glm::vec3 s = origin - p0;
            const float b1 = glm::dot(s, q) / det;
            const glm::vec3 r = glm::cross(s, e1);
            const float b2 = glm::dot(direction, r) / det;
            const float along = glm::dot(e2, r) / det;
            if (b1 < 0.0f || b2 < 0.0f || b1 + b2 > 1.0f || along < 0.0f || along >= best) continue;
            best = along;
            hit = UV(m_indices[t]) * (1.0f - b1 - b2) + UV(m_indices[t + 1]) * b1 + UV(m_indices[t + 2]) * b2;
        }
        return best < 2.0f;
    }

private:
    glm::vec2 UV(uint32_t index) const { return {m_uv[index * 2], m_uv[index * 2 + 1]}; }

    std::vector<float> m_uv;
    std::vector<uint32_t> m_indices;
    std::vector<glm::vec3> m_vertices;
};

inline float Ndc(int pixel, int size, float offset) {
    return (static_cast<float>(pixel) + offset) / static_cast<float>(size) * 2.0f - 1.0f;
}

// Whether the band's silhouette crosses the pixel (its corners and centre disagree): such a
// pixel is partly covered and left out of a comparison.
inline bool Partial(const Band& band, const glm::mat4& inverseWVP, int x, int y, int width, int height, bool centreHit) {
    glm::vec2 corner(0.0f);
    for (const glm::vec2 o : {glm::vec2(0.0f, 0.0f), glm::vec2(1.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(1.0f, 1.0f)})
        if (band.Cast(inverseWVP, Ndc(x, width, o.x), Ndc(y, height, o.y), corner) != centreHit) return true;
    return false;
}

// How a drawn picture compares with the band's ray-cast composite over the bare picture.
struct Comparison {
    int covered = 0;  // pixels inside the band
    int edges = 0;    // silhouette pixels, left out
    int bad = 0;      // pixels off by more than the tolerance
    int worst = 0;
};

// Beside the band a pixel must equal the bare one within 1; on the band it must lie within
// `tolerance` of the composite of the target sampled at the hit and 1.5 texels around it
// (the ray-cast and the rasteriser place the hit a fraction of a texel apart).
inline Comparison CompareBand(const Band& band, const glm::mat4& inverseWVP, const Image& got, const Image& under,
                              const Image& target, float brightness, int tolerance) {
    Comparison result;
    const float du = 1.5f / static_cast<float>(target.width), dv = 1.5f / static_cast<float>(target.height);
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            glm::vec2 hit(0.0f);
            const bool centreHit = band.Cast(inverseWVP, Ndc(x, got.width, 0.5f), Ndc(y, got.height, 0.5f), hit);
            if (Partial(band, inverseWVP, x, y, got.width, got.height, centreHit)) {
                ++result.edges;
                continue;
            }
            const uint8_t* pixel = got.At(x, y);
            int off = 0;
            if (!centreHit) {
                for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(pixel[c] - under.At(x, y)[c]));
                result.worst = std::max(result.worst, off);
                result.bad += off > 1;
                continue;
            }
            ++result.covered;
            glm::vec3 low(255.0f), high(0.0f);
            for (float ou : {-du, 0.0f, du})
                for (float ov : {-dv, 0.0f, dv}) {
                    const glm::vec3 value = Composite(Sample(target, hit.x + ou, hit.y + ov), brightness, 1.0f, under.At(x, y));
                    low = glm::min(low, value);
                    high = glm::max(high, value);
                }
            for (int c = 0; c < 3; ++c) {
                const float value = static_cast<float>(pixel[c]);
                off = std::max(off, static_cast<int>(std::ceil(std::max(low[c] - value, value - high[c]))));
            }
            result.worst = std::max(result.worst, off);
            result.bad += off > tolerance;
        }
    return result;
}

}  // namespace BandPicture

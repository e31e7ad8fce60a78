/*
 * Draws short texts into textures through the shared text engine and one lazily made render
 * target. The public drawing calls all end in the Render template, which sizes the texture,
 * prepares the GL and engine state, runs a callback that hands over the texts, and lets the engine
 * draw them. GetLabelTexture adds a cache keyed by text on top; RenderInto and RenderTexts bypass
 * it and can redraw a texture the caller already has. Drawing needs a current OpenGL context.
 */
#include "rendering/kztextengine/labeltexturefactory.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kztextengine/kztextengine.h"

namespace {

// The text engine's screen while it draws into a texture: positions and sizes are then in
// the texture's pixels.
constexpr int32_t k_textureScreen = 72;

}  // namespace

LabelTextureFactory::LabelTextureFactory() = default;
LabelTextureFactory::~LabelTextureFactory() = default;

// Repeated calls do nothing. Render calls this itself when no target exists yet, so an early call
// only moves the cost forward.
void LabelTextureFactory::Init() {
    if (m_renderTarget) return;
    m_renderTarget = std::make_unique<KZ::RenderTarget>();
    m_renderTarget->Init(128, 128, false, false, true, false);
}

KZ::TexturePtr LabelTextureFactory::GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                                    const glm::vec4& backgroundColor, int32_t fontIndex,
                                                    const glm::ivec2& size, bool styleFlag) {
    auto found = m_cache.find(text);
    if (found != m_cache.end()) return found->second;
    KZ::TexturePtr texture = RenderInto(nullptr, text, textColor, backgroundColor, fontIndex, size, styleFlag);
    m_cache.emplace(text, texture);
    m_order.push_back(text);
    // A text enters m_order only on a miss, together with its map entry, so both hold the same
    // texts and the front is still in the map. Hits do not reorder it: the 101st text drops the
    // first one created, even if that was used a moment ago.
    if (m_cache.size() > k_capacity) {
        m_cache.erase(m_order.front());
        m_order.pop_front();
    }
    return texture;
}

// The callback is a template parameter, so each caller's lambda is called directly. It runs only
// for a non-empty size, and gets the clamped width and height.
template <typename Queue>
KZ::TexturePtr LabelTextureFactory::Render(KZ::TexturePtr texture, const glm::vec4& backgroundColor,
                                           const glm::ivec2& size, const Queue& queue) {
    if (!m_renderTarget) Init();
    const int width = std::max(size.x, 0);
    const int height = std::max(size.y, 0);
    if (!texture) texture = KZ::Texture::Create();
    texture->Bind(0);
    // Storage is specified anew on each call, with undefined content until the clear below, so a
    // reused texture may change its size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter expects mipmaps. Only level 0 exists here, so without this
    // line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();

    // An empty texture cannot be a colour attachment; it is cached as it is.
    if (width > 0 && height > 0) {
        m_renderTarget->AttachColorTexture(texture);
        m_renderTarget->Bind();
        glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, width, height);
        // The texture's first row is the text's top row, as in a picture read from a file:
        // billboards show row 0 at their top. The text engine puts its top at clip y = +1,
        // which an upper-left clip origin writes to row 0 (and which turns the quads' winding).
        GLint clipOrigin = GL_LOWER_LEFT, clipDepth = GL_NEGATIVE_ONE_TO_ONE;
        // The clip origin and depth mode are set by one call, so both are read: the depth mode is
        // passed through unchanged and the origin is put back after drawing.
        glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepth);
        const GLboolean culling = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE);
        glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(clipDepth));

        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        engine.SetScreenSize(k_textureScreen, k_textureScreen);
        engine.SetProjectionSize({width, height});
        queue(engine, width, height);
        // The engine has to draw before the lines below restore the clip origin and unbind the
        // target.
        engine.Render();
        glClipControl(static_cast<GLenum>(clipOrigin), static_cast<GLenum>(clipDepth));
        if (culling) glEnable(GL_CULL_FACE);
        m_renderTarget->Unbind();
    }
    return texture;
}

namespace {

// Fractions are cut, not rounded: 127.9 becomes 127. The text colour is therefore expected in 0 to
// 255, while the background goes to glClearColor as it is, in 0 to 1.
KZ::TextEngine::Colour EngineColour(const glm::vec4& colour) {
    return {static_cast<int32_t>(colour.r), static_cast<int32_t>(colour.g), static_cast<int32_t>(colour.b),
            static_cast<int32_t>(colour.a)};
}

}  // namespace

// Sets the same screen size as Render, so that the measured numbers fit the positions given to
// RenderTexts. The engine keeps this screen size afterwards.
KZ::TextSize LabelTextureFactory::MeasurePlaced(const std::string& text, int32_t fontIndex, bool styleFlag) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    engine.SetScreenSize(k_textureScreen, k_textureScreen);
    return engine.Measure(text, fontIndex, styleFlag);
}

// The anchor is the middle of the texture and both alignments are centred: in 256 x 64 pixels the
// text is centred on (128, 32).
KZ::TexturePtr LabelTextureFactory::RenderInto(KZ::TexturePtr texture, const std::string& text,
                                               const glm::vec4& textColor, const glm::vec4& backgroundColor,
                                               int32_t fontIndex, const glm::ivec2& size, bool styleFlag) {
    return Render(std::move(texture), backgroundColor, size, [&](KZ::TextEngine& engine, int width, int height) {
        engine.DrawText(text, EngineColour(textColor), fontIndex,
                        {static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f},
                        KZ::GlyphBatch::k_alignHCenter | KZ::GlyphBatch::k_alignVCenter, styleFlag);
    });
}

// Alignment 0 takes each position as given instead of centring it. All texts share one colour and
// one engine pass; an empty list leaves just the background.
KZ::TexturePtr LabelTextureFactory::RenderTexts(KZ::TexturePtr texture, const std::vector<PlacedText>& texts,
                                                const glm::vec4& textColor, const glm::vec4& backgroundColor,
                                                const glm::ivec2& size) {
    return Render(std::move(texture), backgroundColor, size, [&](KZ::TextEngine& engine, int, int) {
        for (const PlacedText& placed : texts)
            engine.DrawText(placed.text, EngineColour(textColor), placed.fontIndex, {placed.at.x, placed.at.y}, 0,
                            placed.styleFlag);
    });
}

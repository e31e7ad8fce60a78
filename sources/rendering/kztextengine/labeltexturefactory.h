#pragma once
// Short texts rendered once into textures for labels on scene objects, cached by text; the
// oldest texture is forgotten when more than 100 are held.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kztextengine/kztextmeasure.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {
class RenderTarget;
}

class LabelTextureFactory {
public:
    static constexpr size_t k_capacity = 100;

    LabelTextureFactory();
    ~LabelTextureFactory();
    LabelTextureFactory(const LabelTextureFactory&) = delete;
    LabelTextureFactory& operator=(const LabelTextureFactory&) = delete;

    // Needs the OpenGL context.
    void Init();
    // The cached texture of `text` (whatever the other arguments), else a new one of `size`
    // pixels: `textColor` in 0 to 255, `backgroundColor` in 0 to 1, `fontIndex` a text
    // engine style, `styleFlag` the engine's multibyte conversion flag.
    KZ::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                   const glm::vec4& backgroundColor, int32_t fontIndex, const glm::ivec2& size,
                                   bool styleFlag);
    // `text` drawn into `reuse` (a new texture when it is null) and returned; nothing is
    // cached, so a text that changes every frame does not push stored labels out.
    KZ::TexturePtr RenderInto(KZ::TexturePtr reuse, const std::string& text, const glm::vec4& textColor,
                              const glm::vec4& backgroundColor, int32_t fontIndex, const glm::ivec2& size,
                              bool styleFlag);
    // A text placed in a texture: its first baseline starts `at` pixels from the top left.
    struct PlacedText {
        std::string text;
        glm::vec2 at{0.0f};
        int32_t fontIndex = 0;
        bool styleFlag = false;
    };
    // The texts drawn into `reuse` (a new texture when it is null) and returned, uncached.
    KZ::TexturePtr RenderTexts(KZ::TexturePtr reuse, const std::vector<PlacedText>& texts, const glm::vec4& textColor,
                               const glm::vec4& backgroundColor, const glm::ivec2& size);
    // How a placed text lies in the textures these draw (its ascent is how far below its top
    // its first baseline stands). Needs the text engine.
    static KZ::TextSize MeasurePlaced(const std::string& text, int32_t fontIndex, bool styleFlag);
    size_t GetCacheSize() const { return m_cache.size(); }

private:
    // A texture of `size` cleared to the background, with the text engine set up to draw
    // into it while `queue` runs.
    template <typename Queue>
    KZ::TexturePtr Render(KZ::TexturePtr texture, const glm::vec4& backgroundColor, const glm::ivec2& size,
                          const Queue& queue);

    std::map<std::string, KZ::TexturePtr> m_cache;
    std::deque<std::string> m_order;  // creation order, oldest first
    std::unique_ptr<KZ::RenderTarget> m_renderTarget;
};

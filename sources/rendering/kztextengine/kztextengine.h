#pragma once
// The process-wide text renderer: typefaces, font styles, the glyph atlas, the layout of
// marked-up texts and their drawing as batches of textured quads.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rendering/kztextengine/kzfontface.h"
#include "rendering/kztextengine/kzglyphatlas.h"
#include "rendering/kztextengine/kzglyphbatch.h"
#include "rendering/kztextengine/kzglyphinfo.h"
#include "rendering/kztextengine/kztextmeasure.h"
#include "rendering/kztextengine/kztextpipeline.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {

class Shader;

struct FontFamily {
    std::unique_ptr<FontFace> faces[4];  // regular, bold, italic, bold-italic
};

class TextEngine : public IGlyphSource {
public:
    using Colour = std::array<int32_t, 4>;

    static TextEngine& GetInstance();

    TextEngine();
    ~TextEngine() override;
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // Needs a current OpenGL context (the atlas texture is made here).
    void Init(const std::vector<Typeface>& typefaces);
    void Free();
    bool IsInitialised() const { return m_atlas != nullptr; }

    int32_t AddFontStyle(const std::string& name, int32_t height, int32_t stroke, int32_t shadow);
    // The first style of that name; 0 when none has it.
    int32_t GetFontIndex(const std::string& name) const;
    size_t GetFontStyleCount() const { return m_styles.size(); }
    // The styles' names in the order they were added.
    std::vector<std::string> GetFontStyleNames() const;

    void SetShader(Shader* shader) { m_shader = shader; }
    void SetScreenSize(int32_t width, int32_t height);
    std::array<int32_t, 2> GetScreenSize() const { return {m_screenWidth, m_screenHeight}; }
    void SetProjectionSize(const std::array<int32_t, 2>& size);

    // Queues the quads of `text` at `position` (in 1/72 of the screen size). A style index
    // that no style has is refused with a warning.
    void DrawText(const std::string& text, const Colour& colour, int32_t style, const std::array<float, 2>& position,
                  int flags, bool convert);
    // Width and height in pixels; `extent` gets the tallest ascender minus descender.
    std::array<int32_t, 2> MeasureText(const std::string& text, const Colour& colour, int32_t style,
                                       float* extent = nullptr);
    // The whole measure of `text` laid out as DrawText lays it out with `convert`; all zero for
    // a style no style has.
    TextSize Measure(const std::string& text, int32_t style, bool convert);
    // Draws and empties the queued quads with the text program.
    void Render();
    std::string GetWordWrappedString(const std::string& text, int32_t maxWidth, int32_t style);

    int32_t FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) override;
    GlyphInfo GetGlyph(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey) override;
    uint64_t GetGeneration() const override { return m_atlas ? m_atlas->GetGeneration() : 0; }

    TextPipeline* GetPipeline() { return m_pipeline.get(); }
    GlyphAtlas* GetAtlas() { return m_atlas.get(); }
    GlyphBatch* GetBatch() { return m_batch.get(); }
    const TexturePtr& GetAtlasTexture() const;

private:
    class AtlasTexture;
    FT_FaceRec_* FaceOf(int32_t fontArgument) const;
    int32_t ChooseSlot(const FontFamily& family, int variant) const;
    bool ValidStyle(int32_t style) const { return style >= 0 && static_cast<size_t>(style) < m_styles.size(); }

    std::vector<FontFamily> m_families;
    int32_t m_primaryFamily = 0;
    FT_LibraryRec_* m_library = nullptr;
    std::unique_ptr<FontRunSplitter> m_splitter;
    std::vector<FontStyle> m_styles;
    std::unique_ptr<AtlasTexture> m_atlasTexture;
    std::unique_ptr<GlyphAtlas> m_atlas;
    std::unique_ptr<TextPipeline> m_pipeline;
    std::unique_ptr<GlyphBatch> m_batch;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    Shader* m_shader = nullptr;
};

}  // namespace KZ

#pragma once
// Glyphs rasterised on demand with FreeType and packed row by row into one 1024 x 1024
// two-channel atlas (R: outline or fill coverage, G: fill coverage).
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace KZ {

// Where the atlas texels go: the GL texture in the engine, memory in tests.
class IAtlasStore {
public:
    virtual ~IAtlasStore() = default;
    virtual void Clear() = 0;
    // `texels` holds width x rows texel pairs (R, G), rows tightly packed.
    virtual void Upload(int x, int y, int width, int rows, const uint8_t* texels) = 0;
};

// An 8-bit coverage bitmap; rows are `pitch` bytes apart (negative: stored bottom up).
struct GlyphBitmap {
    const uint8_t* buffer = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
};

class GlyphAtlas {
public:
    static constexpr int k_size = 1024;
    static constexpr int k_gap = 3;
    // The largest glyph box the 8-bit record can describe; larger bitmaps are cropped.
    static constexpr int k_maxBox = 255;

    using FaceLookup = std::function<FT_FaceRec_*(int32_t fontArgument)>;

    GlyphAtlas(FT_LibraryRec_* library, FaceLookup faceOf, const std::vector<FontStyle>& styles, IAtlasStore& store);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The cache key: every field in bits of its own. A glyph laid out for another screen width
    // (a label at 72 dpi beside the window's text) is another record, never a neighbour's.
    static uint64_t GlyphKey(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey);

    // The record of a glyph, rasterised and packed on first use. A style index outside the
    // style list gives an empty record (nothing drawn, no advance).
    GlyphInfo GetGlyph(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey);

    // Places the bitmaps, sets the record's atlas position and final size, uploads the texels.
    void Insert(GlyphInfo& record, const GlyphBitmap& fill, const GlyphBitmap* outline, int shadow);

    void SetResolution(int32_t horizontal, int32_t vertical);
    uint64_t GetGeneration() const { return m_generation; }
    uint16_t GetCursorX() const { return m_cursorX; }
    uint16_t GetRowY() const { return m_rowY; }
    uint16_t GetBottom() const { return m_bottom; }
    size_t GetCacheSize() const { return m_cache.size(); }
    // Glyphs rasterised since construction (cache misses that reached FreeType).
    uint64_t GetRasterisedCount() const { return m_rasterised; }

private:
    void Reset();

    // By glyph key and the resolution the glyph was rasterised at: a width key holds only the
    // screen width's low byte.
    std::map<std::tuple<uint64_t, int32_t, int32_t>, GlyphInfo> m_cache;
    IAtlasStore& m_store;
    uint16_t m_cursorX = k_gap;
    uint16_t m_rowY = k_gap;
    uint16_t m_bottom = k_gap;
    std::vector<uint8_t> m_staging;
    int32_t m_resolutionX = 72;
    int32_t m_resolutionY = 72;
    FT_StrokerRec_* m_stroker = nullptr;
    FT_LibraryRec_* m_library;
    FaceLookup m_faceOf;
    const std::vector<FontStyle>& m_styles;
    uint64_t m_generation = 0;
    uint64_t m_rasterised = 0;
    // The size last set on a face (faces keep it until set again).
    FT_FaceRec_* m_sizedFace = nullptr;
    int32_t m_sizedHeight = 0;
    int32_t m_sizedResolutionX = 0;
    int32_t m_sizedResolutionY = 0;
};

}  // namespace KZ

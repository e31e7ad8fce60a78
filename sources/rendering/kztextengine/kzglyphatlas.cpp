/*
 * Turns glyph requests into records that say where a glyph's texels lie in the atlas and how to
 * place it. GetGlyph answers from the cache, or else sizes the face, loads the glyph, renders fill
 * and optional outline, and has Insert pack and upload them. Packing runs left to right in rows,
 * each starting below the lowest edge so far. When no row is left, Reset empties cache and atlas
 * together and raises the generation, so records copied out earlier no longer match the texture.
 */
#include "rendering/kztextengine/kzglyphatlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KZ {

namespace {

// Finds a row counted from the top. With a negative pitch the buffer starts at the bottom row: for
// 3 rows and pitch -4, row 0 is at byte 8 and row 2 at byte 0.
const uint8_t* Row(const GlyphBitmap& bitmap, int row) {
    const int pitch = bitmap.pitch;
    return pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                      : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * -pitch;
}

// Copies the bitmap into channel `channel` (0 R, 1 G) of a box of `boxWidth` x `boxRows`
// texels at (x, y), cropping whatever falls outside the box.
void CopyChannel(std::vector<uint8_t>& staging, int boxWidth, int boxRows, const GlyphBitmap& bitmap, int x, int y,
                 int channel) {
    if (!bitmap.buffer) return;
    for (int row = 0; row < bitmap.rows; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= boxRows) continue;
        const uint8_t* source = Row(bitmap, row);
        for (int column = 0; column < bitmap.width; ++column) {
            const int tx = x + column;
            if (tx < 0 || tx >= boxWidth) continue;
            staging[(static_cast<size_t>(ty) * static_cast<size_t>(boxWidth) + static_cast<size_t>(tx)) * 2 +
                    static_cast<size_t>(channel)] = source[column];
        }
    }
}

// The record stores bearings in 8 bits. A plain cast would turn 130 into -126 and throw the glyph
// to the other side of the pen, while clamping gives 127.
int8_t ClampBearing(int value) { return static_cast<int8_t>(std::clamp(value, -128, 127)); }

// Borrows the pixels of a rendered glyph without copying, so the FT_Glyph must live until Insert
// has read them. Anything but an 8-bit grey bitmap gives an empty result, which callers detect by
// the null buffer.
GlyphBitmap BitmapOf(FT_Glyph glyph) {
    GlyphBitmap bitmap;
    if (!glyph || glyph->format != FT_GLYPH_FORMAT_BITMAP) return bitmap;
    const FT_Bitmap& source = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY || !source.buffer) return bitmap;
    bitmap.buffer = source.buffer;
    bitmap.width = static_cast<int>(source.width);
    bitmap.rows = static_cast<int>(source.rows);
    bitmap.pitch = source.pitch;
    return bitmap;
}

}  // namespace

// The style list is held by reference and the library is used again to free the stroker, so both
// must outlive the atlas.
GlyphAtlas::GlyphAtlas(FT_LibraryRec_* library, FaceLookup faceOf, const std::vector<FontStyle>& styles,
                       IAtlasStore& store)
    : m_store(store), m_library(library), m_faceOf(std::move(faceOf)), m_styles(styles) {
    if (m_library) FT_Stroker_New(m_library, &m_stroker);
    // Large enough for the biggest box: 255 x 255 texels of 2 bytes are 130050 bytes.
    m_staging.resize(131072);
}

GlyphAtlas::~GlyphAtlas() {
    if (m_stroker) FT_Stroker_Done(m_stroker);
}

uint64_t GlyphAtlas::GlyphKey(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey) {
    // Folding the width key into the glyph index's bits (as an XOR would) makes glyph g at one
    // width the same key as glyph g ^ (k1 ^ k2) at another: a label then shows other glyphs.
    return (uint64_t{widthKey} << 46) | ((static_cast<uint64_t>(fontArgument) & 0x3F) << 40) |
           ((static_cast<uint64_t>(style) & 0xFF) << 32) | glyphIndex;
}

void GlyphAtlas::SetResolution(int32_t horizontal, int32_t vertical) {
    m_resolutionX = horizontal;
    m_resolutionY = vertical;
}

// The cache must go together with the texels, or hits would return positions that now hold other
// glyphs. m_bottom is left to Insert, the only caller, which sets it right afterwards.
void GlyphAtlas::Reset() {
    m_cache.clear();
    m_cursorX = k_gap;
    m_rowY = k_gap;
    m_store.Clear();
    ++m_generation;
}

GlyphInfo GlyphAtlas::GetGlyph(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey) {
    if (style < 0 || static_cast<size_t>(style) >= m_styles.size()) return GlyphInfo{};
    const auto key = std::make_tuple(GlyphKey(glyphIndex, fontArgument, style, widthKey), m_resolutionX, m_resolutionY);
    auto found = m_cache.find(key);
    if (found != m_cache.end()) return found->second;

    GlyphInfo record;
    FT_Face face = m_faceOf ? m_faceOf(fontArgument) : nullptr;
    const FontStyle& fontStyle = m_styles[static_cast<size_t>(style)];
    // Resolutions of 0 or less are FreeType's default (72 dpi); huge sizes are refused by it.
    // Setting the size costs a scaler reset, so it is skipped when nothing changed.
    bool sized = face != nullptr;
    if (face && (face != m_sizedFace || fontStyle.height != m_sizedHeight || m_resolutionX != m_sizedResolutionX ||
                 m_resolutionY != m_sizedResolutionY)) {
        // The height is in 1/64 points, so 12 becomes 768, which is 12 pixels at 72 dpi and 24 at
        // 144. A width of 0 means the same as the height.
        sized = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(fontStyle.height) * 64,
                                 static_cast<FT_UInt>(std::max(m_resolutionX, 0)),
                                 static_cast<FT_UInt>(std::max(m_resolutionY, 0))) == 0;
        // A failed call forgets the face, so the next glyph sets the size again instead of relying
        // on an unknown one.
        m_sizedFace = sized ? face : nullptr;
        m_sizedHeight = fontStyle.height;
        m_sizedResolutionX = m_resolutionX;
        m_sizedResolutionY = m_resolutionY;
    }
    // Embedded bitmaps are refused because the stroker needs an outline. A failure is cached as an
    // empty record, so the same glyph is not tried again on each draw.
    if (!sized || FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP) != 0) {
        m_cache[key] = record;
        return record;
    }
    ++m_rasterised;
    FT_GlyphSlot slot = face->glyph;
    // FreeType gives these in 1/64 pixel: an advance of 640 is 10 pixels. They are read now
    // because the slot is overwritten by the next load.
    record.advance = static_cast<float>(slot->advance.x) / 64.0f;
    record.verticalAdvance = static_cast<float>(slot->advance.y) / 64.0f;
    record.lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
    record.ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    record.descender = static_cast<float>(face->size->metrics.descender) / 64.0f;

    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0) {
        m_cache[key] = record;
        return record;
    }
    FT_Glyph outline = nullptr;
    // The stroker works on a copy, since the fill is still needed from the original. The radius is
    // in outline units of 1/64 pixel, so a stroke of 2 gives 128. If stroking or rendering fails,
    // the copy is freed and the glyph is drawn without an outline.
    if (fontStyle.stroke > 0 && m_stroker && glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Glyph_Copy(glyph, &outline) == 0) {
        FT_Stroker_Set(m_stroker, static_cast<FT_Fixed>(std::min(fontStyle.stroke, 255)) * 64,
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        if (FT_Glyph_StrokeBorder(&outline, m_stroker, 0, 1) != 0 ||
            (outline->format != FT_GLYPH_FORMAT_BITMAP &&
             FT_Glyph_To_Bitmap(&outline, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)) {
            FT_Done_Glyph(outline);
            outline = nullptr;
        }
    }
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);

    const GlyphBitmap fill = BitmapOf(glyph);
    const GlyphBitmap stroked = BitmapOf(outline);
    if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        record.left = ClampBearing(bitmapGlyph->left);
        record.top = ClampBearing(bitmapGlyph->top);
    }
    // A glyph without pixels, such as a space, takes no atlas room but keeps its advance.
    if (fill.buffer && fill.width > 0 && fill.rows > 0) {
        Insert(record, fill, stroked.buffer ? &stroked : nullptr, fontStyle.shadow);
    }
    if (outline) FT_Done_Glyph(outline);
    FT_Done_Glyph(glyph);
    // Stored only after Insert, which may call Reset and clear the cache; an entry made earlier
    // would be lost.
    m_cache[key] = record;
    return record;
}

void GlyphAtlas::Insert(GlyphInfo& record, const GlyphBitmap& fill, const GlyphBitmap* outline, int shadow) {
    const int w = std::clamp(fill.width, 0, k_maxBox);
    const int h = std::clamp(fill.rows, 0, k_maxBox);
    const int s = std::clamp(shadow, 0, k_maxBox);
    // The box is what gets stored and drawn. A 20 x 30 fill with shadow 4 and no outline gets a
    // box of 22 x 34, and its span below is 24 x 34. With an outline, the outline's size decides.
    int boxWidth = w;
    int boxRows = h;
    if (outline) {
        boxWidth = std::clamp(outline->width, 0, k_maxBox);
        boxRows = std::clamp(outline->rows, 0, k_maxBox);
    } else if (s > 0) {
        boxWidth = std::min(w + s / 2, k_maxBox);
        boxRows = std::min(h + s, k_maxBox);
    }
    // The room a glyph takes is the larger of its shadow reservation and its stored box, so
    // an outline wider than its fill never spills onto a neighbour or past the atlas edge.
    const int spanX = std::max(w + s, boxWidth);
    const int spanY = std::max(h + s, boxRows);

    // At cursor 1010 a span of 24 would end at 1034, past the edge, so a new row starts. Using
    // m_bottom puts it below the tallest glyph packed so far.
    if (m_cursorX + spanX > k_size) {
        m_cursorX = k_gap;
        m_rowY = static_cast<uint16_t>(m_bottom + k_gap);
    }
    int bottom = std::max<int>(m_bottom, m_rowY + spanY);
    // After a reset the glyph is placed in the first row, so its bottom is worked out afresh. It
    // always fits there, as a span is at most 255 + 255 = 510.
    if (bottom > k_size) {
        Reset();
        bottom = k_gap + spanY;
    }
    m_bottom = static_cast<uint16_t>(bottom);
    record.atlasX = m_cursorX;
    record.atlasY = m_rowY;

    const size_t texels = static_cast<size_t>(boxWidth) * static_cast<size_t>(boxRows);
    // The staging buffer still holds the previous glyph, which would show in the shadow room and
    // around a fill smaller than its outline.
    std::fill_n(m_staging.begin(), texels * 2, uint8_t{0});
    if (outline) {
        GlyphBitmap cropped = *outline;
        CopyChannel(m_staging, boxWidth, boxRows, cropped, 0, 0, 0);
        // Centres the fill within its outline: widths of 24 and 20 give an offset of 2. The
        // uncropped sizes are used, so both stay aligned when CopyChannel cuts them.
        const int offsetX = static_cast<int>(std::lround((outline->width - fill.width) / 2.0));
        const int offsetY = static_cast<int>(std::lround((outline->rows - fill.rows) / 2.0));
        CopyChannel(m_staging, boxWidth, boxRows, fill, offsetX, offsetY, 1);
        record.outlineWidth = static_cast<uint8_t>(boxWidth);
        record.outlineRows = static_cast<uint8_t>(boxRows);
    } else {
        CopyChannel(m_staging, boxWidth, boxRows, fill, 0, 0, 0);
        CopyChannel(m_staging, boxWidth, boxRows, fill, 0, 0, 1);
    }
    record.width = static_cast<uint8_t>(boxWidth);
    record.rows = static_cast<uint8_t>(boxRows);
    if (texels > 0) m_store.Upload(record.atlasX, record.atlasY, boxWidth, boxRows, m_staging.data());
    m_cursorX = static_cast<uint16_t>(m_cursorX + boxWidth + k_gap);
}

}  // namespace KZ

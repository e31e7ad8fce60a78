#pragma once
// Plain records shared by the text engine's parts: typefaces, font styles and glyph records.
#include <cstdint>
#include <string>

namespace KZ {

// Four font files (regular, bold, italic, bold-italic; empty when absent) and the face
// index inside each file.
struct Typeface {
    std::string paths[4];
    int32_t faceIndex = 0;
};

struct FontStyle {
    std::string name;
    int32_t index = 0;
    int32_t height = 0;  // nominal size in 1/72 of the reference size
    int32_t stroke = 0;  // outline radius in pixels, 0 without outline
    int32_t shadow = 0;  // extra atlas room in pixels for a shadow
};

// One rasterised glyph; in a laid-out text also one element (code and colour set).
struct GlyphInfo {
    int32_t code = 0;
    float advance = 0.0f;
    float verticalAdvance = 0.0f;
    float lineHeight = 0.0f;
    float ascender = 0.0f;
    float descender = 0.0f;
    uint16_t atlasX = 0;
    uint16_t atlasY = 0;
    int8_t left = 0;
    int8_t top = 0;
    uint8_t width = 0;
    uint8_t rows = 0;
    uint8_t outlineWidth = 0;
    uint8_t outlineRows = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
};

// The glyph look-up the layout needs: which face renders a character, and its record.
class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;
    // Returns the font argument (family * 4 + variant); writes the glyph index when a
    // face has the character.
    virtual int32_t FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) = 0;
    virtual GlyphInfo GetGlyph(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey) = 0;
    // Grows whenever earlier glyph records became stale (the atlas was cleared).
    virtual uint64_t GetGeneration() const { return 0; }
};

// The low byte of the screen width in both bytes.
inline uint16_t WidthKey(int32_t screenWidth) { return static_cast<uint16_t>((screenWidth & 255) * 257); }

}  // namespace KZ

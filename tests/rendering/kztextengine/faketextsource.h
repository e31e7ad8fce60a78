#pragma once
// A glyph source without fonts: the font argument is the variant, and the advance tells
// the variant apart (regular 10, bold 12, italic 9, bold-italic 13 pixels).
#include <string>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

namespace QvTest {

class FakeTextSource : public KZ::IGlyphSource {
public:
    int32_t FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) override {
        glyphIndex = codePoint & 0xFFFF;
        return (bold ? 1 : 0) + (italic ? 2 : 0);
    }
    KZ::GlyphInfo GetGlyph(uint32_t, int32_t fontArgument, int32_t, uint16_t) override {
        static const float k_advances[4] = {10.0f, 12.0f, 9.0f, 13.0f};
        ++lookUps;
        KZ::GlyphInfo info;
        info.advance = k_advances[fontArgument & 3];
        info.lineHeight = 20.0f;
        info.ascender = 15.0f;
        info.descender = -5.0f;
        info.width = 8;
        info.rows = 12;
        info.top = 12;
        return info;
    }
    uint64_t GetGeneration() const override { return generation; }

    int lookUps = 0;
    uint64_t generation = 0;
};

}  // namespace QvTest

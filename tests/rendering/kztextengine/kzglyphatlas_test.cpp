#include "rendering/kztextengine/kzglyphatlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The atlas texels in memory; every upload must lie inside the atlas.
struct MemoryStore : KZ::IAtlasStore {
    std::vector<uint8_t> texels = std::vector<uint8_t>(1024 * 1024 * 2, 0);
    int clears = 0;
    int outside = 0;
    void Clear() override {
        ++clears;
        std::fill(texels.begin(), texels.end(), uint8_t{0});
    }
    void Upload(int x, int y, int width, int rows, const uint8_t* data) override {
        if (x < 0 || y < 0 || x + width > 1024 || y + rows > 1024) {
            ++outside;
            return;
        }
        for (int r = 0; r < rows; ++r) {
            std::copy_n(data + static_cast<size_t>(r * width * 2), width * 2,
                        texels.begin() + (static_cast<ptrdiff_t>(y + r) * 1024 + x) * 2);
        }
    }
    uint8_t At(int x, int y, int channel) const { return texels[(static_cast<size_t>(y) * 1024 + x) * 2 + channel]; }
};

struct Bitmap {
    std::vector<uint8_t> bytes;
    KZ::GlyphBitmap view;
    Bitmap(int width, int rows, uint8_t value) : bytes(static_cast<size_t>(width * rows), value) {
        view = {bytes.data(), width, rows, width};
    }
};

struct AtlasFixture {
    std::vector<KZ::FontStyle> styles;
    MemoryStore store;
    KZ::GlyphAtlas atlas{nullptr, {}, styles, store};
};

TEST(GlyphAtlas, PacksRowsAndResetsAtTheLastRow) {
    AtlasFixture f;
    Bitmap glyph(40, 40, 200);
    // 23 glyphs of 40 + 3 fit on a row of 1024 texels.
    int placed = 0;
    KZ::GlyphInfo record;
    f.atlas.Insert(record, glyph.view, nullptr, 0);
    EXPECT_EQ(record.atlasX, 3);
    EXPECT_EQ(record.atlasY, 3);
    f.atlas.Insert(record, glyph.view, nullptr, 0);
    EXPECT_EQ(record.atlasX, 46);
    placed = 2;
    int lastY = record.atlasY;
    while (f.store.clears == 0) {
        f.atlas.Insert(record, glyph.view, nullptr, 0);
        ++placed;
        if (f.store.clears == 0) {
            EXPECT_LE(record.atlasY + 40, 1024);
            lastY = record.atlasY;
        }
        ASSERT_LT(placed, 10000);
    }
    // The glyph that would end below row 1024 resets the atlas and lands at (3, 3) ...
    EXPECT_EQ(lastY, 3 + 22 * 43);
    EXPECT_EQ(record.atlasX, 3);
    EXPECT_EQ(record.atlasY, 3);
    EXPECT_EQ(f.atlas.GetGeneration(), 1u);
    EXPECT_EQ(f.store.At(3, 3, 0), 200);
    EXPECT_EQ(f.store.At(46, 3, 0), 0);
    // ... and the next one on the same row follows 3 texels after it.
    f.atlas.Insert(record, glyph.view, nullptr, 0);
    EXPECT_EQ(record.atlasX, 46);
    EXPECT_EQ(record.atlasY, 3);
    EXPECT_EQ(f.store.outside, 0);
}

TEST(GlyphAtlas, ShadowAndOutlineBoxes) {
    AtlasFixture f;
    Bitmap fill(10, 12, 255);
    KZ::GlyphInfo record;
    f.atlas.Insert(record, fill.view, nullptr, 4);
    EXPECT_EQ(record.width, 12);  // w + s / 2
    EXPECT_EQ(record.rows, 16);   // h + s
    EXPECT_EQ(f.store.At(record.atlasX, record.atlasY, 1), 255);
    EXPECT_EQ(f.store.At(record.atlasX + 11, record.atlasY + 15, 0), 0);

    Bitmap outline(14, 16, 100);
    KZ::GlyphInfo stroked;
    f.atlas.Insert(stroked, fill.view, &outline.view, 0);
    EXPECT_EQ(stroked.width, 14);
    EXPECT_EQ(stroked.rows, 16);
    EXPECT_EQ(stroked.outlineWidth, 14);
    const int x = stroked.atlasX;
    const int y = stroked.atlasY;
    EXPECT_EQ(f.store.At(x, y, 0), 100);   // outline in R
    EXPECT_EQ(f.store.At(x, y, 1), 0);     // the fill is centred: (2, 2) in
    EXPECT_EQ(f.store.At(x + 2, y + 2, 1), 255);
    EXPECT_EQ(f.store.At(x + 1, y + 1, 1), 0);
}

TEST(GlyphAtlas, OversizedBitmapsAreCroppedInsideTheAtlas) {
    AtlasFixture f;
    Bitmap huge(600, 700, 9);
    Bitmap wideOutline(900, 20, 9);
    KZ::GlyphInfo record;
    for (int k = 0; k < 40; ++k) {
        f.atlas.Insert(record, huge.view, nullptr, k % 2 ? 1000 : 0);
        EXPECT_LE(record.atlasX + record.width, 1024);
        EXPECT_LE(record.atlasY + record.rows, 1024);
        f.atlas.Insert(record, huge.view, &wideOutline.view, 0);
        EXPECT_LE(record.atlasX + record.width, 1024);
    }
    EXPECT_EQ(record.width, 255);
    EXPECT_EQ(f.store.outside, 0);
}

TEST(GlyphAtlas, UnknownStyleGivesAnEmptyRecord) {
    AtlasFixture f;
    const KZ::GlyphInfo record = f.atlas.GetGlyph(36, 0, 5, 0);
    EXPECT_EQ(record.advance, 0.0f);
    EXPECT_EQ(record.width, 0);
    EXPECT_EQ(f.atlas.GetCacheSize(), 0u);
}

// Keys of different glyphs never meet, whatever the screen widths they were laid out for: an
// XOR of the width key into the glyph index made glyph 0x14 at width 72 the key of glyph 0x3C
// at width 96, and a label drew the other glyph's bitmap.
TEST(GlyphAtlas, GlyphKeysOfDifferentGlyphsOrWidthsDiffer) {
    using KZ::GlyphAtlas;
    EXPECT_NE(GlyphAtlas::GlyphKey(0x14, 0, 2, KZ::WidthKey(72)), GlyphAtlas::GlyphKey(0x3C, 0, 2, KZ::WidthKey(96)));
    EXPECT_NE(GlyphAtlas::GlyphKey(0x14, 0, 2, KZ::WidthKey(72)), GlyphAtlas::GlyphKey(0x14, 0, 2, KZ::WidthKey(96)));
    EXPECT_NE(GlyphAtlas::GlyphKey(0x14, 1, 2, 0), GlyphAtlas::GlyphKey(0x14, 0, 2, 0));
    EXPECT_NE(GlyphAtlas::GlyphKey(0x14, 0, 3, 0), GlyphAtlas::GlyphKey(0x14, 0, 2, 0));
    EXPECT_NE(GlyphAtlas::GlyphKey(0x10014, 0, 2, 0), GlyphAtlas::GlyphKey(0x14, 0, 2, 0));
}

}  // namespace

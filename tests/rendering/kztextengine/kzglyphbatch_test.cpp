#include "rendering/kztextengine/kzglyphbatch.h"

#include <gtest/gtest.h>

namespace {

KZ::GlyphInfo Glyph(int32_t code, float advance) {
    KZ::GlyphInfo info;
    info.code = code;
    info.advance = advance;
    info.lineHeight = 20.0f;
    info.ascender = 15.0f;
    info.descender = -5.0f;
    info.width = 6;
    info.rows = 10;
    info.top = 10;
    info.left = 1;
    return info;
}

TEST(GlyphBatch, QuadsFollowThePenOnTheBaseline) {
    KZ::GlyphBatch batch;
    batch.SetProjectionSize(100, 50);
    KZ::GlyphInfo lineBreak;
    lineBreak.code = 10;
    batch.AddText({Glyph('a', 10.7f), Glyph('b', 10.0f), lineBreak, Glyph('c', 10.0f)}, 10.9f, 30.2f, 0, {});
    ASSERT_EQ(batch.GetVertexCount(), 12);
    EXPECT_EQ(batch.GetIndexCount(), 18u);
    const KZ::GlyphVertex* v = batch.GetVertices();
    // Pen at (10, 30): the quad starts at (11, 20), in clip units (2 / W, -2 / H).
    EXPECT_FLOAT_EQ(v[0].x, 11.0f * 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 20.0f * -2.0f / 50.0f);
    EXPECT_FLOAT_EQ(v[3].x, 17.0f * 2.0f / 100.0f);
    // The advance is truncated: b starts at 20.
    EXPECT_FLOAT_EQ(v[4].x, 21.0f * 2.0f / 100.0f);
    // c on the next line, back at the start, 20 pixels lower.
    EXPECT_FLOAT_EQ(v[8].x, 11.0f * 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(v[8].y, 40.0f * -2.0f / 50.0f);
    const uint16_t* index = batch.GetIndices();
    EXPECT_EQ(index[6], 4);
    EXPECT_EQ(index[10], 7);
}

TEST(GlyphBatch, TabsAndAlignment) {
    KZ::GlyphBatch batch;
    batch.SetProjectionSize(100, 100);
    KZ::GlyphInfo tab = Glyph(9, 24.0f);
    batch.AddText({Glyph('a', 10.0f), tab, Glyph('b', 10.0f)}, 0.0f, 50.0f, 0, {});
    EXPECT_FLOAT_EQ(batch.GetVertices()[4].x, 25.0f * 2.0f / 100.0f);  // b at pen 24, left bearing 1
    batch.Clear();
    // Right alignment ends the text (width 20) at the position.
    batch.AddText({Glyph('a', 10.0f), Glyph('b', 10.0f)}, 50.0f, 50.0f, KZ::GlyphBatch::k_alignRight, {});
    EXPECT_FLOAT_EQ(batch.GetVertices()[0].x, 51.0f * 2.0f / 100.0f - 2.0f * 20.0f / 100.0f);
    batch.Clear();
    batch.AddText({Glyph('a', 10.0f), Glyph('b', 10.0f)}, 50.0f, 50.0f,
                  KZ::GlyphBatch::k_alignHCenter | KZ::GlyphBatch::k_alignVCenter, {});
    EXPECT_FLOAT_EQ(batch.GetVertices()[0].x, 51.0f * 2.0f / 100.0f - 20.0f / 100.0f);
    EXPECT_FLOAT_EQ(batch.GetVertices()[0].y, 40.0f * -2.0f / 100.0f + (0.0f - 10.0f) / 100.0f);
}

TEST(GlyphBatch, AFullBatchIsFlushedNotOverflowed) {
    KZ::GlyphBatch batch;
    batch.SetProjectionSize(1000, 1000);
    std::vector<KZ::GlyphInfo> text(5000, Glyph('x', 1.0f));
    int flushes = 0;
    uint32_t drawnIndices = 0;
    batch.AddText(text, 0.0f, 20.0f, 0, [&] {
        ++flushes;
        drawnIndices += batch.GetIndexCount();
        batch.Clear();
    });
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(drawnIndices + batch.GetIndexCount(), 5000u * 6u);
    EXPECT_EQ(batch.GetVertexCount(), (5000 - 2 * 2048) * 4);
    // Without a flush the rest of the text is dropped, never written past the arrays.
    KZ::GlyphBatch other;
    other.AddText(text, 0.0f, 20.0f, 0, {});
    EXPECT_EQ(other.GetVertexCount(), KZ::GlyphBatch::k_maxVertices);
}

}  // namespace
